#include "controls/TMultiBaseEdit.h"

TMultiBaseEdit::TMultiBaseEdit(QWidget* parent) : QLineEdit(parent) { SetValue(0); }
void TMultiBaseEdit::SetBase(TBase base) { base_ = base; } // TODO
qint32 TMultiBaseEdit::Value() const { return text().toInt(); } // TODO
void TMultiBaseEdit::SetValue(qint32 value) { SetText(QString::number(value)); } // TODO
void TMultiBaseEdit::SetText(const QString& t) { if (t == text()) return; const bool b = blockSignals(true); setText(t); blockSignals(b); if (OnChange) OnChange(); }
void TMultiBaseEdit::keyPressEvent(QKeyEvent* e) { QLineEdit::keyPressEvent(e); } // TODO
void TMultiBaseEdit::focusInEvent(QFocusEvent* e) { QLineEdit::focusInEvent(e); } // TODO
