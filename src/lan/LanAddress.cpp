// SPDX-License-Identifier: GPL-3.0-or-later
#include "lan/LanAddress.h"

#include <QNetworkInterface>

using namespace Qt::StringLiterals;

QString lanAddress() {
    QString first;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback())
                continue;
            // 10/8, 172.16/12, 192.168/16: the venue's own network.
            const quint32 v4 = ip.toIPv4Address();
            if ((v4 >> 24) == 10 || (v4 >> 20) == 0xac1 || (v4 >> 16) == 0xc0a8)
                return ip.toString();
            if (first.isEmpty())
                first = ip.toString();
        }
    }
    return first.isEmpty() ? u"127.0.0.1"_s : first;
}

QString viewUrl(const QString& address, quint16 port) {
    const QString host = address.contains(u':') ? u"["_s + address + u"]"_s : address;
    return u"http://%1:%2/"_s.arg(host).arg(port);
}
