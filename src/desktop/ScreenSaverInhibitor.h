// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keeps the hall's screen awake while the clock counts: an inhibition of the screensaver and of
// display blanking, held with the desktop session (org.freedesktop.ScreenSaver on the session
// bus, else the X11 screensaver extension, and xscreensaver's own deactivate request where it
// runs without its session-bus helper). A service that comes back or appears later while the
// clock counts is given a new inhibition, and each start tries the session bus again. Where
// nothing is there, nothing happens: this is an aid, never an error.
//
// Everything the inhibition holds ends with the process: the session's service drops the
// inhibitions of a bus connection that goes away, and the X server lifts the suspension of a
// client that disconnects.

#include <memory>

class QDBusConnection;

class ScreenSaverInhibitor {
public:
    // Where the inhibition is held. Undecided until the session bus answered the first request.
    enum class Path { Undecided, SessionBus, X11, Unavailable };

    // Talks to the desktop session's bus.
    ScreenSaverInhibitor();
    // Talks to the given bus (tests use a private one).
    explicit ScreenSaverInhibitor(const QDBusConnection& bus);
    ~ScreenSaverInhibitor();
    ScreenSaverInhibitor(const ScreenSaverInhibitor&) = delete;
    ScreenSaverInhibitor& operator=(const ScreenSaverInhibitor&) = delete;

    // Takes the inhibition when `on` and none is held, releases it when not `on`. Never blocks
    // for more than a few milliseconds and never throws: requests to the session bus are
    // asynchronous and their answers are applied from the event loop.
    void setInhibited(bool on);
    // The wish last given to setInhibited, whether or not the desktop could grant it.
    bool isInhibited() const { return inhibited_; }

    Path path() const;
    // A request to the session bus still awaits its answer.
    bool isBusy() const;

    // xscreensaver ignores the X server's screensaver suspension; without its session-bus helper
    // it is kept off by its own deactivate request, sent at the start and then every 50 s while
    // the screen is to stay awake off the session bus.
    static constexpr int XScreenSaverIntervalMs = 50'000;
    // The request is being repeated.
    bool isKeepingXScreenSaverAway() const;
    // What the repetition does each time: sends the request to an xscreensaver window, if one is
    // there and the screen is to stay awake off the session bus. True when it was sent.
    bool deactivateXScreenSaver();

private:
    struct Private;
    bool inhibited_ = false;
    std::unique_ptr<Private> d_;
};
