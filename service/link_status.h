// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One row of GetLinks on the service's bus interface (a(sbbsi)), shared by the program's adaptor and
// the clients' proxy.

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QList>
#include <QMetaType>
#include <QString>

namespace velkaro {

struct LinkStatus {
    QString link; // "wired", "2g4", "4k", "4kalt", "ble"
    bool present = false;
    bool online = false;
    QString battery; // "" not reported yet, "full", "charging", "battery"
    int level = -1;
};
using LinkStatusList = QList<LinkStatus>;

inline QDBusArgument& operator<<(QDBusArgument& out, const LinkStatus& s) {
    out.beginStructure();
    out << s.link << s.present << s.online << s.battery << s.level;
    out.endStructure();
    return out;
}

inline const QDBusArgument& operator>>(const QDBusArgument& in, LinkStatus& s) {
    in.beginStructure();
    in >> s.link >> s.present >> s.online >> s.battery >> s.level;
    in.endStructure();
    return in;
}

// Once per process, before the type crosses the bus.
inline void registerLinkStatusType();

} // namespace velkaro

Q_DECLARE_METATYPE(velkaro::LinkStatus)
Q_DECLARE_METATYPE(velkaro::LinkStatusList)

inline void velkaro::registerLinkStatusType() {
    qDBusRegisterMetaType<LinkStatus>();
    qDBusRegisterMetaType<LinkStatusList>();
}
