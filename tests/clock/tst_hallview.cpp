// SPDX-License-Identifier: GPL-3.0-or-later
// The hall view on three offscreen screens (the operator's 1280 x 1024, the hall's 1920 x 1080,
// a small 640 x 480): which screen it takes, its layout scaled from the main window's, the
// same digits and colours at every tick, its keys, its cursor, and what a former run stored.

#include "ClockFixture.h"
#include "clock/HallView.h"
#include "settings/HallViewPlacement.h"
#include "widgets/CheckBox.h"
#include "widgets/TMultiBaseEdit.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPaintEvent>
#include <QScreen>
#include <QTemporaryFile>
#include <QTest>
#include <QToolButton>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// The screens in Qt's order, but for the one given.
QStringList screensBut(const QString& name) {
    QStringList names;
    for (const QScreen* s : QGuiApplication::screens()) {
        if (s->name() != name)
            names << s->name();
    }
    return names;
}

// A key as the view gets it when it is the active window: the main window's shortcuts belong
// to the main window and do not see it.
void pressIn(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&window, &event);
}

const QRect OperatorArea(0, 0, 1280, 1024);
const QRect HallArea(1280, 0, 1920, 1080);
const QRect SmallArea(3200, 0, 640, 480);

// Counts the paint events of the given widgets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(const QList<DigitLabel*>& labels) {
        for (DigitLabel* l : labels)
            l->installEventFilter(this);
    }
    QHash<const QObject*, int> count;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count[watched];
        return false;
    }
};

class HallFixture : public ClockFixture {
public:
    TfrmClock& start() {
        TfrmClock& f = create();
        f.show();
        (void)QTest::qWaitForWindowExposed(&f);
        return f;
    }
    HallView& view() { return *form->hallView; }
    QList<DigitLabel*> sources() const {
        return {form->lblTimeH,  form->Label2,    form->lblTimeM,  form->lblTimeS,
                form->lblCountS, form->lblCountM, form->lblCountH, form->lblCountP};
    }
    QString nameOf(const DigitLabel* source) const {
        const QStringList names = {u"lblTimeH"_s,  u"Label2"_s,    u"lblTimeM"_s,  u"lblTimeS"_s,
                                   u"lblCountS"_s, u"lblCountM"_s, u"lblCountH"_s, u"lblCountP"_s};
        return names.value(sources().indexOf(source));
    }
    QString hallScreen() {
        const QScreen* s = view().hallScreen();
        return s ? s->name() : QString();
    }
    // The hall shows the main window's texts and colours.
    QString difference() {
        for (const DigitLabel* source : sources()) {
            const DigitLabel* twin = view().twinOf(source);
            if (twin->caption() != source->caption() || twin->fontColor() != source->fontColor())
                return nameOf(source) + u' ' + twin->caption() + u" != "_s + source->caption();
        }
        return {};
    }
    static void settle() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
};

} // namespace

class TestHallView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        ClockFixture::pinTimeZone();
        QApplication::setCursorFlashTime(0);
        QCOMPARE(QGuiApplication::screens().size(), 3);
    }

    void opensOnTheFirstScreenWithoutTheMainWindow_data() {
        QTest::addColumn<QPoint>("mainAt");
        QTest::addColumn<QString>("expected");
        for (const QScreen* s : QGuiApplication::screens()) {
            const QPoint at = s->geometry().topLeft() + QPoint(10, 10);
            QTest::addRow("main window on %s", qPrintable(s->name()))
                << at << screensBut(s->name()).first();
        }
    }
    void opensOnTheFirstScreenWithoutTheMainWindow() {
        QFETCH(QPoint, mainAt);
        QFETCH(QString, expected);
        HallFixture fx;
        TfrmClock& f = fx.start();
        f.move(mainAt);
        fx.settle();
        f.hallViewButton->click();
        QVERIFY(fx.view().isOpen());
        QVERIFY(f.hallViewButton->isChecked());
        QCOMPARE(fx.hallScreen(), expected);
        QTRY_COMPARE(fx.view().geometry(), fx.view().hallScreen()->geometry());
        QVERIFY(fx.view().windowFlags() & Qt::FramelessWindowHint);
        f.hallViewButton->click();
        QVERIFY(!fx.view().isOpen());
        QVERIFY(!f.hallViewButton->isChecked());
    }

    void shiftF11GoesRoundTheScreens() {
        HallFixture fx;
        TfrmClock& f = fx.start();
        fx.view().open();
        QStringList visited{fx.hallScreen()};
        for (int i = 0; i < 3; ++i) {
            pressIn(fx.view(), Qt::Key_F11, Qt::ShiftModifier);
            visited << fx.hallScreen();
        }
        QStringList inOrder;
        for (const QScreen* s : QGuiApplication::screens())
            inOrder << s->name();
        const QStringList expected = (inOrder + inOrder).mid(inOrder.indexOf(visited[0]), 4);
        QCOMPARE(visited, expected);
        QCOMPARE(visited[0], screensBut(u"OPERATOR"_s).first());
        QTRY_COMPARE(fx.view().geometry(), fx.view().hallScreen()->geometry());
        QVERIFY(f.hallViewButton->isChecked());
    }

    // Uniformly scaled from the main window's display area and centred; the digits at the
    // scaled font size.
    void layoutScaledToFillAndCentred_data() {
        QTest::addColumn<QRect>("area");
        QTest::newRow("1920 x 1080") << HallArea;
        QTest::newRow("640 x 480") << SmallArea;
        QTest::newRow("1280 x 1024") << OperatorArea;
    }
    void layoutScaledToFillAndCentred() {
        QFETCH(QRect, area);
        HallFixture fx;
        fx.start();
        fx.view().openOn(QGuiApplication::screenAt(area.center()));
        QTRY_COMPARE(fx.view().geometry(), area);
        const QList<DigitLabel*> sources = fx.sources();
        QRect design, shown;
        for (const DigitLabel* s : sources)
            design |= s->geometry();
        for (const DigitLabel* t : fx.view().labels())
            shown |= t->geometry();
        const double scale = std::min(double(area.width()) / design.width(),
                                      double(area.height()) / design.height());
        for (const DigitLabel* source : sources) {
            const DigitLabel* twin = fx.view().twinOf(source);
            QCOMPARE(twin->font().pixelSize(), qRound(source->font().pixelSize() * scale));
            QCOMPARE(twin->font().family(), source->font().family());
            const QPointF expected = (source->pos() - design.topLeft()) * scale;
            QVERIFY(std::abs(twin->x() - shown.x() - expected.x()) <= 1);
            QVERIFY(std::abs(twin->y() - shown.y() - expected.y()) <= 1);
        }
        // Fills one dimension, centred in the other, and stays on the screen.
        QVERIFY(QRect(QPoint(), area.size()).contains(shown));
        QVERIFY(std::abs(shown.width() - area.width()) <= 4 ||
                std::abs(shown.height() - area.height()) <= 4);
        QVERIFY(std::abs(shown.left() - (area.width() - 1 - shown.right())) <= 4);
        QVERIFY(std::abs(shown.top() - (area.height() - 1 - shown.bottom())) <= 4);
    }

    // Counting down 7 minutes, pre-warning at 5, pause of 1: before the first start, through
    // the pre-warning, into the next round, after a reset: the same as the main window.
    void showsWhatTheMainWindowShowsAtEveryTick() {
        HallFixture fx;
        TfrmClock& f = fx.start();
        fx.view().open();
        QVERIFY(fx.countIsRed()); // before the first start
        QCOMPARE(fx.difference(), QString());
        f.cbCountdown->SetChecked(true);
        f.edPeriodeM->SetValue(7);
        f.edWarnungM->SetValue(5);
        f.edPauseM->SetValue(1);
        QCOMPARE(fx.difference(), QString());
        f.sbtStartClick();
        for (const qint64 s : {1, 59, 60, 299, 300, 301, 420, 479, 480, 481, 600}) {
            fx.tickAt(s * 1000 + 3);
            QVERIFY2(fx.difference().isEmpty(),
                     qPrintable(fx.difference() + u" at "_s + QString::number(s)));
            if (s == 300)
                QVERIFY(fx.view().twinOf(f.lblCountM)->fontColor() == QColor(128, 0, 0));
            if (s == 481)
                QVERIFY(fx.view().twinOf(f.lblCountM)->fontColor() == QColor(0, 0, 0));
        }
        f.sbtStartClick();
        f.sbtResetClick();
        QCOMPARE(fx.count(), u"00:07:00"_s);
        QCOMPARE(fx.difference(), QString());
    }

    // A tick repaints in the hall only the labels whose digits changed, as in the window.
    void tickRepaintsOnlyWhatChanged() {
        HallFixture fx;
        TfrmClock& f = fx.start();
        f.edPeriodeH->SetValue(2);
        f.sbtStartClick();
        fx.view().open();
        QVERIFY(QTest::qWaitForWindowExposed(&fx.view()));
        fx.tickAt(1'005);
        // Beside the operator's window the view hands the keyboard back, and repaints once.
        QTRY_VERIFY(QApplication::activeWindow() != &fx.view());
        fx.settle();
        const PaintCounter counter(fx.view().labels());
        fx.tickAt(2'005);
        fx.settle();
        QStringList painted;
        for (const DigitLabel* source : fx.sources()) {
            if (const int n = counter.count.value(fx.view().twinOf(source)))
                painted << fx.nameOf(source) + u'@' + QString::number(n);
        }
        // The seconds of the time and of the count, once each: nothing else.
        QCOMPARE(painted.join(u' '), u"lblTimeS@1 lblCountS@1"_s);
    }

    void keysActAsInTheMainWindow() {
        HallFixture fx;
        TfrmClock& f = fx.start();
        f.edPeriodeM->SetValue(7);
        HallView& v = fx.view();
        const auto press = [&v](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
            pressIn(v, key, modifiers);
        };
        // Keys reach the view once the operator has clicked into it.
        v.open();
        QVERIFY(QTest::qWaitFor([&v] {
            v.activateWindow();
            return QApplication::activeWindow() == &v;
        }));
        press(Qt::Key_S, Qt::AltModifier);
        QVERIFY(f.Laeuft);
        fx.tickAt(5'000);
        QCOMPARE(fx.count(), u"00:00:05"_s);
        press(Qt::Key_Z, Qt::AltModifier); // Reset is locked while counting
        QCOMPARE(fx.count(), u"00:00:05"_s);
        press(Qt::Key_S, Qt::AltModifier);
        QVERIFY(!f.Laeuft);
        press(Qt::Key_Z, Qt::AltModifier);
        QCOMPARE(fx.count(), u"00:00:00"_s);
        QCOMPARE(fx.difference(), QString());
    }

    void keysThatClose_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("programEnds");
        QTest::newRow("Esc") << int(Qt::Key_Escape) << 0 << false;
        QTest::newRow("F11") << int(Qt::Key_F11) << 0 << false;
        QTest::newRow("Alt+A, its own button") << int(Qt::Key_A) << int(Qt::AltModifier) << false;
        QTest::newRow("Alt+B, Beenden") << int(Qt::Key_B) << int(Qt::AltModifier) << true;
    }
    void keysThatClose() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, programEnds);
        HallFixture fx;
        TfrmClock& f = fx.start();
        HallView& v = fx.view();
        v.open();
        QVERIFY(QTest::qWaitFor([&v] {
            v.activateWindow();
            return QApplication::activeWindow() == &v;
        }));
        pressIn(v, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(!v.isVisible());
        QVERIFY(!f.hallViewButton->isChecked());
        QCOMPARE(f.isVisible(), !programEnds);
    }

    void cursorHidesAfterTwoSecondsWithoutMovement() {
        HallFixture fx;
        fx.start();
        HallView& v = fx.view();
        v.open();
        QTimer* timer = v.cursorTimer();
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 2000);
        QVERIFY(v.cursor().shape() != Qt::BlankCursor);
        timer->start(0); // the two seconds have passed
        QTRY_COMPARE(v.cursor().shape(), Qt::BlankCursor);

        // Over a digit too: the labels let the movement through to the view.
        QTest::mouseMove(v.twinOf(fx.form->lblCountM), QPoint(20, 20));
        QVERIFY(v.cursor().shape() != Qt::BlankCursor);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 2000);
        v.closeView();
        QVERIFY(!timer->isActive());
    }

    // What a former run stored: the view opens where it was if that screen is there, and
    // nothing stored ever shows a box or puts the view off every screen.
    void restoredFromTheStoredPlace_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("expected"); // the screen it opens on, empty when closed
        QTest::newRow("nothing stored") << QByteArray() << QString();
        QTest::newRow("open on the hall") << QByteArray("Offen=1\nBildschirm=SAAL\n") << u"SAAL"_s;
        QTest::newRow("open on the small one")
            << QByteArray("Offen=1\nBildschirm=KLEIN\n") << u"KLEIN"_s;
        QTest::newRow("closed") << QByteArray("Offen=0\nBildschirm=SAAL\n") << QString();
        QTest::newRow("a screen no longer there")
            << QByteArray("Offen=1\nBildschirm=HDMI-9\n") << screensBut(u"OPERATOR"_s).first();
        QTest::newRow("no screen named")
            << QByteArray("Offen=1\n") << screensBut(u"OPERATOR"_s).first();
        QTest::newRow("junk") << QByteArray("Offen=vielleicht\nBildschirm=\x01\x02\n") << QString();
        QTest::newRow("a name in quotes")
            << QByteArray("Offen=1\nBildschirm=\"SAAL\"\n") << u"SAAL"_s;
    }
    void restoredFromTheStoredPlace() {
        QFETCH(QByteArray, stored);
        QFETCH(QString, expected);
        HallFixture fx;
        const QString ini = fx.home.path() + u"/.config/ravelon.ini"_s;
        QVERIFY(QDir().mkpath(fx.home.path() + u"/.config"_s));
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[ravelon]\nLeft=200\nTop=110\n[Saalanzeige]\n" + stored);
        file.close();
        TfrmClock& f = fx.start();
        fx.settle();
        QVERIFY(!f.errorDisplay->openBox());
        QCOMPARE(fx.hallScreen(), expected);
        QCOMPARE(f.hallViewButton->isChecked(), !expected.isEmpty());
        if (!expected.isEmpty()) {
            QTRY_COMPARE(fx.view().geometry(), fx.view().hallScreen()->geometry());
            for (const DigitLabel* t : fx.view().labels())
                QVERIFY(fx.view().rect().contains(t->geometry()));
        }
    }

    // "Beenden" saves the view beside the placement and leaves the rest of the file alone.
    void beendenSavesOffenAndBildschirm() {
        HallFixture fx;
        const QString ini = fx.home.path() + u"/.config/ravelon.ini"_s;
        TfrmClock& f = fx.start();
        fx.view().openOn(QGuiApplication::screenAt(SmallArea.center()));
        f.sbtSchliessen->click();
        QVERIFY(!f.isVisible());
        QFile file(ini);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY2(bytes.startsWith("[ravelon]\r\nLeft="), bytes);
        QVERIFY2(bytes.endsWith("\r\nState=0\r\n[Saalanzeige]\r\nOffen=1\r\nBildschirm=KLEIN\r\n"),
                 bytes);
        // The close box saves nothing of it.
        fx.form.reset();
        TfrmClock& again = fx.start();
        QCOMPARE(fx.hallScreen(), u"KLEIN"_s);
        fx.view().closeView();
        again.close();
        file.close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
    }
};

int main(int argc, char* argv[]) {
    // Three screens side by side, as the offscreen platform takes them from a file.
    QTemporaryFile config;
    if (!config.open())
        return 1;
    config.write(R"({"screens": [
        {"name": "OPERATOR", "x": 0, "y": 0, "width": 1280, "height": 1024},
        {"name": "SAAL", "x": 1280, "y": 0, "width": 1920, "height": 1080},
        {"name": "KLEIN", "x": 3200, "y": 0, "width": 640, "height": 480}]})");
    config.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
    QApplication app(argc, argv);
    TestHallView test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_hallview.moc"
