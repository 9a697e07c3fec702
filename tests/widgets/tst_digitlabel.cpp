// SPDX-License-Identifier: GPL-3.0-or-later
// A label repaints only the characters that changed: after every change of text or colour,
// what is on screen must be exactly what a full paint of the new text shows.

#include "widgets/DigitLabel.h"
#include "widgets/GlyphCache.h"

#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

// The form beneath the label: a pattern, so that what a transparent label leaves of it shows.
class Backdrop : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(240, 240, 240));
        p.fillRect(QRect(0, 0, width() / 3, height()), QColor(30, 90, 200));
    }
};

// Delivers the paints that updates have asked for.
void paintPending() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The label as it is on screen now: the window's backing store, which keeps what earlier
// paints left outside the region of the last one.
QImage onScreen(const QWidget& label) {
    const QRect r(label.mapTo(label.window(), QPoint(0, 0)), label.size());
    return label.window()
        ->screen()
        ->grabWindow(label.window()->winId(), r.x(), r.y(), r.width(), r.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Where two images of one size first differ, or nullopt.
std::optional<QPoint> firstDifference(const QImage& a, const QImage& b) {
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (pa[x] != pb[x])
                return QPoint(x, y);
    }
    return std::nullopt;
}

} // namespace

class TestDigitLabel : public QObject {
    Q_OBJECT
private slots:
    void changeShowsWhatAFullPaintShows_data();
    void changeShowsWhatAFullPaintShows();
    void twinCellsAreTheTwinsOwnMetrics_data();
    void twinCellsAreTheTwinsOwnMetrics();
};

void TestDigitLabel::changeShowsWhatAFullPaintShows_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QColor>("beforeColor");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QColor>("afterColor");
    QTest::addColumn<bool>("transparent");
    const QString courier = u"Courier New"_s;
    const QColor black(0, 0, 0);
    const QColor maroon(128, 0, 0);
    // An 8 covers more than a 1 in the same cell: going one way the old ink must be cleared,
    // the other way the new ink drawn in full.
    QTest::newRow("one digit, wide to narrow")
        << courier << u"12:38"_s << black << u"12:31"_s << black << false;
    QTest::newRow("one digit, narrow to wide")
        << courier << u"12:31"_s << black << u"12:38"_s << black << false;
    QTest::newRow("all digits") << courier << u"12:38"_s << black << u"47:06"_s << black << false;
    QTest::newRow("colour only") << courier << u"12:38"_s << black << u"12:38"_s << maroon << false;
    QTest::newRow("digit and colour")
        << courier << u"12:38"_s << black << u"12:31"_s << maroon << false;
    QTest::newRow("a shorter text")
        << courier << u"12:38"_s << black << u"2:38"_s << black << false;
    QTest::newRow("a longer text") << courier << u"2:38"_s << black << u"12:38"_s << black << false;
    QTest::newRow("transparent, wide to narrow")
        << courier << u"12:38"_s << black << u"12:31"_s << black << true;
    QTest::newRow("transparent, narrow to wide")
        << courier << u"12:31"_s << black << u"12:38"_s << black << true;
    // Same width, but the characters move: every cell changes.
    QTest::newRow("proportional, letters trade places")
        << u"Liberation Sans"_s << u"il1"_s << black << u"1li"_s << black << false;
}

void TestDigitLabel::changeShowsWhatAFullPaintShows() {
    QFETCH(QString, family);
    QFETCH(QString, before);
    QFETCH(QColor, beforeColor);
    QFETCH(QString, after);
    QFETCH(QColor, afterColor);
    QFETCH(bool, transparent);

    QFont font(family);
    font.setPixelSize(160);
    Backdrop window;
    window.resize(700, 240);
    DigitLabel label(before, font, beforeColor, &window);
    label.move(20, 30);
    label.setTransparent(transparent);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    paintPending();
    const QImage shownBefore = onScreen(label);

    label.setCaption(after);
    label.setFontColor(afterColor);
    paintPending();
    const QImage changed = onScreen(label);

    label.update();
    paintPending();
    const QImage painted = onScreen(label);

    // A screen that showed nothing, or no change, would make any label pass.
    QVERIFY(firstDifference(shownBefore.copy(painted.rect()), painted).has_value() ||
            shownBefore.size() != painted.size());
    QCOMPARE(changed.size(), painted.size());
    if (const std::optional<QPoint> at = firstDifference(changed, painted))
        QFAIL(qPrintable(u"at %1,%2 the screen shows #%3, a full paint #%4"_s.arg(at->x())
                             .arg(at->y())
                             .arg(changed.pixel(*at) & 0xffffff, 6, 16, QChar(u'0'))
                             .arg(painted.pixel(*at) & 0xffffff, 6, 16, QChar(u'0'))));
}

void TestDigitLabel::twinCellsAreTheTwinsOwnMetrics_data() {
    QTest::addColumn<QFont::Weight>("weight");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<int>("first"); // the size the face is opened at; the others are it scaled
    // Each row a face of its own, so that each is opened at its row's first size.
    QTest::newRow("regular, opened at the count's size") << QFont::Normal << false << 313;
    QTest::newRow("bold, opened small") << QFont::Bold << false << 12;
    QTest::newRow("italic, opened at 1 px") << QFont::Normal << true << 1;
    QTest::newRow("bold italic, opened at a hall's size") << QFont::Bold << true << 1250;
}

// The cells of a face drawn in its metric twin's metrics are those Qt gives the twin opened at
// that size, whichever size of it was opened first: the panel's sizes, and the hall view's, up
// to a 4K screen's count.
void TestDigitLabel::twinCellsAreTheTwinsOwnMetrics() {
    QFETCH(QFont::Weight, weight);
    QFETCH(bool, italic);
    QFETCH(int, first);
    GlyphCache::setMetricTwin(u"Courier New"_s, u"Liberation Mono"_s);
    QList<int> sizes{first, 313, 160, 107, 53};
    for (int px = 1; px <= 400; ++px)
        sizes.append(px);
    for (int px = 401; px <= 1300; px += 7)
        sizes.append(px);
    for (const int px : sizes) {
        QFont font(u"Courier New"_s);
        font.setPixelSize(px);
        font.setWeight(weight);
        font.setItalic(italic);
        const GlyphCache cache(font);
        QFont twin = font;
        twin.setFamily(u"Liberation Mono"_s);
        const QFontMetrics metrics(twin);
        QVERIFY2(cache.height() == metrics.height() && cache.baseline() == metrics.ascent(),
                 qPrintable(u"%1 px: height %2, baseline %3; the twin's %4, %5"_s.arg(px)
                                .arg(cache.height())
                                .arg(cache.baseline())
                                .arg(metrics.height())
                                .arg(metrics.ascent())));
    }
}

QTEST_MAIN(TestDigitLabel)
#include "tst_digitlabel.moc"
