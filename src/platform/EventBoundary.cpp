#include "platform/EventBoundary.h"

#include "platform/Errors.h"

#include <QCoreApplication>
#include <QWidget>

QEvent::Type ErrorEvent::type() {
    static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
    return t;
}

std::optional<QString> ErrorOf(const std::function<void()>& handler) noexcept {
    try {
        handler();
        return std::nullopt;
    } catch (const Exception& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unbekannter Fehler");
    }
}

bool guarded(QWidget* origin, const std::function<void()>& handler) noexcept {
    const std::optional<QString> message = ErrorOf(handler);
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
