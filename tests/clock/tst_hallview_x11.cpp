// SPDX-License-Identifier: GPL-3.0-or-later
// The hall view on a real X server with two monitors, as tests/e2e/hallview.sh sets it up:
// one wide Xvfb screen split by RandR into the operator's monitor OPERATOR (1280 x 1024 at 0,0)
// and the hall's monitor SAAL (1920 x 1080 at 1280,0; 3840 x 2160 where a test says so). What
// the X server shows is read back from the screen itself. Set HALLVIEW_SHOTS to a directory to
// keep the screenshots. With HALLVIEW_NO_RENDER set the X server has no RENDER (the script's
// --no-render): the labels then paint with Qt, and every picture must be the same.

#include "ClockFixture.h"
#include "clock/HallView.h"
#include "sound/AlsaSoundDevice.h"
#include "widgets/CheckBox.h"
#include "widgets/DigitLabel.h"
#include "widgets/TMultiBaseEdit.h"

#include <QApplication>
#include <QBackingStore>
#include <QCursor>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

const QString Operator = u"OPERATOR"_s;
const QString HallMonitor = u"SAAL"_s;
const QRect OperatorArea(0, 0, 1280, 1024);
const QRect HallArea(1280, 0, 1920, 1080);
constexpr QRgb Maroon = 0xff800000;
constexpr QRgb Black = 0xff000000;

// Whether the X server draws the display labels in this run.
bool serverDraws() {
    return !qEnvironmentVariableIsSet("HALLVIEW_NO_RENDER");
}

bool xrandr(const QStringList& arguments) {
    return QProcess::execute(u"xrandr"_s, arguments) == 0;
}
// Input as the keyboard and the mouse give it, through the X server to the window that has the
// keyboard, past the window manager's own keys.
bool xdotool(const QStringList& arguments) {
    return QProcess::execute(u"xdotool"_s, arguments) == 0;
}
bool type(const QStringList& keys) {
    return xdotool(QStringList{u"key"_s} + keys);
}
// The keyboard stays with `window`: it has it now and still once the window manager had time
// to hand it elsewhere.
bool stays(QWidget* window) {
    for (int i = 0; i < 10; ++i) {
        QTest::qWait(50);
        if (QApplication::activeWindow() != window) {
            qWarning() << "the keyboard is with" << QApplication::activeWindow();
            return false;
        }
    }
    return true;
}
bool unplugHall() {
    return xrandr({u"--delmonitor"_s, HallMonitor});
}
QScreen* screenNamed(const QString& name) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}

bool plugHall(const QSize& size = HallArea.size()) {
    const QString geometry = u"%1/%2x%3/%4+1280+0"_s.arg(size.width())
                                 .arg(size.width() * 254 / 960)
                                 .arg(size.height())
                                 .arg(size.height() * 254 / 960);
    // The X server refuses to give a monitor another size in place: it goes first.
    if (screenNamed(HallMonitor) && screenNamed(HallMonitor)->size() != size) {
        if (!unplugHall() || !QTest::qWaitFor([] { return !screenNamed(HallMonitor); }, 10000))
            return false;
    }
    return xrandr({u"--setmonitor"_s, HallMonitor, geometry, u"none"_s});
}
// What the X server shows in `area` of the root window.
QImage shown(const QRect& area) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect local = area.translated(-screen->geometry().topLeft());
    return screen->grabWindow(0, local.x(), local.y(), local.width(), local.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}
int pixelsOf(const QImage& image, QRgb color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        n += int(std::count(line, line + image.width(), color));
    }
    return n;
}
void keep(const QImage& image, const char* name) {
    const QString dir = qEnvironmentVariable("HALLVIEW_SHOTS");
    if (!dir.isEmpty())
        image.save(dir + u'/' + QLatin1StringView(name) + u".png"_s);
}

// The window's area, the hall view open on the hall's monitor, the labels compared one by one.
class HallFixture : public ClockFixture {
public:
    TfrmClock& start(std::unique_ptr<SoundDevice> device = nullptr) {
        TfrmClock& f = create(std::move(device));
        f.show();
        f.activateWindow();
        (void)QTest::qWaitForWindowActive(&f);
        return f;
    }
    HallView& view() { return *form->hallView; }
    QString hallScreen() {
        const QScreen* s = view().hallScreen();
        return s ? s->name() : QString();
    }
    bool showsTheSame() {
        const QList<DigitLabel*> sources = {form->lblTimeH,  form->lblTimeM,  form->lblTimeS,
                                            form->lblCountH, form->lblCountM, form->lblCountS};
        for (DigitLabel* source : sources) {
            const DigitLabel* twin = view().twinOf(source);
            if (twin->caption() != source->caption() || twin->fontColor() != source->fontColor())
                return false;
        }
        return true;
    }
    // Waits until the X server shows the view where it should be.
    bool viewShownOn(const QRect& area) {
        const bool shown = QTest::qWaitFor([&] {
            QCoreApplication::processEvents();
            // Exposed: mapped by the X server, not only shown to Qt.
            return view().isVisible() && view().geometry() == area &&
                   view().windowHandle()->isExposed();
        });
        if (!shown)
            qWarning() << "the view is at" << view().geometry() << "visible" << view().isVisible()
                       << "exposed"
                       << (view().windowHandle() && view().windowHandle()->isExposed());
        return shown;
    }
    static void settle() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QApplication::sync();
        QCoreApplication::processEvents();
    }
    // The main window's display labels, in the window's coordinates.
    QRect displayArea() const {
        QRect area;
        for (const DigitLabel* l :
             {form->lblTimeH, form->Label2, form->lblTimeM, form->lblTimeS, form->lblCountS,
              form->lblCountM, form->lblCountH, form->lblCountP})
            area |= l->geometry();
        return area;
    }
    // Waits until the screen shows in the main window's display labels what a full paint of
    // the window shows; says how many pixels differ when it does not.
    QString windowDiffers() {
        const QRect area = displayArea();
        QImage screen, painted;
        const bool same = QTest::qWaitFor([&] {
            settle();
            painted = form->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
            screen = shown(area.translated(form->mapToGlobal(QPoint())));
            return screen == painted;
        });
        if (same)
            return {};
        int differing = 0;
        for (int y = 0; y < std::min(screen.height(), painted.height()); ++y) {
            for (int x = 0; x < std::min(screen.width(), painted.width()); ++x)
                differing += screen.pixel(x, y) != painted.pixel(x, y);
        }
        keep(screen, "window-differs");
        keep(painted, "window-painted");
        return u"%1 of %2 x %3 pixels differ"_s.arg(differing)
            .arg(screen.width())
            .arg(screen.height());
    }
    // What the view would show on its screen drawn all into one backing store, as it is on
    // other platforms.
    QImage drawnInOneWindow() {
        const QList<DigitLabel*> sources = {form->lblTimeH,  form->Label2,    form->lblTimeM,
                                            form->lblTimeS,  form->lblCountS, form->lblCountM,
                                            form->lblCountH, form->lblCountP, form->lblSitzung};
        HallView reference(form.get(), sources, HallView::Windows::OneWindow);
        reference.resize(view().size());
        reference.mirror();
        return reference.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // Waits until the X server shows in the view's area what drawnInOneWindow() holds at the
    // view's size of that moment (a window manager still busy with the view's earlier places
    // may resize it once more after it covered its area); says how many pixels differ when it
    // does not.
    QString differsFromOneWindow() {
        QImage screen, expected;
        const bool same = QTest::qWaitFor([&] {
            settle();
            if (expected.size() != view().size())
                expected = drawnInOneWindow();
            screen = shown(view().geometry());
            return screen == expected;
        });
        if (same)
            return {};
        int differing = 0;
        QPoint first;
        for (int y = 0; y < std::min(screen.height(), expected.height()); ++y) {
            for (int x = 0; x < std::min(screen.width(), expected.width()); ++x) {
                if (screen.pixel(x, y) != expected.pixel(x, y) && differing++ == 0)
                    first = {x, y};
            }
        }
        keep(screen, "differs");
        keep(expected, "expected");
        return u"%1 of %2 x %3 pixels differ, the first at %4, %5"_s.arg(differing)
            .arg(screen.width())
            .arg(screen.height())
            .arg(first.x())
            .arg(first.y());
    }
};

// Shows a red window over `area` of the screen until the X server shows it there, then hides
// it again: the windows beneath get an exposure to answer.
bool coverAWhile(const QRect& area) {
    QWidget over(nullptr, Qt::Window | Qt::FramelessWindowHint);
    QPalette red;
    red.setColor(QPalette::Window, Qt::red);
    over.setPalette(red);
    over.setAutoFillBackground(true);
    over.setGeometry(area);
    over.show();
    const bool covered = QTest::qWaitForWindowExposed(&over) && QTest::qWaitFor([&] {
                             HallFixture::settle();
                             return shown(over.geometry()).pixel(5, 5) == QColor(Qt::red).rgb();
                         });
    over.hide();
    return covered;
}

} // namespace

class TestHallViewX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        ClockFixture::pinTimeZone();
        QApplication::setCursorFlashTime(0);
        QVERIFY2(QGuiApplication::platformName() == u"xcb"_s, "runs under tests/e2e/hallview.sh");
        QVERIFY2(screenNamed(Operator) && screenNamed(HallMonitor),
                 "needs the monitors OPERATOR and SAAL that tests/e2e/hallview.sh makes");
    }
    void cleanup() {
        const QScreen* hall = screenNamed(HallMonitor);
        if (!hall || hall->geometry() != HallArea) {
            QVERIFY(plugHall());
            QTRY_VERIFY_WITH_TIMEOUT(screenNamed(HallMonitor) &&
                                         screenNamed(HallMonitor)->geometry() == HallArea,
                                     10000);
        }
    }

    void f11OpensFullScreenOnTheOtherMonitor() {
        HallFixture fx;
        TfrmClock& f = fx.start();
        QCOMPARE(HallView::screenOf(&f)->name(), Operator);
        QVERIFY(!fx.view().isOpen());
        QTest::keyClick(&f, Qt::Key_F11);
        QVERIFY(fx.viewShownOn(HallArea));
        QCOMPARE(fx.hallScreen(), HallMonitor);
        QVERIFY(f.hallViewButton->isChecked());
        // Full-screen, or where the window manager knows no such monitor, frameless over it.
        QCOMPARE(fx.view().frameGeometry(), HallArea);
        QCOMPARE(QApplication::activeWindow(), &f);
        HallFixture::settle();
        keep(shown(f.frameGeometry()), "window");

        QTest::keyClick(&f, Qt::Key_F11);
        QTRY_VERIFY(!fx.view().isVisible());
        QVERIFY(!f.hallViewButton->isChecked());
    }

    // Counting down 7 minutes with a pre-warning at 5 and a pause of 1: maroon from the
    // pre-warning, black again when the next round begins; the hall shows what the window shows
    // at every tick.
    void countMaroonAtPreWarningBlackAfterTheNextStart() {
        HallFixture fx;
        TfrmClock& f = fx.start();
        f.cbCountdown->SetChecked(true);
        f.edPeriodeM->SetValue(7);
        f.edWarnungM->SetValue(5);
        f.edPauseM->SetValue(1);
        f.sbtStartClick();
        f.hallViewButton->click();
        QVERIFY(fx.viewShownOn(HallArea));
        const DigitLabel* minutes = fx.view().twinOf(f.lblCountM);
        const QRect count(minutes->mapToGlobal(QPoint()), minutes->size());

        for (const qint64 s : {1, 2, 299}) {
            fx.tickAt(s * 1000);
            QVERIFY2(fx.showsTheSame(), qPrintable(fx.count()));
        }
        fx.tickAt(300'000);
        QVERIFY(fx.countIsRed());
        QVERIFY(fx.showsTheSame());
        QCOMPARE(fx.count(), u"00:02:00"_s);
        fx.settle();
        QImage shot;
        QVERIFY(QTest::qWaitFor([&] {
            fx.settle();
            shot = shown(count);
            return pixelsOf(shot, Maroon) > 10000;
        }));
        QCOMPARE(pixelsOf(shot, Black), 0);
        keep(shown(HallArea), "prewarning");

        fx.tickAt(480'000); // the next round begins in this tick
        fx.tickAt(481'000);
        QVERIFY(!fx.countIsRed());
        QVERIFY(fx.showsTheSame());
        QCOMPARE(fx.count(), u"00:06:59"_s);
        QVERIFY(QTest::qWaitFor([&] {
            fx.settle();
            shot = shown(count);
            return pixelsOf(shot, Black) > 10000;
        }));
        QCOMPARE(pixelsOf(shot, Maroon), 0);
        keep(shown(HallArea), "nextround");
    }

    void shiftF11MovesToTheNextScreen() {
        HallFixture fx;
        TfrmClock& f = fx.start();
        QTest::keyClick(&f, Qt::Key_F11);
        QVERIFY(fx.viewShownOn(HallArea));
        QTest::keyClick(&f, Qt::Key_F11, Qt::ShiftModifier);
        QVERIFY(fx.viewShownOn(OperatorArea));
        QCOMPARE(fx.hallScreen(), Operator);
        QTest::keyClick(&fx.view(), Qt::Key_F11, Qt::ShiftModifier);
        QVERIFY(fx.viewShownOn(HallArea));
        QCOMPARE(fx.hallScreen(), HallMonitor);
    }

    // Keys as the keyboard gives them, through the X server and the window manager: beside the
    // panel the view never takes the keyboard, not when it opens, not when the operator clicks
    // into it, not after Shift+F11 there and back; over the panel it has it, so that Esc closes
    // it.
    void keyboardStaysWithThePanel() {
        HallFixture fx;
        TfrmClock& f = fx.start();
        QTRY_COMPARE(QApplication::activeWindow(), &f);
        QVERIFY(type({u"F11"_s}));
        QVERIFY(fx.viewShownOn(HallArea));
        HallView& v = fx.view();
        QVERIFY(!v.shownHint());
        QVERIFY(stays(&f));

        QVERIFY(xdotool({u"mousemove"_s, u"1500"_s, u"500"_s, u"click"_s, u"1"_s}));
        QVERIFY(stays(&f));

        QVERIFY(type({u"shift+F11"_s}));
        QVERIFY(fx.viewShownOn(OperatorArea));
        QTRY_COMPARE(QApplication::activeWindow(), &v);
        QVERIFY(v.shownHint());
        QCOMPARE(v.shownHint()->text(), u"Esc oder F11: Bedienfeld"_s);
        QVERIFY(type({u"shift+F11"_s}));
        QVERIFY(fx.viewShownOn(HallArea));
        QTRY_COMPARE(QApplication::activeWindow(), &f);
        QVERIFY(!v.shownHint());
        QVERIFY(stays(&f));

        // The keys of the panel act in the panel.
        f.edPeriodeM->SetValue(7);
        QVERIFY(type({u"alt+s"_s}));
        QTRY_VERIFY(f.Laeuft);
        QVERIFY(type({u"alt+s"_s}));
        QTRY_VERIFY(!f.Laeuft);
        QVERIFY(type({u"F11"_s}));
        QTRY_VERIFY(!v.isVisible());
        QCOMPARE(QApplication::activeWindow(), &f);
    }

    // Each label is a window of its own in the view's window, which keeps no pixels: the X
    // server fills it with the form's colour. What the screen shows is what one backing store
    // of the whole view would hold, pixel for pixel: right after opening, after Shift+F11 there
    // and back, after a window over it went away, after a text of another width (its window
    // fitted to it again), at 1920 x 1080 and at 3840 x 2160.
    void labelsInWindowsOfTheirOwnShowTheSame_data() {
        QTest::addColumn<QSize>("hall");
        QTest::addColumn<QString>("after");
        for (const QSize size : {QSize(1920, 1080), QSize(3840, 2160)}) {
            for (const char* after : {"opening", "Shift+F11 there and back", "a window over it",
                                      "a text of another width"})
                QTest::addRow("%dx%d, %s", size.width(), size.height(), after)
                    << size << QString::fromLatin1(after);
        }
    }
    void labelsInWindowsOfTheirOwnShowTheSame() {
        QFETCH(QSize, hall);
        QFETCH(QString, after);
        const QRect area(HallArea.topLeft(), hall);
        if (hall != HallArea.size()) {
            QVERIFY(plugHall(hall));
            QTRY_VERIFY_WITH_TIMEOUT(
                screenNamed(HallMonitor) && screenNamed(HallMonitor)->geometry() == area, 10000);
        }
        HallFixture fx;
        TfrmClock& f = fx.start();
        f.edPeriodeM->SetValue(7);
        f.sbtStartClick();
        fx.tickAt(1'000);
        QTest::keyClick(&f, Qt::Key_F11);
        QVERIFY(fx.viewShownOn(area));
        HallView& v = fx.view();
        QVERIFY(v.labelWindows());
        QVERIFY(v.backingStore()->size().isEmpty());
        for (const DigitLabel* label : v.labels()) {
            QVERIFY(label->window() != &v);
            QCOMPARE(label->window()->windowHandle()->parent(), v.windowHandle());
        }
        if (after == u"Shift+F11 there and back"_s) {
            QTest::keyClick(&f, Qt::Key_F11, Qt::ShiftModifier);
            QVERIFY(fx.viewShownOn(OperatorArea));
            // Once the way back to the panel was shown.
            QVERIFY(v.shownHint());
            v.hintTimer()->start(0);
            QTRY_VERIFY(!v.shownHint());
            QCOMPARE(fx.differsFromOneWindow(), QString());
            // Over the operator's window the view has the keyboard.
            QTest::keyClick(&v, Qt::Key_F11, Qt::ShiftModifier);
            QVERIFY(fx.viewShownOn(area));
        } else if (after == u"a window over it"_s) {
            QVERIFY(coverAWhile(area.adjusted(area.width() / 4, area.height() / 4,
                                              -area.width() / 4, -area.height() / 4)));
        } else if (after == u"a text of another width"_s) {
            // The session's line, empty so far (its window hidden), as a tick writes it.
            f.lblSitzung->setCaption(u"Runde 3 von 12"_s);
            v.mirror();
        }
        // A backing store of at most the label's size.
        for (const DigitLabel* label : v.labels()) {
            QCOMPARE(label->drawnByServer(), serverDraws());
            const QSize store = label->backingStore()->size();
            QVERIFY(store.width() <= label->width() && store.height() <= label->height());
        }
        QCOMPARE(fx.differsFromOneWindow(), QString());
        keep(shown(area), hall == HallArea.size() ? "hall-1920x1080" : "hall-3840x2160");
    }

    // The main window's labels, drawn by the X server (or by Qt without RENDER), show what a
    // full paint of the window shows after every kind of change a tick makes, and after a
    // window over them went away. A tick sends only the labels whose digits changed.
    void windowLabelsShowAFullPaint_data() {
        QTest::addColumn<qint64>("tick"); // ms after the start, which was at 10:00:00
        QTest::addColumn<QStringList>("drawn");
        QTest::addColumn<bool>("windowOver");
        QTest::newRow("one digit")
            << 2'000LL << QStringList{u"lblTimeS"_s, u"lblCountS"_s} << false;
        QTest::newRow("all digits of the count") << 3'599'000LL << QStringList{} << false;
        QTest::newRow("colour, at the pre-warning") << 300'000LL << QStringList{} << false;
        QTest::newRow("a window over them") << 2'000LL << QStringList{} << true;
    }
    void windowLabelsShowAFullPaint() {
        QFETCH(qint64, tick);
        QFETCH(QStringList, drawn);
        QFETCH(bool, windowOver);
        HallFixture fx;
        TfrmClock& f = fx.start();
        f.cbCountdown->SetChecked(true);
        f.edPeriodeM->SetValue(7);
        f.edWarnungM->SetValue(5);
        f.edPeriodeS->SetValue(0);
        f.sbtStartClick();
        fx.tickAt(1'000);
        QCOMPARE(fx.windowDiffers(), QString());
        for (const DigitLabel* l : {f.lblTimeS, f.lblCountM, f.lblCountP})
            QCOMPARE(l->drawnByServer(), serverDraws());

        const QList<std::pair<QString, const DigitLabel*>> labels = {
            {u"lblTimeH"_s, f.lblTimeH},   {u"Label2"_s, f.Label2},
            {u"lblTimeM"_s, f.lblTimeM},   {u"lblTimeS"_s, f.lblTimeS},
            {u"lblCountS"_s, f.lblCountS}, {u"lblCountM"_s, f.lblCountM},
            {u"lblCountH"_s, f.lblCountH}, {u"lblCountP"_s, f.lblCountP}};
        QList<int> before;
        for (const auto& [name, l] : labels)
            before.append(l->serverDraws());
        if (windowOver) {
            QVERIFY(
                coverAWhile(QRect(f.lblCountM->mapToGlobal(QPoint(100, 100)), QSize(400, 150))));
            fx.settle();
        }
        fx.tickAt(tick);
        if (!drawn.isEmpty() && serverDraws()) {
            QStringList sent;
            for (qsizetype i = 0; i < labels.size(); ++i) {
                if (labels[i].second->serverDraws() != before[i])
                    sent.append(labels[i].first);
            }
            QCOMPARE(sent, drawn);
        }
        QCOMPARE(fx.windowDiffers(), QString());
        keep(shown(f.frameGeometry()), "window-labels");
    }

    // A label the X server draws shows, after each change, what a full paint of its new text
    // shows, in the window's colour.
    void labelShowsAFullPaint_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QColor>("afterColor");
        QTest::addColumn<bool>("transparent");
        const QColor black(0, 0, 0);
        QTest::newRow("one digit") << u"12:38"_s << u"12:31"_s << black << false;
        QTest::newRow("all digits") << u"12:38"_s << u"47:06"_s << black << false;
        QTest::newRow("colour") << u"12:38"_s << u"12:38"_s << QColor(128, 0, 0) << false;
        QTest::newRow("shorter") << u"12:38"_s << u"2:38"_s << black << false;
        QTest::newRow("longer") << u"2:38"_s << u"12:38"_s << black << false;
        // Several characters rendered within one draw, while the cache grows.
        QTest::newRow("longer, new characters") << u"1"_s << u"Quenzo"_s << black << false;
        QTest::newRow("transparent, one digit") << u"12:38"_s << u"12:31"_s << black << true;
    }
    void labelShowsAFullPaint() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QColor, afterColor);
        QFETCH(bool, transparent);
        HallFixture fx;
        fx.create(); // installs the X server's drawing, as the program does
        QWidget window;
        QPalette pal = window.palette();
        pal.setColor(QPalette::Window, QColor(212, 208, 200));
        window.setPalette(pal);
        window.setAutoFillBackground(true);
        window.setGeometry(QRect(OperatorArea.topLeft() + QPoint(40, 40), QSize(700, 260)));
        QFont font(u"Courier New"_s);
        font.setPixelSize(160);
        DigitLabel label(before, font, QColor(0, 0, 0), &window);
        label.move(20, 30);
        label.setTransparent(transparent);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(label.drawnByServer(), serverDraws());
        const auto screenShows = [&](const QImage& expected) {
            return QTest::qWaitFor([&] {
                HallFixture::settle();
                return shown(QRect(label.mapToGlobal(QPoint()), label.size())) == expected;
            });
        };
        QVERIFY(screenShows(
            window.grab(label.geometry()).toImage().convertToFormat(QImage::Format_RGB32)));
        label.setCaption(after);
        label.setFontColor(afterColor);
        const QImage painted =
            window.grab(label.geometry()).toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY2(screenShows(painted), qPrintable(after));
    }

    // With one monitor the view covers the panel: the panel's labels send nothing to draw,
    // and show the count again when the view closes.
    void coveredLabelsDrawNothing() {
        QVERIFY(unplugHall());
        QTRY_VERIFY_WITH_TIMEOUT(!screenNamed(HallMonitor), 10000);
        HallFixture fx;
        TfrmClock& f = fx.start();
        f.edPeriodeM->SetValue(7);
        f.sbtStartClick();
        fx.tickAt(1'000);
        QTest::keyClick(&f, Qt::Key_F11);
        QVERIFY(fx.viewShownOn(OperatorArea));
        if (serverDraws())
            QTRY_VERIFY(f.lblCountS->drawnByServer() && fx.view().labels()[4]->serverDraws() > 0);
        HallFixture::settle();
        const int window = f.lblCountS->serverDraws();
        const int view = fx.view().labels()[4]->serverDraws();
        for (const qint64 s : {2, 3, 4})
            fx.tickAt(s * 1000);
        HallFixture::settle();
        QCOMPARE(f.lblCountS->serverDraws(), window);
        if (serverDraws())
            QCOMPARE(fx.view().labels()[4]->serverDraws(), view + 3);
        QTest::keyClick(&fx.view(), Qt::Key_Escape);
        QTRY_VERIFY(!fx.view().isVisible());
        QCOMPARE(fx.windowDiffers(), QString());
    }

    // The pointer moved over a digit reaches the view through the label's window and shows the
    // hidden cursor again. Where the digit is on the screen is asked of its frame's window: a
    // widget maps a window that has just been resized as if it were a top-level one.
    void pointerOverADigitShowsTheCursor() {
        HallFixture fx;
        TfrmClock& f = fx.start();
        QTest::keyClick(&f, Qt::Key_F11);
        QVERIFY(fx.viewShownOn(HallArea));
        HallView& v = fx.view();
        // Qt's window is visible before the window manager let the X server map it: the pointer
        // moved there before lands on the root window, and the view, mapped beneath it later,
        // gets no movement.
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        QCursor::setPos(HallArea.topLeft() + QPoint(5, 5));
        fx.settle();
        v.cursorTimer()->start(0); // the two seconds have passed
        QTRY_COMPARE(v.cursor().shape(), Qt::BlankCursor);
        const DigitLabel* minutes = v.twinOf(f.lblCountM);
        const QWidget* frame = minutes->window();
        const QPoint digit = frame->windowHandle()->mapToGlobal(
            minutes->mapTo(frame, minutes->inkBounds().center()));
        QCursor::setPos(digit);
        QTRY_VERIFY(v.cursor().shape() != Qt::BlankCursor);
        QVERIFY(v.cursorTimer()->isActive());
    }

    void unpluggingClosesTheViewQuietlyPluggingOpensNothing() {
        HallFixture fx;
        TfrmClock& f = fx.start();
        QTest::keyClick(&f, Qt::Key_F11);
        QVERIFY(fx.viewShownOn(HallArea));
        QVERIFY(unplugHall());
        QTRY_VERIFY_WITH_TIMEOUT(!screenNamed(HallMonitor), 10000);
        QTRY_VERIFY(!fx.view().isVisible());
        QVERIFY(!f.hallViewButton->isChecked());
        QVERIFY(!f.errorDisplay->openBox());
        QVERIFY(f.isVisible());

        QVERIFY(plugHall());
        QTRY_VERIFY_WITH_TIMEOUT(screenNamed(HallMonitor), 10000);
        fx.settle();
        QVERIFY(!fx.view().isVisible());
        QTest::keyClick(&f, Qt::Key_F11);
        QVERIFY(fx.viewShownOn(HallArea));
    }

    void savedAtBeendenAndRestoredAtTheNextStart() {
        HallFixture fx;
        {
            TfrmClock& f = fx.start();
            QTest::keyClick(&f, Qt::Key_F11);
            QVERIFY(fx.viewShownOn(HallArea));
            f.sbtSchliessen->click();
            QVERIFY(!f.isVisible());
            QVERIFY(!fx.view().isVisible());
        }
        QFile ini(fx.home.path() + u"/.config/ravelon.ini"_s);
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray bytes = ini.readAll();
        QVERIFY2(bytes.contains("[Saalanzeige]\r\nOffen=1\r\nBildschirm=SAAL\r\n"), bytes);
        QVERIFY2(bytes.startsWith("[ravelon]\r\nLeft="), bytes);
        ini.close();

        fx.form.reset();
        TfrmClock& again = fx.start();
        QVERIFY(fx.viewShownOn(HallArea));
        QVERIFY(again.hallViewButton->isChecked());
        // The operator's window is the active one, not the hall's.
        QTRY_COMPARE(QApplication::activeWindow(), &again);

        // Closed at "Beenden": the next start opens nothing.
        QTest::keyClick(&again, Qt::Key_F11);
        QTRY_VERIFY(!fx.view().isVisible());
        again.sbtSchliessen->click();
        fx.form.reset();
        fx.start();
        fx.settle();
        QVERIFY(!fx.view().isVisible());
    }

    // With one monitor the view covers the panel: it takes the keyboard, so Esc closes it.
    void oneMonitorTheViewTakesTheKeyboard() {
        QVERIFY(unplugHall());
        QTRY_VERIFY_WITH_TIMEOUT(!screenNamed(HallMonitor), 10000);
        HallFixture fx;
        TfrmClock& f = fx.start();
        QTest::keyClick(&f, Qt::Key_F11);
        QVERIFY(fx.viewShownOn(OperatorArea));
        QTRY_COMPARE(QApplication::activeWindow(), &fx.view());
        QVERIFY(fx.view().shownHint());
        QVERIFY(type({u"Escape"_s}));
        QTRY_VERIFY(!fx.view().isVisible());
        QVERIFY(!f.hallViewButton->isChecked());
        QTRY_COMPARE(QApplication::activeWindow(), &f);
    }

    // A missing alarm file: its box opens over the main window, on the operator's monitor; with
    // one monitor, over the hall view, in the operator's sight.
    void errorBoxOnTheOperatorsScreen_data() {
        QTest::addColumn<bool>("oneScreen");
        QTest::newRow("two monitors") << false;
        QTest::newRow("one monitor") << true;
    }
    void errorBoxOnTheOperatorsScreen() {
        QFETCH(bool, oneScreen);
        if (oneScreen) {
            QVERIFY(unplugHall());
            QTRY_VERIFY_WITH_TIMEOUT(!screenNamed(HallMonitor), 10000);
        }
        HallFixture fx;
        TfrmClock& f = fx.start(makeAlsaSoundDevice());
        f.edAlarmton->setText(fx.home.path() + u"/fehlt.wav"_s);
        f.edPeriodeM->SetValue(7);
        f.sbtStartClick();
        QTest::keyClick(&f, Qt::Key_F11);
        QVERIFY(fx.viewShownOn(oneScreen ? OperatorArea : HallArea));
        fx.tickAt(420'000);
        QTRY_VERIFY(f.errorDisplay->openBox());
        QMessageBox* box = f.errorDisplay->openBox();
        QVERIFY(box->text().contains(u"fehlt.wav"_s));
        QTRY_VERIFY(OperatorArea.contains(box->frameGeometry()));
        QCOMPARE(HallView::screenOf(box)->name(), Operator);
        // Over the panel, not over the count, which goes on while the box is open.
        if (!oneScreen) {
            for (const DigitLabel* count : {f.lblCountM, f.lblCountS}) {
                const QRect shownAt(count->mapToGlobal(count->inkBounds().topLeft()),
                                    count->inkBounds().size());
                QVERIFY(!box->frameGeometry().intersects(shownAt));
            }
            const QRect panel(f.gbPeriode->mapToGlobal(QPoint()), f.gbPeriode->size());
            QVERIFY(box->frameGeometry().intersects(panel));
        }
        // What the screen shows where the box is, is the box.
        QImage drawn;
        QVERIFY(QTest::qWaitFor([&] {
            HallFixture::settle();
            drawn = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
            return shown(box->geometry()) == drawn;
        }));
        keep(shown(oneScreen ? OperatorArea : QRect(0, 0, 3200, 1080)),
             oneScreen ? "box-one-monitor" : "box-two-monitors");
        fx.closeBox();
        // Over the panel the view is on top again and has the keyboard back, although the
        // main window was handed it when the box closed.
        if (oneScreen)
            QTRY_COMPARE(QApplication::activeWindow(), &fx.view());
        // Where the box was, the view shows again what it showed, once the way back to the
        // panel is no longer shown.
        fx.view().hintTimer()->start(0);
        QTRY_VERIFY(!fx.view().shownHint());
        QCOMPARE(fx.differsFromOneWindow(), QString());
    }
};

QTEST_MAIN(TestHallViewX11)
#include "tst_hallview_x11.moc"
