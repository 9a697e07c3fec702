// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TfrmClock: the clock's one window. It holds the controls, the clock state and every handler:
// the cycle times (SetTimer), the one-second tick with its signals, the operator's commands,
// and the loading and saving of the settings and the placement.

#include "desktop/ScreenSaverInhibitor.h"
#include "session/SessionModel.h"
#include "settings/NetViewSettings.h"
#include "settings/PlacementFile.h"
#include "settings/SessionPlanSettings.h"
#include "settings/Setting.h"
#include "sound/AlsaSoundDevice.h"
#include "sound/TMediaPlayer.h"
#include "time/CycleTimes.h"
#include "time/TDateTime.h"

#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <utility>

class ErrorDisplay;
class HallView;
class NetViewService;
class NetViewPanel;
class QAction;
struct ViewSnapshot;
class QGroupBox;
class QLabel;
class QLineEdit;
class QShortcut;
class QToolButton;
class SecondTimer;
class CheckBox;
class DigitLabel;
class TMultiBaseEdit;

class TfrmClock : public QWidget {
    Q_OBJECT
public:
    explicit TfrmClock(std::unique_ptr<SoundDevice> sound = makeAlsaSoundDevice(),
                       QWidget* parent = nullptr);
    ~TfrmClock() override;

    // Display labels and button bar, in their stacking order.
    DigitLabel* lblTimeH;
    DigitLabel* Label2;
    DigitLabel* lblTimeM;
    DigitLabel* lblTimeS;
    DigitLabel* lblCountS;
    DigitLabel* lblCountM;
    DigitLabel* lblCountH;
    DigitLabel* lblCountP;
    QGroupBox* GroupBox1;
    QToolButton* sbtStart;
    QToolButton* sbtReset;
    QToolButton* sbtSchliessen;
    QToolButton* hallViewButton; // opens and closes the hall view, and shows whether it is open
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
    CheckBox* cbCountdown;
    QLabel* Label11;
    QLineEdit* edAlarmton;

    // Non-visual components.
    SecondTimer* timClock;
    TMediaPlayer playClock;
    ErrorDisplay* errorDisplay;
    // The time and the count full-screen on the hall's screen.
    HallView* hallView;
    // The browser view: on and off by F9 and the window's context menu; while on, the strip
    // under the display shows its address.
    QAction* netViewAction;
    NetViewPanel* netViewPanel;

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
    static constexpr qint64 AlarmWakeMs = 2'000;
    void SetTimer();
    // The timer's handler, for the second that begins at secondMs, with the clock as the timer
    // read it (readMs, in that second; both in milliseconds since the epoch).
    void timClockTimer(qint64 secondMs, qint64 readMs);
    // The same for the second running now, reading the clock once (the creation's tick).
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
    void hallViewButtonClick();
    void netViewToggle();

    // The browser view while it is on, else null.
    NetViewService* netView() const { return netView_.get(); }
    // The state as the browser view shows it, now.
    ViewSnapshot viewSnapshot() const;

    // The session plan ("Turnierplan"). With 0 rounds, the default, the clock is the endless one
    // and none of this shows or acts.
    QToolButton* sbtTurnierplan;
    DigitLabel* lblSitzung; // the session's line in the display area, hidden without a plan
    TurnierplanTyp Turnierplan;
    void sbtTurnierplanClick();
    // Applies a plan the operator entered: stored in ravelon.ini first (throws EFileError when
    // it cannot be), then the current round begins anew, as after a changed field.
    void applyTurnierplan(const TurnierplanTyp& plan);
    // The commands while counting: a minute more or less for the current round or pause, and
    // hold or continue.
    void sessionAdjust(qint64 deltaMs);
    void sessionAddMinute() { sessionAdjust(60'000); }
    void sessionTakeMinute() { sessionAdjust(-60'000); }
    void sessionHoldClick();
    bool sessionOn() const { return Turnierplan.Runden > 0; }
    const SessionModel& session() const { return session_; }

    // The face of the display labels' "Courier New", for every label made afterwards.
    static void chooseDigitFace();

    // The time separator in use (the locale's, refreshed when the locale changes).
    QChar timeSeparator() const { return timeSeparator_; }

signals:
    // The display labels have been written: the hall view shows the same at once. Once at the
    // end of each tick and of each command that writes them.
    void displayWritten();
    // The session's answers for the instant of a tick or a command, for the other views.
    void sessionUpdated(const SessionMoments& moments);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    void buildPanel();
    void fitToContents();
    void restorePlacement();
    // The window's place as the section [ravelon] of a save of ravelon.ini.
    PlacementSection placementSection() const;
    TDateTime cycleMoment(qint64 msecsSinceEpoch) const;
    void beginCycle(TDateTime start);
    void setCountColor(const QColor& color);
    void setAlarmtonText(const QString& text);
    void drawLockedGroupsEnabled();
    void storeField(const TMultiBaseEdit* field, quint16& into);
    void stopCounting();
    void keepScreenAwake(bool on);
    // The seven time fields with the settings they load from and save to, in loading order.
    std::array<std::pair<SettingName, TMultiBaseEdit*>, 7> timeFields() const;
    // The settings as the panel holds them: the fields' texts, the check box, the alarm path.
    SettingTyp panelSettings() const;
    void tick(qint64 secondMs, qint64 readMs);
    // The session plan.
    SessionPlan sessionPlan() const;
    void syncSession(qint64 instant, bool recolor);
    void showSessionCount(const SessionMoments& m);
    void endSession(qint64 instant, const SessionMoments& m);
    void lockPanel(bool counting);
    void updateSessionKeys();
    void storeSessionAnchor();
    void resumeSession();
    // Starts or stops the browser view; the German message when it cannot start.
    std::optional<QString> setNetViewOn(bool on);
    void publishNetView();

    QChar timeSeparator_;
    // The cycles run on local time with the UTC offset in force when the window opened, so a
    // change to or from daylight saving time neither stretches nor cuts a round.
    qint64 cycleOffset_;
    // Made at the first Start: the session bus is not needed before, and the window opens the
    // sooner for it.
    std::unique_ptr<ScreenSaverInhibitor> screenSaver_;
    // Made when the view is turned on and gone when it is off: no thread, no socket meanwhile.
    std::unique_ptr<NetViewService> netView_;
    NetViewSettings netViewSettings_;

    // What a close writes back. A setting the operator changed is written. One the operator
    // left as the creation filled it keeps whatever the file holds at closing, so the
    // tournament program's own changes made meanwhile survive, and is written only where the
    // file lacks it at that save (a file recreated or cleaned meanwhile). A setting the
    // creation never reached stays as the file has it.
    SettingSet loaded_;  // the settings the creation brought into the panel
    SettingTyp created_; // the panel as the creation left it

    SessionModel session_;
    int sessionRound_ = 0; // the round the count shows, to tell when the next one begins
    QList<QShortcut*> sessionKeys_;
};
