// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: the command line, the application title and icon, the one window frmClock, the
// message loop.

#include "CommandLine.h"
#include "clock/TfrmClock.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QThreadPool>
#include <QTranslator>

int main(int argc, char* argv[]) {
    // Before the toolkit, which without a display would abort before --help could answer.
    if (const auto status = answerCommandLine(argc, argv))
        return *status;
    // The placement of the window needs X11; under Wayland that is XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vozurezuv"));
    QGuiApplication::setDesktopFileName(QStringLiteral("local.vozurezuv.Vozurezuv"));
    // The window's own icon, for task bars that do not match it to the desktop entry: the
    // theme's, else the one built in (the program may run uninstalled).
    QIcon builtIn;
    for (const int size : {16, 32, 48, 64, 128, 256})
        builtIn.addFile(QStringLiteral(":/icons/vozurezuv-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("vozurezuv"), builtIn));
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
