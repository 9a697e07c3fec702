// SPDX-License-Identifier: GPL-3.0-or-later
// The error display: the full stop rule, one box at a time, tick errors shown once, and the
// errors of the event boundary, which reach it through its window.

#include "base/Errors.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/EventBoundary.h"

#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <functional>
#include <new>
#include <stdexcept>

Q_DECLARE_METATYPE(std::function<void()>)

namespace {
// A window with its error display, as the clock window has one.
struct Window {
    QWidget widget;
    ErrorDisplay display{&widget};
};
} // namespace

class TestErrorDisplay : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Vozurezuv")); }
    void fullStop_data();
    void fullStop();
    void oneBoxAtATime();
    void repeatedTickErrorShownOnce();
    void boundaryCatchesAndShows();
    void boundarySpeaksGerman_data();
    void boundarySpeaksGerman();
    void placedOverTheGivenArea();
};

void TestErrorDisplay::fullStop_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << QStringLiteral("'-' ist kein gültiger Integerwert")
                            << QStringLiteral("'-' ist kein gültiger Integerwert.");
    QTest::newRow("quote sorts before") << QStringLiteral("Fehler '") << QStringLiteral("Fehler '");
    QTest::newRow("closing parenthesis")
        << QStringLiteral("Fehler (ALSA)") << QStringLiteral("Fehler (ALSA)");
    QTest::newRow("full stop already") << QStringLiteral("Fertig.") << QStringLiteral("Fertig.");
    QTest::newRow("digit") << QStringLiteral("Code 5") << QStringLiteral("Code 5.");
    QTest::newRow("closing quote mark")
        << QStringLiteral("Datei „x“") << QStringLiteral("Datei „x“.");
    QTest::newRow("empty") << QString() << QString();
}

void TestErrorDisplay::fullStop() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ErrorDisplay::displayText(message), shown);
}

void TestErrorDisplay::oneBoxAtATime() {
    Window w;
    QSignalSpy shown(&w.display, &ErrorDisplay::shown);
    w.display.show(QStringLiteral("erste"));
    w.display.show(QStringLiteral("zweite"));
    QCOMPARE(shown.count(), 1);
    QMessageBox* box = w.display.openBox();
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("erste."));
    QCOMPARE(box->windowTitle(), QStringLiteral("Vozurezuv"));
    QCOMPARE(box->icon(), QMessageBox::Critical);
    QVERIFY(box->isVisible());
    box->done(QMessageBox::Ok);
    QTRY_VERIFY(!w.display.openBox());
    w.display.show(QStringLiteral("dritte"));
    QCOMPARE(shown.count(), 2);
}

void TestErrorDisplay::repeatedTickErrorShownOnce() {
    Window w;
    QSignalSpy shown(&w.display, &ErrorDisplay::shown);
    auto close = [&w] {
        if (QMessageBox* box = w.display.openBox())
            box->done(QMessageBox::Ok);
        QTRY_VERIFY(!w.display.openBox());
    };
    const QString fails = QStringLiteral("'0:75:0' ist keine gültige Uhrzeit");
    w.display.showTickError(fails);
    close();
    w.display.showTickError(fails);
    w.display.showTickError(fails);
    QCOMPARE(shown.count(), 1);
    w.display.showTickError(QStringLiteral("andere"));
    QCOMPARE(shown.count(), 2);
    close();
    w.display.showTickError(fails);
    QCOMPARE(shown.count(), 3);
    close();
    w.display.tickSucceeded();
    w.display.showTickError(fails);
    QCOMPARE(shown.count(), 4);
    close();

    // Behind the box of another error a tick error is not lost: it shows once that box closed.
    w.display.tickSucceeded();
    w.display.show(QStringLiteral("Tonfehler"));
    w.display.showTickError(fails);
    QCOMPARE(shown.count(), 5);
    close();
    w.display.showTickError(fails);
    QCOMPARE(shown.count(), 6);
    QCOMPARE(w.display.openBox()->text(), ErrorDisplay::displayText(fails));
}

void TestErrorDisplay::boundaryCatchesAndShows() {
    Window w;
    QSignalSpy shown(&w.display, &ErrorDisplay::shown);
    QWidget child(&w.widget);
    QVERIFY(guarded(&child, [] {}));
    QVERIFY(!guarded(&child, [] { throw EConvertError(QStringLiteral("kaputt")); }));
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.first().first().toString(), QStringLiteral("kaputt."));
    QCOMPARE(w.display.openBox()->parentWidget(), &w.widget);
}

// Whatever a handler throws, the box speaks German: a library's own words only after a German lead.
void TestErrorDisplay::boundarySpeaksGerman_data() {
    QTest::addColumn<std::function<void()>>("handler");
    QTest::addColumn<QString>("message");
    QTest::newRow("the program's own error")
        << std::function<void()>([] { throw EConvertError(QStringLiteral("kaputt")); })
        << QStringLiteral("kaputt");
    QTest::newRow("out of memory")
        << std::function<void()>([] { throw std::bad_alloc(); })
        << QStringLiteral("Für diese Aktion reicht der Arbeitsspeicher nicht aus");
    QTest::newRow("a library's error")
        << std::function<void()>([] { throw std::runtime_error("disk on fire"); })
        << QStringLiteral("Unerwarteter Fehler: disk on fire");
    QTest::newRow("not an exception")
        << std::function<void()>([] { throw 42; }) << QStringLiteral("Unbekannter Fehler");
}

void TestErrorDisplay::boundarySpeaksGerman() {
    QFETCH(std::function<void()>, handler);
    QFETCH(QString, message);
    QCOMPARE(errorOf(handler), std::optional<QString>(message));
}

// The clock places its boxes over the panel, beside the count, which must stay in sight.
void TestErrorDisplay::placedOverTheGivenArea() {
    Window w;
    w.widget.setGeometry(100, 100, 796, 567);
    w.widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.widget));
    const QRect panel(408, 48, 385, 113);
    w.display.placeOver(panel);
    w.display.show(QStringLiteral("Datei fehlt"));
    QMessageBox* box = w.display.openBox();
    QVERIFY(box);
    const QRect global(w.widget.mapToGlobal(panel.topLeft()), panel.size());
    QTRY_COMPARE(box->pos().y(), global.top());
    QVERIFY(qAbs(box->geometry().center().x() - global.center().x()) <= 1);
    box->done(QMessageBox::Ok);
}

QTEST_MAIN(TestErrorDisplay)
#include "tst_errordisplay.moc"
