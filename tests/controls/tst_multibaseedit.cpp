// TMultiBaseEdit: reading and writing in the three notations, the change notification, the key
// filter with real key events, MaxLength, paste and AutoSelect.

#include "controls/TMultiBaseEdit.h"
#include "platform/ErrorDisplay.h"
#include "platform/Errors.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(TBase)

namespace {

// The field's window with its error display, which keeps the messages it showed; each box is
// closed at once, so that the next error shows too.
class Fenster : public QWidget {
public:
    QStringList fehler;
    ErrorDisplay anzeige{this};

    Fenster() {
        connect(&anzeige, &ErrorDisplay::shown, this, [this](const QString& text) {
            fehler << text;
            anzeige.openBox()->done(QMessageBox::Ok);
        });
    }
};

// A field in a window, with a change handler that records the text it sees each time.
struct Feld {
    Fenster fenster;
    TMultiBaseEdit* edit = new TMultiBaseEdit(&fenster);
    QStringList gesehen;

    Feld() {
        edit->OnChange = [this] { gesehen << edit->Text(); };
    }
    bool zeigen() {
        fenster.show();
        return QTest::qWaitForWindowExposed(&fenster);
    }
    // Writes a text and a caret or selection given by markers: "12|" has the caret after "12",
    // "1[2]" has the "2" selected. Nothing is recorded for it.
    void vorbereiten(const QString& markiert) {
        QString text = markiert;
        const qsizetype caret = text.indexOf(u'|');
        const qsizetype von = text.indexOf(u'[');
        text.remove(u'|').remove(u'[').remove(u']');
        edit->SetText(text);
        if (von >= 0)
            edit->setSelection(int(von), int(markiert.indexOf(u']') - von - 1));
        else
            edit->setCursorPosition(int(caret >= 0 ? caret : text.size()));
        gesehen.clear();
    }
};

// Sends one key as X11 delivers it. Tokens: a single character types it; "<BS>", "<Del>",
// "<Left>", "<Home>", "<End>", "<Enter>", "<Esc>" and "<S-Ins>" are those keys; "<^C>" is
// Ctrl+C with X11's text "\x03"; "<C-c>" is Ctrl+C with the text "c" that other platforms send.
void sendeTaste(QWidget* w, const QString& token) {
    struct Benannt {
        QString name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QString text;
    };
    static const QList<Benannt> benannt = {
        {u"<BS>"_s, Qt::Key_Backspace, Qt::NoModifier, u"\x08"_s},
        {u"<Del>"_s, Qt::Key_Delete, Qt::NoModifier, u"\x7f"_s},
        {u"<Left>"_s, Qt::Key_Left, Qt::NoModifier, QString()},
        {u"<Home>"_s, Qt::Key_Home, Qt::NoModifier, QString()},
        {u"<End>"_s, Qt::Key_End, Qt::NoModifier, QString()},
        {u"<Enter>"_s, Qt::Key_Return, Qt::NoModifier, u"\r"_s},
        {u"<Esc>"_s, Qt::Key_Escape, Qt::NoModifier, u"\x1b"_s},
        {u"<S-Ins>"_s, Qt::Key_Insert, Qt::ShiftModifier, QString()},
        {u"<^C>"_s, Qt::Key_C, Qt::ControlModifier, u"\x03"_s},
        {u"<^V>"_s, Qt::Key_V, Qt::ControlModifier, u"\x16"_s},
        {u"<^X>"_s, Qt::Key_X, Qt::ControlModifier, u"\x18"_s},
        {u"<^Z>"_s, Qt::Key_Z, Qt::ControlModifier, u"\x1a"_s},
        {u"<C-c>"_s, Qt::Key_C, Qt::ControlModifier, u"c"_s},
        {u"<C-v>"_s, Qt::Key_V, Qt::ControlModifier, u"v"_s},
        {u"<C-x>"_s, Qt::Key_X, Qt::ControlModifier, u"x"_s},
        {u"<C-a>"_s, Qt::Key_A, Qt::ControlModifier, u"a"_s},
    };
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    QString text = token;
    if (token.size() == 1) {
        const QChar c = token.front();
        key = c.unicode() < 0x80 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
    } else {
        const auto it = std::find_if(benannt.begin(), benannt.end(),
                                     [&](const Benannt& b) { return b.name == token; });
        QVERIFY2(it != benannt.end(), qPrintable(token));
        key = it->key;
        mods = it->mods;
        text = it->text;
    }
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

void sendeTasten(QWidget* w, const QStringList& tokens) {
    for (const QString& t : tokens)
        sendeTaste(w, t);
}

QString nullen(int n) {
    return QString(n, u'0');
}
QString einsen(int n) {
    return QString(n, u'1');
}

QAction* einfuegenAktion(QMenu* menu) {
    const QList<QAction*> actions = menu->actions();
    for (QAction* a : actions)
        if (a->text().startsWith(u"&Paste"_s))
            return a;
    return nullptr;
}

} // namespace

class TstMultiBaseEdit : public QObject {
    Q_OBJECT
private slots:
    void neuesFeld();
    void lesen_data();
    void lesen();
    void schreiben_data();
    void schreiben();
    void notationWechseln();
    void basisSchreibtNeu_data();
    void basisSchreibtNeu();
    void basisBeiFehlerUnveraendert_data();
    void basisBeiFehlerUnveraendert();
    void wertSchreiben_data();
    void wertSchreiben();
    void fehlerDesHandlersDurchDasSchreiben();
    void tastenfilter_data();
    void tastenfilter();
    void onKeyPress_data();
    void onKeyPress();
    void aenderungenBeimTippen_data();
    void aenderungenBeimTippen();
    void fehlerBeimTippenAnsFenster();
    void programmSchreibtUeberMaxLength();
    void einfuegen_data();
    void einfuegen();
    void eingabemethode_data();
    void eingabemethode();
    void autoSelect_data();
    void autoSelect();
};

void TstMultiBaseEdit::neuesFeld() {
    Feld f;
    QCOMPARE(f.edit->Text(), u"0"_s);
    QCOMPARE(f.edit->Value(), 0);
    QCOMPARE(f.edit->Base(), TBase::bDEC);
    QCOMPARE(f.edit->MaxLength(), 0);
}

void TstMultiBaseEdit::lesen_data() {
    QTest::addColumn<TBase>("base");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint32>("wert");
    QTest::addColumn<QString>("fehler"); // the rest the error names; null when it reads

    const auto liest = [](const char* name, TBase base, const QString& text, qint32 wert) {
        QTest::newRow(name) << base << text << wert << QString();
    };
    const auto fehlt = [](const char* name, const QString& text, const QString& rest) {
        QTest::newRow(name) << TBase::bDEC << text << 0 << rest;
    };

    // The conversions themselves are tested in tst_zahl; here the field reads in its own
    // notation and names the rest of a decimal text that does not read.
    liest("dec -05", TBase::bDEC, u"-05"_s, -5);
    liest("hex FFFFFFFF", TBase::bHEX, u"FFFFFFFF"_s, -1);
    liest("bin 101", TBase::bBIN, u"101"_s, 5);
    fehlt("dec 0- names the minus", u"0-"_s, u"-"_s);
    fehlt("dec digit before minus", u"005-"_s, u"5-"_s);
    fehlt("dec letters", u"abc"_s, u"abc"_s);
}

void TstMultiBaseEdit::lesen() {
    QFETCH(TBase, base);
    QFETCH(QString, text);
    QFETCH(qint32, wert);
    QFETCH(QString, fehler);
    Feld f;
    f.edit->SetBase(base);
    f.edit->SetText(text);
    if (fehler.isNull()) {
        QCOMPARE(f.edit->Value(), wert);
        return;
    }
    try {
        f.edit->Value();
        QFAIL("no conversion error");
    } catch (const EConvertError& e) {
        QCOMPARE(e.message(), u"'%1' ist kein gültiger Integerwert"_s.arg(fehler));
    }
    QCOMPARE(f.edit->Text(), text);
    QCOMPARE(f.edit->Base(), TBase::bDEC);
}

void TstMultiBaseEdit::schreiben_data() {
    QTest::addColumn<TBase>("base");
    QTest::addColumn<qint32>("wert");
    QTest::addColumn<QString>("text");
    QTest::newRow("dec -7") << TBase::bDEC << -7 << u"-7"_s;
    QTest::newRow("hex 255") << TBase::bHEX << 255 << u"000000FF"_s;
    QTest::newRow("bin 5") << TBase::bBIN << 5 << nullen(29) + u"101"_s;
}

void TstMultiBaseEdit::schreiben() {
    QFETCH(TBase, base);
    QFETCH(qint32, wert);
    QFETCH(QString, text);
    Feld f;
    f.edit->SetBase(base);
    f.edit->SetValue(wert);
    QCOMPARE(f.edit->Text(), text);
}

void TstMultiBaseEdit::notationWechseln() {
    Feld f;
    f.edit->SetValue(255);
    f.gesehen.clear();
    f.edit->SetBase(TBase::bHEX);
    f.edit->SetBase(TBase::bBIN);
    f.edit->SetBase(TBase::bDEC);
    QCOMPARE(f.gesehen, (QStringList{u"000000FF"_s, nullen(24) + einsen(8), u"255"_s}));
}

void TstMultiBaseEdit::basisSchreibtNeu_data() {
    QTest::addColumn<TBase>("vorher");
    QTest::addColumn<QString>("text");
    QTest::addColumn<TBase>("neu");
    QTest::addColumn<QStringList>("gesehen");
    QTest::newRow("decimal 007 in its standard form")
        << TBase::bDEC << u"007"_s << TBase::bDEC << QStringList{u"7"_s};
    QTest::newRow("decimal 7 already is") << TBase::bDEC << u"7"_s << TBase::bDEC << QStringList{};
    QTest::newRow("hex ff in its standard form")
        << TBase::bHEX << u"ff"_s << TBase::bHEX << QStringList{u"000000FF"_s};
    QTest::newRow("emptied field to hex")
        << TBase::bDEC << QString() << TBase::bHEX << QStringList{u"00000000"_s};
}

void TstMultiBaseEdit::basisSchreibtNeu() {
    QFETCH(TBase, vorher);
    QFETCH(QString, text);
    QFETCH(TBase, neu);
    QFETCH(QStringList, gesehen);
    Feld f;
    f.edit->SetBase(vorher);
    f.edit->SetText(text);
    f.gesehen.clear();
    f.edit->SetBase(neu);
    QCOMPARE(f.gesehen, gesehen);
    QCOMPARE(f.edit->Base(), neu);
}

void TstMultiBaseEdit::basisBeiFehlerUnveraendert_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<TBase>("neu");
    QTest::newRow("minus to hex") << u"-"_s << TBase::bHEX;
    QTest::newRow("trailing blank to binary") << u"12 "_s << TBase::bBIN;
    QTest::newRow("minus to decimal") << u"-"_s << TBase::bDEC;
}

void TstMultiBaseEdit::basisBeiFehlerUnveraendert() {
    QFETCH(QString, text);
    QFETCH(TBase, neu);
    Feld f;
    f.edit->SetText(text);
    f.gesehen.clear();
    QVERIFY_THROWS_EXCEPTION(EConvertError, f.edit->SetBase(neu));
    QCOMPARE(f.edit->Base(), TBase::bDEC);
    QCOMPARE(f.edit->Text(), text);
    QVERIFY(f.gesehen.isEmpty());
}

void TstMultiBaseEdit::wertSchreiben_data() {
    QTest::addColumn<bool>("gezeigt");
    QTest::addColumn<qint32>("neu");
    QTest::addColumn<QStringList>("gesehen");
    QTest::newRow("same value, window not made") << false << 5 << QStringList{};
    QTest::newRow("new value, window not made") << false << 6 << QStringList{u"6"_s};
    QTest::newRow("same value, shown") << true << 5 << QStringList{};
    QTest::newRow("new value, shown") << true << 6 << QStringList{u"6"_s};
}

void TstMultiBaseEdit::wertSchreiben() {
    QFETCH(bool, gezeigt);
    QFETCH(qint32, neu);
    QFETCH(QStringList, gesehen);
    Feld f;
    if (gezeigt)
        QVERIFY(f.zeigen());
    f.edit->SetValue(5);
    f.gesehen.clear();
    f.edit->SetValue(neu);
    // The handler ran inside the write and already saw the new text.
    QCOMPARE(f.gesehen, gesehen);
    if (!gezeigt) {
        QVERIFY(f.zeigen());
        QCOMPARE(f.gesehen, gesehen);
        QCOMPARE(f.edit->Text(), QString::number(neu));
    }
}

void TstMultiBaseEdit::fehlerDesHandlersDurchDasSchreiben() {
    Feld f;
    f.edit->OnChange = [] { throw EConvertError(u"'x' ist kein gültiger Integerwert"_s); };
    QVERIFY_THROWS_EXCEPTION(EConvertError, f.edit->SetValue(5));
    QCOMPARE(f.edit->Text(), u"5"_s);
    QVERIFY_THROWS_EXCEPTION(EConvertError, f.edit->SetText(u"abc"_s));
    f.edit->SetText(u"abc"_s); // equal text: no handler, no error
    QVERIFY(f.fenster.fehler.isEmpty());
}

void TstMultiBaseEdit::tastenfilter_data() {
    QTest::addColumn<TBase>("base");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("vorher");
    QTest::addColumn<QStringList>("tasten");
    QTest::addColumn<QString>("nachher");
    const auto row = [](const char* name, TBase base, const QString& vorher,
                        const QStringList& tasten, const QString& nachher, int maxLength = 0) {
        QTest::newRow(name) << base << maxLength << vorher << tasten << nachher;
    };
    const TBase dec = TBase::bDEC, hex = TBase::bHEX, bin = TBase::bBIN;

    row("dec digits", dec, u"|"_s, {u"1"_s, u"2"_s}, u"12"_s);
    row("dec letter, blank, plus, dot dropped", dec, u"1|"_s, {u"a"_s, u" "_s, u"+"_s, u"."_s},
        u"1"_s);
    row("dec minus after a digit dropped", dec, u"5|"_s, {u"-"_s}, u"5"_s);
    row("dec minus before a digit", dec, u"|5"_s, {u"-"_s}, u"-5"_s);
    row("dec minus over the whole selection", dec, u"[12]"_s, {u"-"_s}, u"-"_s);
    row("dec minus with a selection further on", dec, u"1[2]"_s, {u"-"_s}, u"12"_s);
    row("dec second minus in front of one", dec, u"|-5"_s, {u"-"_s}, u"--5"_s);
    row("dec digit in front of a minus", dec, u"|-"_s, {u"3"_s}, u"3-"_s);
    row("hex digits of either case", hex, u"|"_s, {u"a"_s, u"F"_s, u"9"_s, u"0"_s}, u"aF90"_s);
    row("hex g, minus and x dropped", hex, u"1|"_s, {u"g"_s, u"-"_s, u"x"_s}, u"1"_s);
    row("bin 1 and 0", bin, u"|"_s, {u"1"_s, u"0"_s}, u"10"_s);
    row("bin 2 and minus dropped", bin, u"1|"_s, {u"2"_s, u"-"_s}, u"1"_s);
    row("dec backspace", dec, u"12|"_s, {u"<BS>"_s}, u"1"_s);
    row("hex backspace", hex, u"AB|"_s, {u"<BS>"_s}, u"A"_s);
    row("bin backspace", bin, u"10|"_s, {u"<BS>"_s}, u"1"_s);
    row("Ctrl+C, Ctrl+V, Ctrl+X, Ctrl+Z do nothing", dec, u"[12]"_s,
        {u"<^C>"_s, u"<^V>"_s, u"<^X>"_s, u"<^Z>"_s}, u"12"_s);
    row("Ctrl chords with letter texts do nothing", dec, u"1[2]"_s,
        {u"<C-c>"_s, u"<C-v>"_s, u"<C-x>"_s, u"<C-a>"_s}, u"12"_s);
    row("Enter and Escape dropped", dec, u"12|"_s, {u"<Enter>"_s, u"<Esc>"_s}, u"12"_s);
    row("arrows, Home and End move the caret", dec, u"12|"_s,
        {u"<Left>"_s, u"5"_s, u"<Home>"_s, u"7"_s, u"<End>"_s, u"9"_s}, u"71529"_s);
    row("minus after Home", dec, u"12|"_s, {u"<Home>"_s, u"-"_s}, u"-12"_s);
    row("Delete", hex, u"|12"_s, {u"<Del>"_s}, u"2"_s);
    row("typing stops at MaxLength", dec, u"|"_s, {u"1"_s, u"2"_s, u"3"_s}, u"12"_s, 2);
    row("a full field's selection is typed over", dec, u"[12]"_s, {u"7"_s}, u"7"_s, 2);
    row("backspace makes room", dec, u"12|"_s, {u"<BS>"_s, u"5"_s, u"6"_s}, u"15"_s, 2);
    row("a field written past MaxLength takes no more", dec, u"123|"_s, {u"4"_s}, u"123"_s, 2);
    row("typing over a selection there only removes it", dec, u"[1]23"_s, {u"5"_s}, u"23"_s, 2);
}

void TstMultiBaseEdit::tastenfilter() {
    QFETCH(TBase, base);
    QFETCH(int, maxLength);
    QFETCH(QString, vorher);
    QFETCH(QStringList, tasten);
    QFETCH(QString, nachher);
    Feld f;
    QVERIFY(f.zeigen());
    f.edit->SetBase(base);
    f.edit->SetMaxLength(maxLength);
    f.vorbereiten(vorher);
    QGuiApplication::clipboard()->setText(u"99"_s);
    sendeTasten(f.edit, tasten);
    QCOMPARE(f.edit->Text(), nachher);
    // Ctrl+C and Ctrl+X must not have reached the clipboard either.
    QCOMPARE(QGuiApplication::clipboard()->text(), u"99"_s);
}

void TstMultiBaseEdit::onKeyPress_data() {
    QTest::addColumn<QString>("vorher");
    QTest::addColumn<QString>("taste");
    QTest::addColumn<QString>("von");
    QTest::addColumn<QString>("zu"); // empty: the handler drops the character
    QTest::addColumn<QString>("gesehen");
    QTest::addColumn<QString>("nachher");
    QTest::newRow("a turned into 5") << u"|"_s << u"a"_s << u"a"_s << u"5"_s << u"a"_s << u"5"_s;
    QTest::newRow("digit dropped")
        << u"|"_s << u"5"_s << u"5"_s << QString() << u"5"_s << QString();
    QTest::newRow("the filter judges the changed character")
        << u"|"_s << u"5"_s << u"5"_s << u"x"_s << u"5"_s << QString();
    QTest::newRow("Ctrl+C seen as code 3")
        << u"[12]"_s << u"<C-c>"_s << QString() << QString() << u"\x03"_s << u"12"_s;
    QTest::newRow("code 3 turned into a digit")
        << u"[12]"_s << u"<^C>"_s << u"\x03"_s << u"7"_s << u"\x03"_s << u"7"_s;
    QTest::newRow("digit turned into backspace")
        << u"12|"_s << u"5"_s << u"5"_s << u"\b"_s << u"5"_s << u"1"_s;
}

void TstMultiBaseEdit::onKeyPress() {
    QFETCH(QString, vorher);
    QFETCH(QString, taste);
    QFETCH(QString, von);
    QFETCH(QString, zu);
    QFETCH(QString, gesehen);
    QFETCH(QString, nachher);
    Feld f;
    QVERIFY(f.zeigen());
    f.vorbereiten(vorher);
    QString wirklichGesehen;
    f.edit->OnKeyPress = [&](QChar& c) {
        wirklichGesehen += c;
        if (!von.isEmpty() && c == von.front())
            c = zu.isEmpty() ? QChar() : zu.front();
    };
    sendeTaste(f.edit, taste);
    QCOMPARE(wirklichGesehen, gesehen);
    QCOMPARE(f.edit->Text(), nachher);
}

void TstMultiBaseEdit::aenderungenBeimTippen_data() {
    QTest::addColumn<QString>("vorher");
    QTest::addColumn<QStringList>("tasten");
    QTest::addColumn<QStringList>("gesehen");
    QTest::newRow("1 then 5 over a selected 0")
        << u"[0]"_s << QStringList{u"1"_s, u"5"_s} << QStringList{u"1"_s, u"15"_s};
    QTest::newRow("each backspace")
        << u"15|"_s << QStringList{u"<BS>"_s, u"<BS>"_s} << QStringList{u"1"_s, QString()};
    QTest::newRow("a digit typed over the same digit")
        << u"[5]"_s << QStringList{u"5"_s} << QStringList{};
    QTest::newRow("backspace at the start") << u"|5"_s << QStringList{u"<BS>"_s} << QStringList{};
    QTest::newRow("a dropped character") << u"5|"_s << QStringList{u"a"_s} << QStringList{};
}

void TstMultiBaseEdit::aenderungenBeimTippen() {
    QFETCH(QString, vorher);
    QFETCH(QStringList, tasten);
    QFETCH(QStringList, gesehen);
    Feld f;
    QVERIFY(f.zeigen());
    f.vorbereiten(vorher);
    sendeTasten(f.edit, tasten);
    QCOMPARE(f.gesehen, gesehen);
}

void TstMultiBaseEdit::fehlerBeimTippenAnsFenster() {
    Feld f;
    QVERIFY(f.zeigen());
    f.vorbereiten(u"|"_s);
    // The clock's change handlers read Value, which fails for a lone "-".
    f.edit->OnChange = [&f] { f.edit->Value(); };
    sendeTaste(f.edit, u"-"_s);
    QCOMPARE(f.edit->Text(), u"-"_s);
    QCOMPARE(f.fenster.fehler, QStringList{u"'-' ist kein gültiger Integerwert."_s});

    // A failing key handler ends the key step: the character stays out.
    f.edit->OnKeyPress = [](QChar&) { throw EConvertError(u"Taste"_s); };
    sendeTaste(f.edit, u"5"_s);
    QCOMPARE(f.edit->Text(), u"-"_s);
    QCOMPARE(f.fenster.fehler.size(), 2);
    QCOMPARE(f.fenster.fehler.last(), u"Taste."_s);
}

void TstMultiBaseEdit::programmSchreibtUeberMaxLength() {
    Feld f;
    f.edit->SetMaxLength(2);
    f.edit->SetValue(123);
    QCOMPARE(f.edit->Text(), u"123"_s);
    QCOMPARE(f.edit->Value(), 123);
    // QLineEdit's own limit, reached through the field, must not cut program writes either.
    f.edit->setMaxLength(1);
    QCOMPARE(f.edit->MaxLength(), 1);
    f.edit->SetText(u"4567"_s);
    QCOMPARE(f.edit->Text(), u"4567"_s);
}

void TstMultiBaseEdit::einfuegen_data() {
    QTest::addColumn<QString>("weg");
    QTest::addColumn<QString>("ablage");
    QTest::addColumn<QString>("vorher");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("nachher");
    QTest::newRow("menu, unfiltered") << u"menu"_s << u"a-1 b"_s << u"[0]"_s << 0 << u"a-1 b"_s;
    QTest::newRow("menu, cut at MaxLength") << u"menu"_s << u"12345"_s << u"|"_s << 2 << u"12"_s;
    QTest::newRow("menu, into a full field") << u"menu"_s << u"9"_s << u"12|"_s << 2 << u"12"_s;
    QTest::newRow("menu, over a selection") << u"menu"_s << u"345"_s << u"1[2]"_s << 2 << u"13"_s;
    QTest::newRow("paste(), cut at MaxLength") << u"slot"_s << u"12345"_s << u"|"_s << 2 << u"12"_s;
    QTest::newRow("Shift+Insert, cut at MaxLength")
        << u"<S-Ins>"_s << u"x12345"_s << u"|"_s << 3 << u"x12"_s;
}

void TstMultiBaseEdit::einfuegen() {
    QFETCH(QString, weg);
    QFETCH(QString, ablage);
    QFETCH(QString, vorher);
    QFETCH(int, maxLength);
    QFETCH(QString, nachher);
    Feld f;
    QVERIFY(f.zeigen());
    f.edit->SetMaxLength(maxLength);
    f.vorbereiten(vorher);
    const QString alt = f.edit->Text();
    QGuiApplication::clipboard()->setText(ablage);
    if (weg == u"menu"_s) {
        const std::unique_ptr<QMenu> menu(f.edit->createStandardContextMenu());
        QAction* paste = einfuegenAktion(menu.get());
        QVERIFY(paste);
        paste->trigger();
    } else if (weg == u"slot"_s) {
        f.edit->paste();
    } else {
        sendeTaste(f.edit, weg);
    }
    QCOMPARE(f.edit->Text(), nachher);
    QCOMPARE(f.gesehen, nachher == alt ? QStringList{} : QStringList{nachher});
}

void TstMultiBaseEdit::eingabemethode_data() {
    QTest::addColumn<QString>("vorher");
    QTest::addColumn<QString>("commit");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("nachher");
    QTest::newRow("letters filtered out") << u"|"_s << u"1a2"_s << 0 << u"12"_s;
    QTest::newRow("minus only at the start") << u"|"_s << u"-5-"_s << 0 << u"-5"_s;
    QTest::newRow("cut at MaxLength") << u"|"_s << u"123"_s << 2 << u"12"_s;
}

void TstMultiBaseEdit::eingabemethode() {
    QFETCH(QString, vorher);
    QFETCH(QString, commit);
    QFETCH(int, maxLength);
    QFETCH(QString, nachher);
    Feld f;
    QVERIFY(f.zeigen());
    f.edit->SetMaxLength(maxLength);
    f.vorbereiten(vorher);
    QInputMethodEvent event;
    event.setCommitString(commit);
    QApplication::sendEvent(f.edit, &event);
    QCOMPARE(f.edit->Text(), nachher);
}

void TstMultiBaseEdit::autoSelect_data() {
    QTest::addColumn<Qt::FocusReason>("grund");
    QTest::addColumn<bool>("alles");
    QTest::newRow("Tab") << Qt::TabFocusReason << true;
    QTest::newRow("Backtab") << Qt::BacktabFocusReason << true;
    QTest::newRow("program") << Qt::OtherFocusReason << true;
    QTest::newRow("with its window") << Qt::ActiveWindowFocusReason << true;
    QTest::newRow("mouse click") << Qt::MouseFocusReason << false;
    QTest::newRow("back from a popup") << Qt::PopupFocusReason << false;
}

void TstMultiBaseEdit::autoSelect() {
    QFETCH(Qt::FocusReason, grund);
    QFETCH(bool, alles);
    Feld f;
    auto* anderes = new QLineEdit(&f.fenster);
    anderes->move(0, 40);
    QVERIFY(f.zeigen());
    QApplication::setActiveWindow(&f.fenster);
    QVERIFY(QTest::qWaitForWindowActive(&f.fenster));
    anderes->setFocus();
    f.edit->SetText(u"123"_s);
    f.edit->setCursorPosition(1);
    f.edit->setFocus(grund);
    QVERIFY(f.edit->hasFocus());
    QCOMPARE(f.edit->selectedText(), alles ? u"123"_s : QString());
}

QTEST_MAIN(TstMultiBaseEdit)
#include "tst_multibaseedit.moc"
