// SPDX-License-Identifier: GPL-3.0-or-later
#include "clock/HallView.h"

#include "widgets/DigitLabel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QScreen>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <memory>

namespace {

// `value` 0..255 in the bits of `mask`, as Qt converts it when it paints into such pixels:
// cut off to fewer bits, the high bits repeated below it for more.
uint32_t channel(int value, uint32_t mask) {
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask >> shift);
    const auto v = uint32_t(value);
    uint32_t scaled = v;
    if (bits < 8)
        scaled = v >> (8 - bits);
    else if (bits > 8)
        scaled = (v << (bits - 8)) | (v >> std::max(0, 16 - bits));
    return (scaled << shift) & mask;
}

} // namespace

uint32_t HallView::backgroundPixel(const QColor& color, uint32_t redMask, uint32_t greenMask,
                                   uint32_t blueMask, int depth) {
    uint32_t pixel = channel(color.red(), redMask) | channel(color.green(), greenMask) |
                     channel(color.blue(), blueMask);
    // A window with an alpha channel (32 bits deep) would be see-through where the alpha bits
    // are 0.
    if (depth == 32)
        pixel |= ~(redMask | greenMask | blueMask);
    return pixel;
}

namespace {

// Lets the X server fill `window` with `color` wherever nothing is drawn into it: exposed,
// resized, or before the first frame.
void setWindowBackground(QWindow* window, const QColor& color) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t* c = x11->connection();
    const auto id = xcb_window_t(window->winId());
    const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr), &std::free);
    if (!attributes)
        return;
    for (auto screen = xcb_setup_roots_iterator(xcb_get_setup(c)); screen.rem;
         xcb_screen_next(&screen)) {
        for (auto depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem;
             xcb_depth_next(&depth)) {
            for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem;
                 xcb_visualtype_next(&visual)) {
                const xcb_visualtype_t& v = *visual.data;
                if (v.visual_id != attributes->visual)
                    continue;
                const uint32_t pixel = HallView::backgroundPixel(color, v.red_mask, v.green_mask,
                                                                 v.blue_mask, depth.data->depth);
                xcb_change_window_attributes(c, id, XCB_CW_BACK_PIXEL, &pixel);
                xcb_clear_area(c, 0, id, 0, 0, 0, 0);
                xcb_flush(c);
                return;
            }
        }
    }
}

} // namespace

HallView::HallView(QWidget* mainWindow, const QList<DigitLabel*>& sources, Windows windows)
    : QWidget(mainWindow, Qt::Window | Qt::FramelessWindowHint), mainWindow_(mainWindow),
      labelWindows_(windows == Windows::LabelWindows ||
                    (windows == Windows::Platform &&
                     QGuiApplication::platformName() == QLatin1StringView("xcb"))),
      sources_(sources) {
    setWindowTitle(QStringLiteral("Vozurezuv – Saalanzeige"));
    // The main window's colours: its background behind the digits and around them.
    setPalette(mainWindow->palette());
    setAutoFillBackground(!labelWindows_);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // The keyboard stays with the operator when the view opens.
    setAttribute(Qt::WA_ShowWithoutActivating);

    QRect box;
    for (const DigitLabel* source : sources_)
        box |= source->geometry();
    designSize_ = box.size();
    for (const DigitLabel* source : sources_) {
        const QRect design = source->geometry().translated(-box.topLeft());
        // A label that lets what lies beneath show (the count's colon over the digits beside
        // it) says so by not claiming to paint opaque.
        const bool seeThrough = !source->testAttribute(Qt::WA_OpaquePaintEvent);
        QWidget* parent = this;
        if (labelWindows_) {
            // A window of its own inside the view's, that never takes the keyboard or the
            // mouse from it, and holds the part of the label that must be seen.
            auto* frame =
                new QWidget(this, Qt::Window | Qt::FramelessWindowHint |
                                      Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
            frame->setAttribute(Qt::WA_ShowWithoutActivating);
            frame->setPalette(palette());
            frames_.append(frame);
            parent = frame;
            // What the X server fills around it is the label's background: a label over no
            // other needs its window only over the rows where digits have ink, two fifths less
            // for the count. A window shows nothing of the windows beneath it, so a
            // see-through label paints its background too, in a window cut to its
            // characters, which lie between the digits beside it; a label over another
            // keeps its whole cell, which covers that one as in the main window.
            const bool overAnother =
                std::any_of(design_.begin(), design_.end(),
                            [&](const QRect& r) { return r.intersects(design); });
            crops_.append(seeThrough ? Crop::ToInk : overAnother ? Crop::Whole : Crop::ToDigitRows);
        }
        auto* twin = new DigitLabel(source->caption(), source->font(), source->fontColor(), parent);
        if (!labelWindows_)
            twin->setTransparent(seeThrough);
        // Every movement over the view must reach it, to show the cursor again.
        twin->setAttribute(Qt::WA_TransparentForMouseEvents);
        twins_.append(twin);
        design_.append(design);
        designPixels_.append(source->font().pixelSize());
    }
    places_.resize(twins_.size());
    digitRows_.resize(twins_.size());

    if (labelWindows_) {
        // The X server paints the view's own window; with its updates off, Qt never sizes a
        // backing store to it. The labels' windows keep theirs (turned off before they were
        // made, they would inherit it).
        setUpdatesEnabled(false);
        // A label the X server draws covers its window, which then needs no backing store
        // either.
        for (qsizetype i = 0; i < frames_.size(); ++i)
            frames_[i]->setUpdatesEnabled(!twins_[i]->drawnByServer());
    }

    cursorTimer_.setSingleShot(true);
    cursorTimer_.setInterval(CursorHideMs);
    connect(&cursorTimer_, &QTimer::timeout, this, [this] { setCursor(Qt::BlankCursor); });

    connect(qApp, &QGuiApplication::screenRemoved, this, &HallView::screenRemoved);
    // Closing the main window ends the program: the view goes with it.
    mainWindow_->installEventFilter(this);
}

HallView::~HallView() {
    // A label's window is a child of the view's window, which would delete it with itself,
    // under the label: the labels go first.
    qDeleteAll(frames_);
}

void HallView::prepareLabelWindows() {
    QWindow* window = windowHandle();
    if (!window) {
        (void)winId();
        window = windowHandle();
    }
    // In the labels' order, each on top of those before it, as the main window stacks them.
    for (QWidget* frame : frames_) {
        (void)frame->winId();
        QWindow* own = frame->windowHandle();
        if (own->parent() != window) {
            own->setTransientParent(nullptr);
            own->setParent(window);
        }
    }
    setWindowBackground(window, palette().color(QPalette::Window));
}

void HallView::fitFrame(qsizetype i) {
    DigitLabel* twin = twins_[i];
    QWidget* frame = frames_[i];
    QRect part = twin->rect();
    if (crops_[i] == Crop::ToInk) {
        part = twin->inkBounds();
    } else if (crops_[i] == Crop::ToDigitRows) {
        // Any text still shows whole: the rows grow to its ink.
        const QRect rows = digitRows_[i] | twin->inkBounds();
        part = QRect(0, rows.top(), twin->width(), rows.height()) & twin->rect();
    }
    const QRect shown = part.translated(places_[i]);
    // setGeometry() places a window's own area; move() places it by its frame, and put a
    // window inside the view's in the wrong place after the view changed screens.
    if (frame->geometry() != shown && !part.isEmpty())
        frame->setGeometry(shown);
    twin->move(-part.topLeft());
    frame->setVisible(isVisible() && !part.isEmpty());
}

QScreen* HallView::screenOf(const QWidget* window) {
    if (QScreen* screen = QGuiApplication::screenAt(window->frameGeometry().center()))
        return screen;
    return window->screen();
}

void HallView::openOn(QScreen* screen) {
    if (!screen)
        return;
    screen_ = screen;
    screenName_ = screen->name();
    const QRect area = screen->geometry();
    if (isVisible())
        setWindowState(windowState() & ~Qt::WindowFullScreen); // a full-screen window stays put
    if (QWindow* window = windowHandle())
        window->setScreen(screen);
    setGeometry(area);
    // Not showFullScreen(), which would take the keyboard from the operator's window.
    setWindowState(windowState() | Qt::WindowFullScreen);
    openWanted_ = false;
    show();
    // Moved to a screen of another X screen, the windows are made anew, without the
    // background.
    if (labelWindows_)
        prepareLabelWindows();
    raise();
    coverOperatorWindow();
    // A box the operator has not answered yet must not vanish behind the view, for with one
    // screen it would be out of reach, and it blocks every window until it is answered.
    if (QWidget* box = QApplication::activeModalWidget())
        box->raise();
}

void HallView::coverOperatorWindow() {
    // Over the operator's own window (one screen) the view takes the keyboard, so that Esc and
    // F11 close it again; beside it the keyboard stays with the operator.
    if (!isOpen() || screen_ != screenOf(mainWindow_))
        return;
    raise();
    activateWindow();
}

void HallView::open() {
    QScreen* operatorScreen = screenOf(mainWindow_);
    const QList<QScreen*> screens = QGuiApplication::screens();
    const auto other = std::find_if(screens.begin(), screens.end(),
                                    [&](QScreen* s) { return s != operatorScreen; });
    openOn(other != screens.end() ? *other : operatorScreen);
}

void HallView::closeView() {
    openWanted_ = false;
    hide();
}

void HallView::toggle() {
    if (isOpen())
        closeView();
    else
        open();
}

void HallView::moveToNextScreen() {
    if (!isOpen())
        return;
    const QList<QScreen*> screens = QGuiApplication::screens();
    // While the last screen goes and before the platform puts a placeholder in its place there
    // is none to move to.
    if (screens.isEmpty())
        return;
    const qsizetype at = screens.indexOf(screen_.data());
    openOn(screens.value((at + 1) % screens.size()));
}

void HallView::mirror() {
    for (qsizetype i = 0; i < twins_.size(); ++i) {
        twins_[i]->setCaption(sources_[i]->caption());
        twins_[i]->setFontColor(sources_[i]->fontColor());
    }
    for (qsizetype i = 0; i < frames_.size(); ++i)
        fitFrame(i);
}

HallViewPlacement HallView::placement() const {
    return {isOpen() || openWanted_, screenName_};
}

void HallView::restore(const HallViewPlacement& placement) {
    screenName_ = placement.Bildschirm;
    if (!placement.Offen)
        return;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens) {
        if (!placement.Bildschirm.isEmpty() && screen->name() == placement.Bildschirm) {
            openOn(screen);
            return;
        }
    }
    // The screen has another name now (the projector on another output) or is not attached:
    // a screen beside the operator's takes the view. Without one the view stays closed rather
    // than cover the panel at start, and the wish is kept for the next start.
    QScreen* operatorScreen = screenOf(mainWindow_);
    const bool other = std::any_of(screens.begin(), screens.end(),
                                   [&](QScreen* s) { return s != operatorScreen; });
    if (other || placement.Bildschirm.isEmpty())
        open();
    else
        openWanted_ = true;
}

void HallView::layOut() {
    if (designSize_.isEmpty())
        return;
    const double scale =
        std::min(double(width()) / designSize_.width(), double(height()) / designSize_.height());
    const QPointF origin((width() - designSize_.width() * scale) / 2,
                         (height() - designSize_.height() * scale) / 2);
    for (qsizetype i = 0; i < twins_.size(); ++i) {
        // The digits are drawn at the scaled size, so they stay sharp at any size.
        QFont font = twins_[i]->font();
        font.setPixelSize(std::max(1, qRound(designPixels_[i] * scale)));
        twins_[i]->setFont(font);
        const QPoint at(qRound(origin.x() + design_[i].x() * scale),
                        qRound(origin.y() + design_[i].y() * scale));
        places_[i] = at;
        if (frames_.isEmpty()) {
            twins_[i]->move(at);
        } else {
            const QFontMetrics metrics(font);
            digitRows_[i] = metrics.tightBoundingRect(QStringLiteral("0123456789"))
                                .translated(0, metrics.ascent())
                                .adjusted(0, -2, 0, 2);
            fitFrame(i);
        }
    }
}

void HallView::resizeEvent(QResizeEvent* event) {
    layOut();
    QWidget::resizeEvent(event);
}

bool HallView::pressButtonFor(const QKeyEvent* event) {
    const QKeySequence pressed(event->keyCombination());
    const QList<QAbstractButton*> buttons = mainWindow_->findChildren<QAbstractButton*>();
    for (QAbstractButton* button : buttons) {
        if (button->isVisible() && button->isEnabled() &&
            QKeySequence::mnemonic(button->text()) == pressed) {
            button->click();
            return true;
        }
    }
    return false;
}

void HallView::keyPressEvent(QKeyEvent* event) {
    const QKeyCombination key = event->keyCombination();
    if (key == QKeyCombination(Qt::Key_Escape) || key == QKeyCombination(Qt::Key_F11))
        closeView();
    else if (key == QKeyCombination(Qt::ShiftModifier, Qt::Key_F11))
        moveToNextScreen();
    else if (!pressButtonFor(event))
        QWidget::keyPressEvent(event);
}

void HallView::showCursor() {
    unsetCursor();
    cursorTimer_.start(CursorHideMs);
}

void HallView::mouseMoveEvent(QMouseEvent* event) {
    showCursor();
    QWidget::mouseMoveEvent(event);
}

void HallView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (labelWindows_)
        prepareLabelWindows();
    // Also shows the labels' windows.
    mirror();
    showCursor();
    emit openChanged(true);
}

void HallView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (labelWindows_) {
        // Hidden, they repaint nothing while the view is closed.
        for (QWidget* frame : frames_)
            frame->hide();
    }
    cursorTimer_.stop();
    emit openChanged(isVisible());
}

void HallView::screenRemoved(QScreen* screen) {
    // Qt moves the windows of a lost screen to another one; the view closes instead, quietly.
    if (screen == screen_ && isOpen())
        closeView();
}

bool HallView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mainWindow_ && event->type() == QEvent::Hide && !event->spontaneous())
        closeView();
    return QWidget::eventFilter(watched, event);
}
