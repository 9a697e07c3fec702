// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// HallView: the clock for the hall, a frameless full-screen window on one screen (the
// projector) that shows what the main window's display labels show, in their colours and in
// their layout, scaled uniformly to fill the screen. The operator's panel and the error boxes
// stay with the main window on the operator's screen.
//
// On X11 the view keeps no pixels of its own: the X server fills its window with the form's
// colour, and each label is a window of its own inside it, with a backing store only of the
// part of the label that must be seen. A full-screen backing store would cost 32 MiB at
// 3840 x 2160 before a digit is drawn.
// Elsewhere (Wayland, the offscreen platform) the labels are plain children of the view.

#include "settings/HallViewPlacement.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <chrono>

class DigitLabel;
class QLabel;

class HallView : public QWidget {
    Q_OBJECT
public:
    enum class Windows {
        Platform,    // a window per label on X11, one backing store elsewhere
        OneWindow,   // the labels are children of the view, all drawn into its backing store
        LabelWindows // each label a window of its own in the view's window, which X11 fills
    };
    // `sources` are the main window's display labels in their stacking order; their places in
    // `mainWindow` are the layout. Keys that the view does not take itself go to the main
    // window's speed buttons by their accelerators.
    HallView(QWidget* mainWindow, const QList<DigitLabel*>& sources,
             Windows windows = Windows::Platform);
    ~HallView() override;

    // Whether each label is a window of its own.
    bool labelWindows() const { return labelWindows_; }

    bool isOpen() const { return isVisible(); }
    // The screen the view is open on, or null. Only the tests ask: the program itself keeps the
    // screen's name (placement()).
    QScreen* hallScreen() const { return isOpen() ? screen_.data() : nullptr; }

    // Opens full-screen on `screen`, or moves there when open.
    void openOn(QScreen* screen);
    // Opens on the screen where the view was last, unless that one holds the main window or is
    // gone; otherwise on the first screen in Qt's order that does not hold the main window;
    // with one screen, on that one.
    void open();
    void closeView();
    void toggle();
    // Gives the keyboard to whom it belongs: with the view open over the operator's own window
    // (one screen), to the view, on top again, so that Esc and F11 close it; otherwise to the
    // operator's window. A window manager raises the main window when a box over the view
    // closes and hands the keyboard back to it, and some hand a new window the keyboard: for a
    // while from now the keyboard goes back to whom it belongs whenever it goes elsewhere.
    void coverOperatorWindow();
    // Lets `box` (a message box) show over the view.
    void giveWayTo(QWidget* box);
    // Whether the view is open over the operator's own window.
    bool overOperatorWindow() const;
    // To the next screen in Qt's order, after the last the first.
    void moveToNextScreen();

    // Takes the texts and colours of the main window's labels; only what changed repaints, and
    // only a label whose text changed has its window fitted again.
    void mirror();

    // Whether the view is open and where it is, or was last.
    HallViewPlacement placement() const;
    // Opens the view where a former run left it; when that screen is gone, on another screen
    // beside the operator's, or not at all with no such screen. Never shows a box.
    void restore(const HallViewPlacement& placement);

    // The labels of the view, in the order of their sources.
    QList<DigitLabel*> labels() const;
    // The view's label that shows what `source` shows, or null.
    DigitLabel* twinOf(const DigitLabel* source) const;
    // Hides the cursor when it ran out without a movement over the view.
    QTimer* cursorTimer() { return &cursorTimer_; }
    static constexpr int CursorHideMs = 2000;

    // Over the operator's own window the view says for a while how to get back to the panel.
    static QString backHint() { return QStringLiteral("Esc oder F11: Bedienfeld"); }
    // The hint as shown, or null while it is not.
    const QLabel* shownHint() const;
    // Hides the hint when it runs out.
    QTimer* hintTimer() { return &hintTimer_; }
    static constexpr int HintMs = 5000;

    // The screen that holds most of `window`.
    static QScreen* screenOf(const QWidget* window);

signals:
    void openChanged(bool open);

protected:
    bool event(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What part of a label its own window shows.
    enum class Crop { Whole, ToDigitRows, ToInk };
    // One display label of the main window and the view's twin of it.
    struct Twin {
        DigitLabel* source = nullptr;
        DigitLabel* label = nullptr;
        QRect design;         // the source's place, relative to the sources' bounding box
        int designPixels = 0; // the source's font size
        QPoint place;         // where the label's top left corner is in the view
        // With labels in windows of their own: the label's window, the part of the label it
        // shows, and where digits have ink, in the label's coordinates.
        QWidget* frame = nullptr;
        Crop crop = Crop::Whole;
        QRect digitRows;
    };

    void layOut();
    // Creates the native windows of the view and its labels, puts the labels' windows into the
    // view's, and sets the view's window background to the form's colour.
    void prepareLabelWindows();
    // Places the window of a label over the part of it that must be seen.
    void fitFrame(Twin& twin);
    // Takes the sources' texts and colours; with `fitAll`, fits every label's window, as on
    // opening, otherwise those whose text changed.
    void takeSources(bool fitAll);
    // A window of its own inside the view's, that never takes the keyboard or the mouse.
    QWidget* makeFrame();
    void placeHint();
    void showHint();
    void hideHint();
    void showCursor();
    // The view covers its screen whole, also after the screen changed its size or place.
    void cover(QScreen* screen);
    // Covers the screen again, without the full-screen state, when the window manager put the
    // view elsewhere.
    void checkPlacement();
    // The keyboard to whom it belongs, the hint over the operator's window, a box on top.
    void placeKeyboardAndHint();
    void screenRemoved(QScreen* screen);
    void setTakesKeyboard(bool takes);
    // Gives the keyboard to whom it belongs, within the while coverOperatorWindow() began, or
    // one that begins now when none runs.
    void giveKeyboard();
    bool pressButtonFor(const QKeyEvent* event);

    QWidget* mainWindow_;
    bool labelWindows_;
    // The view was open when the program last ended, but its screen is missing: kept so that
    // the next start tries again.
    bool openWanted_ = false;
    QList<Twin> twins_;
    QSize designSize_;
    QPointer<QScreen> screen_;
    QString screenName_; // of the screen the view was last on, or was restored to
    QTimer cursorTimer_;
    // Runs out once the window manager has placed the view: no move or resize for that long.
    QTimer placementCheck_;
    static constexpr int PlacementCheckMs = 300;
    bool fullScreenRefused_ = false;
    // How long the view waits, once, for a window manager that refused it to let go of it.
    static constexpr std::chrono::milliseconds WithdrawalWaitLimit{300};
    // Runs while the window manager may still hand the keyboard away from the operator's
    // window because the view appeared beside it.
    QTimer keyboardGuard_;
    static constexpr int KeyboardGuardMs = 1000;
    // The hint over the operator's window, in a window of its own with labels in windows.
    QWidget* hintFrame_ = nullptr;
    QLabel* hint_;
    QTimer hintTimer_;
};
