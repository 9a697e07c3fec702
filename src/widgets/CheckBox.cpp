// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/CheckBox.h"

#include "widgets/EventBoundary.h"

CheckBox::CheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent) {
    // clicked() comes only from the user (mouse, space bar, accelerator), never from a program
    // write, which runs OnClick itself.
    connect(this, &QCheckBox::clicked, this, [this] {
        guarded(this, [this] {
            if (OnClick)
                OnClick();
        });
    });
}

void CheckBox::SetChecked(bool checked) {
    if (checked == isChecked())
        return;
    {
        const QSignalBlocker blocker(this);
        QCheckBox::setChecked(checked);
    }
    if (OnClick)
        OnClick();
}
