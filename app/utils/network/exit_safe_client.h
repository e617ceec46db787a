#pragma once
// A network client for code that has no owner of its own to parent it to (services and caches
// reached through free functions). It is deleted while the application object still exists (a
// post routine), so its network thread never outlives the application: an event that thread
// handled after the application was gone crashed the exit. Asking again after that makes a new one.
#include <QPointer>

class QNetworkAccessManager;

QNetworkAccessManager &exitSafeClient(QPointer<QNetworkAccessManager> &slot);
