/*
 * Keeps one process-wide list of guarded pointers to registered objects and deletes them from a Qt
 * post routine. exitSafeClient() fills an empty slot with a new registered client, and the two
 * queries about running replies walk the same list.
 */
#include "utils/network/exit_safe_client.h"

#include <QCoreApplication>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <iterator>
#include <utility>

#include "core/checked_redirect_client.h"

namespace exit_safe_client_detail {
QList<QPointer<QObject>> &made() {
    static QList<QPointer<QObject>> objects;
    return objects;
}

void deleteAll() {
    // Latest first: an object made later may lean on one made before it.
    const QList<QPointer<QObject>> objects = std::exchange(made(), {});
    // The list was emptied before this loop, so an object registered by a destructor starts a new
    // list and adds the routine again. Entries deleted earlier are null, which delete ignores.
    for (auto it = objects.crbegin(); it != objects.crend(); ++it)
        delete it->data();
}

void add(QObject *object) {
    // Registered again whenever the list is empty: the routine runs once per application.
    if (made().isEmpty())
        qAddPostRoutine(deleteAll);
    made().append(object);
}
} // namespace exit_safe_client_detail

QNetworkAccessManager &exitSafeClient(QPointer<QNetworkAccessManager> &slot) {
    if (!slot)
        slot = exitSafe(new CheckedRedirectClient);
    return *slot;
}

bool exitSafeClientsBusy() {
    // Replies are found as descendants of a registered object, because a QNetworkAccessManager is
    // the parent of the replies it makes.
    for (const QPointer<QObject> &object : exit_safe_client_detail::made())
        if (object)
            for (const QNetworkReply *reply : object->findChildren<QNetworkReply *>())
                if (!reply->isFinished())
                    return true;
    return false;
}

QStringList exitSafeClientsOutstanding() {
    // Indexed by QNetworkAccessManager::Operation, from 0 for unknown to 6 for custom, so the
    // order must follow that enum.
    static const char *const methods[] = {"?", "HEAD", "GET", "PUT", "POST", "DELETE", "CUSTOM"};
    QStringList out;
    for (const QPointer<QObject> &object : exit_safe_client_detail::made())
        if (object)
            for (const QNetworkReply *reply : object->findChildren<QNetworkReply *>())
                if (!reply->isFinished()) {
                    const int op = reply->operation();
                    const char *method = op >= 0 && op < int(std::size(methods)) ? methods[op] : "?";
                    out.append(QString::fromLatin1(method) + QLatin1Char(' ') + reply->url().toString(QUrl::RemoveUserInfo));
                }
    return out;
}
