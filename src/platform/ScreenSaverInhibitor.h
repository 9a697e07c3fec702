#pragma once
// Keeps the hall's screen awake while the clock counts: an inhibition of the screensaver and of
// display blanking, held with the desktop session (org.freedesktop.ScreenSaver on the session
// bus, else the X11 screensaver extension). Where neither is there, nothing happens: this is an
// aid, never an error.

class ScreenSaverInhibitor {
public:
    ScreenSaverInhibitor();
    ~ScreenSaverInhibitor();
    ScreenSaverInhibitor(const ScreenSaverInhibitor&) = delete;
    ScreenSaverInhibitor& operator=(const ScreenSaverInhibitor&) = delete;

    // Takes the inhibition when `on` and none is held, releases it when not `on`. Never blocks
    // for more than a few milliseconds and never throws.
    void setInhibited(bool on);
    bool isInhibited() const { return inhibited_; }

private:
    bool inhibited_ = false;
};
