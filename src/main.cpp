// Start-up: the application title, the one window frmClock, the message loop.

#include "clock/TfrmClock.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // The placement of the window needs X11; under Wayland that is XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vozurezuv"));
    TfrmClock frmClock;
    frmClock.show();
    return QApplication::exec();
}
