// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TMultiBaseEdit: a single-line edit field that holds one whole number and shows it in decimal,
// hexadecimal or binary notation. The text is the only state of the number: Value is computed
// from the text on every read and replaces the text on every write. Typed characters pass a
// filter of the notation's digits; the typed length is limited by MaxLength, program writes are
// not.

#include "base/Zahl.h" // TBase

#include <QLineEdit>

#include <functional>

class QMenu;

class TMultiBaseEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TMultiBaseEdit(QWidget* parent = nullptr);

    TBase Base() const { return base_; }
    // Reads Value, switches the notation, writes the value: always rewrites the text. When the
    // text does not read, throws before anything has changed.
    void SetBase(TBase base);

    // Throws EConvertError "'<text>' ist kein gültiger Integerwert" for a decimal text that
    // does not read.
    qint32 Value() const;
    void SetValue(qint32 value);

    QString Text() const { return text(); }
    // Sets the text: when it differs, replaces it and raises OnChange once, before returning.
    // An error of the handler passes out through this call.
    void SetText(const QString& text);
    // The one write path: QLineEdit's setText is hidden by SetText, so both names do the same.
    // (Only a call through a QLineEdit pointer still reaches the base's, and counts as the
    // user's edit, with its handler under the event boundary.)
    void setText(const QString& text) { SetText(text); }

    // The limit on what the user types or pastes; 0 means none. Program writes are not cut.
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int maxLength);
    // QLineEdit's own limit would cut program writes too; these hide it.
    int maxLength() const { return MaxLength(); }
    void setMaxLength(int maxLength) { SetMaxLength(maxLength); }

    // The standard menu, with its paste action bound by MaxLength.
    QMenu* createStandardContextMenu();

    // Raised once for every actual change of the text, by the user or by the program.
    std::function<void()> OnChange;
    // Sees each typed character first; it may change it, or drop it by setting it to QChar().
    std::function<void(QChar&)> OnKeyPress;

public Q_SLOTS:
    // Pastes the clipboard as far as MaxLength allows (hides QLineEdit::paste, which doesn't).
    void paste();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool passesFilter(QChar c, qsizetype position) const;
    qsizetype selectionBegin() const;
    // Replaces the selection by as much of `s` as MaxLength allows, as the user's edit.
    void insertLimited(const QString& s);
    // Puts one typed character that passed the filter in, as far as MaxLength allows; `original`
    // is the key event itself when it still carries that character.
    void insertTyped(QKeyEvent* original, QChar c);

    TBase base_ = TBase::bDEC;
    int maxLength_ = 0;
    // The text OnChange last reported, so that an edit that leaves the text as it was (a digit
    // typed over the same selected digit) raises nothing.
    QString reported_;
    // The field had the focus when its window was left (for an error box, say), so the focus
    // that comes back with the window was never away from it.
    bool focusLeftWithWindow_ = false;
};
