#include "platform/PrivateProfile.h"

namespace PrivateProfile {
QString readString(const QString&, const QString&, const QString&, const QString& defaultValue) { return defaultValue; } // TODO
bool writeStrings(const QString&, const QString&, const Entries&) { return false; } // TODO
} // namespace PrivateProfile
