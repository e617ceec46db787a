#pragma once
// Objects that have no owner of their own to parent them to (process-wide services and caches,
// network clients reached through free functions). They are deleted while the application object
// still exists (a post routine), so no network thread of theirs outlives the application: an event
// such a thread handled after the application was gone crashed the exit.
#include <QPointer>
#include <QStringList>

class QNetworkAccessManager;
class QObject;

namespace exit_safe_client_detail {
void add(QObject *object);
}

// Registers `object` to be deleted at the end of the application and hands it back.
template <class T> T *exitSafe(T *object) {
    exit_safe_client_detail::add(object);
    return object;
}

// The client in `slot`, made (and registered as above) when the slot is empty: asking again after
// the application deleted it makes a new one.
QNetworkAccessManager &exitSafeClient(QPointer<QNetworkAccessManager> &slot);

// Whether an object registered above still has a network reply of its own running. The test
// programs let those end before the application goes: a reply deleted with its client never
// resumes the task waiting for it.
bool exitSafeClientsBusy();

// The replies counted above as still running, one "<method> <address>" each: what a test that gave
// up waiting names as still out.
QStringList exitSafeClientsOutstanding();
