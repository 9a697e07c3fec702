#include "clock/TfrmClock.h"

#include "controls/TCheckBox.h"
#include "controls/TLabel.h"
#include "controls/TMultiBaseEdit.h"
#include "platform/Clock.h"
#include "platform/ErrorDisplay.h"
#include "platform/Errors.h"
#include "platform/EventBoundary.h"
#include "platform/SecondTimer.h"
#include "platform/TimeOfDay.h"
#include "platform/WindowPlacement.h"
#include "settings/Setting.h"
#include "support/Zahl.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QToolButton>

namespace {
const QColor clBlack(0, 0, 0);
const QColor clMaroon(128, 0, 0);

QFont fontOf(const QString& family, int pixelHeight, bool bold = false) {
    QFont font(family);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

constexpr double DaysFrom1899To1970 = 25569.0;

// Whole milliseconds from one moment to another; exact where a plain comparison of the two
// sums of doubles would not be.
qint64 msBetween(TDateTime from, TDateTime to) {
    return qRound64((to - from) * MSecsPerDay);
}

// The pictures of the speed buttons, drawn here: the style's standard icons come from the
// desktop's icon theme, and looking them up cost more than the rest of the button bar. The
// disabled image is the one QIcon derives from the normal one.
enum class Bild { Start, Zurueck, Ende };

QIcon bildFuer(Bild bild) {
    constexpr int Groesse = 16;
    QPixmap pixmap(Groesse, Groesse);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (bild) {
    case Bild::Start: {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 128, 0));
        const QPointF dreieck[] = {{4, 2}, {14, 8}, {4, 14}};
        p.drawPolygon(dreieck, 3);
        break;
    }
    case Bild::Zurueck: {
        p.setPen(QPen(QColor(0, 0, 160), 2));
        p.drawArc(QRectF(2.5, 2.5, 11, 11), 100 * 16, 290 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 160));
        const QPointF spitze[] = {{5, 0.5}, {9.5, 3.5}, {5, 6.5}};
        p.drawPolygon(spitze, 3);
        break;
    }
    case Bild::Ende:
        p.setPen(QPen(QColor(160, 0, 0), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    }
    return QIcon(pixmap);
}

QFont courier(int pixelHeight) {
    return fontOf(QStringLiteral("Courier New"), pixelHeight);
}
} // namespace

TfrmClock::TfrmClock(std::unique_ptr<SoundDevice> sound, QWidget* parent)
    : QWidget(parent), playClock(std::move(sound)), errorDisplay(new ErrorDisplay(this)),
      timeSeparator_(TimeSeparatorOf(QLocale())),
      zyklusOffset_(UtcOffsetMs(currentClock().msecsSinceEpoch())) {
    buildWindow();
    buildPanel();
    fitToContents();
    playClock.FileName = QStringLiteral("C:\\WINNT\\Media\\chimes.wav");

    timClock = new SecondTimer(this);
    connect(timClock, &SecondTimer::tick, this, &TfrmClock::tick);
    timClock->start();

    guarded(this, [this] { FormCreate(); });
}

TfrmClock::~TfrmClock() = default;

void TfrmClock::buildWindow() {
    setWindowTitle(QStringLiteral("Vozurezuv für Quenzo"));
    // A tool window: title and close box only, not resizable, but still on the task bar.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    move(200, 110);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    setAutoFillBackground(true);
    // fontconfig knows no metric twin of "MS Sans Serif"; Liberation Sans comes closest, so the
    // panel's captions fit their places.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    setFont(fontOf(QStringLiteral("MS Sans Serif"), 11));

    const QColor text = palette().color(QPalette::WindowText);
    auto label = [this](const QString& caption, int x, int y, const QFont& font,
                        const QColor& color) {
        auto* l = new TLabel(caption, font, color, this);
        l->move(x, y);
        return l;
    };
    const QString neun = QStringLiteral("99");
    lblTimeH = label(neun, 0, 44, courier(107), text);
    Label2 = label(QStringLiteral(":"), 128, 44, courier(107), text);
    lblTimeM = label(neun, 192, 44, courier(107), text);
    lblTimeS = label(neun, 320, 84, courier(53), text);
    lblCountS = label(neun, 420, 212, courier(313), clMaroon);
    lblCountM = label(neun, 0, 212, courier(313), clMaroon);
    lblCountH = label(neun, 0, 212, courier(53), clMaroon);
    lblCountP = label(QStringLiteral(":"), 352, 288, courier(160), clMaroon);
    // The colon's cell overlaps the digits beside it; painted opaque it would cut into them.
    lblCountP->SetTransparent(true);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setGeometry(0, 0, 793, 45);
    auto button = [this](const QString& caption, Bild bild, int x, int width) {
        auto* b = new QToolButton(GroupBox1);
        b->setText(caption);
        b->setIcon(bildFuer(bild));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        // Speed buttons take no focus: a click leaves the focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        b->setGeometry(x, 12, width, 29);
        return b;
    };
    sbtStart = button(QStringLiteral("&Starten"), Bild::Start, 8, 93);
    sbtReset = button(QStringLiteral("&Zurückstellen"), Bild::Zurueck, 104, 109);
    sbtSchliessen = button(QStringLiteral("&Beenden"), Bild::Ende, 216, 89);
    connect(sbtStart, &QToolButton::clicked, this,
            [this] { guarded(this, [this] { sbtStartClick(); }); });
    connect(sbtReset, &QToolButton::clicked, this,
            [this] { guarded(this, [this] { sbtResetClick(); }); });
    connect(sbtSchliessen, &QToolButton::clicked, this,
            [this] { guarded(this, [this] { sbtSchliessenClick(); }); });

    lblCopyright = new QLabel(QStringLiteral("Vozurezuv – Turnieruhr für Bridge"), GroupBox1);
    lblCopyright->setFont(fontOf(QStringLiteral("MS Sans Serif"), 11, true));
    lblCopyright->setGeometry(391, 20, 372, 13);
}

void TfrmClock::buildPanel() {
    auto group = [this](const QString& caption, int x, int width) {
        auto* g = new QGroupBox(caption, this);
        g->setGeometry(x, 48, width, 69);
        return g;
    };
    auto label = [](const QString& caption, int x, int y, QWidget* parent) {
        auto* l = new QLabel(caption, parent);
        l->move(x, y);
        l->adjustSize();
        return l;
    };
    auto field = [this](int x, QWidget* parent, void (TfrmClock::*handler)()) {
        auto* ed = new TMultiBaseEdit(parent);
        ed->setGeometry(x, 36, 28, 21);
        ed->setMaxLength(2);
        ed->OnChange = [this, handler] { (this->*handler)(); };
        return ed;
    };
    const QString minuten = QStringLiteral("Minuten");
    const QString sek = QStringLiteral("Sek.");

    gbPeriode = group(QStringLiteral("Alarm-Periode"), 408, 157);
    Label4 = label(QStringLiteral("Stunden"), 8, 16, gbPeriode);
    Label5 = label(minuten, 56, 16, gbPeriode);
    Label6 = label(sek, 108, 16, gbPeriode);
    edPeriodeH = field(8, gbPeriode, &TfrmClock::edPeriodeHChange);
    edPeriodeM = field(56, gbPeriode, &TfrmClock::edPeriodeMChange);
    edPeriodeS = field(104, gbPeriode, &TfrmClock::edPeriodeSChange);

    gbAlarm = group(QStringLiteral("Vorwarnung"), 568, 109);
    Label9 = label(minuten, 12, 16, gbAlarm);
    Label10 = label(sek, 60, 16, gbAlarm);
    edWarnungM = field(12, gbAlarm, &TfrmClock::edWarnungMChange);
    edWarnungS = field(60, gbAlarm, &TfrmClock::edWarnungSChange);

    gbPause = group(QStringLiteral("Wechselpause"), 680, 113);
    Label3 = label(minuten, 8, 16, gbPause);
    Label7 = label(sek, 56, 16, gbPause);
    edPauseM = field(8, gbPause, &TfrmClock::edPauseMChange);
    edPauseS = field(56, gbPause, &TfrmClock::edPauseSChange);

    cbCountdown = new TCheckBox(QStringLiteral("Countdown (rückwärts bis 0 zählen)"), this);
    cbCountdown->setGeometry(412, 120, 197, 17);
    cbCountdown->OnClick = [this] { cbCountdownClick(); };

    Label11 = new QLabel(QStringLiteral("WAV-Datei mit dem Alarm-Sound:"), this);
    Label11->move(412, 144);
    Label11->adjustSize(); // the caption's last letters would be cut at its design width of 158

    edAlarmton = new QLineEdit(QStringLiteral("c:\\winnt\\media\\ringin.wav"), this);
    edAlarmton->setGeometry(576, 140, 217, 21);
    // textChanged comes synchronously for the program's writes and for every user edit.
    connect(edAlarmton, &QLineEdit::textChanged, this, [this] { edAlarmtonChange(); });

    const QList<QWidget*> tabOrder{edPeriodeH, edPeriodeM, edPeriodeS,  edWarnungM, edWarnungS,
                                   edPauseM,   edPauseS,   cbCountdown, edAlarmton};
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);
}

void TfrmClock::fitToContents() {
    // The form always fits its contents; of a stored size nothing takes effect.
    QRect bounds;
    for (const QObject* child : children()) {
        if (const auto* w = qobject_cast<const QWidget*>(child); w && !w->isWindow())
            bounds |= w->geometry();
    }
    setFixedSize(bounds.right() + 1, bounds.bottom() + 1);
}

// ---- Cycle times ---------------------------------------------------------------------------

QString TfrmClock::timeText(const ZeitTyp& zeit) const {
    return ZahlAlsText(zeit.Std) + timeSeparator_ + ZahlAlsText(zeit.Min) + timeSeparator_ +
           ZahlAlsText(zeit.Sek);
}

TDateTime TfrmClock::zyklusZeit(qint64 msecsSinceEpoch) const {
    return static_cast<double>(msecsSinceEpoch + zyklusOffset_) / MSecsPerDay + DaysFrom1899To1970;
}

void TfrmClock::SetTimer() {
    beginCycle(zyklusZeit(currentClock().msecsSinceEpoch()));
}

void TfrmClock::beginCycle(TDateTime start) {
    StartZeit = start;
    // Each step assigns only once its text has read, so a refused text leaves the later
    // moments as they were.
    PeriodeEnde = StartZeit + StrToTime(timeText(Periode), timeSeparator_);
    if (Warnung.Std + Warnung.Min + Warnung.Sek != 0)
        WarnungZeit = StartZeit + StrToTime(timeText(Warnung), timeSeparator_);
    else
        WarnungZeit = 0;
    NaechsterStart = PeriodeEnde + StrToTime(timeText(Pause), timeSeparator_);
    setCountColor(clBlack);
}

void TfrmClock::setCountColor(const QColor& color) {
    for (TLabel* l : {lblCountH, lblCountM, lblCountS, lblCountP})
        l->SetFontColor(color);
}

// ---- Clock tick and signals ----------------------------------------------------------------

void TfrmClock::tick() {
    if (const std::optional<QString> message = ErrorOf([this] { timClockTimer(); }))
        errorDisplay->showTickError(*message);
    else
        errorDisplay->tickSucceeded();
}

void TfrmClock::timClockTimer() {
    const qint64 instant = currentClock().msecsSinceEpoch();
    const DecodedTime akt = DecodeTime(LocalDateTime(instant));
    AktStd = akt.Std;
    AktMin = akt.Min;
    AktSek = akt.Sek;
    AktMSek = akt.MSek;
    lblTimeH->SetCaption(ZahlMitNullen(AktStd, 2));
    lblTimeM->SetCaption(ZahlMitNullen(AktMin, 2));
    lblTimeS->SetCaption(ZahlMitNullen(AktSek, 2));
    if (!Laeuft)
        return;

    // The count and the signals take the second the tick stands for. The tick fires a
    // millisecond or so after it, give or take; read to the millisecond, that jitter would make
    // the count skip or repeat a second whenever a round began in a tick.
    const TDateTime jetzt = zyklusZeit(SecondStartMs(instant));
    const DecodedTime count = DecodeTime(Countdown ? PeriodeEnde - jetzt : jetzt - StartZeit);
    lblCountH->SetCaption(ZahlMitNullen(count.Std, 2));
    lblCountM->SetCaption(ZahlMitNullen(count.Min, 2));
    lblCountS->SetCaption(ZahlMitNullen(count.Sek, 2));

    // The signals match the second of their moment.
    const DecodedTime t = DecodeTime(jetzt);
    const DecodedTime p = DecodeTime(PeriodeEnde);
    const DecodedTime w = DecodeTime(WarnungZeit);
    if (PeriodeEnde > 0 && t.Std == p.Std && t.Min == p.Min && t.Sek == p.Sek)
        PeriodeAnzeigen();
    else if (WarnungZeit > 0 && t.Std == w.Std && t.Min == w.Min && t.Sek == w.Sek)
        WarnungAnzeigen();
    // The sound device is woken in the two ticks before the period end: a sound server's sink
    // or a card that sleeps takes longer to wake than the alarm may be late, and a device that
    // does not answer is found out by the alarm's tick instead of holding it.
    if (const qint64 bisEnde = msBetween(jetzt, PeriodeEnde);
        PeriodeEnde > 0 && bisEnde > 0 && bisEnde <= AlarmWeckenMs)
        playClock.Prepare();

    // Read afresh: the next cycle begins with the second this is, so that the ticks of the
    // cycle fall on its whole seconds. An alarm longer than the change pause holds the next
    // cycle back until its end; the first tick after it begins the cycle.
    const qint64 nachher = currentClock().msecsSinceEpoch();
    if (!playClock.Playing() && msBetween(NaechsterStart, zyklusZeit(nachher)) >= 0)
        beginCycle(zyklusZeit(SecondStartMs(nachher)));
    // A device that refused the alarm only once it was playing is reported by the tick that
    // learns of it.
    playClock.ReportFailure();
}

void TfrmClock::PeriodeAnzeigen() {
    // The sound plays on a sound thread while the ticks go on: playing it here to its end would
    // stand the display still for the sound's length (the period end's "00:00" never drawn, the
    // time of day frozen), leave "Stoppen" dead until it ends, and let a sound server that hangs
    // hold the clock for good. What the tick relies on stays: the alarm starts in the tick of the
    // period end, a file that cannot be played is reported by this tick (Open decodes it here;
    // only the device is opened on the sound thread), and the next cycle waits for the end.
    playClock.Open();
    playClock.Play();
}

void TfrmClock::WarnungAnzeigen() {
    setCountColor(clMaroon);
}

// ---- Operator panel and commands -----------------------------------------------------------

void TfrmClock::sbtStartClick() {
    Laeuft = !Laeuft;
    keepScreenAwake(Laeuft);
    if (Laeuft) {
        sbtStart->setText(QStringLiteral("&Stoppen"));
        if (ErsterStart)
            SetTimer();
        ErsterStart = false;
    } else {
        sbtStart->setText(QStringLiteral("&Starten"));
        playClock.Close();
    }
    for (QWidget* w : std::initializer_list<QWidget*>{sbtReset, gbPeriode, gbAlarm, gbPause,
                                                      cbCountdown, edAlarmton})
        w->setEnabled(!Laeuft);
}

void TfrmClock::keepScreenAwake(bool on) {
    if (!screenSaver_) {
        if (!on)
            return;
        screenSaver_ = std::make_unique<ScreenSaverInhibitor>();
    }
    screenSaver_->setInhibited(on);
}

void TfrmClock::stopCounting() {
    Laeuft = false;
    keepScreenAwake(false);
    playClock.Close();
    // After a Start whose cycle could not be set the panel stayed usable with "Stoppen" on the
    // button; once counting is off again the button must offer to start.
    sbtStart->setText(QStringLiteral("&Starten"));
}

void TfrmClock::sbtResetClick() {
    stopCounting();
    SetTimer();
    if (Countdown) {
        lblCountH->SetCaption(ZahlMitNullen(Periode.Std, 2));
        lblCountM->SetCaption(ZahlMitNullen(Periode.Min, 2));
        lblCountS->SetCaption(ZahlMitNullen(Periode.Sek, 2));
    } else {
        const QString null2 = QStringLiteral("00");
        lblCountH->SetCaption(null2);
        lblCountM->SetCaption(null2);
        lblCountS->SetCaption(null2);
    }
}

void TfrmClock::storeField(const TMultiBaseEdit* field, quint16& into, size_t setting) {
    imPanel_.set(setting);
    // Value throws for a text that does not read; the clock state then keeps its old value.
    into = static_cast<quint16>(field->Value());
    stopCounting();
    SetTimer();
}

void TfrmClock::edPeriodeHChange() {
    storeField(edPeriodeH, Periode.Std, 1);
}
void TfrmClock::edPeriodeMChange() {
    storeField(edPeriodeM, Periode.Min, 2);
}
void TfrmClock::edPeriodeSChange() {
    storeField(edPeriodeS, Periode.Sek, 3);
}
void TfrmClock::edWarnungMChange() {
    storeField(edWarnungM, Warnung.Min, 4);
}
void TfrmClock::edWarnungSChange() {
    storeField(edWarnungS, Warnung.Sek, 5);
}
void TfrmClock::edPauseMChange() {
    storeField(edPauseM, Pause.Min, 6);
}
void TfrmClock::edPauseSChange() {
    storeField(edPauseS, Pause.Sek, 7);
}

void TfrmClock::cbCountdownClick() {
    imPanel_.set(0);
    Countdown = cbCountdown->Checked();
    stopCounting();
    SetTimer();
}

void TfrmClock::edAlarmtonChange() {
    imPanel_.set(8);
    Alarmton = edAlarmton->text();
    playClock.FileName = Alarmton;
}

// ---- Creation and closing ------------------------------------------------------------------

std::array<std::pair<TMultiBaseEdit*, QString*>, 7> TfrmClock::zeitfelder() {
    // In the order of loading and of the keys "Uhr, PeriodeStd" to "Uhr, PauseSek".
    return {{{edPeriodeH, &Setting.PeriodeStd},
             {edPeriodeM, &Setting.PeriodeMin},
             {edPeriodeS, &Setting.PeriodeSek},
             {edWarnungM, &Setting.WarnungMin},
             {edWarnungS, &Setting.WarnungSek},
             {edPauseM, &Setting.PauseMin},
             {edPauseS, &Setting.PauseSek}}};
}

void TfrmClock::FormCreate() {
    restorePlacement();
    timClockTimer();
    Laeuft = false;
    Countdown = false;
    ErsterStart = true;
    Warnung = {};
    Pause = {};
    Periode = {};
    SettingLesen();
    Countdown = Setting.Countdown;

    // Each write that changes a field runs its change handler; an error ends the creation here.
    const auto felder = zeitfelder();
    for (size_t i = 0; i < std::size(felder); ++i) {
        const auto& [feld, text] = felder[i];
        imPanel_.set(i + 1);
        feld->SetValue(ZahlAusText(QStringView(*text).left(255)));
    }

    imPanel_.set(8);
    edAlarmton->setText(Setting.Alarmton);
    Alarmton = Setting.Alarmton;
    playClock.FileName = Setting.Alarmton;

    imPanel_.set(0);
    cbCountdown->SetChecked(Countdown);

    // The stored values again, so that one truncated to 16 bits shows as it is held.
    edWarnungM->SetValue(Warnung.Min);
    edWarnungS->SetValue(Warnung.Sek);
    edPauseM->SetValue(Pause.Min);
    edPauseS->SetValue(Pause.Sek);
    edPeriodeH->SetValue(Periode.Std);
    edPeriodeM->SetValue(Periode.Min);
    edPeriodeS->SetValue(Periode.Sek);
    edAlarmton->setText(Alarmton);
}

void TfrmClock::FormClose() {
    Setting.Countdown = cbCountdown->Checked();
    const auto felder = zeitfelder();
    for (const auto& [feld, text] : felder)
        *text = feld->Text();
    Setting.Alarmton = edAlarmton->text();
    SettingSchreiben(imPanel_);
}

void TfrmClock::sbtSchliessenClick() {
    savePlacement();
    close();
}

void TfrmClock::restorePlacement() {
    const WindowPlacement stored = ReadWindowPlacement();
    const QRect frame = frameGeometry();
    const QRect wanted(stored.Left.value_or(frame.left()), stored.Top.value_or(frame.top()),
                       stored.Width.value_or(frame.width()),
                       stored.Height.value_or(frame.height()));
    // A placement on a screen that is no longer attached (a projector unplugged since) would
    // open the window out of sight: keep the design-time place then. The size is the form's own.
    const QRect target(wanted.topLeft(), frame.size());
    // Enough of the top edge must show to take hold of the window by its title bar.
    const QRect titleBar(target.topLeft(), QSize(target.width(), 24));
    bool onScreen = false;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect visible = screen->geometry().intersected(titleBar);
        onScreen = onScreen || (visible.width() >= 100 && visible.height() >= 8);
    }
    if (onScreen)
        move(target.topLeft());
    if (stored.State.value_or(0) == 1)
        setWindowState(windowState() | Qt::WindowMinimized);
}

void TfrmClock::savePlacement() {
    const QRect frame = frameGeometry();
    const qint32 state = isMinimized() ? 1 : isMaximized() ? 2 : 0;
    WriteWindowPlacement(frame.left(), frame.top(), frame.width(), frame.height(), state);
}

bool TfrmClock::event(QEvent* e) {
    if (e->type() == ErrorEvent::type()) {
        errorDisplay->show(static_cast<ErrorEvent*>(e)->message());
        return true;
    }
    if (e->type() == QEvent::LocaleChange)
        timeSeparator_ = TimeSeparatorOf(QLocale());
    return QWidget::event(e);
}

void TfrmClock::closeEvent(QCloseEvent* e) {
    // A failing save abandons the close: the window stays open and the clock runs on.
    if (!guarded(this, [this] { FormClose(); })) {
        e->ignore();
        return;
    }
    keepScreenAwake(false);
    playClock.Close();
    e->accept();
}
