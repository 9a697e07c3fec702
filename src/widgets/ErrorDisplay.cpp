// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/ErrorDisplay.h"

#include "widgets/EventBoundary.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>

#include <algorithm>

ErrorDisplay::ErrorDisplay(QWidget* parentWindow)
    : QObject(parentWindow), parentWindow_(parentWindow) {
    parentWindow->installEventFilter(this);
}

bool ErrorDisplay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWindow_ && event->type() == ErrorEvent::type()) {
        show(static_cast<const ErrorEvent*>(event)->message());
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QString ErrorDisplay::displayText(const QString& message) {
    if (!message.isEmpty() && message.back() > u'.')
        return message + u'.';
    return message;
}

void ErrorDisplay::show(const QString& message) {
    if (openBox())
        return;
    const QString text = displayText(message);
    auto* box = new QMessageBox(QMessageBox::Critical, QApplication::applicationName(), text,
                                QMessageBox::Ok, parentWindow_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    // The application title exactly, without Qt's " — <display name>" suffix.
    box->setWindowTitle(QApplication::applicationName());
    box_ = box;
    if (!area_.isEmpty()) {
        box->adjustSize();
        const QRect area(parentWindow_->mapToGlobal(area_.topLeft()), area_.size());
        QPoint at(area.center().x() - box->width() / 2, area.top());
        if (const QScreen* screen = parentWindow_->screen()) {
            const QRect room = screen->availableGeometry();
            at.setX(std::clamp(at.x(), room.left(),
                               std::max(room.left(), room.right() + 1 - box->width())));
            at.setY(std::clamp(at.y(), room.top(),
                               std::max(room.top(), room.bottom() + 1 - box->height())));
        }
        // Moved, the dialog is no longer centred over its window when it shows.
        box->move(at);
    }
    // open(), not exec(): no nested event loop, so the handler returns and the ticks go on.
    box->open();
    emit shown(text);
}

void ErrorDisplay::showTickError(const QString& message) {
    if (message == lastTickError_)
        return;
    // Behind a box of another error it would be lost for as long as it repeats; it is taken as
    // shown only once the operator has seen it.
    if (const QMessageBox* box = openBox(); box && box->text() != displayText(message))
        return;
    lastTickError_ = message;
    show(message);
}

void ErrorDisplay::tickSucceeded() {
    lastTickError_.clear();
}
