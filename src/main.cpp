// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: the application title, the one window frmClock, the message loop.

#include "clock/TfrmClock.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QThreadPool>
#include <QTranslator>

int main(int argc, char* argv[]) {
    // The placement of the window needs X11; under Wayland that is XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vozurezuv"));
    QGuiApplication::setDesktopFileName(QStringLiteral("local.vozurezuv.Vozurezuv"));
    // The clock speaks German whatever the desktop's language: so do the toolkit's own texts
    // (the edit fields' context menu).
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_de"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
    // Qt's raster engine hands every fill of 96 lines or more to the global thread pool, one
    // thread per core: the labels' first drawing of each large character woke seven threads,
    // which then stayed for half a minute. One thread draws those characters as fast (the
    // wait for the others cost more than they gained), and it alone wakes.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    TfrmClock frmClock;
    frmClock.show();
    return QApplication::exec();
}
