// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The address a browser elsewhere in the venue types to reach this machine.

#include <QString>

// The machine's first IPv4 address on an interface that is up and not the loopback one (a
// private-range address before others), as text; "127.0.0.1" when there is none.
QString lanAddress();

// "http://<address>:<port>/" ("[...]" around an IPv6 address).
QString viewUrl(const QString& address, quint16 port);
