// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The page of GET /: one small self-contained HTML document (its style and script inline,
// nothing fetched from elsewhere, no web fonts), written for old television browsers and phones
// alike. It keeps its offset to the server's clock from round trips to /time, follows /events and
// counts by itself, turning its digits on the server's second boundaries.

#include <QByteArray>

const QByteArray& viewPage();

// The Content-Security-Policy the page is served with: its own inline style and script, requests
// to its own origin, nothing else.
QByteArrayView viewPagePolicy();
