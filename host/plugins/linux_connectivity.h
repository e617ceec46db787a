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
    QList<ConnectionKind> current() const override;
    QCoro::Task<QList<ConnectionKind>> checkConnectivity() override;

    static QList<ConnectionKind> kindsFor(QNetworkInformation::Reachability reachability,
                                          QNetworkInformation::TransportMedium medium);

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    // The system backend is loaded on first use, not at start-up: loading it costs the first frame.
    void ensureBackend() const;
    void refresh();
    mutable bool m_backendTried = false;
    QList<ConnectionKind> m_kinds{ConnectionKind::Other};
};
