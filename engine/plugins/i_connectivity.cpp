#include "i_connectivity.h"

QString connectionKindName(ConnectionKind kind) {
    switch (kind) {
    case ConnectionKind::None: return QStringLiteral("none");
    case ConnectionKind::Wifi: return QStringLiteral("wifi");
    case ConnectionKind::Ethernet: return QStringLiteral("ethernet");
    case ConnectionKind::Mobile: return QStringLiteral("mobile");
    case ConnectionKind::Other: return QStringLiteral("other");
    }
    return QStringLiteral("other");
}
