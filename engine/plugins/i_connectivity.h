#pragma once
// Network connectivity as the operating system reports it: the list of current connection kinds,
// {None} when there is no connection, and a signal on every change.
#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

enum class ConnectionKind { None, Wifi, Ethernet, Mobile, Other };
QString connectionKindName(ConnectionKind kind); // "none", "wifi", "ethernet", "mobile", "other"

class IConnectivity : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kPluginName = "Connectivity";
    using QObject::QObject;
    virtual QList<ConnectionKind> current() const = 0;
    virtual QCoro::Task<QList<ConnectionKind>> checkConnectivity() = 0;

Q_SIGNALS:
    void changed(QList<ConnectionKind> kinds);
};
