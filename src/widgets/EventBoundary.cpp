// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/EventBoundary.h"

#include "base/Errors.h"

#include <QCoreApplication>
#include <QWidget>

#include <new>

QEvent::Type ErrorEvent::type() {
    static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
    return t;
}

std::optional<QString> errorOf(const std::function<void()>& handler) noexcept {
    try {
        handler();
        return std::nullopt;
    } catch (const Exception& e) {
        return e.message();
    } catch (const std::bad_alloc&) {
        // The file readers bound what they hold, so this is rare; the box still speaks the
        // operator's language and the clock goes on.
        return QStringLiteral("Für diese Aktion reicht der Arbeitsspeicher nicht aus");
    } catch (const std::exception& e) {
        // Errors of the program's own carry German messages; anything else comes from a library
        // and is shown with its own words, after a German lead.
        return QStringLiteral("Unerwarteter Fehler: ") + QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unbekannter Fehler");
    }
}

bool guarded(QWidget* origin, const std::function<void()>& handler) noexcept {
    const std::optional<QString> message = errorOf(handler);
    if (!message)
        return true;
    try {
        ErrorEvent event(*message);
        QCoreApplication::sendEvent(origin->window(), &event);
    } catch (...) {
        // Nothing may leave the boundary.
    }
    return false;
}
