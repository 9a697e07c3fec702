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
#include <QTimer>
#include <QWidget>

#include <cstdint>

#include <QScreen>

class DigitLabel;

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
    // With the view open over the operator's own window (one screen): the view on top again,
    // with the keyboard. A window manager raises the main window when a box over the view
    // closes and hands the keyboard back to it.
    void coverOperatorWindow();
    // To the next screen in Qt's order, after the last the first.
    void moveToNextScreen();

    // Takes the texts and colours of the main window's labels; only what changed repaints.
    void mirror();

    // Whether the view is open and where it is, or was last.
    HallViewPlacement placement() const;
    // Opens the view where a former run left it; when that screen is gone, on another screen
    // beside the operator's, or not at all with no such screen. Never shows a box.
    void restore(const HallViewPlacement& placement);

    // The labels of the view, in the order of their sources.
    const QList<DigitLabel*>& labels() const { return twins_; }
    // Hides the cursor when it ran out without a movement over the view.
    QTimer* cursorTimer() { return &cursorTimer_; }
    static constexpr int CursorHideMs = 2000;

    // The pixel of a window whose visual has these masks and depth that shows `color` as Qt
    // paints it into such a window: the X server fills the view's background with it.
    static uint32_t backgroundPixel(const QColor& color, uint32_t redMask, uint32_t greenMask,
                                    uint32_t blueMask, int depth);

    // The screen that holds most of `window`.
    static QScreen* screenOf(const QWidget* window);

signals:
    void openChanged(bool open);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layOut();
    // Creates the native windows of the view and its labels, puts the labels' windows into the
    // view's, and sets the view's window background to the form's colour.
    void prepareLabelWindows();
    // Places the window of label `i` over the part of it that must be seen.
    void fitFrame(qsizetype i);
    void showCursor();
    void screenRemoved(QScreen* screen);
    bool pressButtonFor(const QKeyEvent* event);

    QWidget* mainWindow_;
    bool labelWindows_;
    // The view was open when the program last ended, but its screen is missing: kept so that
    // the next start tries again.
    bool openWanted_ = false;
    QList<DigitLabel*> sources_;
    QList<DigitLabel*> twins_;
    // With labels in windows of their own: each label's window, and the part of the label it
    // shows.
    enum class Crop { Whole, ToDigitRows, ToInk };
    QList<QWidget*> frames_;
    QList<Crop> crops_;
    QList<QRect> digitRows_; // where digits have ink, in the label's coordinates
    QList<QPoint> places_;   // where the labels' top left corners are in the view
    QList<QRect> design_;    // the sources' places, relative to their bounding box
    QList<int> designPixels_;
    QSize designSize_;
    QPointer<QScreen> screen_;
    QString screenName_; // of the screen the view was last on, or was restored to
    QTimer cursorTimer_;
};
