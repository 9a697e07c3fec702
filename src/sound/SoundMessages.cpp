// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/SoundMessages.h"

#include <alsa/asoundlib.h>

#include <cerrno>

using namespace Qt::StringLiterals;

QString soundDeviceMessage(int alsaError, const QString& path, SoundStep step) {
    // An open refused as invalid names a device that is not there (a card number beyond the
    // cards); set-up refused so, the device cannot take the file's rate, channels or samples.
    if (alsaError == -EINVAL && step == SoundStep::Open)
        alsaError = -ENODEV;
    switch (-alsaError) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return u"Kein Audiogerät gefunden: „%1“ kann nicht abgespielt werden."_s.arg(path);
    case EBUSY:
    case EAGAIN:
        return u"Das Audiogerät ist belegt: „%1“ kann nicht abgespielt werden."_s.arg(path);
    case EACCES:
    case EPERM:
        return u"Kein Zugriff auf das Audiogerät: „%1“ kann nicht abgespielt werden."_s.arg(path);
    case ECONNREFUSED:
    case ECONNRESET:
    case ENOTCONN:
    case EHOSTDOWN:
        return u"Der Soundserver ist nicht erreichbar: „%1“ kann nicht abgespielt werden."_s.arg(
            path);
    case EINVAL:
    case ENOTSUP:
        return u"Das Audiogerät kann das Format von „%1“ nicht abspielen."_s.arg(path);
    default:
        break;
    }
    // No German text fits: ALSA's own words, which say at least what it met.
    const char* text = snd_strerror(alsaError);
    if (text == nullptr || *text == '\0')
        return u"Unbekannter Fehlercode"_s;
    return u"Das Audiogerät kann „%1“ nicht abspielen: %2"_s.arg(path,
                                                                 QString::fromLocal8Bit(text));
}

QString soundDeviceHungMessage() {
    return u"Das Audiogerät antwortet nicht."_s;
}
