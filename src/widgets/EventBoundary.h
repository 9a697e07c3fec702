// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The event boundary: every place where Qt calls into the program runs its handler through
// guarded(). An error that escapes the handler is sent to the handler's window as an ErrorEvent,
// which the window's ErrorDisplay receives and shows; Qt never sees an exception.

#include <QEvent>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

class ErrorEvent : public QEvent {
public:
    explicit ErrorEvent(QString message) : QEvent(type()), message_(std::move(message)) {}
    static QEvent::Type type();
    const QString& message() const { return message_; }

private:
    QString message_;
};

// Runs `handler`; the message of the error it raised, if it did. Nothing escapes.
std::optional<QString> errorOf(const std::function<void()>& handler) noexcept;

// Runs `handler`; returns false when it raised an error, which then went to origin->window().
bool guarded(QWidget* origin, const std::function<void()>& handler) noexcept;
