// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a stored window place leaves the title bar on a screen, for the screens attached.

#include "settings/TitleBar.h"

#include <QPoint>
#include <QTest>

#include <limits>

class TestTitleBar : public QObject {
    Q_OBJECT
private slots:
    void onScreen_data();
    void onScreen();
    void scaledPlaces_data();
    void scaledPlaces();
    void keptReachable_data();
    void keptReachable();
};

void TestTitleBar::onScreen_data() {
    QTest::addColumn<qint64>("left");
    QTest::addColumn<qint64>("top");
    QTest::addColumn<qint64>("width");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<bool>("reachable");
    const QList<QRect> one{QRect(0, 0, 1280, 1024)};
    // A projector to the right of the laptop's screen, lower and smaller.
    const QList<QRect> two{QRect(0, 0, 1280, 1024), QRect(1280, 200, 1024, 768)};
    constexpr qint64 w = 796;
    constexpr qint64 int32Max = std::numeric_limits<qint32>::max();
    constexpr qint64 int32Min = std::numeric_limits<qint32>::min();
    QTest::newRow("the design place") << 200LL << 110LL << w << one << true;
    QTest::newRow("100 pixels at the right edge") << 1180LL << 0LL << w << one << true;
    QTest::newRow("99 pixels at the right edge") << 1181LL << 0LL << w << one << false;
    QTest::newRow("100 pixels at the left edge") << -696LL << 0LL << w << one << true;
    QTest::newRow("99 pixels at the left edge") << -697LL << 0LL << w << one << false;
    QTest::newRow("8 rows above the top") << 0LL << -16LL << w << one << true;
    QTest::newRow("7 rows above the top") << 0LL << -17LL << w << one << false;
    QTest::newRow("8 rows at the bottom") << 0LL << 1016LL << w << one << true;
    QTest::newRow("7 rows at the bottom") << 0LL << 1017LL << w << one << false;
    QTest::newRow("on the projector") << 1400LL << 300LL << w << two << true;
    QTest::newRow("the projector unplugged") << 1400LL << 300LL << w << one << false;
    QTest::newRow("above the lower projector") << 1400LL << 100LL << w << two << false;
    QTest::newRow("60 pixels on each screen") << 1220LL << 300LL << 120LL << two << false;
    QTest::newRow("no screen") << 200LL << 110LL << w << QList<QRect>{} << false;
    QTest::newRow("the largest 32-bit place") << int32Max << int32Max << w << one << false;
    QTest::newRow("the smallest 32-bit place") << int32Min << int32Min << w << one << false;
    QTest::newRow("a 32-bit width from far left") << int32Min << 0LL << int32Max << one << false;
}

void TestTitleBar::onScreen() {
    QFETCH(qint64, left);
    QFETCH(qint64, top);
    QFETCH(qint64, width);
    QFETCH(QList<QRect>, screens);
    QFETCH(bool, reachable);
    QCOMPARE(titleBarOnScreen(left, top, width, screens), reachable);
}

// At a scale factor the window system's places are not Qt's: stored and design-time places are
// not doubled, on the first screen and on one to its right.
void TestTitleBar::scaledPlaces_data() {
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QPoint>("native");
    QTest::addColumn<QPoint>("logical");
    QTest::newRow("unscaled") << 1.0 << QPoint(200, 110) << QPoint(200, 110);
    QTest::newRow("factor 2, the design place") << 2.0 << QPoint(200, 110) << QPoint(100, 55);
    QTest::newRow("factor 2, on the second screen") << 2.0 << QPoint(1480, 100) << QPoint(1380, 50);
    QTest::newRow("factor 1.5") << 1.5 << QPoint(300, 150) << QPoint(200, 100);
}

void TestTitleBar::scaledPlaces() {
    QFETCH(double, ratio);
    QFETCH(QPoint, native);
    QFETCH(QPoint, logical);
    // Qt keeps each screen's corner and divides its size.
    const QList<ScreenScale> screens{{QRect(0, 0, int(1280 / ratio), int(1024 / ratio)), ratio},
                                     {QRect(1280, 0, int(1920 / ratio), int(1080 / ratio)), ratio}};
    QCOMPARE(toLogical(native, screens), logical);
    QCOMPARE(toNative(logical, screens), native);
}

void TestTitleBar::keptReachable_data() {
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QPoint>("expected");
    const QRect window(0, 0, 796, 600);
    QTest::newRow("on the screen") << window.translated(200, 110) << QPoint(200, 110);
    QTest::newRow("mostly on the second screen")
        << window.translated(900, 110) << QPoint(1000, 110);
    QTest::newRow("the strip above the top") << window.translated(200, -10) << QPoint(200, 0);
    QTest::newRow("Beenden below the bottom") << window.translated(200, 1000) << QPoint(200, 959);
    QTest::newRow("larger than the screen") << QRect(0, 0, 1592, 1200) << QPoint(0, 0);
    QTest::newRow("on the second screen, past its right edge")
        << window.translated(2900, 100) << QPoint(2895, 100);
}

void TestTitleBar::keptReachable() {
    QFETCH(QRect, frame);
    QFETCH(QPoint, expected);
    // Beenden as the window has it, below a title of 24 rows.
    const QRect button(216, 36, 89, 29);
    const QList<QRect> screens{QRect(0, 0, 1000, 1024), QRect(1000, 0, 2200, 1080)};
    QCOMPARE(keepReachable(frame, button, screens), expected);
}

QTEST_GUILESS_MAIN(TestTitleBar)
#include "tst_titlebar.moc"
