#include "controls/TCheckBox.h"

#include "platform/EventBoundary.h"

TCheckBox::TCheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent) {
    // clicked() comes only from the user (mouse, space bar, accelerator), never from setChecked.
    connect(this, &QCheckBox::clicked, this, [this] {
        guarded(this, [this] {
            if (OnClick)
                OnClick();
        });
    });
}

void TCheckBox::SetChecked(bool checked) {
    if (checked == isChecked())
        return;
    {
        const QSignalBlocker blocker(this);
        setChecked(checked);
    }
    if (OnClick)
        OnClick();
}
