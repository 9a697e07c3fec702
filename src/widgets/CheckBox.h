// SPDX-License-Identifier: GPL-3.0-or-later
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
    // The one write path: QCheckBox's setChecked is hidden by SetChecked, so both names do the
    // same. (Only a call through a QAbstractButton pointer, or a signal connected to the base's
    // slot, still reaches the base's, which runs no OnClick.)
    void setChecked(bool checked) { SetChecked(checked); }

    std::function<void()> OnClick;
};
