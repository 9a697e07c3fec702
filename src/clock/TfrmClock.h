#pragma once
// TfrmClock: the clock's one window. It holds the controls, the clock state and every handler:
// the cycle times (SetTimer), the one-second tick with its signals, the operator's commands,
// and the loading and saving of the settings and the placement.

#include "platform/MediaPlayer.h"
#include "platform/ScreenSaverInhibitor.h"
#include "platform/TDateTime.h"
#include "settings/Setting.h"

#include <QWidget>

#include <array>
#include <memory>
#include <utility>

class ErrorDisplay;
class QGroupBox;
class QLabel;
class QLineEdit;
class QToolButton;
class SecondTimer;
class TCheckBox;
class TLabel;
class TMultiBaseEdit;

// A duration entered in the window; entries are stored truncated to 16 bits (-5 is 65531).
struct ZeitTyp {
    quint16 Std = 0;
    quint16 Min = 0;
    quint16 Sek = 0;
};

class TfrmClock : public QWidget {
    Q_OBJECT
public:
    explicit TfrmClock(std::unique_ptr<SoundDevice> sound = makeAlsaSoundDevice(),
                       QWidget* parent = nullptr);
    ~TfrmClock() override;

    // Display labels and button bar, in their stacking order.
    TLabel* lblTimeH;
    TLabel* Label2;
    TLabel* lblTimeM;
    TLabel* lblTimeS;
    TLabel* lblCountS;
    TLabel* lblCountM;
    TLabel* lblCountH;
    TLabel* lblCountP;
    QGroupBox* GroupBox1;
    QToolButton* sbtStart;
    QToolButton* sbtReset;
    QToolButton* sbtSchliessen;
    QLabel* lblCopyright;

    // The operator's panel.
    QGroupBox* gbPeriode;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    TMultiBaseEdit* edPeriodeH;
    TMultiBaseEdit* edPeriodeM;
    TMultiBaseEdit* edPeriodeS;
    QGroupBox* gbAlarm;
    QLabel* Label9;
    QLabel* Label10;
    TMultiBaseEdit* edWarnungM;
    TMultiBaseEdit* edWarnungS;
    QGroupBox* gbPause;
    QLabel* Label3;
    QLabel* Label7;
    TMultiBaseEdit* edPauseM;
    TMultiBaseEdit* edPauseS;
    TCheckBox* cbCountdown;
    QLabel* Label11;
    QLineEdit* edAlarmton;

    // Non-visual components.
    SecondTimer* timClock;
    TMediaPlayer playClock;
    ErrorDisplay* errorDisplay;

    // Clock state.
    quint16 AktStd = 0, AktMin = 0, AktSek = 0, AktMSek = 0;
    bool Laeuft = false;
    TDateTime StartZeit = 0;
    TDateTime PeriodeEnde = 0;
    TDateTime NaechsterStart = 0;
    TDateTime WarnungZeit = 0;
    QString Alarmton;
    bool ErsterStart = false;
    bool Countdown = false;
    ZeitTyp Warnung;
    ZeitTyp Pause;
    ZeitTyp Periode;

    // Cycle and tick.
    // How long before the period end the sound device is woken.
    static constexpr qint64 AlarmWeckenMs = 2'000;
    void SetTimer();
    void timClockTimer();
    void PeriodeAnzeigen();
    void WarnungAnzeigen();

    // Commands and panel.
    void sbtStartClick();
    void sbtResetClick();
    void edPeriodeHChange();
    void edPeriodeMChange();
    void edPeriodeSChange();
    void edWarnungMChange();
    void edWarnungSChange();
    void edPauseMChange();
    void edPauseSChange();
    void cbCountdownClick();
    void edAlarmtonChange();

    // Creation and closing.
    void FormCreate();
    void FormClose();
    void sbtSchliessenClick();

    // The time separator in use (the locale's, refreshed when the locale changes).
    QChar TimeSeparator() const { return timeSeparator_; }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    void buildPanel();
    void fitToContents();
    void restorePlacement();
    void savePlacement();
    QString timeText(const ZeitTyp& zeit) const;
    TDateTime zyklusZeit(qint64 msecsSinceEpoch) const;
    void beginCycle(TDateTime start);
    void setCountColor(const QColor& color);
    void storeField(const TMultiBaseEdit* field, quint16& into, size_t setting);
    void stopCounting();
    void keepScreenAwake(bool on);
    // The seven time fields with the settings they load from and save to.
    std::array<std::pair<TMultiBaseEdit*, QString*>, 7> zeitfelder();
    void tick();

    QChar timeSeparator_;
    // The cycles run on local time with the UTC offset in force when the window opened, so a
    // change to or from daylight saving time neither stretches nor cuts a round.
    qint64 zyklusOffset_;
    // Made at the first Start: the session bus is not needed before, and the window opens the
    // sooner for it.
    std::unique_ptr<ScreenSaverInhibitor> screenSaver_;

    // The settings the panel holds: those the creation brought into it and those the operator
    // changed since. A close writes back only these, so settings that never reached the panel
    // (the creation stopped early) stay in the file as they are.
    SettingAuswahl imPanel_;
};
