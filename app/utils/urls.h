#pragma once
// The active backend host and the addresses built on it. Hosts are settings holding full
// origins with their scheme ("primary_host", "fallback_host", "laravel_host", "sports_host");
// tests and the sample backend use http://127.0.0.1:PORT.
#include <QString>
#include <qcoro/qcorotask.h>

class URLS {
public:
    enum class Host { Primary, Fallback };

    static QString primaryHost();  // origin, no trailing "/"
    static QString fallbackHost();
    static QString laravelHost();
    static QString sportsHost();

    static Host active();
    static QString activeDomain(); // origin of the active host
    static void switchToPrimary();
    static void switchToFallback();

    static QString keySiteUrl();       // the active origin
    static QString apiBase();          // active + "/api_web"
    static QString keyControllerUrl(); // active + "/api_web/middleware/controller.php"
    static QString keyAssets();        // active + "/api_web/assets"
    static QString keyMedia();         // active + "/media"
    static QString laravelBase();      // second API: laravel host + "/public/api"
    static QString controllerUrlOf(const QString &origin);

    // `text` as one part of an address (a path segment or a query value): every character but
    // A-Z a-z 0-9 - . _ ~ percent-encoded from UTF-8, so "/", "#", "?", "%" and "+" stay text.
    static QString encodePart(const QString &text);
    // A file name from outside as one path segment: encodePart, except that "." and ".." (which
    // a server resolves, encoded or not) give an empty segment, so the address stays in its folder.
    static QString encodeSegment(const QString &name);

    // Whether `text` is a whole web address: an http or https scheme (any case) and a host.
    // "httpfoo.png", "http:/x" or "https:evil" are not, and are stored paths like any other.
    static bool isWebAddress(const QString &text);
    // Whether a picture, photo or document at `text` may be fetched: a web address over https, or
    // over http from this machine only (the sample backend, tests). An address from a reply over
    // http to another host would send the request, and the school's pictures, in the clear.
    static bool isFetchableAddress(const QString &text);

    // With the fallback host active, addresses of either host in `text` are moved to it.
    static QString rewriteUrl(const QString &text);
    // The same rule as it stands now, to apply later on another thread.
    struct Rewrite {
        QString pattern; // empty: nothing to rewrite
        QString to;
        QString apply(const QString &text) const;
    };
    static Rewrite currentRewrite();

    static void resetForTests(); // primary active again
};

namespace HostChoice {
// Picks the active host at start-up (remembered choice, probes, fallback) and remembers it.
QCoro::Task<> checkDomainHealth();
// GET of the controller script of `origin` with "Accept: application/json"; reachable when the
// status is 200-499 within `timeoutMs`.
QCoro::Task<bool> probeHost(QString origin, int timeoutMs = 3000);
QCoro::Task<bool> probeUrl(QString url, int timeoutMs);
// True while the re-probe of the primary host started by checkDomainHealth runs (tests).
bool backgroundCheckRunning();
constexpr const char *kCachedDomainKey = "CACHED_ACTIVE_DOMAIN";
} // namespace HostChoice
