// SPDX-License-Identifier: GPL-3.0-or-later
#include "clock/TfrmClock.h"

#include "base/Errors.h"
#include "base/Zahl.h"
#include "clock/HallView.h"
#include "clock/NetViewModule.h"
#include "clock/NetViewPanel.h"
#include "clock/ServerLabels.h"
#include "clock/TurnierplanDialog.h"
#include "lan/ViewSnapshot.h"
#include "settings/HallViewPlacement.h"
#include "settings/NetViewSettings.h"
#include "settings/SessionPlanSettings.h"
#include "settings/Setting.h"
#include "settings/TitleBar.h"
#include "settings/WindowPlacement.h"
#include "time/Clock.h"
#include "time/CycleTimes.h"
#include "time/SecondTimer.h"
#include "time/TimeOfDay.h"
#include "widgets/CheckBox.h"
#include "widgets/DigitLabel.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/EventBoundary.h"
#include "widgets/GlyphCache.h"
#include "widgets/LabelSurface.h"
#include "widgets/TMultiBaseEdit.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QScopeGuard>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

namespace {
const QColor clBlack(0, 0, 0);
const QColor clMaroon(128, 0, 0);

// A family that the fonts do not hold by its name ("Courier New", "MS Sans Serif") is asked for
// by the substitute the window set for it, where the fonts hold that one: the face Qt would
// come to all the same. Asked by the name, Qt first sorts every font by its likeness to it
// (some 0.6 ms of the start for each family).
QString familyOf(const QString& family) {
    // The families the fonts hold, by the name in lower case (as QFont keeps substitutes); a
    // family that two foundries make is listed once for each, as "Nimbus Mono PS [urw]".
    static const QHash<QString, QString> installed = [] {
        QHash<QString, QString> names;
        for (const QString& listed : QFontDatabase::families()) {
            const QString name = listed.section(QStringLiteral(" ["), 0, 0);
            names.insert(name.toLower(), name);
        }
        return names;
    }();
    if (installed.contains(family.toLower()))
        return family;
    const QStringList substitutes = QFont::substitutes(family);
    for (const QString& substitute : substitutes) {
        if (const auto name = installed.constFind(substitute.toLower()); name != installed.cend())
            return *name;
    }
    return family;
}

QFont fontOf(const QString& family, int pixelHeight, bool bold = false) {
    QFont font(familyOf(family));
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

// The pictures of the speed buttons, drawn here: the style's standard icons come from the
// desktop's icon theme, and looking them up cost more than the rest of the button bar. The
// disabled image is the one QIcon derives from the normal one.
enum class ButtonImage { Start, Reset, Close, Hall, Plan };

QIcon buttonIcon(ButtonImage image) {
    constexpr int IconSize = 16;
    QPixmap pixmap(IconSize, IconSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (image) {
    case ButtonImage::Start: {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 128, 0));
        const QPointF triangle[] = {{4, 2}, {14, 8}, {4, 14}};
        p.drawPolygon(triangle, 3);
        break;
    }
    case ButtonImage::Reset: {
        p.setPen(QPen(QColor(0, 0, 160), 2));
        p.drawArc(QRectF(2.5, 2.5, 11, 11), 100 * 16, 290 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 160));
        const QPointF arrowHead[] = {{5, 0.5}, {9.5, 3.5}, {5, 6.5}};
        p.drawPolygon(arrowHead, 3);
        break;
    }
    case ButtonImage::Close:
        p.setPen(QPen(QColor(160, 0, 0), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    case ButtonImage::Hall: // a screen on its stand
        p.setPen(QPen(QColor(64, 64, 64), 1.5));
        p.setBrush(QColor(0, 96, 176));
        p.drawRect(QRectF(1.5, 2.5, 13, 9));
        p.drawLine(QPointF(8, 11.5), QPointF(8, 14));
        p.drawLine(QPointF(4.5, 14.5), QPointF(11.5, 14.5));
        break;
    case ButtonImage::Plan: // a sheet with the rounds' lines
        p.setPen(QPen(QColor(64, 64, 64), 1));
        p.setBrush(QColor(255, 255, 255));
        p.drawRect(QRectF(2.5, 1.5, 11, 13));
        p.setPen(QPen(QColor(0, 96, 176), 1.5));
        for (const double y : {4.5, 7.5, 10.5})
            p.drawLine(QPointF(4.5, y), QPointF(11.5, y));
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
      timeSeparator_(timeSeparatorOf(QLocale())),
      cycleOffset_(utcOffsetMs(currentClock().msecsSinceEpoch())) {
    // On X11 the X server holds the display labels' characters and draws them.
    installServerLabels();
    buildWindow();
    {
        // A line edit lays its text out once in the application's font before it takes the one
        // it inherits: with the desktop's font meanwhile, each start looked up and loaded a face
        // that nothing shows. The panel is made with the form's font as the application's.
        const QFont desktopFont = QApplication::font();
        QApplication::setFont(font());
        buildPanel();
        QApplication::setFont(desktopFont);
    }
    fitToContents();
    // A box over the panel leaves the count in sight, which goes on while it is open.
    errorDisplay->placeOver(gbPeriode->geometry() | gbAlarm->geometry() | gbPause->geometry() |
                            cbCountdown->geometry() | edAlarmton->geometry());
    playClock.FileName = QStringLiteral("C:\\WINNT\\Media\\chimes.wav");

    timClock = new SecondTimer(this);
    connect(timClock, &SecondTimer::tick, this, &TfrmClock::tick);
    timClock->start();

    guarded(this, [this] { FormCreate(); });
    // Also when the creation stopped early: what it put into the panel is the baseline that
    // tells the operator's changes at closing.
    created_ = panelSettings();

    hallView = new HallView(this, {lblTimeH, Label2, lblTimeM, lblTimeS, lblCountS, lblCountM,
                                   lblCountH, lblCountP, lblSitzung});
    connect(this, &TfrmClock::displayWritten, hallView, &HallView::mirror);
    connect(hallView, &HallView::openChanged, hallViewButton, &QToolButton::setChecked);
    auto shortcut = [this](QKeyCombination key, void (HallView::*action)()) {
        connect(new QShortcut(QKeySequence(key), this), &QShortcut::activated, hallView, action);
    };
    shortcut(Qt::Key_F11, &HallView::toggle);
    shortcut(Qt::ShiftModifier | Qt::Key_F11, &HallView::moveToNextScreen);
    // With one screen the box opens over the view; it must stay in the operator's sight. Once
    // answered, the view covers the panel again.
    connect(errorDisplay, &ErrorDisplay::shown, this, [this] {
        if (QMessageBox* box = errorDisplay->openBox()) {
            hallView->giveWayTo(box);
            connect(box, &QDialog::finished, hallView, &HallView::coverOperatorWindow,
                    Qt::QueuedConnection);
        }
    });
    hallView->restore(readHallViewPlacement());

    // The session's commands, in the hall view too; only while a session counts, so that the
    // keys type into the panel's fields otherwise.
    auto sessionKey = [this](QKeyCombination key, void (TfrmClock::*command)()) {
        auto* s = new QShortcut(QKeySequence(key), this);
        s->setContext(Qt::ApplicationShortcut);
        s->setEnabled(false);
        connect(s, &QShortcut::activated, this,
                [this, command] { guarded(this, [this, command] { (this->*command)(); }); });
        sessionKeys_.append(s);
    };
    // The keypad's "+" and "-" find these when no shortcut names the keypad.
    sessionKey(Qt::Key_Plus, &TfrmClock::sessionAddMinute);
    sessionKey(Qt::Key_Minus, &TfrmClock::sessionTakeMinute);
    sessionKey(Qt::Key_P, &TfrmClock::sessionHoldClick);
    guarded(this, [this] { resumeSession(); });
    // The browser view's strip goes under everything else; hidden, the window is as without it.
    netViewPanel = new NetViewPanel(this);
    netViewPanel->hide();
    netViewPanel->move(0, height());
    netViewAction = new QAction(QStringLiteral("&Netzanzeige im Browser"), this);
    netViewAction->setCheckable(true);
    netViewAction->setShortcut(QKeySequence(Qt::Key_F9));
    addAction(netViewAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(netViewAction, &QAction::triggered, this,
            [this] { guarded(this, [this] { netViewToggle(); }); });
    connect(this, &TfrmClock::displayWritten, this, &TfrmClock::publishNetView);
    const NetViewSettingsRead stored = readNetViewSettings();
    netViewSettings_ = stored.settings;
    std::optional<QString> message = stored.message;
    if (netViewSettings_.Offen) {
        // A view that cannot start now stays wanted: "Offen" is kept for the next start.
        const std::optional<QString> failure = setNetViewOn(true);
        if (!message)
            message = failure;
    }
    // Once the window is up: one box at most, and the clock runs on under it.
    if (message)
        QTimer::singleShot(0, this, [this, text = *message] { errorDisplay->show(text); });
}

TfrmClock::~TfrmClock() = default;

void TfrmClock::chooseDigitFace() {
    // Nimbus Mono PS, the URW Courier, whose zero is plain as in "Courier New" (the metric twin
    // Liberation Mono draws a dot in it), in the cells of Liberation Mono, which has the metrics
    // of "Courier New", so that every label keeps its place and size. Without Nimbus Mono PS,
    // fontconfig's choice for "Courier New" (Liberation Mono).
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Nimbus Mono PS"));
    GlyphCache::setMetricTwin(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
    // The labels ask for Nimbus Mono PS by its own name where the fonts hold it (fontOf).
    GlyphCache::setMetricTwin(QStringLiteral("Nimbus Mono PS"), QStringLiteral("Liberation Mono"));
}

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
    chooseDigitFace();
    setFont(fontOf(QStringLiteral("MS Sans Serif"), 11));

    const QColor text = palette().color(QPalette::WindowText);
    auto label = [this](const QString& caption, int x, int y, const QFont& font,
                        const QColor& color) {
        auto* l = new DigitLabel(caption, font, color, this);
        l->move(x, y);
        return l;
    };
    const QString widest = QStringLiteral("99");
    lblTimeH = label(widest, 0, 44, courier(107), text);
    Label2 = label(QStringLiteral(":"), 128, 44, courier(107), text);
    lblTimeM = label(widest, 192, 44, courier(107), text);
    lblTimeS = label(widest, 320, 84, courier(53), text);
    lblCountS = label(widest, 420, 212, courier(313), clMaroon);
    lblCountM = label(widest, 0, 212, courier(313), clMaroon);
    lblCountH = label(widest, 0, 212, courier(53), clMaroon);
    lblCountP = label(QStringLiteral(":"), 352, 288, courier(160), clMaroon);
    // The colon's cell overlaps the digits beside it; painted opaque it would cut into them.
    lblCountP->setTransparent(true);
    // The hours' cell lies over the corner of the first digit of the minutes: it paints the
    // form's colour only behind its own digits, and leaves that digit whole.
    lblCountH->setBackground(DigitLabel::Background::Ink);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setGeometry(0, 0, 793, 45);
    auto button = [this](const QString& caption, ButtonImage image, int x, int width) {
        auto* b = new QToolButton(GroupBox1);
        b->setText(caption);
        b->setIcon(buttonIcon(image));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        // Speed buttons take no focus: a click leaves the focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        b->setGeometry(x, 12, width, 29);
        return b;
    };
    sbtStart = button(QStringLiteral("&Starten"), ButtonImage::Start, 8, 93);
    sbtReset = button(QStringLiteral("&Zurückstellen"), ButtonImage::Reset, 104, 109);
    sbtSchliessen = button(QStringLiteral("&Beenden"), ButtonImage::Close, 216, 89);
    hallViewButton = button(QStringLiteral("S&aal"), ButtonImage::Hall, 308, 80);
    hallViewButton->setCheckable(true);
    connect(sbtStart, &QToolButton::clicked, this,
            [this] { guarded(this, [this] { sbtStartClick(); }); });
    connect(sbtReset, &QToolButton::clicked, this,
            [this] { guarded(this, [this] { sbtResetClick(); }); });
    connect(sbtSchliessen, &QToolButton::clicked, this,
            [this] { guarded(this, [this] { sbtSchliessenClick(); }); });
    connect(hallViewButton, &QToolButton::clicked, this,
            [this] { guarded(this, [this] { hallViewButtonClick(); }); });
    sbtTurnierplan = button(QStringLiteral("&Turnierplan"), ButtonImage::Plan, 688, 97);
    connect(sbtTurnierplan, &QToolButton::clicked, this,
            [this] { guarded(this, [this] { sbtTurnierplanClick(); }); });

    lblCopyright = new QLabel(QStringLiteral("Vozurezuv – Turnieruhr für Bridge"), GroupBox1);
    lblCopyright->setFont(fontOf(QStringLiteral("MS Sans Serif"), 11, true));
    lblCopyright->setGeometry(391, 20, 372, 13);
    // Between the time of day and the count; shown only with a plan.
    lblSitzung = label(QString(), 8, 172, fontOf(QStringLiteral("MS Sans Serif"), 22, true), text);
    lblSitzung->hide();
}

void TfrmClock::buildPanel() {
    auto group = [this](const QString& caption, int x, int width) {
        auto* g = new QGroupBox(caption, this);
        g->setGeometry(x, 48, width, 69);
        return g;
    };
    // The captions paint their background in the form's colour: the group boxes' frame runs
    // below their titles, where these captions sit, and must not cross the text.
    auto label = [](const QString& caption, int x, int y, QWidget* parent) {
        auto* l = new QLabel(caption, parent);
        l->setAutoFillBackground(true);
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
    const QString minutesCaption = QStringLiteral("Minuten");
    const QString secondsCaption = QStringLiteral("Sek.");

    gbPeriode = group(QStringLiteral("Alarm-Periode"), 408, 157);
    Label4 = label(QStringLiteral("Stunden"), 8, 16, gbPeriode);
    Label5 = label(minutesCaption, 56, 16, gbPeriode);
    Label6 = label(secondsCaption, 108, 16, gbPeriode);
    edPeriodeH = field(8, gbPeriode, &TfrmClock::edPeriodeHChange);
    edPeriodeM = field(56, gbPeriode, &TfrmClock::edPeriodeMChange);
    edPeriodeS = field(104, gbPeriode, &TfrmClock::edPeriodeSChange);

    gbAlarm = group(QStringLiteral("Vorwarnung"), 568, 109);
    Label9 = label(minutesCaption, 12, 16, gbAlarm);
    Label10 = label(secondsCaption, 60, 16, gbAlarm);
    edWarnungM = field(12, gbAlarm, &TfrmClock::edWarnungMChange);
    edWarnungS = field(60, gbAlarm, &TfrmClock::edWarnungSChange);

    gbPause = group(QStringLiteral("Wechselpause"), 680, 113);
    Label3 = label(minutesCaption, 8, 16, gbPause);
    Label7 = label(secondsCaption, 56, 16, gbPause);
    edPauseM = field(8, gbPause, &TfrmClock::edPauseMChange);
    edPauseS = field(56, gbPause, &TfrmClock::edPauseSChange);

    cbCountdown = new CheckBox(QStringLiteral("Countdown (rückwärts bis 0 zählen)"), this);
    cbCountdown->setGeometry(412, 120, 197, 17);
    cbCountdown->OnClick = [this] { cbCountdownClick(); };

    Label11 = new QLabel(QStringLiteral("WAV-Datei mit dem Alarm-Sound:"), this);
    Label11->move(412, 144);
    // The label takes its caption's width: a fixed one would cut the last letters in the
    // substituted font.
    Label11->adjustSize();

    edAlarmton = new QLineEdit(QStringLiteral("c:\\winnt\\media\\ringin.wav"), this);
    edAlarmton->setGeometry(576, 140, 217, 21);
    // What reaches textChanged is an edit of the user's (the window's own writes block it and
    // call the handler themselves, see setAlarmtonText): it runs under the event boundary.
    connect(edAlarmton, &QLineEdit::textChanged, this,
            [this] { guarded(this, [this] { edAlarmtonChange(); }); });

    const QList<QWidget*> tabOrder{edPeriodeH, edPeriodeM, edPeriodeS,  edWarnungM, edWarnungS,
                                   edPauseM,   edPauseS,   cbCountdown, edAlarmton};
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);

    drawLockedGroupsEnabled();
}

void TfrmClock::drawLockedGroupsEnabled() {
    // While the clock counts the group boxes refuse input but keep their look, so the hall
    // still reads the round's settings: their palette draws the disabled state as the active
    // one, for the boxes, their titles and everything inside them. The check box and the alarm
    // file field, outside the boxes, are drawn disabled as usual.
    QPalette pal = palette();
    for (int r = 0; r < QPalette::NColorRoles; ++r) {
        const auto role = static_cast<QPalette::ColorRole>(r);
        if (role != QPalette::NoRole)
            pal.setBrush(QPalette::Disabled, role, pal.brush(QPalette::Active, role));
    }
    for (QGroupBox* box : {gbPeriode, gbAlarm, gbPause})
        box->setPalette(pal);
}

void TfrmClock::fitToContents() {
    // The form always fits its contents; of a stored size nothing takes effect.
    QRect bounds;
    for (const QObject* child : children()) {
        if (const auto* w = qobject_cast<const QWidget*>(child);
            w && !w->isWindow() && !w->isHidden())
            bounds |= w->geometry();
    }
    setFixedSize(bounds.right() + 1, bounds.bottom() + 1);
}

// ---- Cycle times ---------------------------------------------------------------------------

TDateTime TfrmClock::cycleMoment(qint64 msecsSinceEpoch) const {
    return cycleDateTime(msecsSinceEpoch, cycleOffset_);
}

void TfrmClock::SetTimer() {
    const qint64 now = currentClock().msecsSinceEpoch();
    beginCycle(cycleMoment(now));
    if (!sessionOn())
        return;
    // With a plan the cycle is the session's round: the first of a new session, or the current
    // one begun anew with its number.
    session_.setPlan(sessionPlan());
    if (ErsterStart || !session_.anchor().begun || session_.ended(now) ||
        session_.anchor().round > Turnierplan.Runden)
        session_.begin(now);
    else
        session_.restartRound(now);
    syncSession(now, true);
}

void TfrmClock::beginCycle(TDateTime start) {
    StartZeit = start;
    // Each step assigns only once its text has read, so a refused text leaves the later
    // moments as they were.
    PeriodeEnde = addDuration(StartZeit, Periode, timeSeparator_);
    if (Warnung.Std + Warnung.Min + Warnung.Sek != 0)
        WarnungZeit = addDuration(StartZeit, Warnung, timeSeparator_);
    else
        WarnungZeit = 0;
    NaechsterStart = addDuration(PeriodeEnde, Pause, timeSeparator_);
    setCountColor(clBlack);
}

void TfrmClock::setCountColor(const QColor& color) {
    for (DigitLabel* l : {lblCountH, lblCountM, lblCountS, lblCountP})
        l->setFontColor(color);
}

// ---- Clock tick and signals ----------------------------------------------------------------

void TfrmClock::tick(qint64 secondMs, qint64 readMs) {
    // The labels of the window and of the hall view go to the display server together.
    const LabelSurfaces::Batch batch;
    if (const std::optional<QString> message =
            errorOf([this, secondMs, readMs] { timClockTimer(secondMs, readMs); }))
        errorDisplay->showTickError(*message);
    else
        errorDisplay->tickSucceeded();
    emit displayWritten();
}

void TfrmClock::timClockTimer() {
    const qint64 now = currentClock().msecsSinceEpoch();
    timClockTimer(secondStartMs(now), now);
}

void TfrmClock::timClockTimer(qint64 secondMs, qint64 readMs) {
    const DecodedTime now = DecodeTime(localDateTime(readMs));
    AktStd = now.Std;
    AktMin = now.Min;
    AktSek = now.Sek;
    AktMSek = now.MSek;
    lblTimeH->setCaption(ZahlMitNullen(AktStd, 2));
    lblTimeM->setCaption(ZahlMitNullen(AktMin, 2));
    lblTimeS->setCaption(ZahlMitNullen(AktSek, 2));
    if (!Laeuft)
        return;
    // Held, the count stands and no signal is given.
    if (sessionOn() && session_.held()) {
        syncSession(readMs, false);
        return;
    }

    // The count and the signals take the second the tick stands for, not the moment read in it.
    // The tick fires a millisecond or so after its second, give or take; read to the
    // millisecond, that jitter would make the count skip or repeat a second whenever a round
    // began in a tick, on a whole second. A round begun by Start, Reset or an entry keeps the
    // milliseconds of its moment instead; its count is then one second off a fresh reading in
    // a tick that comes later in its second than those milliseconds, which is rare and lasts
    // for that tick only. The signals match the tick's second, the one the time of day shows,
    // either way: the alarm and the pre-warning never move.
    const TDateTime second = cycleMoment(secondMs);
    const DecodedTime count = DecodeTime(Countdown ? PeriodeEnde - second : second - StartZeit);
    lblCountH->setCaption(ZahlMitNullen(count.Std, 2));
    lblCountM->setCaption(ZahlMitNullen(count.Min, 2));
    lblCountS->setCaption(ZahlMitNullen(count.Sek, 2));

    // The signals match the second of their moment.
    if (PeriodeEnde > 0 && sameSecondOfDay(second, PeriodeEnde))
        PeriodeAnzeigen();
    else if (WarnungZeit > 0 && sameSecondOfDay(second, WarnungZeit))
        WarnungAnzeigen();
    // The sound device is woken in the two ticks before the period end: a sound server's sink
    // or a card that sleeps takes longer to wake than the alarm may be late, and a device that
    // does not answer is found out by the alarm's tick instead of holding it.
    if (const qint64 untilEnd = msBetween(second, PeriodeEnde);
        PeriodeEnde > 0 && untilEnd > 0 && untilEnd <= AlarmWakeMs)
        playClock.Prepare();

    // The next cycle begins with the tick's second, so that the ticks of the cycle fall on its
    // whole seconds. An alarm longer than the change pause holds the next cycle back until its
    // end; the first tick after it begins the cycle.
    if (sessionOn() && session_.anchor().begun) {
        // The session knows when its next round begins, on that whole second, or that it ended.
        if (!playClock.Playing())
            syncSession(readMs, false);
    } else if (!playClock.Playing() && msBetween(NaechsterStart, cycleMoment(readMs)) >= 0) {
        beginCycle(second);
    }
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
        if (ErsterStart) {
            SetTimer();
            emit displayWritten();
        }
        ErsterStart = false;
    } else {
        sbtStart->setText(QStringLiteral("&Starten"));
        playClock.Close();
    }
    for (QWidget* w : std::initializer_list<QWidget*>{sbtReset, gbPeriode, gbAlarm, gbPause,
                                                      cbCountdown, edAlarmton})
        w->setEnabled(!Laeuft);
    sbtTurnierplan->setEnabled(!Laeuft);
    if (sessionOn()) {
        const qint64 now = currentClock().msecsSinceEpoch();
        session_.setCounting(Laeuft, now);
        updateSessionKeys();
        syncSession(now, true);
        storeSessionAnchor();
    }
    // Stopped, the operator mostly corrects a time: the first field takes the keys at once.
    if (!Laeuft) {
        edPeriodeH->setFocus();
        edPeriodeH->selectAll();
    }
    publishNetView();
}

// Nobody touches the machine while the clock counts, for hours, and the hall reads the count
// from across the room: a screensaver or a blanked display would hide it, and the alarm would
// sound over a dark screen. Counting holds them off; Stop and closing let them be again.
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
    if (sessionOn()) {
        session_.setCounting(false, currentClock().msecsSinceEpoch());
        updateSessionKeys();
    }
}

void TfrmClock::sbtResetClick() {
    stopCounting();
    SetTimer();
    if (Countdown) {
        lblCountH->setCaption(ZahlMitNullen(Periode.Std, 2));
        lblCountM->setCaption(ZahlMitNullen(Periode.Min, 2));
        lblCountS->setCaption(ZahlMitNullen(Periode.Sek, 2));
    } else {
        const QString twoZeros = QStringLiteral("00");
        lblCountH->setCaption(twoZeros);
        lblCountM->setCaption(twoZeros);
        lblCountS->setCaption(twoZeros);
    }
    // The first round's extra time shows too.
    if (sessionOn())
        showSessionCount(session_.at(currentClock().msecsSinceEpoch()));
    emit displayWritten();
}

void TfrmClock::storeField(const TMultiBaseEdit* field, quint16& into) {
    // Value throws for a text that does not read; the clock state then keeps its old value.
    into = static_cast<quint16>(field->Value());
    stopCounting();
    SetTimer();
    emit displayWritten();
}

void TfrmClock::edPeriodeHChange() {
    storeField(edPeriodeH, Periode.Std);
}
void TfrmClock::edPeriodeMChange() {
    storeField(edPeriodeM, Periode.Min);
}
void TfrmClock::edPeriodeSChange() {
    storeField(edPeriodeS, Periode.Sek);
}
void TfrmClock::edWarnungMChange() {
    storeField(edWarnungM, Warnung.Min);
}
void TfrmClock::edWarnungSChange() {
    storeField(edWarnungS, Warnung.Sek);
}
void TfrmClock::edPauseMChange() {
    storeField(edPauseM, Pause.Min);
}
void TfrmClock::edPauseSChange() {
    storeField(edPauseS, Pause.Sek);
}

void TfrmClock::cbCountdownClick() {
    Countdown = cbCountdown->Checked();
    stopCounting();
    SetTimer();
    emit displayWritten();
}

void TfrmClock::edAlarmtonChange() {
    Alarmton = edAlarmton->text();
    playClock.FileName = Alarmton;
}

void TfrmClock::setAlarmtonText(const QString& text) {
    // As the time fields do: a changed text runs the handler inside the write, so that its
    // error passes out to the caller (the creation) instead of into Qt's signal.
    if (text == edAlarmton->text())
        return;
    {
        const QSignalBlocker blocker(edAlarmton);
        edAlarmton->setText(text);
    }
    edAlarmtonChange();
}

// ---- Creation and closing ------------------------------------------------------------------

std::array<std::pair<SettingName, TMultiBaseEdit*>, 7> TfrmClock::timeFields() const {
    return {{{SettingName::PeriodeStd, edPeriodeH},
             {SettingName::PeriodeMin, edPeriodeM},
             {SettingName::PeriodeSek, edPeriodeS},
             {SettingName::WarnungMin, edWarnungM},
             {SettingName::WarnungSek, edWarnungS},
             {SettingName::PauseMin, edPauseM},
             {SettingName::PauseSek, edPauseS}}};
}

SettingTyp TfrmClock::panelSettings() const {
    SettingTyp panel;
    panel.Countdown = cbCountdown->Checked();
    // The texts as they stand, without reading them as numbers.
    for (const auto& [name, field] : timeFields())
        panel.*SettingDefOf(name).text = field->Text();
    panel.Alarmton = edAlarmton->text();
    return panel;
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
    for (const auto& [name, field] : timeFields()) {
        loaded_.insert(name);
        field->SetValue(ZahlAusText(QStringView(Setting.*SettingDefOf(name).text).left(255)));
    }

    loaded_.insert(SettingName::Alarmton);
    setAlarmtonText(Setting.Alarmton);
    Alarmton = Setting.Alarmton;
    playClock.FileName = Setting.Alarmton;

    loaded_.insert(SettingName::Countdown);
    cbCountdown->SetChecked(Countdown);

    // The stored values again, so that one truncated to 16 bits shows as it is held.
    edWarnungM->SetValue(Warnung.Min);
    edWarnungS->SetValue(Warnung.Sek);
    edPauseM->SetValue(Pause.Min);
    edPauseS->SetValue(Pause.Sek);
    edPeriodeH->SetValue(Periode.Std);
    edPeriodeM->SetValue(Periode.Min);
    edPeriodeS->SetValue(Periode.Sek);
    setAlarmtonText(Alarmton);
}

void TfrmClock::FormClose() {
    Setting = panelSettings();
    SettingSet changed, untouched;
    for (const SettingDef& d : SettingTable()) {
        if (settingText(Setting, d.name) != settingText(created_, d.name))
            changed.insert(d.name);
        else if (loaded_.contains(d.name))
            untouched.insert(d.name);
    }
    SettingSchreiben(changed, untouched);
}

void TfrmClock::sbtSchliessenClick() {
    // Every section of ravelon.ini in one replacement: the file never holds the window's new
    // place beside the hall view's old state.
    QList<PlacementSection> sections{placementSection(),
                                     hallViewPlacementSection(hallView->placement())};
    if (std::optional<PlacementSection> netView = netViewSection(netViewSettings_))
        sections.append(*netView);
    writePlacementFile(sections);
    close();
}

// ---- The browser view ----------------------------------------------------------------------

void TfrmClock::netViewToggle() {
    const bool on = !netView_;
    const std::optional<QString> failure = setNetViewOn(on);
    netViewSettings_.Offen = on && !failure;
    if (failure)
        throw Exception(*failure);
}

std::optional<QString> TfrmClock::setNetViewOn(bool on) {
    if (on && !netView_) {
        auto opened = openNetView();
        if (auto* failure = std::get_if<QString>(&opened)) {
            netViewAction->setChecked(false);
            return *failure;
        }
        auto view = std::get<std::unique_ptr<NetViewService>>(std::move(opened));
        view->publish(viewSnapshot());
        if (std::optional<QString> failure = view->start(netViewSettings_.Port)) {
            netViewAction->setChecked(false);
            return failure;
        }
        netView_ = std::move(view);
        netViewPanel->setUrl(netView_->url(), netView_->qrCode());
        netViewPanel->show();
    } else if (!on && netView_) {
        netView_.reset();
        netViewPanel->hide();
    }
    netViewAction->setChecked(on);
    fitToContents();
    return std::nullopt;
}

void TfrmClock::publishNetView() {
    if (netView_)
        netView_->publish(viewSnapshot());
}

ViewSnapshot TfrmClock::viewSnapshot() const {
    const qint64 now = currentClock().msecsSinceEpoch();
    // The cycle's moments are local times at the offset the window opened with.
    const auto instant = [this](TDateTime t) -> qint64 {
        if (t <= 0)
            return 0;
        return qRound64((t - static_cast<double>(DaysFrom1899To1970)) * MSecsPerDay) - cycleOffset_;
    };
    ViewSnapshot s;
    s.running = Laeuft;
    s.countdown = Countdown;
    s.roundStart = instant(StartZeit);
    s.roundEnd = instant(PeriodeEnde);
    s.warning = instant(WarnungZeit);
    s.nextStart = instant(NaechsterStart);
    if (!Laeuft)
        s.phase = ViewPhase::Stopped;
    else if (secondStartMs(now) < secondStartMs(s.roundEnd)) // the alarm sounds in its second

        s.phase = ViewPhase::Round;
    else
        s.phase = ViewPhase::Change;
    if (sessionOn()) {
        // A planned session: its moments come from the model, as the window's do.
        const SessionMoments m = session_.at(now);
        static constexpr ViewPhase Phases[] = {ViewPhase::Stopped, ViewPhase::Round,
                                               ViewPhase::Change,  ViewPhase::Break,
                                               ViewPhase::Held,    ViewPhase::Ended};
        s.phase = Phases[static_cast<int>(m.phase)];
        s.round = m.round;
        s.rounds = m.rounds;
        s.roundStart = m.roundStart;
        s.roundEnd = m.roundEnd;
        s.warning = m.warning;
        s.nextStart = m.nextStart;
        s.text = m.breakText;
    }
    s.alert = lblCountS->fontColor() == clMaroon;
    s.count = lblCountH->caption() + u':' + lblCountM->caption() + u':' + lblCountS->caption();
    s.utcOffset = utcOffsetMs(now);
    return s;
}

void TfrmClock::hallViewButtonClick() {
    hallView->toggle();
    hallViewButton->setChecked(hallView->isOpen());
}

namespace {
QList<ScreenScale> screenScales() {
    QList<ScreenScale> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append({screen->geometry(), screen->devicePixelRatio()});
    return screens;
}
} // namespace

void TfrmClock::restorePlacement() {
    const WindowPlacement stored = readWindowPlacement();
    // The stored place and the design-time one are in the window system's pixels; at a scale
    // factor Qt's are larger.
    const QList<ScreenScale> scales = screenScales();
    const QPoint design = toLogical(QPoint(200, 110), scales);
    move(design);
    const QRect frame = frameGeometry();
    // A placement on a screen that is no longer attached (a projector unplugged since) would
    // open the window out of sight: keep the design-time place then. The size is the form's own.
    const QPoint native = toNative(frame.topLeft(), scales);
    const QPoint at = toLogical(
        QPoint(stored.Left.value_or(native.x()), stored.Top.value_or(native.y())), scales);
    QList<QRect> screens;
    for (const ScreenScale& screen : scales)
        screens.append(screen.geometry);
    if (titleBarOnScreen(at.x(), at.y(), frame.width(), screens))
        move(at);
    // The whole title strip and "Beenden" on a screen, also where the window is larger than
    // the screen's room for it (a small screen, a large scale factor).
    QList<QRect> rooms;
    for (const QScreen* screen : QGuiApplication::screens())
        rooms.append(screen->availableGeometry());
    const QRect placed = frameGeometry();
    const QRect button(sbtSchliessen->mapTo(this, QPoint()) +
                           (geometry().topLeft() - placed.topLeft()),
                       sbtSchliessen->size());
    move(keepReachable(placed, button, rooms));
    if (stored.State.value_or(0) == 1)
        setWindowState(windowState() | Qt::WindowMinimized);
}

PlacementSection TfrmClock::placementSection() const {
    const QRect frame = frameGeometry();
    const QPoint native = toNative(frame.topLeft(), screenScales());
    const qint32 state = isMinimized() ? 1 : isMaximized() ? 2 : 0;
    return windowPlacementSection(native.x(), native.y(), frame.width(), frame.height(), state);
}

bool TfrmClock::event(QEvent* e) {
    if (e->type() == QEvent::LocaleChange)
        timeSeparator_ = timeSeparatorOf(QLocale());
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

// ---- The session plan ----------------------------------------------------------------------

namespace {
// The anchor's instants and durations as the session model and as ravelon.ini name them.
struct AnchorField {
    qint64 SessionAnchor::*anchor;
    qint64 StoredSessionAnchor::*stored;
};
constexpr AnchorField AnchorFields[] = {
    {&SessionAnchor::sessionStartMs, &StoredSessionAnchor::sitzungsbeginn},
    {&SessionAnchor::roundStartMs, &StoredSessionAnchor::rundenbeginn},
    {&SessionAnchor::roundAddedMs, &StoredSessionAnchor::rundeZusatzMs},
    {&SessionAnchor::roundHeldMs, &StoredSessionAnchor::rundeAngehaltenMs},
    {&SessionAnchor::pauseAddedMs, &StoredSessionAnchor::pauseZusatzMs},
    {&SessionAnchor::pauseHeldMs, &StoredSessionAnchor::pauseAngehaltenMs},
};
} // namespace

SessionPlan TfrmClock::sessionPlan() const {
    // The panel's durations read as the cycle reads them: a value that is no time of day throws
    // as SetTimer does.
    const auto ms = [this](const ZeitTyp& d) {
        return msBetween(0, addDuration(0, d, timeSeparator_));
    };
    SessionPlan plan;
    plan.rounds = Turnierplan.Runden;
    plan.firstRoundExtraMs = qint64(Turnierplan.ErsteRundeZusatzSek) * 1000;
    plan.breakAfterRound = Turnierplan.PauseNachRunde;
    plan.breakMs = qint64(Turnierplan.PauseSek) * 1000;
    plan.breakText = Turnierplan.PauseText;
    plan.periodMs = ms(Periode);
    plan.warningMs = Warnung.Std + Warnung.Min + Warnung.Sek != 0 ? ms(Warnung) : 0;
    plan.changeMs = ms(Pause);
    plan.countdown = Countdown;
    return plan;
}

void TfrmClock::syncSession(qint64 instant, bool recolor) {
    const SessionMoments m = session_.at(instant);
    // The clock's own moments are the round's, so that the tick's count and signals work as
    // for the endless clock, on the same seconds.
    StartZeit = cycleMoment(m.roundStart);
    PeriodeEnde = cycleMoment(m.roundEnd);
    WarnungZeit = m.warning != 0 ? cycleMoment(m.warning) : 0;
    NaechsterStart = cycleMoment(m.nextStart != 0 ? m.nextStart : m.roundEnd);
    if (m.round != sessionRound_ || recolor) {
        // A new round begins black; after a command the count is dark red once its
        // pre-warning has come, as the tick would have made it.
        const bool warned = !(m.round != sessionRound_ && !recolor) && m.warning != 0 &&
                            secondStartMs(instant) >= secondStartMs(m.warning);
        for (DigitLabel* l : {lblCountH, lblCountM, lblCountS, lblCountP})
            l->setFontColor(warned ? clMaroon : clBlack);
        sessionRound_ = m.round;
    }
    if (m.phase == SessionPhase::Ended && Laeuft)
        endSession(instant, m);
    // Before the first Start the plan's first round, not moments that nothing runs to yet.
    lblSitzung->setCaption(ErsterStart && !Laeuft && m.planPhase != SessionPhase::Ended
                               ? QStringLiteral("Runde 1 von %1").arg(Turnierplan.Runden)
                               : m.line());
    emit sessionUpdated(m);
    emit displayWritten();
}

void TfrmClock::showSessionCount(const SessionMoments& m) {
    const qint64 s = qAbs(m.countMs) / 1000;
    lblCountH->setCaption(ZahlMitNullen(static_cast<int>(s / 3600 % 24), 2));
    lblCountM->setCaption(ZahlMitNullen(static_cast<int>(s / 60 % 60), 2));
    lblCountS->setCaption(ZahlMitNullen(static_cast<int>(s % 60), 2));
}

void TfrmClock::endSession(qint64 instant, const SessionMoments& m) {
    // No further alarm and no next round; the count shows the end, and the screen may sleep.
    // The alarm of the last round plays on: the tick ends a session only once it is over.
    Laeuft = false;
    ErsterStart = true;
    keepScreenAwake(false);
    sbtStart->setText(QStringLiteral("&Starten"));
    lockPanel(false);
    session_.setCounting(false, instant);
    updateSessionKeys();
    showSessionCount(m);
    storeSessionAnchor();
}

void TfrmClock::lockPanel(bool counting) {
    for (QWidget* w : std::initializer_list<QWidget*>{sbtReset, gbPeriode, gbAlarm, gbPause,
                                                      cbCountdown, edAlarmton, sbtTurnierplan})
        w->setEnabled(!counting);
}

void TfrmClock::updateSessionKeys() {
    for (QShortcut* key : sessionKeys_)
        key->setEnabled(Laeuft && sessionOn());
}

void TfrmClock::storeSessionAnchor() {
    const SessionAnchor& a = session_.anchor();
    StoredSessionAnchor stored;
    stored.laeuft = a.begun && a.counting;
    stored.plan = session_.plan().key();
    for (const AnchorField& f : AnchorFields)
        stored.*f.stored = a.*f.anchor;
    stored.runde = a.round;
    stored.angehaltenSeit = a.heldSinceMs;
    writeSessionAnchor(stored);
}

void TfrmClock::sessionAdjust(qint64 deltaMs) {
    if (!Laeuft || !sessionOn())
        return;
    const qint64 now = currentClock().msecsSinceEpoch();
    session_.adjust(now, deltaMs);
    syncSession(now, true);
    storeSessionAnchor();
}

void TfrmClock::sessionHoldClick() {
    if (!Laeuft || !sessionOn())
        return;
    const qint64 now = currentClock().msecsSinceEpoch();
    if (session_.held())
        session_.resume(now);
    else
        session_.hold(now);
    syncSession(now, true);
    storeSessionAnchor();
}

void TfrmClock::sbtTurnierplanClick() {
    auto* dialog = new TurnierplanDialog(Turnierplan, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->OnAccept = [this](const TurnierplanTyp& plan) -> QString {
        if (plan == Turnierplan)
            return {};
        try {
            applyTurnierplan(plan);
        } catch (const Exception& e) {
            return ErrorDisplay::displayText(e.message());
        }
        return {};
    };
    // Window-modal without a loop of its own: the ticks go on while it is open.
    dialog->open();
}

void TfrmClock::applyTurnierplan(const TurnierplanTyp& plan) {
    writeTurnierplan(plan);
    Turnierplan = plan;
    lblSitzung->setVisible(sessionOn());
    if (!sessionOn()) {
        session_ = SessionModel();
        sessionRound_ = 0;
        lblSitzung->setCaption(QString());
        emit displayWritten();
        return;
    }
    // As a changed field does: the current round begins anew.
    stopCounting();
    SetTimer();
}

void TfrmClock::resumeSession() {
    const StoredTurnierplan stored = readTurnierplan();
    Turnierplan = stored.plan;
    lblSitzung->setVisible(sessionOn());
    QStringList problems;
    if (!stored.problem.isEmpty())
        problems << ErrorDisplay::displayText(stored.problem);
    // One message for all that did not read; the clock starts all the same.
    const auto report = qScopeGuard([&] {
        if (!problems.isEmpty())
            errorDisplay->show(problems.join(u"\n\n"));
    });
    if (!sessionOn())
        return;
    const qint64 now = currentClock().msecsSinceEpoch();
    session_.setPlan(sessionPlan());
    const ReadSessionAnchor read = readSessionAnchor();
    if (!read.problem.isEmpty())
        problems << ErrorDisplay::displayText(read.problem);
    if (!read.anchor || !read.anchor->laeuft) {
        // Stopped and closed, or never begun: the session starts stopped, as the clock does,
        // and begins with the first Start.
        lblSitzung->setCaption(QStringLiteral("Runde 1 von %1").arg(Turnierplan.Runden));
        emit displayWritten();
        return;
    }
    const StoredSessionAnchor& s = *read.anchor;
    SessionAnchor a;
    a.begun = true;
    a.counting = true;
    for (const AnchorField& f : AnchorFields)
        a.*f.anchor = s.*f.stored;
    a.round = s.runde;
    a.heldSinceMs = s.angehaltenSeit;
    if (const QString problem = SessionModel::anchorProblem(session_.plan(), s.plan, a, now);
        !problem.isEmpty()) {
        problems << ErrorDisplay::displayText(problem);
        return;
    }
    session_.setAnchor(a);
    if (session_.ended(now)) {
        // It ended while the program was down: stopped, with the end shown.
        session_.setCounting(false, now);
        const SessionMoments m = session_.at(now);
        syncSession(now, true);
        showSessionCount(m);
        emit displayWritten();
        storeSessionAnchor();
        return;
    }
    // Counting again at once, in the round the plan has now; period ends that passed while the
    // program was down are not matched by any tick.
    ErsterStart = false;
    Laeuft = true;
    keepScreenAwake(true);
    sbtStart->setText(QStringLiteral("&Stoppen"));
    lockPanel(true);
    updateSessionKeys();
    sessionRound_ = 0;
    syncSession(now, true);
    showSessionCount(session_.at(now));
    emit displayWritten();
}
