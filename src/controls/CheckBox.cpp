#include "controls/CheckBox.h"

#include "platform/EventBoundary.h"

CheckBox::CheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent) {
    // clicked() comes only from the user (mouse, space bar, accelerator), never from setChecked.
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
        setChecked(checked);
    }
    if (OnClick)
        OnClick();
}
