// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Moments compared in whole milliseconds. A TDateTime counts days, about 46,000 of them today;
// QCOMPARE compares doubles relative to their size, which lets a moment be milliseconds off.

#include "time/TDateTime.h"

#include <QtGlobal>

namespace testsupport {

// The moment `t` in whole milliseconds since 1899-12-30 00:00 (a duration, for a difference).
inline qint64 msecsOf(TDateTime t) {
    return qRound64(t * MSecsPerDay);
}

} // namespace testsupport
