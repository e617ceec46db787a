#pragma once
// The address of a learner's photo on the backend's photo proxy. It carries the session token,
// which the proxy needs; the image caches key it without the token (DiskImageCache::cacheKeyFor).
#include <QString>

// "https://" + active host + "/api_web/services/proxy/learnerPhoto.php?sid=..&id=..&token=.."
// (each value URI-encoded), followed by "&v=" + the class controller's photo version when one is
// registered and its version is above 0. Empty without a selected school or learner id.
QString getLearnerImage(const QString &learnerId);
