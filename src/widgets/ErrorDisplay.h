// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application's error display: an error that escaped a handler is shown in a message box
// with the application title as caption, an error icon and an OK button. At most one box is
// open at a time, and it never blocks the ticks: it is shown without a nested event loop.
// It is the receiver of the ErrorEvents that the event boundary sends to its window.

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

class QWidget;

class ErrorDisplay : public QObject {
    Q_OBJECT
public:
    // Shows the errors that reach `parentWindow` as ErrorEvents.
    explicit ErrorDisplay(QWidget* parentWindow);

    // The message as shown: a "." is added when its last character sorts after ".".
    static QString displayText(const QString& message);

    // Shows an error unless a box is open already.
    void show(const QString& message);
    // Shows an error of the tick; one that repeats with the same message is shown only once,
    // until a tick succeeded or the message changed.
    void showTickError(const QString& message);
    void tickSucceeded();

    // Where boxes open: centred over `area` of the window (in its coordinates), their top at
    // its top, and whole on the window's screen. Without one, over the middle of the window.
    void placeOver(const QRect& area) { area_ = area; }

    // The open box, or null.
    QMessageBox* openBox() const { return box_ && box_->isVisible() ? box_.data() : nullptr; }

signals:
    void shown(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* parentWindow_;
    QPointer<QMessageBox> box_;
    QRect area_;
    QString lastTickError_;
};
