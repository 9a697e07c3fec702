// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/TMultiBaseEdit.h"

#include "base/Errors.h"
#include "widgets/EventBoundary.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalBlocker>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr QChar Backspace(u'\b');

// The characters a key gives, as the key filter judges them. nullopt: the key gives none
// (arrows, Home, End, Delete, which X11 sends with the text "\x7f", Ctrl+Left); the field
// handles it as usual. A Ctrl chord gives its control character, whatever text the platform
// attached ("\x03" on X11, "c" elsewhere), so that Ctrl+C, Ctrl+V, Ctrl+X and Ctrl+Z reach the
// filter as codes 3, 22, 24 and 26; a Ctrl chord of no such character gives an empty text.
std::optional<QString> keyText(const QKeyEvent& event) {
    const QString text = event.text();
    const bool noCharacter = text.isEmpty() || text == u"\x7f"_s;
    if (event.modifiers() & Qt::ControlModifier) {
        if (!text.isEmpty() && text.front().unicode() < 0x20)
            return text.left(1);
        const int key = event.key();
        if (key >= Qt::Key_At && key <= Qt::Key_Underscore)
            return QString(QChar(key & 0x1f));
        if (noCharacter)
            return std::nullopt;
        return QString();
    }
    if (noCharacter)
        return std::nullopt;
    return text;
}

} // namespace

TMultiBaseEdit::TMultiBaseEdit(QWidget* parent) : QLineEdit(parent) {
    // Dropped text would arrive past both the filter and MaxLength; the field takes none.
    setAcceptDrops(false);
    // Program writes block the signals and report themselves; what arrives here is the user's
    // edit (typed, deleted, pasted, cut, undone), which runs under the event boundary.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text == reported_)
            return;
        reported_ = text;
        guarded(this, [this] {
            if (OnChange)
                OnChange();
        });
    });
    base_ = TBase::bDEC;
    SetValue(0);
}

void TMultiBaseEdit::SetBase(TBase base) {
    const qint32 value = Value();
    base_ = base;
    SetValue(value);
}

qint32 TMultiBaseEdit::Value() const {
    const QString t = text();
    if (const std::optional<qint32> value = MultiBaseLesen(t, base_))
        return *value;
    throw EConvertError(u"'%1' ist kein gültiger Integerwert"_s.arg(OhneFuehrendeNullen(t)));
}

void TMultiBaseEdit::SetValue(qint32 value) {
    SetText(MultiBaseText(value, base_));
}

void TMultiBaseEdit::SetText(const QString& t) {
    if (t == text())
        return;
    {
        const QSignalBlocker blocker(this);
        QLineEdit::setText(t);
    }
    reported_ = text();
    if (OnChange)
        OnChange();
}

void TMultiBaseEdit::SetMaxLength(int maxLength) {
    maxLength_ = qMax(0, maxLength);
}

QMenu* TMultiBaseEdit::createStandardContextMenu() {
    QMenu* menu = QLineEdit::createStandardContextMenu();
    const QList<QAction*> actions = menu->actions();
    // Qt 6.4 names none of the menu's actions; the paste action is known by its caption, which
    // is QLineEdit's own "&Paste" (translated alike) followed by a tab and the shortcut.
    const QString pasteText = QLineEdit::tr("&Paste");
    for (QAction* action : actions) {
        if (action->objectName() == u"edit-paste"_s ||
            action->text().section(u'\t', 0, 0) == pasteText) {
            disconnect(action, &QAction::triggered, this, nullptr);
            connect(action, &QAction::triggered, this, &TMultiBaseEdit::paste);
        }
    }
    return menu;
}

void TMultiBaseEdit::paste() {
    insertLimited(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
}

qsizetype TMultiBaseEdit::selectionBegin() const {
    return hasSelectedText() ? selectionStart() : cursorPosition();
}

bool TMultiBaseEdit::passesFilter(QChar c, qsizetype position) const {
    switch (base_) {
    case TBase::bDEC:
        return (c >= u'0' && c <= u'9') || (c == u'-' && position == 0);
    case TBase::bHEX:
        return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
    case TBase::bBIN:
        return c == u'0' || c == u'1';
    }
    return false;
}

void TMultiBaseEdit::insertLimited(const QString& s) {
    if (isReadOnly())
        return;
    QString fitting = s;
    if (maxLength_ > 0) {
        // The selection goes in any case, as in a full field whose selection is typed over.
        const qsizetype kept = text().size() - selectedText().size();
        fitting = s.left(qMax<qsizetype>(0, maxLength_ - kept));
    }
    if (fitting.isEmpty() && !hasSelectedText())
        return;
    insert(fitting);
}

void TMultiBaseEdit::keyPressEvent(QKeyEvent* event) {
    const std::optional<QString> characters = keyText(*event);
    if (!characters) {
        // Shift+Insert pastes without giving a character; it is bound by MaxLength like the menu.
        if (event->matches(QKeySequence::Paste)) {
            if (!isReadOnly())
                paste();
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    const bool passUnchanged =
        characters->size() == 1 && !(event->modifiers() & Qt::ControlModifier);
    for (QChar c : *characters) {
        const QChar typed = c;
        // A handler's error drops the character, as it ends the key step.
        if (!guarded(this, [this, &c] {
                if (OnKeyPress)
                    OnKeyPress(c);
            }))
            return;
        if (c.isNull())
            continue;
        if (c == Backspace) {
            QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QString(c));
            QLineEdit::keyPressEvent(&backspace);
            continue;
        }
        if (!passesFilter(c, selectionBegin()))
            continue;
        insertTyped(passUnchanged && c == typed ? event : nullptr, c);
    }
}

void TMultiBaseEdit::insertTyped(QKeyEvent* original, QChar c) {
    if (maxLength_ > 0 && !isReadOnly() && text().size() - selectedText().size() >= maxLength_) {
        if (hasSelectedText())
            del();
        return;
    }
    if (original) {
        QLineEdit::keyPressEvent(original);
        original->accept();
        return;
    }
    QKeyEvent substitute(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QLineEdit::keyPressEvent(&substitute);
}

void TMultiBaseEdit::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    if (commit.isEmpty() || isReadOnly()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // A composed text is typed too: each character passes the same key step and filter.
    QString passed;
    qsizetype position = selectionBegin();
    for (QChar c : commit) {
        if (!guarded(this, [this, &c] {
                if (OnKeyPress)
                    OnKeyPress(c);
            }))
            break;
        if (c.isNull() || c == Backspace || !passesFilter(c, position))
            continue;
        passed += c;
        ++position;
    }
    if (maxLength_ > 0) {
        const qsizetype kept = text().size() - selectedText().size();
        passed = passed.left(qMax<qsizetype>(0, maxLength_ - kept));
    }
    QInputMethodEvent filtered(event->preeditString(), event->attributes());
    filtered.setCommitString(passed, event->replacementStart(), event->replacementLength());
    QLineEdit::inputMethodEvent(&filtered);
    event->setAccepted(filtered.isAccepted());
}

void TMultiBaseEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Entering the field selects its text, except by a click, which places the caret. The field
    // that takes the focus when its window opens is entered too, so the first keystrokes of a
    // session replace its "0". Focus that comes back from a popup, or with a window that was
    // left while the field had it, was never away from the field.
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
        selectAll();
        break;
    case Qt::ActiveWindowFocusReason:
        if (!focusLeftWithWindow_)
            selectAll();
        break;
    default:
        break;
    }
    focusLeftWithWindow_ = false;
}

void TMultiBaseEdit::focusOutEvent(QFocusEvent* event) {
    focusLeftWithWindow_ = event->reason() == Qt::ActiveWindowFocusReason;
    QLineEdit::focusOutEvent(event);
}

void TMultiBaseEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TMultiBaseEdit::mouseReleaseEvent(QMouseEvent* event) {
    // The middle button pastes the X11 selection: bound by MaxLength like every paste.
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        if (!isReadOnly()) {
            deselect();
            insertLimited(QGuiApplication::clipboard()->text(QClipboard::Selection));
        }
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}
