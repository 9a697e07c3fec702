// SPDX-License-Identifier: GPL-3.0-or-later
// TMultiBaseEdit: reading and writing in the three notations, the change notification, the key
// filter with real key events, MaxLength, paste and AutoSelect.

#include "base/Errors.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/TMultiBaseEdit.h"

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
class ErrorWindow : public QWidget {
public:
    QStringList errors;
    ErrorDisplay display{this};

    ErrorWindow() {
        connect(&display, &ErrorDisplay::shown, this, [this](const QString& text) {
            errors << text;
            display.openBox()->done(QMessageBox::Ok);
        });
    }
};

// A field in a window, with a change handler that records the text it sees each time.
struct Field {
    ErrorWindow window;
    TMultiBaseEdit* edit = new TMultiBaseEdit(&window);
    QStringList seen;

    Field() {
        edit->OnChange = [this] { seen << edit->Text(); };
    }
    bool showWindow() {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
    // Writes a text and a caret or selection given by markers: "12|" has the caret after "12",
    // "1[2]" has the "2" selected. Nothing is recorded for it.
    void prepare(const QString& marked) {
        QString text = marked;
        const qsizetype caret = text.indexOf(u'|');
        const qsizetype from = text.indexOf(u'[');
        text.remove(u'|').remove(u'[').remove(u']');
        edit->SetText(text);
        if (from >= 0)
            edit->setSelection(int(from), int(marked.indexOf(u']') - from - 1));
        else
            edit->setCursorPosition(int(caret >= 0 ? caret : text.size()));
        seen.clear();
    }
};

// Sends one key as X11 delivers it. Tokens: a single character types it; "<BS>", "<Del>",
// "<Left>", "<Home>", "<End>", "<Enter>", "<Esc>" and "<S-Ins>" are those keys; "<^C>" is
// Ctrl+C with X11's text "\x03"; "<C-c>" is Ctrl+C with the text "c" that other platforms send.
void sendKey(QWidget* w, const QString& token) {
    struct NamedKey {
        QString name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QString text;
    };
    static const QList<NamedKey> namedKeys = {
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
        const auto it = std::find_if(namedKeys.begin(), namedKeys.end(),
                                     [&](const NamedKey& b) { return b.name == token; });
        QVERIFY2(it != namedKeys.end(), qPrintable(token));
        key = it->key;
        mods = it->mods;
        text = it->text;
    }
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

void sendKeys(QWidget* w, const QStringList& tokens) {
    for (const QString& t : tokens)
        sendKey(w, t);
}

QString zeros(int n) {
    return QString(n, u'0');
}
QString ones(int n) {
    return QString(n, u'1');
}

QAction* pasteAction(QMenu* menu) {
    const QList<QAction*> actions = menu->actions();
    for (QAction* a : actions)
        if (a->text().startsWith(u"&Paste"_s))
            return a;
    return nullptr;
}

} // namespace

class TestMultiBaseEdit : public QObject {
    Q_OBJECT
private slots:
    void newFieldHoldsZero();
    void reading_data();
    void reading();
    void writing_data();
    void writing();
    void switchingNotation();
    void baseRewritesTheText_data();
    void baseRewritesTheText();
    void baseStaysOnError_data();
    void baseStaysOnError();
    void writingAValue_data();
    void writingAValue();
    void handlerErrorPassesOutOfTheWrite();
    void keyFilter_data();
    void keyFilter();
    void onKeyPress_data();
    void onKeyPress();
    void changesWhileTyping_data();
    void changesWhileTyping();
    void typingErrorReachesTheWindow();
    void programWritesPastMaxLength();
    void pasting_data();
    void pasting();
    void inputMethod_data();
    void inputMethod();
    void autoSelect_data();
    void autoSelect();
};

void TestMultiBaseEdit::newFieldHoldsZero() {
    Field f;
    QCOMPARE(f.edit->Text(), u"0"_s);
    QCOMPARE(f.edit->Value(), 0);
    QCOMPARE(f.edit->Base(), TBase::bDEC);
    QCOMPARE(f.edit->MaxLength(), 0);
}

void TestMultiBaseEdit::reading_data() {
    QTest::addColumn<TBase>("base");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint32>("value");
    QTest::addColumn<QString>("errorRest"); // the rest the error names; null when it reads

    const auto reads = [](const char* name, TBase base, const QString& text, qint32 value) {
        QTest::newRow(name) << base << text << value << QString();
    };
    const auto fails = [](const char* name, const QString& text, const QString& rest) {
        QTest::newRow(name) << TBase::bDEC << text << 0 << rest;
    };

    // The conversions themselves are tested in tst_zahl; here the field reads in its own
    // notation and names the rest of a decimal text that does not read.
    reads("dec -05", TBase::bDEC, u"-05"_s, -5);
    reads("hex FFFFFFFF", TBase::bHEX, u"FFFFFFFF"_s, -1);
    reads("bin 101", TBase::bBIN, u"101"_s, 5);
    fails("dec 0- names the minus", u"0-"_s, u"-"_s);
    fails("dec digit before minus", u"005-"_s, u"5-"_s);
    fails("dec letters", u"abc"_s, u"abc"_s);
}

void TestMultiBaseEdit::reading() {
    QFETCH(TBase, base);
    QFETCH(QString, text);
    QFETCH(qint32, value);
    QFETCH(QString, errorRest);
    Field f;
    f.edit->SetBase(base);
    f.edit->SetText(text);
    if (errorRest.isNull()) {
        QCOMPARE(f.edit->Value(), value);
        return;
    }
    try {
        f.edit->Value();
        QFAIL("no conversion error");
    } catch (const EConvertError& e) {
        QCOMPARE(e.message(), u"'%1' ist kein gültiger Integerwert"_s.arg(errorRest));
    }
    QCOMPARE(f.edit->Text(), text);
    QCOMPARE(f.edit->Base(), TBase::bDEC);
}

void TestMultiBaseEdit::writing_data() {
    QTest::addColumn<TBase>("base");
    QTest::addColumn<qint32>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("dec -7") << TBase::bDEC << -7 << u"-7"_s;
    QTest::newRow("hex 255") << TBase::bHEX << 255 << u"000000FF"_s;
    QTest::newRow("bin 5") << TBase::bBIN << 5 << zeros(29) + u"101"_s;
}

void TestMultiBaseEdit::writing() {
    QFETCH(TBase, base);
    QFETCH(qint32, value);
    QFETCH(QString, text);
    Field f;
    f.edit->SetBase(base);
    f.edit->SetValue(value);
    QCOMPARE(f.edit->Text(), text);
}

void TestMultiBaseEdit::switchingNotation() {
    Field f;
    f.edit->SetValue(255);
    f.seen.clear();
    f.edit->SetBase(TBase::bHEX);
    f.edit->SetBase(TBase::bBIN);
    f.edit->SetBase(TBase::bDEC);
    QCOMPARE(f.seen, (QStringList{u"000000FF"_s, zeros(24) + ones(8), u"255"_s}));
}

void TestMultiBaseEdit::baseRewritesTheText_data() {
    QTest::addColumn<TBase>("before");
    QTest::addColumn<QString>("text");
    QTest::addColumn<TBase>("target");
    QTest::addColumn<QStringList>("seen");
    QTest::newRow("decimal 007 in its standard form")
        << TBase::bDEC << u"007"_s << TBase::bDEC << QStringList{u"7"_s};
    QTest::newRow("decimal 7 already is") << TBase::bDEC << u"7"_s << TBase::bDEC << QStringList{};
    QTest::newRow("hex ff in its standard form")
        << TBase::bHEX << u"ff"_s << TBase::bHEX << QStringList{u"000000FF"_s};
    QTest::newRow("emptied field to hex")
        << TBase::bDEC << QString() << TBase::bHEX << QStringList{u"00000000"_s};
}

void TestMultiBaseEdit::baseRewritesTheText() {
    QFETCH(TBase, before);
    QFETCH(QString, text);
    QFETCH(TBase, target);
    QFETCH(QStringList, seen);
    Field f;
    f.edit->SetBase(before);
    f.edit->SetText(text);
    f.seen.clear();
    f.edit->SetBase(target);
    QCOMPARE(f.seen, seen);
    QCOMPARE(f.edit->Base(), target);
}

void TestMultiBaseEdit::baseStaysOnError_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<TBase>("target");
    QTest::newRow("minus to hex") << u"-"_s << TBase::bHEX;
    QTest::newRow("trailing blank to binary") << u"12 "_s << TBase::bBIN;
    QTest::newRow("minus to decimal") << u"-"_s << TBase::bDEC;
}

void TestMultiBaseEdit::baseStaysOnError() {
    QFETCH(QString, text);
    QFETCH(TBase, target);
    Field f;
    f.edit->SetText(text);
    f.seen.clear();
    QVERIFY_THROWS_EXCEPTION(EConvertError, f.edit->SetBase(target));
    QCOMPARE(f.edit->Base(), TBase::bDEC);
    QCOMPARE(f.edit->Text(), text);
    QVERIFY(f.seen.isEmpty());
}

void TestMultiBaseEdit::writingAValue_data() {
    QTest::addColumn<bool>("visible");
    QTest::addColumn<qint32>("target");
    QTest::addColumn<QStringList>("seen");
    QTest::newRow("same value, window not made") << false << 5 << QStringList{};
    QTest::newRow("new value, window not made") << false << 6 << QStringList{u"6"_s};
    QTest::newRow("same value, shown") << true << 5 << QStringList{};
    QTest::newRow("new value, shown") << true << 6 << QStringList{u"6"_s};
}

void TestMultiBaseEdit::writingAValue() {
    QFETCH(bool, visible);
    QFETCH(qint32, target);
    QFETCH(QStringList, seen);
    Field f;
    if (visible)
        QVERIFY(f.showWindow());
    f.edit->SetValue(5);
    f.seen.clear();
    f.edit->SetValue(target);
    // The handler ran inside the write and already saw the new text.
    QCOMPARE(f.seen, seen);
    if (!visible) {
        QVERIFY(f.showWindow());
        QCOMPARE(f.seen, seen);
        QCOMPARE(f.edit->Text(), QString::number(target));
    }
}

void TestMultiBaseEdit::handlerErrorPassesOutOfTheWrite() {
    Field f;
    f.edit->OnChange = [] { throw EConvertError(u"'x' ist kein gültiger Integerwert"_s); };
    QVERIFY_THROWS_EXCEPTION(EConvertError, f.edit->SetValue(5));
    QCOMPARE(f.edit->Text(), u"5"_s);
    QVERIFY_THROWS_EXCEPTION(EConvertError, f.edit->SetText(u"abc"_s));
    f.edit->SetText(u"abc"_s); // equal text: no handler, no error
    // QLineEdit's name for the write is the same write.
    QVERIFY_THROWS_EXCEPTION(EConvertError, f.edit->setText(u"7"_s));
    QCOMPARE(f.edit->Text(), u"7"_s);
    QVERIFY(f.window.errors.isEmpty());
}

void TestMultiBaseEdit::keyFilter_data() {
    QTest::addColumn<TBase>("base");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("after");
    const auto row = [](const char* name, TBase base, const QString& before,
                        const QStringList& keys, const QString& after, int maxLength = 0) {
        QTest::newRow(name) << base << maxLength << before << keys << after;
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

void TestMultiBaseEdit::keyFilter() {
    QFETCH(TBase, base);
    QFETCH(int, maxLength);
    QFETCH(QString, before);
    QFETCH(QStringList, keys);
    QFETCH(QString, after);
    Field f;
    QVERIFY(f.showWindow());
    f.edit->SetBase(base);
    f.edit->SetMaxLength(maxLength);
    f.prepare(before);
    QGuiApplication::clipboard()->setText(u"99"_s);
    sendKeys(f.edit, keys);
    QCOMPARE(f.edit->Text(), after);
    // Ctrl+C and Ctrl+X must not have reached the clipboard either.
    QCOMPARE(QGuiApplication::clipboard()->text(), u"99"_s);
}

void TestMultiBaseEdit::onKeyPress_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("keyName");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to"); // empty: the handler drops the character
    QTest::addColumn<QString>("seen");
    QTest::addColumn<QString>("after");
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

void TestMultiBaseEdit::onKeyPress() {
    QFETCH(QString, before);
    QFETCH(QString, keyName);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, seen);
    QFETCH(QString, after);
    Field f;
    QVERIFY(f.showWindow());
    f.prepare(before);
    QString actuallySeen;
    f.edit->OnKeyPress = [&](QChar& c) {
        actuallySeen += c;
        if (!from.isEmpty() && c == from.front())
            c = to.isEmpty() ? QChar() : to.front();
    };
    sendKey(f.edit, keyName);
    QCOMPARE(actuallySeen, seen);
    QCOMPARE(f.edit->Text(), after);
}

void TestMultiBaseEdit::changesWhileTyping_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("seen");
    QTest::newRow("1 then 5 over a selected 0")
        << u"[0]"_s << QStringList{u"1"_s, u"5"_s} << QStringList{u"1"_s, u"15"_s};
    QTest::newRow("each backspace")
        << u"15|"_s << QStringList{u"<BS>"_s, u"<BS>"_s} << QStringList{u"1"_s, QString()};
    QTest::newRow("a digit typed over the same digit")
        << u"[5]"_s << QStringList{u"5"_s} << QStringList{};
    QTest::newRow("backspace at the start") << u"|5"_s << QStringList{u"<BS>"_s} << QStringList{};
    QTest::newRow("a dropped character") << u"5|"_s << QStringList{u"a"_s} << QStringList{};
}

void TestMultiBaseEdit::changesWhileTyping() {
    QFETCH(QString, before);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, seen);
    Field f;
    QVERIFY(f.showWindow());
    f.prepare(before);
    sendKeys(f.edit, keys);
    QCOMPARE(f.seen, seen);
}

void TestMultiBaseEdit::typingErrorReachesTheWindow() {
    Field f;
    QVERIFY(f.showWindow());
    f.prepare(u"|"_s);
    // The clock's change handlers read Value, which fails for a lone "-".
    f.edit->OnChange = [&f] { f.edit->Value(); };
    sendKey(f.edit, u"-"_s);
    QCOMPARE(f.edit->Text(), u"-"_s);
    QCOMPARE(f.window.errors, QStringList{u"'-' ist kein gültiger Integerwert."_s});

    // A failing key handler ends the key step: the character stays out.
    f.edit->OnKeyPress = [](QChar&) { throw EConvertError(u"Taste"_s); };
    sendKey(f.edit, u"5"_s);
    QCOMPARE(f.edit->Text(), u"-"_s);
    QCOMPARE(f.window.errors.size(), 2);
    QCOMPARE(f.window.errors.last(), u"Taste."_s);
}

void TestMultiBaseEdit::programWritesPastMaxLength() {
    Field f;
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

void TestMultiBaseEdit::pasting_data() {
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("clipboardText");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("after");
    QTest::newRow("menu, unfiltered") << u"menu"_s << u"a-1 b"_s << u"[0]"_s << 0 << u"a-1 b"_s;
    QTest::newRow("menu, cut at MaxLength") << u"menu"_s << u"12345"_s << u"|"_s << 2 << u"12"_s;
    QTest::newRow("menu, into a full field") << u"menu"_s << u"9"_s << u"12|"_s << 2 << u"12"_s;
    QTest::newRow("menu, over a selection") << u"menu"_s << u"345"_s << u"1[2]"_s << 2 << u"13"_s;
    QTest::newRow("paste(), cut at MaxLength") << u"slot"_s << u"12345"_s << u"|"_s << 2 << u"12"_s;
    QTest::newRow("Shift+Insert, cut at MaxLength")
        << u"<S-Ins>"_s << u"x12345"_s << u"|"_s << 3 << u"x12"_s;
}

void TestMultiBaseEdit::pasting() {
    QFETCH(QString, route);
    QFETCH(QString, clipboardText);
    QFETCH(QString, before);
    QFETCH(int, maxLength);
    QFETCH(QString, after);
    Field f;
    QVERIFY(f.showWindow());
    f.edit->SetMaxLength(maxLength);
    f.prepare(before);
    const QString old = f.edit->Text();
    QGuiApplication::clipboard()->setText(clipboardText);
    if (route == u"menu"_s) {
        const std::unique_ptr<QMenu> menu(f.edit->createStandardContextMenu());
        QAction* paste = pasteAction(menu.get());
        QVERIFY(paste);
        paste->trigger();
    } else if (route == u"slot"_s) {
        f.edit->paste();
    } else {
        sendKey(f.edit, route);
    }
    QCOMPARE(f.edit->Text(), after);
    QCOMPARE(f.seen, after == old ? QStringList{} : QStringList{after});
}

void TestMultiBaseEdit::inputMethod_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("commit");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("after");
    QTest::newRow("letters filtered out") << u"|"_s << u"1a2"_s << 0 << u"12"_s;
    QTest::newRow("minus only at the start") << u"|"_s << u"-5-"_s << 0 << u"-5"_s;
    QTest::newRow("cut at MaxLength") << u"|"_s << u"123"_s << 2 << u"12"_s;
}

void TestMultiBaseEdit::inputMethod() {
    QFETCH(QString, before);
    QFETCH(QString, commit);
    QFETCH(int, maxLength);
    QFETCH(QString, after);
    Field f;
    QVERIFY(f.showWindow());
    f.edit->SetMaxLength(maxLength);
    f.prepare(before);
    QInputMethodEvent event;
    event.setCommitString(commit);
    QApplication::sendEvent(f.edit, &event);
    QCOMPARE(f.edit->Text(), after);
}

void TestMultiBaseEdit::autoSelect_data() {
    QTest::addColumn<Qt::FocusReason>("grund");
    QTest::addColumn<bool>("alles");
    QTest::newRow("Tab") << Qt::TabFocusReason << true;
    QTest::newRow("Backtab") << Qt::BacktabFocusReason << true;
    QTest::newRow("program") << Qt::OtherFocusReason << true;
    QTest::newRow("with its window") << Qt::ActiveWindowFocusReason << true;
    QTest::newRow("mouse click") << Qt::MouseFocusReason << false;
    QTest::newRow("back from a popup") << Qt::PopupFocusReason << false;
}

void TestMultiBaseEdit::autoSelect() {
    QFETCH(Qt::FocusReason, grund);
    QFETCH(bool, alles);
    Field f;
    auto* anderes = new QLineEdit(&f.window);
    anderes->move(0, 40);
    QVERIFY(f.showWindow());
    QApplication::setActiveWindow(&f.window);
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    anderes->setFocus();
    f.edit->SetText(u"123"_s);
    f.edit->setCursorPosition(1);
    f.edit->setFocus(grund);
    QVERIFY(f.edit->hasFocus());
    QCOMPARE(f.edit->selectedText(), alles ? u"123"_s : QString());
}

QTEST_MAIN(TestMultiBaseEdit)
#include "tst_multibaseedit.moc"
