// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SessionPlanSettings.h"

#include "base/Errors.h"
#include "profile/PrivateProfile.h"
#include "profile/ProfileFailure.h"
#include "settings/PlacementFile.h"

#include <QStringList>

#include <array>
#include <limits>
#include <new>

using namespace Qt::StringLiterals;

namespace {

const QString Section = u"Turnierplan"_s;

// Decimal digits, with an optional sign when `sign`, within the range of qint64; nothing else.
std::optional<qint64> decimal(QStringView text, bool sign) {
    QStringView digits = text;
    if (sign && (digits.startsWith(u'+') || digits.startsWith(u'-')))
        digits = digits.sliced(1);
    if (digits.isEmpty() || digits.size() > 19)
        return std::nullopt;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<qint32> wholeFromZero(QStringView text, qint64 max) {
    const std::optional<qint64> v = decimal(text, false);
    if (!v || *v > max)
        return std::nullopt;
    return static_cast<qint32>(*v);
}

const QStringList PlanKeys = {u"Runden"_s, u"ErsteRundeZusatzSek"_s, u"PauseNachRunde"_s,
                              u"PauseSek"_s, u"PauseText"_s};
const QStringList AnchorKeys = {u"Laeuft"_s,
                                u"Plan"_s,
                                u"Sitzungsbeginn"_s,
                                u"Runde"_s,
                                u"Rundenbeginn"_s,
                                u"RundeZusatzMs"_s,
                                u"RundeAngehaltenMs"_s,
                                u"PauseZusatzMs"_s,
                                u"PauseAngehaltenMs"_s,
                                u"AngehaltenSeit"_s};

QList<std::optional<QString>> readSection(const QStringList& keys) {
    return readPlacementSection(Section, keys);
}

void write(const PrivateProfile::Entries& entries, const QString& head) {
    if (const std::optional<PrivateProfile::WriteFailure> failure =
            PrivateProfile::write(placementFile(), Section, entries))
        throw EFileError(PrivateProfile::failureMessage(head, *failure, u"ravelon.ini"_s));
}

} // namespace

QString turnierplanValueProblem(const QString& key, const QString& text, qint32 runden) {
    const QString seconds =
        u"eine ganze Zahl von 0 bis %1 (Sekunden, unter einem Tag)"_s.arg(MaxPlanSeconds);
    if (key == u"Runden") {
        if (!wholeFromZero(text, std::numeric_limits<qint32>::max()))
            return u"Runden: erwartet wird eine ganze Zahl ab 0 (0 für endlos)"_s;
    } else if (key == u"ErsteRundeZusatzSek" || key == u"PauseSek") {
        if (!wholeFromZero(text, MaxPlanSeconds))
            return key + u": erwartet wird "_s + seconds;
    } else if (key == u"PauseNachRunde") {
        const std::optional<qint32> v = wholeFromZero(text, std::numeric_limits<qint32>::max());
        if (!v)
            return u"PauseNachRunde: erwartet wird eine ganze Zahl ab 0 (0 für keine Pause)"_s;
        if (runden > 0 && *v > runden)
            return u"PauseNachRunde: %1 liegt nach der letzten Runde (%2)"_s.arg(*v).arg(runden);
    } else if (key == u"PauseText") {
        if (text.size() > MaxPauseTextLength)
            return u"PauseText: höchstens %1 Zeichen"_s.arg(MaxPauseTextLength);
        for (const QChar c : text) {
            if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
                c == QChar::ParagraphSeparator)
                return u"PauseText: enthält ein Steuerzeichen"_s;
        }
    }
    return {};
}

StoredTurnierplan readTurnierplan() {
    const QList<std::optional<QString>> texts = readSection(PlanKeys);
    StoredTurnierplan stored;
    TurnierplanTyp& plan = stored.plan;
    QStringList bad;
    // Runden first: whether a break lies beyond the last round depends on it.
    auto take = [&](qsizetype i, auto apply) {
        const std::optional<QString>& text = texts.value(i);
        if (!text)
            return;
        if (!turnierplanValueProblem(PlanKeys[i], *text, plan.Runden).isEmpty())
            bad.append(PlanKeys[i]);
        else
            apply(*text);
    };
    take(0, [&](const QString& t) { plan.Runden = t.toInt(); });
    take(1, [&](const QString& t) { plan.ErsteRundeZusatzSek = t.toInt(); });
    take(2, [&](const QString& t) { plan.PauseNachRunde = t.toInt(); });
    take(3, [&](const QString& t) { plan.PauseSek = t.toInt(); });
    take(4, [&](const QString& t) { plan.PauseText = t; });
    if (!bad.isEmpty())
        stored.problem =
            u"Ungültige Angabe im Turnierplan (ravelon.ini, Abschnitt [Turnierplan]): %1. "
            u"Dafür gilt der Standardwert"_s.arg(bad.join(u", "_s));
    return stored;
}

void writeTurnierplan(const TurnierplanTyp& plan) {
    write({{u"Runden"_s, QString::number(plan.Runden)},
           {u"ErsteRundeZusatzSek"_s, QString::number(plan.ErsteRundeZusatzSek)},
           {u"PauseNachRunde"_s, QString::number(plan.PauseNachRunde)},
           {u"PauseSek"_s, QString::number(plan.PauseSek)},
           {u"PauseText"_s, plan.PauseText}},
          u"Der Turnierplan konnte nicht gespeichert werden"_s);
}

ReadSessionAnchor readSessionAnchor() {
    const QList<std::optional<QString>> t = readSection(AnchorKeys);
    ReadSessionAnchor read;
    if (!t.value(0))
        return read; // no anchor
    StoredSessionAnchor a;
    const std::optional<qint64> laeuft = decimal(*t.value(0), false);
    bool ok = laeuft && *laeuft <= 1;
    a.laeuft = ok && *laeuft == 1;
    if (!a.laeuft) {
        // Stopped or ended: nothing to resume, whatever the other keys say.
        read.anchor = a;
        return read;
    }
    a.plan = t.value(1).value_or(QString());
    auto number = [&](qsizetype i, qint64& into) {
        const std::optional<qint64> v = t.value(i) ? decimal(*t.value(i), true) : std::nullopt;
        ok = ok && v.has_value();
        if (v)
            into = *v;
    };
    qint64 runde = 0;
    number(2, a.sitzungsbeginn);
    number(3, runde);
    number(4, a.rundenbeginn);
    number(5, a.rundeZusatzMs);
    number(6, a.rundeAngehaltenMs);
    number(7, a.pauseZusatzMs);
    number(8, a.pauseAngehaltenMs);
    ok = ok && runde >= 0 && runde <= std::numeric_limits<qint32>::max();
    a.runde = static_cast<qint32>(runde);
    if (const std::optional<QString>& held = t.value(9); held && !held->isEmpty()) {
        const std::optional<qint64> v = decimal(*held, true);
        ok = ok && v.has_value();
        a.angehaltenSeit = v;
    }
    if (!ok) {
        read.problem = u"Der gespeicherte Stand der Sitzung in ravelon.ini ist ungültig"_s;
        return read;
    }
    read.anchor = a;
    return read;
}

void writeSessionAnchor(const StoredSessionAnchor& a) {
    const QString held = a.angehaltenSeit ? QString::number(*a.angehaltenSeit) : QString();
    write({{u"Laeuft"_s, a.laeuft ? u"1"_s : u"0"_s},
           {u"Plan"_s, a.plan},
           {u"Sitzungsbeginn"_s, QString::number(a.sitzungsbeginn)},
           {u"Runde"_s, QString::number(a.runde)},
           {u"Rundenbeginn"_s, QString::number(a.rundenbeginn)},
           {u"RundeZusatzMs"_s, QString::number(a.rundeZusatzMs)},
           {u"RundeAngehaltenMs"_s, QString::number(a.rundeAngehaltenMs)},
           {u"PauseZusatzMs"_s, QString::number(a.pauseZusatzMs)},
           {u"PauseAngehaltenMs"_s, QString::number(a.pauseAngehaltenMs)},
           {u"AngehaltenSeit"_s, held}},
          u"Der Stand der Sitzung konnte nicht gespeichert werden"_s);
}
