// SPDX-License-Identifier: GPL-3.0-or-later
// What a tick costs on screen: the paint events it causes, label by label, and that the
// digits drawn from the labels' coded characters look as Qt's own text drawing would draw them.
// And the panel as it looks, before Start and while the clock counts.

#include "ClockFixture.h"

#include "widgets/CheckBox.h"
#include "widgets/TMultiBaseEdit.h"

#include <QApplication>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Counts the paint events of every widget of the application and the area they cover.
class PaintRecorder : public QObject {
public:
    PaintRecorder() { qApp->installEventFilter(this); }
    ~PaintRecorder() override { qApp->removeEventFilter(this); }

    QHash<const QObject*, int> count;
    QHash<const QObject*, QRegion> area;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++count[watched];
            area[watched] += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
};

// The display labels by name, to say which of them painted.
QHash<const QObject*, QString> labelNames(const TfrmClock& f) {
    return {{f.lblTimeH, u"lblTimeH"_s},   {f.Label2, u"Label2"_s},
            {f.lblTimeM, u"lblTimeM"_s},   {f.lblTimeS, u"lblTimeS"_s},
            {f.lblCountS, u"lblCountS"_s}, {f.lblCountM, u"lblCountM"_s},
            {f.lblCountH, u"lblCountH"_s}, {f.lblCountP, u"lblCountP"_s}};
}

// Counting up from base(), with a period long enough that no cycle begins.
class PaintFixture : public ClockFixture {
public:
    // Shows the window, counting or not; false when it could not be shown.
    bool show(bool counting) {
        TfrmClock& f = create();
        f.Periode = {2, 0, 0};
        f.Pause = {};
        f.show();
        if (!QTest::qWaitForWindowExposed(&f))
            return false;
        if (counting)
            f.sbtStartClick();
        return true;
    }
    // Runs a tick and the painting it asks for.
    void tickAndPaint(qint64 msecs) {
        tickAt(msecs);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
};

} // namespace

class TestPainting : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        ClockFixture::pinTimeZone();
        // Labels made before the first window as in it.
        TfrmClock::chooseDigitFace();
        // A blinking cursor in the panel would paint at random moments.
        QApplication::setCursorFlashTime(0);
    }

    void tickPaintsOnlyTheLabelsThatChanged_data();
    void tickPaintsOnlyTheLabelsThatChanged();
    void secondPaintsOnlyTheDigitThatMoved();
    void labelDrawsWhatQtDraws_data();
    void labelDrawsWhatQtDraws();
    void lockedPanelKeepsItsLook();
};

void TestPainting::tickPaintsOnlyTheLabelsThatChanged_data() {
    QTest::addColumn<bool>("counting");
    QTest::addColumn<qint64>("before"); // ms after 10:00:00.000, the tick shown already
    QTest::addColumn<qint64>("tick");
    QTest::addColumn<QStringList>("painted");
    // The colon's cell of the count lies over the inner digits of minutes and seconds, and the
    // hours' over the minutes' first digit; in the clock's face (Nimbus Mono PS) the digits'
    // ink stays clear of the colon and of the hours' ink, so neither repaints for them.
    QTest::newRow("a second") << true << 1'005LL << 2'005LL
                              << QStringList{u"lblTimeS"_s, u"lblCountS"_s};
    QTest::newRow("ten seconds") << true << 9'005LL << 10'005LL
                                 << QStringList{u"lblTimeS"_s, u"lblCountS"_s};
    QTest::newRow("a minute") << true << 59'005LL << 60'005LL
                              << QStringList{u"lblTimeM"_s, u"lblTimeS"_s, u"lblCountS"_s,
                                             u"lblCountM"_s};
    QTest::newRow("an hour") << true << 3'599'005LL << 3'600'005LL
                             << QStringList{u"lblTimeH"_s,  u"lblTimeM"_s,  u"lblTimeS"_s,
                                            u"lblCountS"_s, u"lblCountM"_s, u"lblCountH"_s};
    QTest::newRow("stopped, a second") << false << 1'005LL << 2'005LL << QStringList{u"lblTimeS"_s};
    QTest::newRow("the same second again") << true << 2'005LL << 2'905LL << QStringList{};
}

void TestPainting::tickPaintsOnlyTheLabelsThatChanged() {
    QFETCH(bool, counting);
    QFETCH(qint64, before);
    QFETCH(qint64, tick);
    QFETCH(QStringList, painted);
    PaintFixture fx;
    QVERIFY(fx.show(counting));
    fx.tickAndPaint(before);

    const PaintRecorder recorder;
    fx.tickAndPaint(tick);

    const QHash<const QObject*, QString> names = labelNames(*fx.form);
    QStringList actual;
    for (auto it = recorder.count.cbegin(); it != recorder.count.cend(); ++it) {
        // Anything else that paints (the form, the panel) is named by its class.
        const QString name =
            names.value(it.key(), QString::fromLatin1(it.key()->metaObject()->className()));
        QCOMPARE(it.value(), 1); // one paint per label and tick, never a second pass
        actual << name;
    }
    actual.sort();
    painted.sort();
    QCOMPARE(actual.join(u' '), painted.join(u' '));
}

void TestPainting::secondPaintsOnlyTheDigitThatMoved() {
    PaintFixture fx;
    QVERIFY(fx.show(true));
    fx.tickAndPaint(1'005);
    const PaintRecorder recorder;
    fx.tickAndPaint(2'005);
    // 01 to 02: the right-hand digit's cell, not the whole label.
    for (const DigitLabel* label : {fx.form->lblCountS, fx.form->lblTimeS}) {
        const QRect painted = recorder.area.value(label).boundingRect();
        QVERIFY2(!painted.isEmpty(), qPrintable(label->caption()));
        QVERIFY2(painted.left() >= label->width() / 2,
                 qPrintable(u"painted from x %1 of %2"_s.arg(painted.left()).arg(label->width())));
    }
}

void TestPainting::labelDrawsWhatQtDraws_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<QString>("before"); // text and colour the label had, to be replaced
    QTest::addColumn<QColor>("beforeColor");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<bool>("transparent");
    QTest::addColumn<QRect>("part"); // what is painted; empty: all of the label
    const QString courier = u"Courier New"_s;
    const QColor black(0, 0, 0);
    const QColor maroon(128, 0, 0);
    QTest::newRow("count 313 px, black to dark red")
        << courier << 313 << u"99"_s << black << u"07"_s << maroon << false << QRect();
    QTest::newRow("count 313 px, dark red to black")
        << courier << 313 << u"07"_s << maroon << u"58"_s << black << false << QRect();
    QTest::newRow("count colon 160 px, transparent")
        << courier << 160 << u":"_s << black << u":"_s << maroon << true << QRect();
    QTest::newRow("time of day 107 px")
        << courier << 107 << u"99"_s << black << u"23"_s << black << false << QRect();
    QTest::newRow("small seconds 53 px")
        << courier << 53 << u"99"_s << black << u"45"_s << black << false << QRect();
    QTest::newRow("proportional font, a blank")
        << u"Liberation Sans"_s << 40 << u"00"_s << black << u"1 :0"_s << black << false << QRect();
    // A paint that cuts through the strokes of both digits, as an overlapping label's does.
    QTest::newRow("count 313 px, a part across both digits")
        << courier << 313 << u"99"_s << black << u"08"_s << maroon << false
        << QRect(57, 45, 203, 131);
    QTest::newRow("count colon, a part of it")
        << courier << 160 << u":"_s << maroon << u":"_s << maroon << true << QRect(30, 60, 41, 77);
}

void TestPainting::labelDrawsWhatQtDraws() {
    QFETCH(QString, family);
    QFETCH(int, pixelSize);
    QFETCH(QString, before);
    QFETCH(QColor, beforeColor);
    QFETCH(QString, text);
    QFETCH(QColor, color);
    QFETCH(bool, transparent);
    QFETCH(QRect, part);

    QFont font(family);
    font.setPixelSize(pixelSize);
    QWidget form;
    QPalette pal = form.palette();
    pal.setColor(QPalette::Window, QColor(240, 240, 240));
    form.setPalette(pal);
    DigitLabel label(before, font, beforeColor, &form);
    label.setTransparent(transparent);
    label.setCaption(text);
    label.setFontColor(color);

    // The clock's "Courier New" is drawn in the cells of its metric twin.
    const QFontMetrics fm(font);
    QFont cellFont = font;
    if (family == u"Courier New"_s)
        cellFont.setFamily(u"Liberation Mono"_s);
    const QFontMetrics cells(cellFont);
    QCOMPARE(label.size(), QSize(fm.horizontalAdvance(text), cells.height()));

    // What lies beneath shows through a transparent label: a pattern makes that visible.
    QImage underneath(label.size(), QImage::Format_RGB32);
    {
        QPainter p(&underneath);
        p.fillRect(underneath.rect(), QColor(30, 90, 200));
        p.fillRect(QRect(0, 0, underneath.width() / 2, underneath.height()), Qt::yellow);
    }
    if (part.isEmpty())
        part = underneath.rect();
    QImage expected = underneath;
    {
        QPainter p(&expected);
        p.setClipRect(part);
        if (!transparent)
            p.fillRect(expected.rect(), QColor(240, 240, 240));
        p.setPen(color);
        p.setFont(font);
        p.drawText(expected.rect().translated(0, cells.ascent() - fm.ascent()),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    }
    QImage actual = underneath;
    // render() puts the top left of the region it paints at the offset it is given.
    label.render(&actual, part.topLeft(), QRegion(part), QWidget::RenderFlags());

    // Qt's blending and the labels' colour table round differently by a step or two, and Qt's
    // rasterizer gives the odd edge pixel a few steps more or less depending on where in an
    // image an outline lies. Anything visible (a shifted, cut or miscoloured digit) is far more.
    int worst = 0;
    QPoint where;
    for (int y = 0; y < expected.height(); ++y) {
        const auto* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        for (int x = 0; x < expected.width(); ++x) {
            const int d =
                std::max({std::abs(qRed(e[x]) - qRed(a[x])), std::abs(qGreen(e[x]) - qGreen(a[x])),
                          std::abs(qBlue(e[x]) - qBlue(a[x]))});
            if (d > worst) {
                worst = d;
                where = {x, y};
            }
        }
    }
    QVERIFY2(worst <= 6,
             qPrintable(u"differs by %1 at %2,%3"_s.arg(worst).arg(where.x()).arg(where.y())));
}

namespace {
// The first row of `rect` in which no pixel has the colour `background`, or -1. A line drawn
// across a caption is such a row: its letters alone always leave gaps of the background.
int rowWithoutBackground(const QImage& image, const QRect& rect, QRgb background) {
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        bool seen = false;
        for (int x = rect.left(); x <= rect.right() && !seen; ++x)
            seen = image.pixel(x, y) == background;
        if (!seen)
            return y - rect.top();
    }
    return -1;
}
} // namespace

// While the clock counts the group boxes take no input, but they, their titles, their
// captions and the time fields keep the look they had; only the check box and the alarm file
// field are drawn disabled. No frame line runs through a caption, counting or not.
void TestPainting::lockedPanelKeepsItsLook() {
    PaintFixture fx;
    QVERIFY(fx.show(false));
    TfrmClock& f = *fx.form;
    // A focused field is drawn with its focus frame, and the focus leaves the locked panel.
    if (QWidget* focus = QApplication::focusWidget())
        focus->clearFocus();
    const QImage before = f.grab().toImage();
    f.sbtStartClick();
    QVERIFY(f.Laeuft && !f.gbPeriode->isEnabled() && !f.edPeriodeM->isEnabled());
    const QImage counting = f.grab().toImage();

    auto inForm = [&f](const QWidget* w) { return QRect(w->mapTo(&f, QPoint()), w->size()); };
    for (const QGroupBox* box : {f.gbPeriode, f.gbAlarm, f.gbPause}) {
        const QRect r = inForm(box);
        QVERIFY2(before.copy(r) == counting.copy(r), qPrintable(box->title()));
    }
    for (const QWidget* w : std::initializer_list<const QWidget*>{f.cbCountdown, f.edAlarmton}) {
        const QRect r = inForm(w);
        QVERIFY2(before.copy(r) != counting.copy(r), w->metaObject()->className());
    }

    const QRgb form = f.palette().color(QPalette::Window).rgb();
    for (const QLabel* caption :
         {f.Label4, f.Label5, f.Label6, f.Label9, f.Label10, f.Label3, f.Label7}) {
        for (const QImage* image : {&before, &counting}) {
            const int row = rowWithoutBackground(*image, inForm(caption), form);
            QVERIFY2(
                row < 0,
                qPrintable(u"a line through \"%1\" in its row %2"_s.arg(caption->text()).arg(row)));
        }
    }
}

QTEST_MAIN(TestPainting)
#include "tst_painting.moc"
