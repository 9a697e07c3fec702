// SPDX-License-Identifier: GPL-3.0-or-later
// The anchor for the whole-program benchmarks: the least a Qt clock can be. A fixed 796 x 567
// window with two plain QLabels in "Courier New", 107 px for the time of day and 313 px for the
// seconds, set from a free-running 1000 ms timer. No panel, no settings, no sound.

#include <QApplication>
#include <QLabel>
#include <QTime>
#include <QTimer>
#include <QWidget>

namespace {
QFont courier(int pixelHeight) {
    QFont font(QStringLiteral("Courier New"));
    font.setPixelSize(pixelHeight);
    return font;
}
} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal clock"));
    window.setFixedSize(796, 567);

    QLabel time(&window);
    time.setFont(courier(107));
    time.setGeometry(0, 44, 796, 114);
    QLabel seconds(&window);
    seconds.setFont(courier(313));
    seconds.setGeometry(0, 212, 796, 355);

    const auto show = [&] {
        const QTime now = QTime::currentTime();
        time.setText(now.toString(QStringLiteral("HH:mm:ss")));
        seconds.setText(now.toString(QStringLiteral("ss")));
    };
    show();
    QTimer timer;
    timer.setInterval(1000);
    QObject::connect(&timer, &QTimer::timeout, show);
    timer.start();

    window.show();
    return QApplication::exec();
}
