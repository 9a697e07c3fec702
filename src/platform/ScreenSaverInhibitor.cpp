#include "platform/ScreenSaverInhibitor.h"

ScreenSaverInhibitor::ScreenSaverInhibitor() = default;
ScreenSaverInhibitor::~ScreenSaverInhibitor() { setInhibited(false); }
void ScreenSaverInhibitor::setInhibited(bool on) { inhibited_ = on; } // TODO
