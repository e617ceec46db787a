#pragma once
// The backend gateway: every backend request goes through HttpService::send (the callback
// form generalHttpCall only where a caller depends on when the callbacks run). It completes the parameters with the common fields, applies
// the offline rules, posts a multipart form (or a GET query) to the controller script of the
// active host (or to the second API), judges the reply and ends in exactly one callback.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>

#include "core/json.h"
#include "utils/type_util.h"

class JsonItems;
class QNetworkAccessManager;
class QNetworkRequest;
class QHttpMultiPart;

enum class HttpMethod { Get, Post };

// A file sent as a file part of the form, in place of any text field of the same name: read from
// `path` while sending when it is set, else `bytes`.
struct FormFile {
    QString field;
    QString fileName;
    QByteArray contentType = "application/octet-stream";
    QString path;
    QByteArray bytes;
};

struct CallOptions {
    ValueKind kind = ValueKind::Any;           // what the success callback takes
    std::optional<HttpMethod> method;           // GET sends a query; anything else posts
    QString succeededMappingKey = QStringLiteral("data"); // empty: the whole reply
    bool showLoadingIndicator = true;
    bool shouldShowPopup = true;                // show the reply's "desc" as a toast
    QString isLaravelPath;                      // non-empty: second API at this path
    bool bypassOfflineQueue = false;            // no offline rules, no failure tracking
    std::optional<QByteArray> bytesToFile;      // sent as Base64 "imageBytes" with fileExtention
    std::optional<QString> fileExtention;
    std::optional<FormFile> file;               // a file part of the posted form
    std::function<void(qint64 sent, qint64 total)> onUploadProgress; // bytes of the request body
    // How long the reply may keep silent once the request has gone out; unset: the client-wide
    // limit. For a job the backend answers only when it is done (HttpOptions::longJobReceiveTimeoutMs).
    std::optional<int> receiveTimeoutMs;
    // When set and destroyed before the reply arrives (its screen closed), no callback runs.
    QPointer<QObject> context;
    // With the whole reply as the value (succeededMappingKey empty): a list under this key of the
    // reply's map is read apart, item by item, and left out of the value (GatewayReply::list).
    // (Not a std::string: GCC 12 copies a defaulted CallOptions of a co_await by its bytes.)
    QByteArray listApart;
};

// How a call ended. `value` is what the success callback got, `error` what the failure
// callback got. A refusal ("success" false, or a body that is not JSON) still reaches the
// success callback, so callers that write must check confirmed().
struct GatewayReply {
    enum class Kind {
        Confirmed,   // "success" true
        Unconfirmed, // a value without a truth "success" (bare list, "success": 1, empty body...)
        Refused,     // "success" false or a non-JSON text body
        Queued,      // offline write stored for later
        Failed,      // the failure callback ran
    };
    Kind kind = Kind::Failed;
    Json value;
    QString error;
    QString refusal;  // a refusal's "desc" (else "message"), whether or not the gateway showed it
    Json refusedReply; // a refusal's whole reply (the value is what the action's callback takes)
    // The list CallOptions::listApart names, when the value is the reply's map and held it as a
    // list read apart (then the value has no such key); null otherwise.
    std::shared_ptr<const JsonItems> list;
    // The HTTP status of a reply the gateway judged; 0 when none was (offline, queued, transfer
    // errors, 5xx). A status other than 200 is a failure; its body, read as JSON, is kept in
    // statusBody (null when it is not JSON) for the few backends that answer a create with 201.
    int status = 0;
    Json statusBody;
    // An unconfirmed reply map that held no value: no "success", no member under the mapping key
    // and no "returned" "0" (an error such as {"error": ...} sent with status 200). The value is the
    // gateway's empty stand-in, which a read must not take for "none".
    bool valueMissing = false;
    // A failure after which the backend may have acted on the request: it went out in full and no
    // readable reply came (no reply in time, the connection closed before or during the reply, a
    // 200 body that cannot be read), or a proxy answered 502 or 504. False when the request never
    // left (offline, no connection, connect or send time-out) and for a reply with another status.
    bool outcomeUnknown = false;
    // The connection to the backend could not be made (refused, no such host, no answer to it in
    // time): nothing of the request reached it.
    bool unreachable = false;
    // What a screen says when a long job ended with outcomeUnknown: `job` ("year-end processing")
    // may still be running, so the user checks before running it again rather than doing it twice.
    static QString stillRunningText(const QString &job);
    bool delivered() const { return kind != Kind::Failed; } // the success callback ran
    bool confirmed() const { return kind == Kind::Confirmed; }
    // A write that counts as done: confirmed by the backend, or stored offline for later.
    bool confirmedOrQueued() const { return kind == Kind::Confirmed || kind == Kind::Queued; }
    bool refused() const { return kind == Kind::Refused; }
    // Taken by the backend or queued offline: delivered and not refused.
    bool accepted() const { return delivered() && !refused(); }
};

// What a write answers where the caller shows the backend's text: `ok` when the write was
// confirmed or kept offline (GatewayReply::confirmedOrQueued), `message` the backend's own words (ReplyText::backendText): empty when the call was
// not delivered or the reply was not JSON, so the screen shows its own text. `outcomeUnknown`:
// it went out and no reply came in time, so the backend may have done it.
struct WriteOutcome {
    bool ok = false;
    QString message;
    bool outcomeUnknown = false;
    bool queued = false; // kept offline to be sent later: the school does not have it yet
    static WriteOutcome of(const GatewayReply &reply);
};

// What a reply means, decided from the reply alone: the outcome, and the toast, console line
// and failure record the gateway then produces. A body that is not readable JSON where JSON
// was announced is `malformed` (the gateway's exception path).
struct ReplyVerdict {
    enum class Toast { None, Success, Error };
    GatewayReply::Kind kind = GatewayReply::Kind::Failed;
    Json value;         // delivered replies
    QString error;      // failed ones
    QString refusal;    // refused ones: the reply's "desc" (else "message")
    Json refusedReply;  // refused ones: the whole reply
    std::shared_ptr<const JsonItems> list; // delivered ones: see GatewayReply::list
    Json statusBody;    // a status other than 200: the body read as JSON (null when it is not)
    bool valueMissing = false; // delivered ones: see GatewayReply::valueMissing
    QString malformed;
    Toast toast = Toast::None;
    QString toastText;
    QString consoleLine;
    bool track = false; // recorded by the failed-call tracker, with trackText
    QString trackText;
};

// Where the gateway reads the session and app state that other subsystems own.
struct GatewayHooks {
    std::function<QString()> token;             // default: key-value store "TOKEN"
    std::function<QString()> schoolId;          // "ChannelID" of the selected school
    std::function<QString()> schoolLogo;        // "Logo" of the selected school
    std::function<void(bool)> setLoading;       // the app-wide busy flag: up while any call that raised it is out
    std::function<void()> clearUploading;       // the upload flag goes false when a call ends
    std::function<QCoro::Task<bool>()> connected; // replaces the connectivity service's answer (tests)
};

// Client-wide options (time-outs in milliseconds).
struct HttpOptions {
    int connectTimeoutMs = 120000;
    int sendTimeoutMs = 30000;
    int receiveTimeoutMs = 30000;
    // The reply limit of a job done in one request that may take minutes (bulk runs, year-end).
    int longJobReceiveTimeoutMs = 600000;
    // How long a whole reply may take once the request is out, on top of its no-progress limit
    // (a reply that keeps trickling in ends there).
    int replyTotalTimeoutMs = 300000;
    // The largest reply body taken in; a longer one (a runaway page, a stream that does not end)
    // ends the call as a failure instead of filling the memory until the app is killed.
    qint64 maxReplyBytes = 128LL * 1024 * 1024;
    int maxRedirects = 5;
};

namespace http_service_detail {
struct ReadBody;
}

class HttpService : public QObject {
    Q_OBJECT
public:
    using SuccessFn = std::function<void(const Json &)>;
    using FailFn = std::function<void(const QString &)>;

    static HttpService &instance(); // created on first use
    // Creates the shared client once at start-up; a second creation throws.
    static void initializeHttp();

    // One backend call. Never throws; every error ends in onFail and a Failed reply.
    QCoro::Task<GatewayReply> send(Json params, QString action, CallOptions options = {}, SuccessFn onSuccess = {},
                                   FailFn onFail = {});

    // A write by its words or by the table of utils/backend_actions (queued offline, never tracked).
    static bool isWriteOperation(const QString &action);
    static int operationPriority(const QString &action);
    static Json ensureCorrectType(const Json &value, ValueKind kind) { return ::ensureCorrectType(value, kind); }
    // "Connected" for the offline rules: the connectivity service's answer, else true.
    static QCoro::Task<bool> isInternetConneced();
    // Fields of a parameter map as the form (and query) carries them, in order.
    static QList<QPair<QString, QString>> flattenFields(const Json &params);
    // Masks secret forms in a line (see SecretMask::maskText) and the session token itself.
    static QString maskSecrets(const QString &text);
    // The first `limit` characters of a text, masked as maskSecrets masks them (a secret the cut
    // goes through included), with "…" when the text was longer. Only the kept part is read.
    static QString maskedStart(const QString &text, qsizetype limit);
    // A form field whose value console lines and error reports never show: a secret by name
    // (SecretMask::isSecretKey) or a one-time code or PIN ("code", "otp", "pin", "pin_code").
    static bool isLoggedSecret(const QString &name);
    // Two console lines: text fields (secrets masked) and file fields.
    static void logFormData(const QList<QPair<QString, QString>> &fields, const QStringList &fileFields = {});
    // The reply rules: what a reply with this status, body and content type means for a call of
    // `path` with these options. No callbacks, toasts or records; never throws.
    // `preRead` is the body already read off the window's thread (large replies), else it is read here.
    static ReplyVerdict judgeReply(int status, const QByteArray &body, const QByteArray &contentType,
                                   const QString &path, const CallOptions &options,
                                   std::shared_ptr<http_service_detail::ReadBody> preRead = {});

    GatewayHooks &hooks() { return m_hooks; }
    // The session token the gateway sends; empty when signed out. A screen that tells a write's
    // outcome after it was closed compares it before and after, so the next user is told nothing.
    QString sessionToken() const { return m_hooks.token ? m_hooks.token() : QString(); }
    HttpOptions &options() { return m_options; }
    // Writes sent to the backend whose answer has not come yet (queued offline writes are not out).
    int writesOut() const { return m_writesOut; }
    // Counts one write among writesOut while it lives: the gateway's own write calls, and the
    // writes sent beside it (file uploads, payment forms), so closing the window asks about them too.
    class WriteOut {
    public:
        WriteOut() { ++HttpService::instance().m_writesOut; }
        ~WriteOut() { --HttpService::instance().m_writesOut; }
        WriteOut(const WriteOut &) = delete;
        WriteOut &operator=(const WriteOut &) = delete;
    };
    // Forgets the calls holding the busy flag up; one of those ending later no longer lowers it.
    void forgetBusyCallsForTests();
    QNetworkAccessManager &client();
    // A download outside the gateway (pictures, photos) ends as a failure once no data has come for
    // the client-wide receive limit, rather than waiting for good on a host that stalls.
    void limitTransfer(QNetworkRequest &request) const;

    static constexpr const char *kOfflineFinancialText =
        "This action requires an internet connection. Please connect to the internet and try again.";

private:
    explicit HttpService(QObject *parent = nullptr);
    struct Call;
    QCoro::Task<GatewayReply> run(std::shared_ptr<Call> call);
    QCoro::Task<GatewayReply> transfer(std::shared_ptr<Call> call);
    GatewayReply judge(Call &call, int status, const QByteArray &body, const QByteArray &contentType);
    GatewayReply failWithException(Call &call, const QString &error);
    void reportError(Json params);
    QCoro::Task<> reportLargeError(Json params, QString pathPrev);
    void postErrorReport(const QString &body, const QString &pathPrev);
    void trackFailure(Call &call, const QString &error);
    void raiseLoading(Call &call);
    void lowerLoading(Call &call);

    QPointer<QNetworkAccessManager> m_client;
    GatewayHooks m_hooks;
    HttpOptions m_options;
    int m_writesOut = 0;
    int m_busyCalls = 0;  // calls out that raised the busy flag
    int m_busyRound = 1;  // a call lowers the flag only in the round it raised it
};

namespace gateway_detail {
template <class S>
struct SuccessResultT {
    using type = std::invoke_result_t<S &, const Json &>;
};
template <>
struct SuccessResultT<std::nullptr_t> {
    using type = void;
};
template <class S>
using SuccessResult = typename SuccessResultT<S>::type;
template <class S>
using CallResult = std::conditional_t<std::is_void_v<SuccessResult<S>>, GatewayReply, std::optional<SuccessResult<S>>>;
} // namespace gateway_detail

// The callback form: the result is the value returned by the callback that ran (nothing when
// it is absent, or when the caller's context was destroyed). A success callback returning void
// gives the GatewayReply instead. Pass nullptr for an absent callback.
template <class OnFail, class OnSuccess>
QCoro::Task<gateway_detail::CallResult<OnSuccess>> generalHttpCall(OnFail onFail, OnSuccess onSuccess, Json params,
                                                                   QString action, CallOptions options = {}) {
    using R = gateway_detail::SuccessResult<OnSuccess>;
    if constexpr (std::is_void_v<R>) {
        HttpService::SuccessFn s;
        HttpService::FailFn f;
        if constexpr (!std::is_null_pointer_v<OnSuccess>)
            s = std::move(onSuccess);
        if constexpr (!std::is_null_pointer_v<OnFail>)
            f = [cb = std::move(onFail)](const QString &e) mutable { cb(e); };
        co_return co_await HttpService::instance().send(std::move(params), std::move(action), std::move(options), s, f);
    } else {
        auto result = std::make_shared<std::optional<R>>();
        HttpService::SuccessFn s = [result, cb = std::move(onSuccess)](const Json &v) mutable { result->emplace(cb(v)); };
        HttpService::FailFn f;
        if constexpr (!std::is_null_pointer_v<OnFail>)
            f = [result, cb = std::move(onFail)](const QString &e) mutable { result->emplace(cb(e)); };
        co_await HttpService::instance().send(std::move(params), std::move(action), std::move(options), s, f);
        co_return std::move(*result);
    }
}
