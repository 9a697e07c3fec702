#pragma once
// CheckBox: a check box whose click event runs exactly when its state changes, by a click or
// by the program. A program write runs OnClick inside the write, so its error passes out to
// the caller; a click runs it under the event boundary.

#include <QCheckBox>

#include <functional>

class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    CheckBox(const QString& caption, QWidget* parent);

    bool Checked() const { return isChecked(); }
    void SetChecked(bool checked);

    std::function<void()> OnClick;
};
