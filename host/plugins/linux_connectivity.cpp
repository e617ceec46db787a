#include "linux_connectivity.h"

LinuxConnectivity::LinuxConnectivity(QObject *parent) : IConnectivity(parent) {
    if (!QNetworkInformation::loadDefaultBackend())
        return;
    auto *info = QNetworkInformation::instance();
    connect(info, &QNetworkInformation::reachabilityChanged, this, &LinuxConnectivity::refresh);
    connect(info, &QNetworkInformation::transportMediumChanged, this, &LinuxConnectivity::refresh);
    m_kinds = kindsFor(info->reachability(), info->transportMedium());
}

QList<ConnectionKind> LinuxConnectivity::kindsFor(QNetworkInformation::Reachability reachability,
                                                  QNetworkInformation::TransportMedium medium) {
    using R = QNetworkInformation::Reachability;
    using M = QNetworkInformation::TransportMedium;
    if (reachability == R::Disconnected)
        return {ConnectionKind::None};
    switch (medium) {
    case M::Ethernet: return {ConnectionKind::Ethernet};
    case M::WiFi: return {ConnectionKind::Wifi};
    case M::Cellular: return {ConnectionKind::Mobile};
    default: return {ConnectionKind::Other};
    }
}

void LinuxConnectivity::refresh() {
    auto *info = QNetworkInformation::instance();
    if (!info)
        return;
    auto kinds = kindsFor(info->reachability(), info->transportMedium());
    if (kinds == m_kinds)
        return;
    m_kinds = kinds;
    Q_EMIT changed(m_kinds);
}

QCoro::Task<QList<ConnectionKind>> LinuxConnectivity::checkConnectivity() { co_return m_kinds; }
