// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/LabelSurface.h"

namespace {
std::unique_ptr<LabelSurfaces>& current() {
    static std::unique_ptr<LabelSurfaces> surfaces;
    return surfaces;
}
} // namespace

LabelSurface::~LabelSurface() = default;
LabelSurfaces::~LabelSurfaces() = default;

LabelSurfaces* LabelSurfaces::installed() {
    return current().get();
}

void LabelSurfaces::install(std::unique_ptr<LabelSurfaces> surfaces) {
    current() = std::move(surfaces);
}

LabelSurfaces::Batch::Batch() : surfaces_(installed()) {
    if (surfaces_)
        surfaces_->hold();
}

LabelSurfaces::Batch::~Batch() {
    if (surfaces_)
        surfaces_->release();
}
