#pragma once
#include <QNetworkInformation>

#include "plugins/i_connectivity.h"

// Connection kinds from the system's network information (NetworkManager over D-Bus where it runs).
// Without a backend the state cannot be known and counts as connected, so a missing service never
// makes the program think it is offline.
class LinuxConnectivity : public IConnectivity {
    Q_OBJECT
public:
    explicit LinuxConnectivity(QObject *parent = nullptr);
    QList<ConnectionKind> current() const override { return m_kinds; }
    QCoro::Task<QList<ConnectionKind>> checkConnectivity() override;

    static QList<ConnectionKind> kindsFor(QNetworkInformation::Reachability reachability,
                                          QNetworkInformation::TransportMedium medium);

private:
    void refresh();
    QList<ConnectionKind> m_kinds{ConnectionKind::Other};
};
