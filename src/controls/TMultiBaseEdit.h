#pragma once
// TMultiBaseEdit: a single-line edit field that holds one whole number and shows it in decimal,
// hexadecimal or binary notation. The text is the only state of the number: Value is computed
// from the text on every read and replaces the text on every write.

#include <QLineEdit>

#include <functional>

enum class TBase : quint8 { bDEC = 0, bHEX = 1, bBIN = 2 };

class TMultiBaseEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TMultiBaseEdit(QWidget* parent = nullptr);

    TBase Base() const { return base_; }
    // Reads Value, switches the notation, writes the value: always rewrites the text.
    void SetBase(TBase base);

    // Throws EConvertError "'<text>' ist kein gültiger Integerwert" for a decimal text that
    // does not read.
    qint32 Value() const;
    void SetValue(qint32 value);

    QString Text() const { return text(); }
    // Sets the text: when it differs, replaces it and raises OnChange once, before returning.
    // An error of the handler passes out through this call.
    void SetText(const QString& text);

    // Raised once for every actual change of the text, by the user or by the program.
    std::function<void()> OnChange;
    // Sees each typed character first; it may change it, or drop it by setting it to QChar().
    std::function<void(QChar&)> OnKeyPress;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    TBase base_ = TBase::bDEC;
};
