// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/TitleBar.h"

#include <algorithm>

namespace {
constexpr qint64 StripHeight = 24;
constexpr qint64 MinVisibleWidth = 100;
constexpr qint64 MinVisibleHeight = 8;

// The length of the overlap of [from1, from1 + length1) and [from2, from2 + length2).
qint64 overlap(qint64 from1, qint64 length1, qint64 from2, qint64 length2) {
    return std::max<qint64>(0, std::min(from1 + length1, from2 + length2) - std::max(from1, from2));
}
} // namespace

bool titleBarOnScreen(qint64 left, qint64 top, qint64 width, const QList<QRect>& screens) {
    return std::any_of(screens.cbegin(), screens.cend(), [&](const QRect& screen) {
        return overlap(left, width, screen.x(), screen.width()) >= MinVisibleWidth &&
               overlap(top, StripHeight, screen.y(), screen.height()) >= MinVisibleHeight;
    });
}

namespace {
const ScreenScale* holding(const QPoint& p, const QList<ScreenScale>& screens, bool native) {
    for (const ScreenScale& s : screens) {
        const QRect area =
            native ? QRect(s.geometry.topLeft(), (QSizeF(s.geometry.size()) * s.ratio).toSize())
                   : s.geometry;
        if (area.contains(p))
            return &s;
    }
    return screens.isEmpty() ? nullptr : &screens.first();
}
} // namespace

QPoint toLogical(const QPoint& native, const QList<ScreenScale>& screens) {
    const ScreenScale* s = holding(native, screens, true);
    if (!s || s->ratio <= 0)
        return native;
    const QPoint origin = s->geometry.topLeft();
    return origin + ((QPointF(native - origin)) / s->ratio).toPoint();
}

QPoint toNative(const QPoint& logical, const QList<ScreenScale>& screens) {
    const ScreenScale* s = holding(logical, screens, false);
    if (!s)
        return logical;
    const QPoint origin = s->geometry.topLeft();
    return origin + (QPointF(logical - origin) * s->ratio).toPoint();
}

QPoint keepReachable(const QRect& frame, const QRect& button, const QList<QRect>& screens) {
    if (screens.isEmpty())
        return frame.topLeft();
    const QRect* best = &screens.first();
    qint64 most = 0;
    for (const QRect& s : screens) {
        const QRect shared = s & frame;
        const qint64 area = qint64(shared.width()) * shared.height();
        if (area > most) {
            most = area;
            best = &s;
        }
    }
    const QRect screen = *best;
    // What must be seen, relative to the frame's corner: the title strip from the left edge
    // through the button, and the button.
    const QRect needed = QRect(0, 0, button.right() + 1, int(StripHeight)) | button;
    QPoint at = frame.topLeft();
    at.setX(std::clamp(
        at.x(), screen.left() - needed.left(),
        std::max(screen.left() - needed.left(), screen.right() + 1 - (needed.right() + 1))));
    at.setY(std::clamp(
        at.y(), screen.top() - needed.top(),
        std::max(screen.top() - needed.top(), screen.bottom() + 1 - (needed.bottom() + 1))));
    return at;
}
