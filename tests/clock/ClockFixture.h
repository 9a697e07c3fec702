// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A clock window under test: its own $HOME and config directory, the time set by the test,
// a sound device that records what the window asks of it, and the tick driven by hand.

#include "base/Errors.h"
#include "clock/TfrmClock.h"
#include "common/Moments.h"
#include "time/Clock.h"
#include "time/SecondTimer.h"
#include "widgets/DigitLabel.h"
#include "widgets/ErrorDisplay.h"

#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <ctime>
#include <functional>
#include <memory>

// Records opens, plays and closes; can refuse to open, or let time pass while it "plays".
class RecordingSound final : public SoundDevice {
public:
    struct Log {
        QStringList opened;
        int plays = 0;
        int closes = 0;
        QString refuseWith;                 // open() throws EMCIDeviceError with this, if set
        std::function<void()> whilePlaying; // runs inside play()
    };
    explicit RecordingSound(std::shared_ptr<Log> log) : log_(std::move(log)) {}
    void open(const QString& path) override {
        if (!log_->refuseWith.isEmpty())
            throw EMCIDeviceError(log_->refuseWith);
        log_->opened << path;
    }
    void play() override {
        ++log_->plays;
        if (log_->whilePlaying)
            log_->whilePlaying();
    }
    void close() noexcept override { ++log_->closes; }

private:
    std::shared_ptr<Log> log_;
};

class ClockFixture {
public:
    // 24 December 2026, 10:00:00.000 in the process's time zone (the tests pin TZ to UTC).
    static qint64 base() {
        return QDateTime(QDate(2026, 12, 24), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch();
    }

    // A moment in whole milliseconds, as TDateTime values are compared.
    static qint64 ms(TDateTime t) { return testsupport::msecsOf(t); }
    // The moment `msecs` after base(), in whole milliseconds.
    static qint64 at(qint64 msecs) { return ms(localDateTime(base() + msecs)); }

    static void pinTimeZone(const char* tz = "UTC") {
        qputenv("TZ", tz);
        tzset();
    }

    ClockFixture() : override_(clock) {
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
        qunsetenv("WINEPREFIX");
        clock.set(base());
    }

    // Makes the window; its creation loads the settings.
    TfrmClock& create(std::unique_ptr<SoundDevice> device = nullptr) {
        if (!device)
            device = std::make_unique<RecordingSound>(sound);
        form = std::make_unique<TfrmClock>(std::move(device));
        return *form;
    }

    // Sets the clock to `msecs` after base() and fires the window's timer there, as its wake
    // would. The timer runs on the test's clock, so a real wake in between finds the second
    // already ticked and does nothing.
    void tickAt(qint64 msecs) {
        clock.set(base() + msecs);
        form->timClock->fire();
    }

    // The count as the hall sees it, "HH:MM:SS".
    QString count() const {
        return form->lblCountH->caption() + u':' + form->lblCountM->caption() + u':' +
               form->lblCountS->caption();
    }
    QString timeOfDay() const {
        return form->lblTimeH->caption() + u':' + form->lblTimeM->caption() + u':' +
               form->lblTimeS->caption();
    }
    bool countIsRed() const { return form->lblCountM->fontColor() == QColor(128, 0, 0); }
    QString boxText() const {
        const QMessageBox* box = form->errorDisplay->openBox();
        return box ? box->text() : QString();
    }
    // Enters a field as the operator does with Tab (which selects its text) and types over it.
    static void enter(QLineEdit* field) {
        field->clearFocus();
        field->setFocus(Qt::TabFocusReason);
        // What Tab does in an active window; a window the window manager has not activated yet
        // (a dialog just opened on a busy machine) gives the focus without the selection.
        field->selectAll();
    }
    static void typeInto(QLineEdit* field, const QString& keys) {
        enter(field);
        QTest::keyClicks(field, keys);
    }

    // Closes the open error box as the operator's OK does. On a desktop the box took the
    // activation from the window when it opened (the offscreen platform does not do this on its
    // own), and the window is active again after it.
    void closeBox() {
        QMessageBox* box = form->errorDisplay->openBox();
        if (!box)
            return;
        box->activateWindow();
        (void)QTest::qWaitFor([box] { return QApplication::activeWindow() == box; });
        box->done(QMessageBox::Ok);
        if (form->isVisible()) {
            form->activateWindow();
            (void)QTest::qWaitForWindowActive(form.get());
        }
    }

    QTemporaryDir home;
    ManualClock clock;
    std::shared_ptr<RecordingSound::Log> sound = std::make_shared<RecordingSound::Log>();
    std::unique_ptr<TfrmClock> form;

private:
    ClockOverride override_;
};
