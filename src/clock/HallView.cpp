// SPDX-License-Identifier: GPL-3.0-or-later
#include "clock/HallView.h"

#include "desktop/FullScreenMonitor.h"
#include "desktop/WindowBackground.h"
#include "widgets/DigitLabel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBackingStore>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QScreen>
#include <QWindow>

#include <algorithm>

HallView::HallView(QWidget* mainWindow, const QList<DigitLabel*>& sources, Windows windows)
    : QWidget(mainWindow, Qt::Window | Qt::FramelessWindowHint), mainWindow_(mainWindow),
      labelWindows_(windows == Windows::LabelWindows ||
                    (windows == Windows::Platform &&
                     QGuiApplication::platformName() == QLatin1StringView("xcb"))) {
    setWindowTitle(QStringLiteral("Vozurezuv – Saalanzeige"));
    // The main window's colours: its background behind the digits and around them.
    setPalette(mainWindow->palette());
    setAutoFillBackground(!labelWindows_);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // The keyboard stays with the operator when the view opens.
    setAttribute(Qt::WA_ShowWithoutActivating);

    QRect box;
    for (const DigitLabel* source : sources)
        box |= source->geometry();
    designSize_ = box.size();
    for (DigitLabel* source : sources) {
        Twin twin;
        twin.source = source;
        twin.design = source->geometry().translated(-box.topLeft());
        twin.designPixels = source->font().pixelSize();
        // A label that lets what lies beneath show: the count's colon over the digits beside
        // it, the count's hours over the corner of its minutes.
        const bool seeThrough = source->background() != DigitLabel::Background::Cell;
        QWidget* parent = this;
        if (labelWindows_) {
            twin.frame = makeFrame();
            parent = twin.frame;
            // What the X server fills around it is the label's background: a label over no
            // other needs its window only over the rows where digits have ink, two fifths less
            // for the count. A window shows nothing of the windows beneath it, so a
            // see-through label paints its background too, in a window cut to its
            // characters, which lie between the digits beside it; a label over another
            // keeps its whole cell, which covers that one as in the main window.
            const bool overAnother =
                std::any_of(twins_.begin(), twins_.end(), [&](const Twin& below) {
                    return below.design.intersects(twin.design);
                });
            twin.crop = seeThrough ? Crop::ToInk : overAnother ? Crop::Whole : Crop::ToDigitRows;
        }
        twin.label = new DigitLabel(source->caption(), source->font(), source->fontColor(), parent);
        if (!labelWindows_)
            twin.label->setBackground(source->background());
        // Every movement over the view must reach it, to show the cursor again.
        twin.label->setAttribute(Qt::WA_TransparentForMouseEvents);
        twins_.append(twin);
    }

    // The way back to the panel, on top of the digits.
    QWidget* hintParent = this;
    if (labelWindows_) {
        hintFrame_ = makeFrame();
        hintParent = hintFrame_;
    }
    hint_ = new QLabel(backHint(), hintParent);
    hint_->setAutoFillBackground(true);
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setAttribute(Qt::WA_TransparentForMouseEvents);
    hint_->hide();
    hintTimer_.setSingleShot(true);
    hintTimer_.setInterval(HintMs);
    connect(&hintTimer_, &QTimer::timeout, this, &HallView::hideHint);

    if (labelWindows_) {
        // The X server paints the view's own window; with its updates off, Qt never sizes a
        // backing store to it. The labels' windows keep theirs (turned off before they were
        // made, they would inherit it).
        setUpdatesEnabled(false);
        for (const Twin& twin : twins_)
            twin.frame->setUpdatesEnabled(true);
        hintFrame_->setUpdatesEnabled(true);
    }

    keyboardGuard_.setSingleShot(true);

    // What the window manager made of the view's place, once it has had its say.
    placementCheck_.setSingleShot(true);
    placementCheck_.setInterval(PlacementCheckMs);
    connect(&placementCheck_, &QTimer::timeout, this, &HallView::checkPlacement);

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
    for (const Twin& twin : twins_)
        delete twin.frame;
    delete hintFrame_;
}

QWidget* HallView::makeFrame() {
    auto* frame =
        new QWidget(this, Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                              Qt::WindowTransparentForInput);
    frame->setAttribute(Qt::WA_ShowWithoutActivating);
    frame->setPalette(palette());
    return frame;
}

QList<DigitLabel*> HallView::labels() const {
    QList<DigitLabel*> labels;
    for (const Twin& twin : twins_)
        labels.append(twin.label);
    return labels;
}

DigitLabel* HallView::twinOf(const DigitLabel* source) const {
    for (const Twin& twin : twins_) {
        if (twin.source == source)
            return twin.label;
    }
    return nullptr;
}

const QLabel* HallView::shownHint() const {
    return isOpen() && hint_->isVisible() ? hint_ : nullptr;
}

void HallView::prepareLabelWindows() {
    QWindow* window = windowHandle();
    if (!window) {
        (void)winId();
        window = windowHandle();
    }
    // In the labels' order, each on top of those before it, as the main window stacks them;
    // the hint over all of them.
    QList<QWidget*> frames;
    for (const Twin& twin : twins_)
        frames.append(twin.frame);
    frames.append(hintFrame_);
    for (QWidget* frame : frames) {
        (void)frame->winId();
        QWindow* own = frame->windowHandle();
        if (own->parent() != window) {
            own->setTransientParent(nullptr);
            own->setParent(window);
        }
    }
    setWindowBackground(window, palette().color(QPalette::Window));
}

void HallView::fitFrame(Twin& twin) {
    QRect part = twin.label->rect();
    if (twin.crop == Crop::ToInk) {
        part = twin.label->inkBounds();
    } else if (twin.crop == Crop::ToDigitRows) {
        // Any text still shows whole: the rows grow to its ink.
        const QRect rows = twin.digitRows | twin.label->inkBounds();
        part = QRect(0, rows.top(), twin.label->width(), rows.height()) & twin.label->rect();
    }
    const QRect shown = part.translated(twin.place);
    // setGeometry() places a window's own area; move() places it by its frame, and put a
    // window inside the view's in the wrong place after the view changed screens.
    if (twin.frame->geometry() != shown && !part.isEmpty())
        twin.frame->setGeometry(shown);
    if (twin.label->pos() != -part.topLeft())
        twin.label->move(-part.topLeft());
    twin.frame->setVisible(isVisible() && !part.isEmpty());
}

QScreen* HallView::screenOf(const QWidget* window) {
    if (QScreen* screen = QGuiApplication::screenAt(window->frameGeometry().center()))
        return screen;
    return window->screen();
}

void HallView::cover(QScreen* screen) {
    const QRect area = screen->geometry();
    const bool fullScreen = !fullScreenRefused_;
    if (isVisible() || !fullScreen)
        setWindowState(windowState() & ~Qt::WindowFullScreen); // a full-screen window stays put
    if (QWindow* window = windowHandle())
        window->setScreen(screen);
    setGeometry(area);
    // Not showFullScreen(), which would take the keyboard from the operator's window.
    if (fullScreen)
        setWindowState(windowState() | Qt::WindowFullScreen);
    show();
    // A window manager puts a full-screen window on a monitor of its choosing, whatever place
    // it asked for, unless it is told which one.
    if (fullScreen)
        setFullScreenMonitor(windowHandle(), screen);
    placementCheck_.start();
}

void HallView::checkPlacement() {
    if (!isOpen() || !screen_ || geometry() == screen_->geometry() || fullScreenRefused_)
        return;
    // A window manager that knows the monitor by another name or not at all (xfwm4 knows only
    // monitors with an output of their own) puts the full-screen view on a monitor it knows,
    // over the panel, and keeps any window it manages partly on one. The view then goes past
    // the manager, in the place it asks for; the manager stacks it no more, and the view
    // takes the keyboard only when it asks for it.
    fullScreenRefused_ = true;
    hide();
    // Mapped again before the manager has let go of it, the view would be unmapped again, or
    // moved to where the manager had it, when the manager gets to the unmapping.
    awaitWithdrawal(windowHandle(), WithdrawalWaitLimit);
    setWindowState(windowState() & ~Qt::WindowFullScreen);
    Qt::WindowFlags flags = windowFlags() | Qt::X11BypassWindowManagerHint;
    overrideWindowFlags(flags);
    if (QWindow* window = windowHandle())
        window->setFlags(flags);
    cover(screen_);
    placeKeyboardAndHint();
    // The X server exposed the view at the size the manager gave it, and Qt sized a backing
    // store to that, which the view never paints into.
    if (labelWindows_ && backingStore())
        backingStore()->resize(QSize(0, 0));
}

void HallView::openOn(QScreen* screen) {
    if (!screen)
        return;
    if (screen_ != screen) {
        if (screen_)
            disconnect(screen_, nullptr, this, nullptr);
        // Joined with another monitor or split from it, the screen changes its size: the view
        // covers it whole again.
        connect(screen, &QScreen::geometryChanged, this, [this] {
            if (isOpen() && screen_)
                cover(screen_);
        });
    }
    screen_ = screen;
    screenName_ = screen->name();
    openWanted_ = false;
    // Beside the operator's window the view never takes the keyboard, not even when the window
    // manager hands a new window the focus or the operator clicks into it.
    setTakesKeyboard(screen_ == screenOf(mainWindow_));
    cover(screen);
    // Moved to a screen of another X screen, the windows are made anew, without the
    // background.
    if (labelWindows_)
        prepareLabelWindows();
    placeKeyboardAndHint();
}

void HallView::placeKeyboardAndHint() {
    raise();
    coverOperatorWindow();
    if (overOperatorWindow())
        showHint();
    else
        hideHint();
    // A box the operator has not answered yet must not vanish behind the view, for with one
    // screen it would be out of reach, and it blocks every window until it is answered.
    if (QWidget* box = QApplication::activeModalWidget())
        giveWayTo(box);
}

void HallView::giveWayTo(QWidget* box) {
    // Past the window manager the view stays over every window it manages, the box too.
    if (fullScreenRefused_ && isOpen())
        lower();
    box->raise();
}

void HallView::setTakesKeyboard(bool takes) {
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowDoesNotAcceptFocus, !takes);
    if (flags == windowFlags())
        return;
    // Told to the window system in place: setWindowFlags() would hide the view.
    overrideWindowFlags(flags);
    if (QWindow* window = windowHandle())
        window->setFlags(flags);
}

bool HallView::overOperatorWindow() const {
    return isOpen() && screen_ == screenOf(mainWindow_);
}

void HallView::coverOperatorWindow() {
    if (!isOpen())
        return;
    // The view appeared or a box over it closed: for a while from now the window manager may
    // still hand the keyboard elsewhere, however little of an earlier while was left.
    keyboardGuard_.start(KeyboardGuardMs);
    giveKeyboard();
}

void HallView::giveKeyboard() {
    if (!isOpen())
        return;
    if (!keyboardGuard_.isActive())
        keyboardGuard_.start(KeyboardGuardMs);
    // An open box stays on top and keeps the keyboard until it is answered.
    if (QWidget* box = QApplication::activeModalWidget()) {
        giveWayTo(box);
        return;
    }
    if (overOperatorWindow()) {
        raise();
        activateWindow();
    } else if (isActiveWindow() && !QApplication::activeModalWidget()) {
        mainWindow_->activateWindow();
    }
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
    const bool hadKeyboard = isActiveWindow();
    hide();
    if (hadKeyboard)
        mainWindow_->activateWindow();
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
    takeSources(false);
}

void HallView::takeSources(bool fitAll) {
    // A closed view's labels take the texts; their windows are fitted to them when it opens.
    const bool open = isVisible();
    for (Twin& twin : twins_) {
        const bool newText = twin.label->caption() != twin.source->caption();
        twin.label->setCaption(twin.source->caption());
        twin.label->setFontColor(twin.source->fontColor());
        if (twin.frame && open && (newText || fitAll))
            fitFrame(twin);
    }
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
    for (Twin& twin : twins_) {
        // The digits are drawn at the scaled size, so they stay sharp at any size.
        QFont font = twin.label->font();
        font.setPixelSize(std::max(1, qRound(twin.designPixels * scale)));
        twin.label->setFont(font);
        twin.place = QPoint(qRound(origin.x() + twin.design.x() * scale),
                            qRound(origin.y() + twin.design.y() * scale));
        if (!twin.frame) {
            twin.label->move(twin.place);
        } else {
            const QFontMetrics metrics(font);
            twin.digitRows = metrics.tightBoundingRect(QStringLiteral("0123456789"))
                                 .translated(0, twin.label->baseline())
                                 .adjusted(0, -2, 0, 2);
            fitFrame(twin);
        }
    }
    placeHint();
}

void HallView::placeHint() {
    // Small beside the digits, at the bottom, where the count's cell has no ink.
    QFont font = hint_->font();
    font.setPixelSize(std::max(12, height() / 36));
    hint_->setFont(font);
    hint_->adjustSize();
    const QSize size = hint_->size() + QSize(font.pixelSize(), font.pixelSize() / 2);
    const QRect area(QPoint((width() - size.width()) / 2, height() - size.height() * 2), size);
    if (hintFrame_) {
        hintFrame_->setGeometry(area);
        hint_->setGeometry(QRect(QPoint(), size));
    } else {
        hint_->setGeometry(area);
    }
}

void HallView::showHint() {
    placeHint();
    hint_->show();
    if (hintFrame_)
        hintFrame_->show();
    hint_->raise();
    hintTimer_.start(HintMs);
}

void HallView::hideHint() {
    hintTimer_.stop();
    hint_->hide();
    if (hintFrame_)
        hintFrame_->hide();
}

void HallView::moveEvent(QMoveEvent* event) {
    if (placementCheck_.isActive())
        placementCheck_.start();
    QWidget::moveEvent(event);
}

void HallView::resizeEvent(QResizeEvent* event) {
    if (placementCheck_.isActive())
        placementCheck_.start();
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

bool HallView::event(QEvent* event) {
    // A window manager that hands the view the keyboard beside the operator's window (icewm
    // focuses every new window) gets it handed back.
    if (event->type() == QEvent::WindowActivate && isOpen() && !overOperatorWindow())
        QMetaObject::invokeMethod(this, &HallView::giveKeyboard, Qt::QueuedConnection);
    return QWidget::event(event);
}

void HallView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (labelWindows_)
        prepareLabelWindows();
    // Also shows the labels' windows.
    takeSources(true);
    showCursor();
    emit openChanged(true);
}

void HallView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (labelWindows_) {
        // Hidden, they repaint nothing while the view is closed.
        for (const Twin& twin : twins_)
            twin.frame->hide();
    }
    hideHint();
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
    // A window manager that takes the keyboard from the operator's window when the view
    // beside it appears, and gives it to nobody (icewm), gives it back. Later the operator may
    // well go to another program.
    // Over the panel the view has the keyboard: a manager that hands it to the operator's
    // window once a box closed (icewm, with the view past it) gives it back.
    if (watched == mainWindow_ && event->type() == QEvent::WindowActivate &&
        keyboardGuard_.isActive() && overOperatorWindow() && !QApplication::activeModalWidget())
        QMetaObject::invokeMethod(this, &HallView::giveKeyboard, Qt::QueuedConnection);
    if (watched == mainWindow_ && event->type() == QEvent::WindowDeactivate &&
        keyboardGuard_.isActive() && !overOperatorWindow()) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                const QWidget* active = QApplication::activeWindow();
                if (isOpen() && !overOperatorWindow() && (!active || active == this))
                    mainWindow_->activateWindow();
            },
            Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}
