// SPDX-License-Identifier: GPL-3.0-or-later
#include "lan/ViewSnapshot.h"

const char* phaseName(ViewPhase phase) {
    switch (phase) {
    case ViewPhase::Stopped:
        return "stopped";
    case ViewPhase::Round:
        return "round";
    case ViewPhase::Change:
        return "change";
    case ViewPhase::Break:
        return "break";
    case ViewPhase::Held:
        return "held";
    case ViewPhase::Ended:
        return "ended";
    }
    return "stopped";
}

bool viewChanged(const ViewSnapshot& before, const ViewSnapshot& after) {
    if (before.running && after.running) {
        ViewSnapshot a = after;
        a.count = before.count;
        return !(a == before);
    }
    return !(after == before);
}

namespace {

void appendJsonString(QByteArray& out, const QString& text) {
    out += '"';
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        switch (c) {
        case u'"':
            out += "\\\"";
            break;
        case u'\\':
            out += "\\\\";
            break;
        case u'\n':
            out += "\\n";
            break;
        case u'\r':
            out += "\\r";
            break;
        case u'\t':
            out += "\\t";
            break;
        default:
            // Control characters, the line separators that old script engines take for line
            // ends, and lone surrogate halves go escaped; everything else as UTF-8.
            if (c < 0x20 || c == 0x2028 || c == 0x2029 || c == 0x7f ||
                (c >= 0xd800 && c <= 0xdfff)) {
                static const char hex[] = "0123456789abcdef";
                out += "\\u";
                out += hex[(c >> 12) & 0xf];
                out += hex[(c >> 8) & 0xf];
                out += hex[(c >> 4) & 0xf];
                out += hex[c & 0xf];
            } else if (c < 0x80) {
                out += static_cast<char>(c);
            } else {
                out += QString(QChar(c)).toUtf8();
            }
        }
    }
    out += '"';
}

void appendField(QByteArray& out, const char* name, qint64 value) {
    out += '"';
    out += name;
    out += "\":";
    out += QByteArray::number(value);
    out += ',';
}

void appendField(QByteArray& out, const char* name, bool value) {
    out += '"';
    out += name;
    out += "\":";
    out += value ? "true" : "false";
    out += ',';
}

} // namespace

QByteArray stateJson(const ViewSnapshot& s, qint64 now) {
    QByteArray out;
    out.reserve(320 + s.text.size() * 3);
    out += '{';
    appendField(out, "now", now);
    appendField(out, "running", s.running);
    out += "\"phase\":\"";
    out += phaseName(s.phase);
    out += "\",";
    appendField(out, "round", qint64(s.round));
    appendField(out, "rounds", qint64(s.rounds));
    appendField(out, "countdown", s.countdown);
    appendField(out, "roundStart", s.roundStart);
    appendField(out, "roundEnd", s.roundEnd);
    appendField(out, "warning", s.warning);
    appendField(out, "nextStart", s.nextStart);
    appendField(out, "alert", s.alert);
    appendField(out, "utcOffset", s.utcOffset);
    out += "\"count\":";
    appendJsonString(out, s.count);
    out += ",\"text\":";
    appendJsonString(out, s.text);
    out += '}';
    return out;
}
