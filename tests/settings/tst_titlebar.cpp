// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a stored window place leaves the title bar on a screen, for the screens attached.

#include "settings/TitleBar.h"

#include <QTest>

#include <limits>

class TestTitleBar : public QObject {
    Q_OBJECT
private slots:
    void onScreen_data();
    void onScreen();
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

QTEST_GUILESS_MAIN(TestTitleBar)
#include "tst_titlebar.moc"
