#include "clock/TfrmClock.h"

#include "platform/ErrorDisplay.h"
#include "platform/SecondTimer.h"

TfrmClock::TfrmClock(std::unique_ptr<SoundDevice> sound, QWidget* parent)
    : QWidget(parent), playClock(std::move(sound)), errorDisplay(new ErrorDisplay(this)) {}
TfrmClock::~TfrmClock() { delete errorDisplay; }
void TfrmClock::SetTimer() {}
void TfrmClock::timClockTimer() {}
void TfrmClock::PeriodeAnzeigen() {}
void TfrmClock::WarnungAnzeigen() {}
void TfrmClock::sbtStartClick() {}
void TfrmClock::sbtResetClick() {}
void TfrmClock::edPeriodeHChange() {}
void TfrmClock::edPeriodeMChange() {}
void TfrmClock::edPeriodeSChange() {}
void TfrmClock::edWarnungMChange() {}
void TfrmClock::edWarnungSChange() {}
void TfrmClock::edPauseMChange() {}
void TfrmClock::edPauseSChange() {}
void TfrmClock::cbCountdownClick() {}
void TfrmClock::edAlarmtonChange() {}
void TfrmClock::FormCreate() {}
void TfrmClock::FormClose() {}
void TfrmClock::sbtSchliessenClick() {}
bool TfrmClock::event(QEvent* e) { return QWidget::event(e); }
void TfrmClock::closeEvent(QCloseEvent* e) { QWidget::closeEvent(e); }
