#include "linux_connectivity.h"

#include <QMetaMethod>

LinuxConnectivity::LinuxConnectivity(QObject *parent) : IConnectivity(parent) {}

void LinuxConnectivity::ensureBackend() const {
    if (m_backendTried)
        return;
    m_backendTried = true;
    auto *self = const_cast<LinuxConnectivity *>(this);
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend())
        return;
    auto *info = QNetworkInformation::instance();
    connect(info, &QNetworkInformation::reachabilityChanged, self, &LinuxConnectivity::refresh);
    connect(info, &QNetworkInformation::transportMediumChanged, self, &LinuxConnectivity::refresh);
    self->m_kinds = kindsFor(info->reachability(), info->transportMedium());
}

void LinuxConnectivity::connectNotify(const QMetaMethod &signal) {
    if (signal == QMetaMethod::fromSignal(&IConnectivity::changed))
        ensureBackend();
    IConnectivity::connectNotify(signal);
}

QList<ConnectionKind> LinuxConnectivity::current() const {
    ensureBackend();
    return m_kinds;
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

QCoro::Task<QList<ConnectionKind>> LinuxConnectivity::checkConnectivity() { co_return current(); }
