#include "platform/EventBoundary.h"

#include "platform/Errors.h"

#include <QCoreApplication>
#include <QWidget>

QEvent::Type ErrorEvent::type() {
    static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
    return t;
}

bool guarded(QWidget* origin, const std::function<void()>& handler) noexcept {
    QString message;
    try {
        handler();
        return true;
    } catch (const Exception& e) {
        message = e.message();
    } catch (const std::exception& e) {
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        message = QStringLiteral("Unbekannter Fehler");
    }
    try {
        ErrorEvent event(message);
        QCoreApplication::sendEvent(origin->window(), &event);
    } catch (...) {
        // Nothing may leave the boundary.
    }
    return false;
}
