// SPDX-License-Identifier: GPL-3.0-or-later
#include "clock/ServerLabels.h"

#include "desktop/XRenderLabels.h"
#include "widgets/LabelSurface.h"

#include <QVarLengthArray>
#include <QWidget>

namespace {

// The masks of one font's characters, kept with its GlyphCache.
XRenderLabels::Masks& masksOf(GlyphCache& glyphs, const std::shared_ptr<XRenderLabels>& server) {
    std::shared_ptr<void>& slot = glyphs.serverCopy();
    if (!slot)
        slot = std::make_shared<XRenderLabels::Masks>(server);
    return *static_cast<XRenderLabels::Masks*>(slot.get());
}

class XRenderSurface : public LabelSurface {
public:
    explicit XRenderSurface(const std::shared_ptr<XRenderLabels>& server)
        : server_(server), window_(server) {
        window_.exposed = [this](const QRect& area) {
            if (exposed)
                exposed(area);
        };
    }

    bool place(QWidget* nativeParent, const QRect& geometry, bool shown) override {
        return window_.place(nativeParent ? nativeParent->winId() : 0, geometry, shown);
    }

    void draw(GlyphCache& glyphs, const QRect& area, QRgb background, QRgb text,
              std::span<const Piece> pieces) override {
        if (window_.covered())
            return;
        XRenderLabels::Masks& masks = masksOf(glyphs, server_);
        pieces_.clear();
        for (const Piece& piece : pieces) {
            if (!masks.has(piece.key))
                masks.add(piece.key, GlyphCache::coverage(*piece.glyph));
            pieces_.append({piece.key, piece.at, piece.glyph->ink.size()});
        }
        window_.draw(masks, area, background, text, pieces_);
    }

    bool covered() const override { return window_.covered(); }
    int draws() const override { return window_.draws(); }

private:
    std::shared_ptr<XRenderLabels> server_;
    XRenderLabels::Window window_;
    QVarLengthArray<XRenderLabels::Window::Piece, 8> pieces_;
};

class XRenderSurfaces : public LabelSurfaces {
public:
    explicit XRenderSurfaces(std::shared_ptr<XRenderLabels> server) : server_(std::move(server)) {}
    std::unique_ptr<LabelSurface> create() override {
        return std::make_unique<XRenderSurface>(server_);
    }
    QRgb blend(QRgb text, QRgb background, int coverage) const override {
        return XRenderLabels::blend(text, background, coverage);
    }

protected:
    void hold() override { server_->holdFlush(); }
    void release() override { server_->releaseFlush(); }

private:
    std::shared_ptr<XRenderLabels> server_;
};

} // namespace

bool installServerLabels() {
    static const bool installed = [] {
        // Set to 1, labels paint with Qt on X11 too (to compare, or where a server draws
        // RENDER wrongly).
        if (qEnvironmentVariableIntValue("VOZUREZUV_QT_LABELS") == 1)
            return false;
        std::shared_ptr<XRenderLabels> server = XRenderLabels::open();
        if (!server)
            return false;
        LabelSurfaces::install(std::make_unique<XRenderSurfaces>(std::move(server)));
        return true;
    }();
    return installed;
}
