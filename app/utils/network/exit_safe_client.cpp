#include "utils/network/exit_safe_client.h"

#include <QCoreApplication>
#include <QList>
#include <QNetworkAccessManager>
#include <utility>

namespace exit_safe_client_detail {
QList<QPointer<QNetworkAccessManager>> &made() {
    static QList<QPointer<QNetworkAccessManager>> clients;
    return clients;
}

void deleteAll() {
    const QList<QPointer<QNetworkAccessManager>> clients = std::exchange(made(), {});
    for (const QPointer<QNetworkAccessManager> &c : clients)
        delete c.data();
}
} // namespace exit_safe_client_detail

QNetworkAccessManager &exitSafeClient(QPointer<QNetworkAccessManager> &slot) {
    using namespace exit_safe_client_detail;
    if (!slot) {
        // Registered again whenever the list is empty: the routine runs once per application.
        if (made().isEmpty())
            qAddPostRoutine(deleteAll);
        slot = new QNetworkAccessManager;
        made().append(slot);
    }
    return *slot;
}
