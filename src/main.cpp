// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: the command line, the application title and icon, the one window frmClock, the
// message loop.

#include "CommandLine.h"
#include "clock/TfrmClock.h"
#include "desktop/FontEditions.h"
#include "desktop/StylePictures.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QPixmap>
#include <QStyle>
#include <QThreadPool>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include <functional>
#include <system_error>
#include <thread>
#include <utility>

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

namespace {

QtMessageHandler toolkitHandler = nullptr;

// While the toolkit looks for its display: a display it cannot reach ends the program with a
// German line and status 1, not with Qt's English text and an abort.
void startupMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("could not connect to display")) ||
        message.contains(QLatin1String("Could not load the Qt platform plugin")))
        return;
    if (type == QtFatalMsg && message.contains(QLatin1String("platform plugin"))) {
        refuseWithoutDisplay();
        std::_Exit(1);
    }
    if (toolkitHandler)
        toolkitHandler(type, context, message);
}

// Runs `then` once the event loop is back after `widget`'s first paint, which Qt hands to the
// display server right after painting.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget* widget, std::function<void()> then) : then_(std::move(then)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && then_) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, std::exchange(then_, nullptr));
        }
        return false;
    }

private:
    std::function<void()> then_;
};

} // namespace

int main(int argc, char* argv[]) {
    // Before the toolkit, which without a display would abort before --help could answer.
    if (const auto status = answerCommandLine(argc, argv))
        return *status;
    // The placement of the window needs X11; under Wayland that is XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // fontconfig's configuration, made while the toolkit connects to the display: the longest
    // step of the start (6-8 ms), and the toolkit's start on X11 uses no font. It sets the
    // locale first thing (so does GTK's start, under the gtk3 platform theme), which fontconfig
    // reads as it parses: the program sets it before, the same, and only in a UTF-8 locale,
    // which Qt leaves as it is. Qt's start on X11 (and GTK's) changes the environment, which
    // fontconfig reads too, only to take out DESKTOP_STARTUP_ID, a desktop's startup
    // notification. With that variable, in another locale, on any other platform, or where no
    // thread can be started, the configuration is made before the toolkit starts.
    std::setlocale(LC_ALL, "");
    FontEditions fonts;
    std::jthread preparing;
    if (qgetenv("QT_QPA_PLATFORM") == "xcb" && !qEnvironmentVariableIsSet("DESKTOP_STARTUP_ID") &&
        std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) {
        try {
            preparing = std::jthread([&fonts] { fonts = FontEditions::prepare(); });
        } catch (const std::system_error&) {
            // made right here, then
        }
    }
    const bool besideToolkit = preparing.joinable();
    if (!besideToolkit) {
        fonts = FontEditions::prepare();
        fonts.makeCurrent();
    }
    toolkitHandler = qInstallMessageHandler(startupMessage);
    QApplication app(argc, argv);
    qInstallMessageHandler(toolkitHandler);
    if (besideToolkit) {
        // Before anything measures or draws text.
        preparing.join();
        fonts.makeCurrent();
    }
    QApplication::setApplicationName(QStringLiteral("Vozurezuv"));
    QGuiApplication::setDesktopFileName(QStringLiteral("local.vozurezuv.Vozurezuv"));
    // The window's own icon, for task bars and switchers that do not match the window to its
    // desktop entry, whose icon the desktop takes from the theme: the same pictures, built in, so
    // that the program needs no theme lookup (reading the themes' indexes cost 0.7 MB at the
    // program's peak) and shows them uninstalled too. Up to 128 px, the sizes Qt itself hands a
    // window manager for a scalable icon: a 256 px picture would add 0.4 MB at the peak (decoded,
    // copied and handed over whole). Decoded and sent in all its sizes, it takes some
    // milliseconds: it follows the window's first frame.
    const auto setIcon = [] {
        QIcon icon;
        for (const int size : {16, 32, 48, 64, 128})
            icon.addPixmap(
                QPixmap::fromImage(readPng(QStringLiteral(":/icons/vozurezuv-%1.png").arg(size))));
        QApplication::setWindowIcon(icon);
    };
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
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0)
        cacheStylePictures();
    TfrmClock frmClock;
    AfterFirstPaint iconAfterFirstFrame(&frmClock, setIcon);
    frmClock.show();
    return QApplication::exec();
}
