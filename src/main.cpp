// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: the command line, the application title and icon, the one window frmClock, the
// message loop.

#include "CommandLine.h"
#include "clock/TfrmClock.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QThreadPool>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include <functional>
#include <utility>

#include <cstdlib>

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
    toolkitHandler = qInstallMessageHandler(startupMessage);
    QApplication app(argc, argv);
    qInstallMessageHandler(toolkitHandler);
    QApplication::setApplicationName(QStringLiteral("Vozurezuv"));
    QGuiApplication::setDesktopFileName(QStringLiteral("local.vozurezuv.Vozurezuv"));
    // The window's own icon, for task bars that do not match it to the desktop entry: the
    // theme's, else the one built in (the program may run uninstalled). Looked up, decoded and
    // handed to the X server in all its sizes it takes some milliseconds: it follows the
    // window's first frame.
    const auto setIcon = [] {
        QIcon builtIn;
        for (const int size : {16, 32, 48, 64, 128, 256})
            builtIn.addFile(QStringLiteral(":/icons/vozurezuv-%1.png").arg(size),
                            QSize(size, size));
        QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("vozurezuv"), builtIn));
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
    TfrmClock frmClock;
    AfterFirstPaint iconAfterFirstFrame(&frmClock, setIcon);
    frmClock.show();
    return QApplication::exec();
}
