// SPDX-License-Identifier: GPL-3.0-or-later
// Creation and closing of the real window on real files: the settings load into the panel,
// closing writes them back, and the window reopens where it was left.

#include "ClockFixture.h"

#include "base/Errors.h"
#include "settings/Setting.h"
#include "widgets/CheckBox.h"
#include "widgets/TMultiBaseEdit.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>

namespace {
const QString designAlarm = QStringLiteral("c:\\winnt\\media\\ringin.wav");
const QString defaultAlarm = QStringLiteral("c:\\quenzo\\ringin.wav");

// A tournament program's file with all nine keys, countdown off, a round of 7 minutes.
const QByteArray allNine = "[Turnier]\r\nName=Weihnachtspaare\r\n"
                           "[QUENZO]\r\nUhr, Countdown=0\r\nUhr, PeriodeStd=0\r\n"
                           "Uhr, PeriodeMin=7\r\nUhr, PeriodeSek=0\r\nUhr, WarnungMin=5\r\n"
                           "Uhr, WarnungSek=0\r\nUhr, PauseMin=1\r\nUhr, PauseSek=0\r\n"
                           "Uhr, Alarmton=/srv/gong.wav\r\n";

// `file` with the value of `key` replaced.
QByteArray withValue(QByteArray file, const QByteArray& key, const QByteArray& value) {
    const qsizetype at = file.indexOf(key + '=');
    const qsizetype end = file.indexOf('\r', at);
    return file.replace(at, end - at, key + '=' + value);
}

// What the operator does: the value typed into (or, for Countdown, clicked on) a setting's
// control. The test names the controls itself, so that a form that ties a control to the
// wrong setting fails here.
using Edits = QList<std::pair<SettingName, QString>>;

// What becomes of QUENZO.INI while the window is open.
enum class Meanwhile { Nothing, Rewrite, Delete, Directory, Fifo, ReadOnly };
} // namespace

Q_DECLARE_METATYPE(Edits)
Q_DECLARE_METATYPE(Meanwhile)

class TestCreation : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ClockFixture::pinTimeZone(); }
    void init();
    void cleanup();

    void firstRunShowsTheDefaults();
    void storedSettingsReachThePanelAndTheCycle_data();
    void storedSettingsReachThePanelAndTheCycle();
    void refusedStoredValueEndsCreationAndLosesNothing();
    void operatorEditsAfterAnEarlyStopAreKept();
    void closingWritesTheTextsAsTheyStand();
    void eachControlWritesItsOwnKey_data();
    void eachControlWritesItsOwnKey();
    void closingKeepsWhatTheFileGotMeanwhile_data();
    void closingKeepsWhatTheFileGotMeanwhile();
    void unwritableIniKeepsTheWindowOpen();
    void placementFollowsHowTheWindowWasClosed();
    void storedPlacement_data();
    void storedPlacement();
    void placementOfAnotherTypeEndsCreationAtOnce();
    void unwritablePlacementKeepsTheWindowOpen();
    void startRemovesWhatKilledSavesLeft();

private:
    QString configDir() const { return fx->home.filePath(QStringLiteral(".config")); }
    QString iniPath() const { return configDir() + QStringLiteral("/QUENZO.INI"); }
    QString placementPath() const { return configDir() + QStringLiteral("/ravelon.ini"); }
    void writeFile(const QString& path, const QByteArray& content) {
        QDir().mkpath(configDir());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray readFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    TfrmClock& open() {
        TfrmClock& f = fx->create();
        f.show();
        return f;
    }
    // Closes the window and opens it anew on the same files.
    TfrmClock& reopen() {
        fx->form->close();
        fx->form.reset();
        return open();
    }

    // Edits as the operator makes them, by the keyboard and the mouse, so that an error of a
    // handler goes to the box and the text stays as typed.
    void edit(TfrmClock& f, const Edits& edits) {
        for (const auto& [setting, value] : edits) {
            if (setting == SettingName::Countdown) {
                QTest::mouseClick(f.cbCountdown, Qt::LeftButton, {}, QPoint(4, 8));
                continue;
            }
            QLineEdit* const control = [&f](SettingName setting) -> QLineEdit* {
                switch (setting) {
                case SettingName::PeriodeStd:
                    return f.edPeriodeH;
                case SettingName::PeriodeMin:
                    return f.edPeriodeM;
                case SettingName::PeriodeSek:
                    return f.edPeriodeS;
                case SettingName::WarnungMin:
                    return f.edWarnungM;
                case SettingName::WarnungSek:
                    return f.edWarnungS;
                case SettingName::PauseMin:
                    return f.edPauseM;
                case SettingName::PauseSek:
                    return f.edPauseS;
                case SettingName::Alarmton:
                    return f.edAlarmton;
                case SettingName::Countdown:
                    break;
                }
                return nullptr;
            }(setting);
            control->selectAll();
            QTest::keyClicks(control, value);
            fx->closeBox();
        }
    }

    std::unique_ptr<ClockFixture> fx;
};

void TestCreation::init() {
    fx = std::make_unique<ClockFixture>();
    Setting = settingDefaults();
}

void TestCreation::cleanup() {
    fx.reset();
}

void TestCreation::firstRunShowsTheDefaults() {
    TfrmClock& f = open();
    QCOMPARE(f.pos(), QPoint(200, 110));
    for (const TMultiBaseEdit* field : {f.edPeriodeH, f.edPeriodeM, f.edPeriodeS, f.edWarnungM,
                                        f.edWarnungS, f.edPauseM, f.edPauseS})
        QCOMPARE(field->text(), QStringLiteral("0"));
    QCOMPARE(fx->count(), QStringLiteral("99:99:99"));
    QVERIFY(fx->countIsRed());
    QCOMPARE(f.edAlarmton->text(), defaultAlarm);
    QCOMPARE(f.playClock.FileName, defaultAlarm);
    QVERIFY(!f.cbCountdown->isChecked());
    QCOMPARE(f.StartZeit, 0.0); // no cycle before the first Start
    QCOMPARE(fx->timeOfDay(), QStringLiteral("10:00:00"));
    QVERIFY(fx->boxText().isEmpty());
}

void TestCreation::storedSettingsReachThePanelAndTheCycle_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("minutes"); // the period minutes field after creation
    QTest::addColumn<bool>("countdown");
    QTest::addColumn<bool>("cycleSet");
    QTest::newRow("period minutes 7")
        << QByteArray("[QUENZO]\r\nUhr, PeriodeMin=7\r\n") << QStringLiteral("7") << false << true;
    QTest::newRow("countdown 1") << QByteArray("[QUENZO]\r\nUhr, Countdown=1\r\n")
                                 << QStringLiteral("0") << true << true;
    QTest::newRow("65543 is held as 7") << QByteArray("[QUENZO]\r\nUhr, PeriodeMin=65543\r\n")
                                        << QStringLiteral("7") << false << true;
    QTest::newRow("07 with blanks") << QByteArray("[QUENZO]\r\nUhr, PeriodeMin= 07 \r\n")
                                    << QStringLiteral("7") << false << true;
    QTest::newRow("text that is no number") << QByteArray("[QUENZO]\r\nUhr, PeriodeMin=sieben\r\n")
                                            << QStringLiteral("0") << false << false;
}

void TestCreation::storedSettingsReachThePanelAndTheCycle() {
    QFETCH(QByteArray, ini);
    QFETCH(QString, minutes);
    QFETCH(bool, countdown);
    QFETCH(bool, cycleSet);
    writeFile(iniPath(), ini);
    TfrmClock& f = open();
    QCOMPARE(f.edPeriodeM->text(), minutes);
    QCOMPARE(f.Periode.Min, minutes.toUShort());
    QCOMPARE(f.cbCountdown->isChecked(), countdown);
    QCOMPARE(f.Countdown, countdown);
    QCOMPARE(f.StartZeit != 0.0, cycleSet);
    if (cycleSet)
        QCOMPARE(ClockFixture::ms(f.StartZeit), ClockFixture::ms(Now()));
    QVERIFY(fx->boxText().isEmpty());

    // The first Start fixes the cycle again.
    fx->clock.advance(4000);
    QTest::mouseClick(f.sbtStart, Qt::LeftButton);
    QCOMPARE(ClockFixture::ms(f.StartZeit), ClockFixture::ms(Now()));
}

void TestCreation::refusedStoredValueEndsCreationAndLosesNothing() {
    const QByteArray ini = "[Turnier]\r\nName=Weihnachtspaare\r\n"
                           "[QUENZO]\r\nUhr, Countdown=1\r\nUhr, PeriodeStd=0\r\n"
                           "Uhr, PeriodeMin=75\r\nUhr, PeriodeSek=0\r\nUhr, WarnungMin=5\r\n"
                           "Uhr, WarnungSek=0\r\nUhr, PauseMin=1\r\nUhr, PauseSek=0\r\n"
                           "Uhr, Alarmton=/srv/gong.wav\r\n";
    writeFile(iniPath(), ini);
    TfrmClock& f = open();
    QSignalSpy shown(f.errorDisplay, &ErrorDisplay::shown);
    QCOMPARE(fx->boxText(), QStringLiteral("'0:75:0' ist keine gültige Uhrzeit."));
    QCOMPARE(f.edPeriodeM->text(), QStringLiteral("75"));
    for (const TMultiBaseEdit* later :
         {f.edPeriodeS, f.edWarnungM, f.edWarnungS, f.edPauseM, f.edPauseS})
        QCOMPARE(later->text(), QStringLiteral("0"));
    QCOMPARE(f.edAlarmton->text(), designAlarm);
    QVERIFY(!f.cbCountdown->isChecked());
    fx->closeBox();

    // Closing keeps what never reached the panel as it stands in the file.
    f.close();
    QVERIFY(!f.isVisible());
    QCOMPARE(readFile(iniPath()), ini);
    QCOMPARE(shown.count(), 0);
}

void TestCreation::operatorEditsAfterAnEarlyStopAreKept() {
    writeFile(iniPath(), "[QUENZO]\r\nUhr, PeriodeMin=75\r\nUhr, PauseMin=3\r\n"
                         "Uhr, Alarmton=/srv/gong.wav\r\n");
    TfrmClock& f = open();
    fx->closeBox();
    f.edPeriodeM->setText(QStringLiteral("7"));
    f.edPauseS->setText(QStringLiteral("30"));
    f.cbCountdown->SetChecked(true);
    QVERIFY(f.close());
    QCOMPARE(readFile(iniPath()), QByteArray("[QUENZO]\r\nUhr, PeriodeMin=7\r\nUhr, PauseMin=3\r\n"
                                             "Uhr, Alarmton=/srv/gong.wav\r\nUhr, Countdown=1\r\n"
                                             "Uhr, PeriodeStd=0\r\nUhr, PauseSek=30\r\n"));
}

void TestCreation::closingWritesTheTextsAsTheyStand() {
    TfrmClock& f = open();
    f.edPeriodeM->setText(QString());
    // A text that does not read stays in the field; the write says so.
    QVERIFY_THROWS_EXCEPTION(EConvertError, f.edWarnungS->setText(QStringLiteral("-")));
    f.edPauseM->setText(QStringLiteral("007"));
    f.edAlarmton->setText(QStringLiteral("/srv/töne/gong.wav"));
    TfrmClock& again = reopen();
    const QByteArray ini = readFile(iniPath());
    QVERIFY2(ini.startsWith("[QUENZO]\r\nUhr, Countdown=0\r\nUhr, PeriodeStd=0\r\n"
                            "Uhr, PeriodeMin=\r\n"),
             ini.constData());
    QVERIFY(ini.contains("Uhr, WarnungSek=-\r\n"));
    QVERIFY(ini.contains("Uhr, PauseMin=007\r\n"));
    QVERIFY(ini.contains("Uhr, Alarmton=/srv/t\xf6ne/gong.wav\r\n"));
    QCOMPARE(again.edPeriodeM->text(), QStringLiteral("0"));
    QCOMPARE(again.edWarnungS->text(), QStringLiteral("0"));
    QCOMPARE(again.edPauseM->text(), QStringLiteral("7"));
    QCOMPARE(again.Pause.Min, 7);
    QCOMPARE(again.edAlarmton->text(), QStringLiteral("/srv/töne/gong.wav"));
}

void TestCreation::eachControlWritesItsOwnKey_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<SettingName>("setting");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("written");
    // A period of 75 minutes stops the creation at that field: the settings after it never
    // reach the panel, and only what the operator enters then is written.
    const QByteArray early = withValue(allNine, "Uhr, PeriodeMin", "75");
    const struct {
        SettingName setting;
        const char* name;
        QString typed;
        QByteArray written;
    } rows[] = {
        {SettingName::Countdown, "Countdown", QString(), "1"},
        {SettingName::PeriodeStd, "PeriodeStd", QStringLiteral("1"), "1"},
        {SettingName::PeriodeMin, "PeriodeMin", QStringLiteral("8"), "8"},
        {SettingName::PeriodeSek, "PeriodeSek", QStringLiteral("30"), "30"},
        {SettingName::WarnungMin, "WarnungMin", QStringLiteral("4"), "4"},
        {SettingName::WarnungSek, "WarnungSek", QStringLiteral("15"), "15"},
        {SettingName::PauseMin, "PauseMin", QStringLiteral("2"), "2"},
        {SettingName::PauseSek, "PauseSek", QStringLiteral("45"), "45"},
        {SettingName::Alarmton, "Alarmton", QStringLiteral("/srv/glocke.wav"), "/srv/glocke.wav"},
    };
    for (const auto& r : rows) {
        const QByteArray key = QByteArray("Uhr, ") + r.name;
        QTest::addRow("%s", r.name) << allNine << r.setting << r.typed << key << r.written;
        QTest::addRow("%s after an early stop", r.name)
            << early << r.setting << r.typed << key << r.written;
    }
}

void TestCreation::eachControlWritesItsOwnKey() {
    QFETCH(QByteArray, ini);
    QFETCH(SettingName, setting);
    QFETCH(QString, typed);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, written);
    writeFile(iniPath(), ini);
    TfrmClock& f = open();
    fx->closeBox();
    edit(f, {{setting, typed}});
    QVERIFY(f.close());
    QCOMPARE(readFile(iniPath()), withValue(ini, key, written));
}

void TestCreation::closingKeepsWhatTheFileGotMeanwhile_data() {
    QTest::addColumn<QByteArray>("atOpening");
    QTest::addColumn<Meanwhile>("meanwhile"); // what the tournament program did while it ran
    QTest::addColumn<QByteArray>("written");  // the bytes it saved then, for Rewrite and ReadOnly
    QTest::addColumn<Edits>("edits");
    QTest::addColumn<QString>("box");             // the refusal; empty when the window closes
    QTest::addColumn<QByteArray>("afterClosing"); // the file's bytes afterwards
    const auto row = [](const char* name, const QByteArray& atOpening, Meanwhile meanwhile,
                        const QByteArray& written, const Edits& edits, const QString& box,
                        const QByteArray& after) {
        QTest::newRow(name) << atOpening << meanwhile << written << edits << box << after;
    };
    const QByteArray nine = withValue(allNine, "Uhr, PeriodeMin", "9");
    row("untouched key keeps the other program's value", allNine, Meanwhile::Rewrite, nine, {}, {},
        nine);
    row("untouched key kept, touched key written", allNine, Meanwhile::Rewrite, nine,
        {{SettingName::PauseSek, QStringLiteral("30")}}, {},
        withValue(nine, "Uhr, PauseSek", "30"));
    row("both changed: the operator wins", allNine, Meanwhile::Rewrite, nine,
        {{SettingName::PeriodeMin, QStringLiteral("8")}}, {},
        withValue(allNine, "Uhr, PeriodeMin", "8"));
    row("changed and changed back counts as untouched", allNine, Meanwhile::Rewrite, nine,
        {{SettingName::PeriodeMin, QStringLiteral("8")},
         {SettingName::PeriodeMin, QStringLiteral("7")}},
        {}, nine);
    const QByteArray countdownAndSound =
        withValue(withValue(allNine, "Uhr, Countdown", "1"), "Uhr, Alarmton", "/srv/neu.wav");
    row("untouched check box and path keep the other program's", allNine, Meanwhile::Rewrite,
        countdownAndSound, {}, {}, countdownAndSound);
    QByteArray allChanged = countdownAndSound;
    for (const auto& [key, value] : {std::pair{"Uhr, PeriodeStd", "1"},
                                     {"Uhr, PeriodeMin", "9"},
                                     {"Uhr, PeriodeSek", "30"},
                                     {"Uhr, WarnungMin", "6"},
                                     {"Uhr, WarnungSek", "15"},
                                     {"Uhr, PauseMin", "2"},
                                     {"Uhr, PauseSek", "45"}})
        allChanged = withValue(allChanged, key, value);
    row("every untouched key keeps the other program's value", allNine, Meanwhile::Rewrite,
        allChanged, {}, {}, allChanged);
    const QByteArray seven = withValue(allNine, "Uhr, PeriodeMin", "07");
    row("a text the panel shows otherwise stays as it is", seven, Meanwhile::Nothing, {}, {}, {},
        seven);

    // Whether an untouched setting is written is decided on the file as the save finds it.
    const QByteArray withoutPause = QByteArray(allNine).replace("Uhr, PauseSek=0\r\n", "");
    const QByteArray pauseAdded = withValue(allNine, "Uhr, PauseSek", "30");
    row("a key the file lacked at opening, added by the partner meanwhile, is kept", withoutPause,
        Meanwhile::Rewrite, pauseAdded, {}, {}, pauseAdded);
    row("a key the file lacks at opening and closing is written", withoutPause, Meanwhile::Nothing,
        {}, {}, {},
        QByteArray(withoutPause)
            .replace("Uhr, Alarmton=/srv/gong.wav\r\n",
                     "Uhr, Alarmton=/srv/gong.wav\r\nUhr, PauseSek=0\r\n"));
    const QByteArray panel =
        QByteArray(allNine).replace("[Turnier]\r\nName=Weihnachtspaare\r\n", "");
    row("file deleted meanwhile", allNine, Meanwhile::Delete, {}, {}, {}, panel);
    row("file deleted meanwhile, one key changed", allNine, Meanwhile::Delete, {},
        {{SettingName::PauseSek, QStringLiteral("30")}}, {},
        withValue(panel, "Uhr, PauseSek", "30"));
    const QByteArray stripped = "[Turnier]\r\nName=Weihnachtspaare\r\nRunde=2\r\n";
    row("keys stripped meanwhile", allNine, Meanwhile::Rewrite, stripped, {}, {}, stripped + panel);
    const QByteArray twoStripped = QByteArray(nine)
                                       .replace("Uhr, WarnungMin=5\r\n", "")
                                       .replace("Uhr, Alarmton=/srv/gong.wav\r\n", "");
    row("two keys stripped meanwhile", allNine, Meanwhile::Rewrite, twoStripped, {}, {},
        twoStripped + "Uhr, WarnungMin=5\r\nUhr, Alarmton=/srv/gong.wav\r\n");

    // What cannot be written lacks every key: the close is refused, whatever changed.
    const QString cannot = QStringLiteral("nach QUENZO.INI kann nicht geschrieben werden: ");
    const QString notRegular = cannot + QStringLiteral("keine gewöhnliche Datei.");
    const QString readOnly = cannot + QStringLiteral("die Datei ist schreibgeschützt.");
    row("a directory in its place", allNine, Meanwhile::Directory, {}, {}, notRegular, {});
    row("a FIFO in its place", allNine, Meanwhile::Fifo, {}, {}, notRegular, {});
    // A read-only file with nothing to write is no reason to keep the window open.
    row("read-only, nothing changed", allNine, Meanwhile::ReadOnly, {}, {}, {}, allNine);
    row("read-only, a change", allNine, Meanwhile::ReadOnly, {},
        {{SettingName::PauseSek, QStringLiteral("30")}}, readOnly, allNine);
    row("read-only, a key stripped meanwhile", allNine, Meanwhile::ReadOnly, withoutPause, {},
        readOnly, withoutPause);
}

void TestCreation::closingKeepsWhatTheFileGotMeanwhile() {
    QFETCH(QByteArray, atOpening);
    QFETCH(Meanwhile, meanwhile);
    QFETCH(QByteArray, written);
    QFETCH(Edits, edits);
    QFETCH(QString, box);
    QFETCH(QByteArray, afterClosing);
    writeFile(iniPath(), atOpening);
    TfrmClock& f = open();
    QVERIFY(fx->boxText().isEmpty());
    const QByteArray name = QFile::encodeName(iniPath());
    switch (meanwhile) {
    case Meanwhile::Nothing:
        break;
    case Meanwhile::Rewrite:
        writeFile(iniPath(), written);
        break;
    case Meanwhile::Delete:
        QVERIFY(QFile::remove(iniPath()));
        break;
    case Meanwhile::Directory:
        QVERIFY(QFile::remove(iniPath()) && QDir().mkpath(iniPath()));
        break;
    case Meanwhile::Fifo:
        QVERIFY(QFile::remove(iniPath()) && ::mkfifo(name.constData(), 0644) == 0);
        break;
    case Meanwhile::ReadOnly:
        if (!written.isNull())
            writeFile(iniPath(), written);
        QVERIFY(::chmod(name.constData(), 0444) == 0); // refused for root too
        break;
    }
    edit(f, edits);

    QCOMPARE(f.close(), box.isEmpty());
    QCOMPARE(fx->boxText(), box);
    QCOMPARE(f.isVisible(), !box.isEmpty());
    struct stat st {};
    QCOMPARE(::lstat(name.constData(), &st), 0);
    if (meanwhile == Meanwhile::Directory)
        QVERIFY(S_ISDIR(st.st_mode));
    else if (meanwhile == Meanwhile::Fifo)
        QVERIFY(S_ISFIFO(st.st_mode));
    else
        QCOMPARE(readFile(iniPath()), afterClosing);
    if (meanwhile == Meanwhile::ReadOnly)
        QCOMPARE(st.st_mode & 07777, mode_t(0444));
    QCOMPARE(QDir(configDir()).entryList({QStringLiteral("*.tmp")}, QDir::Hidden | QDir::Files),
             QStringList());
}

void TestCreation::unwritableIniKeepsTheWindowOpen() {
    writeFile(iniPath(), "[QUENZO]\r\nUhr, PeriodeMin=0\r\n");
    QVERIFY(QFile::setPermissions(iniPath(), QFile::ReadOwner | QFile::ReadGroup)); // for root too
    TfrmClock& f = open();
    f.edPeriodeM->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(f.edPeriodeM, QStringLiteral("7"));
    QTest::mouseClick(f.sbtStart, Qt::LeftButton);
    for (int attempt = 0; attempt < 2; ++attempt) {
        QVERIFY(!f.close());
        QCOMPARE(fx->boxText(), QStringLiteral("nach QUENZO.INI kann nicht geschrieben werden: die "
                                               "Datei ist schreibgeschützt."));
        QVERIFY(f.isVisible());
        QVERIFY(f.Laeuft);
        fx->closeBox();
    }
    fx->tickAt(3'002);
    QCOMPARE(fx->count(), QStringLiteral("00:00:03"));
}

void TestCreation::placementFollowsHowTheWindowWasClosed() {
    TfrmClock& first = open();
    first.move(300, 240);
    QCOMPARE(reopen().pos(), QPoint(200, 110)); // the close box saves no placement

    fx->form->move(320, 260);
    QTest::mouseClick(fx->form->sbtSchliessen, Qt::LeftButton);
    QVERIFY(!fx->form->isVisible());
    fx->form.reset();
    TfrmClock& again = open();
    QCOMPARE(again.pos(), QPoint(320, 260));
    const QByteArray stored = readFile(placementPath());
    QVERIFY2(stored.contains("Left=320") && stored.contains("Top=260") &&
                 stored.contains("State=0"),
             stored.constData());
}

void TestCreation::storedPlacement_data() {
    QTest::addColumn<QByteArray>("placement");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("minimized");
    QTest::newRow("left and top") << QByteArray("[ravelon]\nLeft=40\nTop=30\n") << QPoint(40, 30)
                                  << false;
    QTest::newRow("a width of 100 changes nothing")
        << QByteArray("[ravelon]\nLeft=40\nTop=30\nWidth=100\nHeight=80\n") << QPoint(40, 30)
        << false;
    QTest::newRow("only left") << QByteArray("[ravelon]\nLeft=40\n") << QPoint(40, 110) << false;
    QTest::newRow("off every screen")
        << QByteArray("[ravelon]\nLeft=9000\nTop=7000\n") << QPoint(200, 110) << false;
    QTest::newRow("minimised") << QByteArray("[ravelon]\nLeft=40\nTop=30\nState=1\n")
                               << QPoint(40, 30) << true;
    // Sums of these overflow 32 bits: the place is off every screen, never a crash.
    QTest::newRow("left near the top of the range")
        << QByteArray("[ravelon]\nLeft=2147483000\nTop=30\n") << QPoint(200, 110) << false;
    QTest::newRow("top near the top of the range")
        << QByteArray("[ravelon]\nLeft=40\nTop=2147483600\n") << QPoint(200, 110) << false;
    QTest::newRow("all at the bottom of the range")
        << QByteArray("[ravelon]\nLeft=-2147483648\nTop=-2147483648\nWidth=-2147483648\n"
                      "Height=-2147483648\nState=-2147483648\n")
        << QPoint(200, 110) << false;
    QTest::newRow("all at the top of the range")
        << QByteArray("[ravelon]\nLeft=2147483647\nTop=2147483647\nWidth=2147483647\n"
                      "Height=2147483647\n")
        << QPoint(200, 110) << false;
}

void TestCreation::storedPlacement() {
    QFETCH(QByteArray, placement);
    QFETCH(QPoint, pos);
    QFETCH(bool, minimized);
    writeFile(placementPath(), placement);
    TfrmClock& f = open();
    QCOMPARE(f.pos(), pos);
    QCOMPARE(f.size(), QSize(796, 567));
    QCOMPARE(f.isMinimized(), minimized);
    QVERIFY(fx->boxText().isEmpty());
}

void TestCreation::placementOfAnotherTypeEndsCreationAtOnce() {
    writeFile(placementPath(), "[ravelon]\nLeft=links\nTop=30\n");
    writeFile(iniPath(), "[QUENZO]\r\nUhr, PeriodeMin=7\r\n");
    TfrmClock& f = open();
    QCOMPARE(fx->boxText(), QStringLiteral("Ungültiger Datentyp für 'Left'"));
    QCOMPARE(fx->timeOfDay(), QStringLiteral("99:99:99")); // not even the first tick ran
    QCOMPARE(f.edPeriodeM->text(), QStringLiteral("0"));
    QCOMPARE(f.edAlarmton->text(), designAlarm);
    fx->closeBox();
    f.close();
    QCOMPARE(readFile(iniPath()), QByteArray("[QUENZO]\r\nUhr, PeriodeMin=7\r\n"));
}

void TestCreation::unwritablePlacementKeepsTheWindowOpen() {
    writeFile(placementPath(), "[ravelon]\nLeft=40\n");
    QVERIFY(QFile::setPermissions(placementPath(), QFile::ReadOwner)); // for root too
    TfrmClock& f = open();
    QTest::mouseClick(f.sbtSchliessen, Qt::LeftButton);
    QCOMPARE(
        fx->boxText(),
        QStringLiteral("Konnte Daten für 'Left' nicht setzen: ravelon.ini ist schreibgeschützt."));
    QVERIFY(f.isVisible());
    fx->closeBox();
    QVERIFY(f.close()); // the close box still closes
}

void TestCreation::startRemovesWhatKilledSavesLeft() {
    writeFile(iniPath(), "[QUENZO]\r\nUhr, PeriodeMin=7\r\n");
    const QStringList leftovers = {QStringLiteral(".QUENZO.INI.k3x9a.tmp"),
                                   QStringLiteral(".ravelon.ini.1z141z3.tmp")};
    const QStringList foreign = {QStringLiteral(".QUENZO.INI.k3x9a.tmp~"),
                                 QStringLiteral(".ravelon.ini.tmp"), QStringLiteral("QUENZO.INI")};
    for (const QString& name : leftovers + foreign.first(2))
        writeFile(configDir() + u'/' + name, "[QUENZO]\r\n");
    TfrmClock& f = open();
    QCOMPARE(f.edPeriodeM->text(), QStringLiteral("7"));
    QStringList expected = foreign;
    expected.sort();
    QCOMPARE(QDir(configDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

QTEST_MAIN(TestCreation)
#include "tst_creation.moc"
