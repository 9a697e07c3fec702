#include "clock/HallView.h"

#include "controls/DigitLabel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QScreen>
#include <QWindow>

#include <algorithm>

HallView::HallView(QWidget* mainWindow, const QList<DigitLabel*>& sources)
    : QWidget(mainWindow, Qt::Window | Qt::FramelessWindowHint), mainWindow_(mainWindow),
      sources_(sources) {
    setWindowTitle(QStringLiteral("Vozurezuv – Saalanzeige"));
    // The main window's colours: its background behind the digits and around them.
    setPalette(mainWindow->palette());
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // The keyboard stays with the operator when the view opens.
    setAttribute(Qt::WA_ShowWithoutActivating);

    QRect box;
    for (const DigitLabel* source : sources_)
        box |= source->geometry();
    designSize_ = box.size();
    for (const DigitLabel* source : sources_) {
        auto* twin = new DigitLabel(source->caption(), source->font(), source->fontColor(), this);
        // A label that lets what lies beneath show (the count's colon over the digits beside
        // it) says so by not claiming to paint opaque.
        twin->setTransparent(!source->testAttribute(Qt::WA_OpaquePaintEvent));
        // Every movement over the view must reach it, to show the cursor again.
        twin->setAttribute(Qt::WA_TransparentForMouseEvents);
        twins_.append(twin);
        design_.append(source->geometry().translated(-box.topLeft()));
        designPixels_.append(source->font().pixelSize());
    }

    cursorTimer_.setSingleShot(true);
    cursorTimer_.setInterval(CursorHideMs);
    connect(&cursorTimer_, &QTimer::timeout, this, [this] { setCursor(Qt::BlankCursor); });

    connect(qApp, &QGuiApplication::screenRemoved, this, &HallView::screenRemoved);
    // Closing the main window ends the program: the view goes with it.
    mainWindow_->installEventFilter(this);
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
    raise();
    // Over the operator's own window (one screen) the view takes the keyboard, so that Esc and
    // F11 close it again; beside it the keyboard stays with the operator.
    if (screen == screenOf(mainWindow_))
        activateWindow();
    // A box the operator has not answered yet must not vanish behind the view, for with one
    // screen it would be out of reach, and it blocks every window until it is answered.
    if (QWidget* box = QApplication::activeModalWidget())
        box->raise();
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
        twins_[i]->move(qRound(origin.x() + design_[i].x() * scale),
                        qRound(origin.y() + design_[i].y() * scale));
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
    mirror();
    showCursor();
    emit openChanged(true);
}

void HallView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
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
