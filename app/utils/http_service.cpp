#include "utils/http_service.h"

#include <QFile>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotimer.h>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/checked_redirect_client.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/json_items.h"
#include "core/di.h"
#include "core/secret_mask.h"
#include "stores/kv_store.h"
#include "utils/backend_actions.h"
#include "utils/connectivity_service.h"
#include "utils/failed_api_tracker.h"
#include "utils/feature_flags.h"
#include "utils/gateway/reply_text.h"
#include "utils/gateway/sent_for.h"
#include "utils/json_room.h"
#include "utils/k_toasties.h"
#include "utils/network/base64_field.h"
#include "utils/network/exit_safe_client.h"
#include "utils/network/multipart_form.h"
#include "utils/network/off_thread_release.h"
#include "utils/network/once_body.h"
#include "utils/off_thread_reader.h"
#include "utils/offline_write_queue.h"
#include "utils/urls.h"

namespace http_service_detail {
const QStringList &passThroughActions() {
    static const QStringList list = {
        "loginUserV2",           "userPasswordRecoveryV2",   "startYardDutySession",    "endYardDutySession",
        "reportYardDutyIncident", "createYardDutyTimeSlots", "manageYardDutyTimeSlots", "checkOverdueSessions",
        "checkYardDutySessions", "getSchoolDayStatus",       "setSchoolDay",            "bus_applyForDriver",
        "bus_approveDriver",     "bus_rejectDriver",         "bus_getMyDriverStatus",   "quickLinkLearner",
        "setBusNegativeCredits", "getSchoolTripCost",        "bus_scanBoardLearner",    "bus_scanDisembarkLearner",
        "bus_getLiveManifest",   "bus_getCurrentTrips",      "bus_getRoutes",           "addTimeTableClassAllocated",
        "addDiscipline",         "deleteSubjectCriteriaActivity", "deleteSubjectCriterion"};
    return list;
}

const QStringList &emptyListActions() {
    static const QStringList list = {"getClassesTeacher", "getChildrenDetails",   "fetchClassesTypes",
                                     "getAllDiscipline",  "getAllLearners",       "getLearnersChannels",
                                     "SAMS_getAbsentReasonsDropdown", "getAllowViewEditEvent", "getLearnersTimeTable",
                                     "getClassesTypes",   "koshuisEteList",       "gymPackages",
                                     "gymVisits",         "gymMembers"};
    return list;
}

QString fieldText(const Json &v) { return v.is_null() ? QString() : TypeUtil::textForm(v); }

void flattenInto(QList<QPair<QString, QString>> &out, const QString &name, const Json &v, int depth = 0) {
    if (depth > kMaxJsonDepth)
        throw std::runtime_error("parameters nested too deep");
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it)
            flattenInto(out, name + QLatin1Char('[') + QString::fromStdString(it.key()) + QLatin1Char(']'), it.value(), depth + 1);
    } else if (v.is_array()) {
        int i = 0;
        for (const auto &item : v) {
            if (item.is_object() || item.is_array())
                flattenInto(out, name + QLatin1Char('[') + QString::number(i) + QLatin1Char(']'), item, depth + 1);
            else
                out.append({name, fieldText(item)});
            ++i;
        }
    } else {
        out.append({name, fieldText(v)});
    }
}

bool isJsonContentType(const QByteArray &contentType) {
    const QByteArray mime = contentType.split(';').first().trimmed().toLower();
    return mime == "application/json" || mime == "text/json" || mime.endsWith("+json");
}

QString pathOf(const Json &params, const QString &action) {
    const Json &p = TypeUtil::field(params, "path");
    if (!p.is_null())
        return TypeUtil::textForm(p);
    return action;
}

class TransferError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The connection itself failed: nothing of the request reached the backend.
bool isConnectFailure(QNetworkReply::NetworkError e) {
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return true;
    default:
        return false;
    }
}

QString stdText(const std::exception &e) { return QString::fromUtf8(e.what()); }

// Fields kept out of console lines and error reports: the secrets by name, and the one-time
// codes and PINs a verification or payment sends ("Code", "otp", "pin", "pin_code"), at any
// depth of a form field name ("data[pin]").
bool isLoggedSecret(const QString &name) { return SecretMask::isSecretKey(name) || SecretMask::isOneTimeCodeKey(name); }

// A key that names an id ("id", "LID", "KlasID", "subjectId", "learner_id", "LIDs"): its value
// says which record, not what the record holds.
bool namesAnId(QStringView key) {
    if (key.size() > 2 && key.endsWith(QLatin1Char('s')))
        key.chop(1);
    if (key.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0 || key.endsWith(QLatin1String("ID")))
        return true;
    if (key.size() < 3)
        return false;
    const QChar before = key[key.size() - 3];
    return (key.endsWith(QLatin1String("Id")) && before.isLower()) ||
           (key.right(2).compare(QLatin1String("id"), Qt::CaseInsensitive) == 0 && (before == QLatin1Char('_') || before == QLatin1Char('-')));
}

// The innermost part of a form field name: "marks[3][LID]" is "LID".
QStringView innermostPart(QStringView name) {
    while (name.endsWith(QLatin1Char(']'))) {
        const qsizetype open = name.lastIndexOf(QLatin1Char('['));
        if (open < 0)
            break;
        const QStringView inner = name.mid(open + 1, name.size() - open - 2);
        if (!inner.isEmpty())
            return inner;
        name = name.left(open);
    }
    return name;
}

// A map or list sent whole (as JSON text, or as nested form fields) is a record: its marks, notes
// and answers stay out of console lines and error reports. Its keys and ids are shown, every
// other value that is not empty is masked.
Json idsOnly(const Json &v, bool isId = false, int depth = 0) {
    if (depth > kMaxJsonDepth)
        return Json(SecretMask::kMask);
    if (v.is_object()) {
        Json out = Json::object();
        // Appended as they come (the keys are distinct): placing each through the object's lookup
        // walks every key before it.
        Json::object_t &members = out.get_ref<Json::object_t &>();
        members.reserve(v.size());
        for (auto it = v.begin(); it != v.end(); ++it)
            members.emplace_back(it.key(), idsOnly(it.value(), namesAnId(QString::fromStdString(it.key())), depth + 1));
        return out;
    }
    if (v.is_array()) {
        Json out = Json::array();
        for (const auto &item : v)
            out.push_back(idsOnly(item, isId, depth + 1));
        return out;
    }
    const bool empty = v.is_null() || (v.is_string() && v.get_ref<const std::string &>().empty());
    return empty || isId ? v : Json(SecretMask::kMask);
}

// A form field of free text ("Reason", "absentReason", "Where", "notes", "description"): what
// a teacher or parent writes there may be a learner's health or family matters. Its last word
// ("absent|Reason", "sick_note") decides.
bool isFreeText(QStringView name) {
    qsizetype start = name.size();
    while (start > 0) {
        const QChar c = name[start - 1];
        if (c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char(' '))
            break;
        --start;
        if (c.isUpper() && start > 0 && name[start - 1].isLower())
            break;
    }
    const QStringView last = name.mid(start);
    for (const char *word : {"reason", "reasons", "where", "note", "notes", "description"})
        if (last.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A free text as the console line shows it: by its length only ("(13 characters)").
QString lengthOnly(const QString &value) {
    qsizetype n = 0;
    for (const QChar c : value)
        n += c.isLowSurrogate() ? 0 : 1;
    return n == 1 ? QStringLiteral("(1 character)") : QStringLiteral("(%1 characters)").arg(n);
}

// How the console line shows a form field's value, which its name alone decides. Every request
// names the same few fields ("path", "token", "SID", "school_id", ...), so each name is judged
// once per thread and remembered, not split into words again on every call.
enum class FieldShown : quint8 { Plain, Masked, MaskedUnlessEmpty, LengthUnlessEmpty };
FieldShown shownAs(const QString &name) {
    constexpr qsizetype kMaxKnownNames = 1024; // a long list sent as "ids[0]", "ids[1]", ... does not grow it for ever
    thread_local QHash<QString, FieldShown> known;
    if (const auto it = known.constFind(name); it != known.cend())
        return *it;
    // A nested field ("marks[3][7]") is a value of a record sent whole: shown only when it is an id.
    const bool nestedRecord = name.endsWith(QLatin1Char(']')) && !namesAnId(innermostPart(name));
    const FieldShown shown = isLoggedSecret(name)                               ? FieldShown::Masked
                             : SecretMask::isPersonalKey(name) || nestedRecord ? FieldShown::MaskedUnlessEmpty
                             : isFreeText(name)                                ? FieldShown::LengthUnlessEmpty
                                                                               : FieldShown::Plain;
    if (known.size() >= kMaxKnownNames)
        known.clear();
    known.insert(name, shown);
    return shown;
}

// A value as a console line or an error report shows it: a long one (file bytes as base64, a
// long text) by its start and its length, so the line stays short and is masked quickly. The
// request itself still carries the whole value.
QString shownValue(const QString &value) {
    constexpr qsizetype kLongValue = 1000;
    constexpr qsizetype kShownStart = 100;
    if (value.size() <= kLongValue)
        return value;
    const qsizetype start = value[kShownStart - 1].isHighSurrogate() ? kShownStart - 1 : kShownStart;
    return value.left(start) + QStringLiteral("… (%1 characters)").arg(value.size());
}

// A value as a console line shows it, where a map or list goes as one field of JSON text
// ("relationships", "dataString"): its keys and ids, the rest masked (idsOnly). Too long a text
// of that kind to read for a line is named by its length only.
QString loggedValue(const QString &value) {
    constexpr qsizetype kMaxReadForLine = 64 * 1024;
    if (!value.startsWith(QLatin1Char('{')) && !value.startsWith(QLatin1Char('[')))
        return shownValue(value);
    if (value.size() > kMaxReadForLine)
        return QStringLiteral("(JSON text, %1 characters)").arg(value.size());
    const std::optional<Json> parsed = tryParseJson(value.toUtf8());
    if (!parsed || !(parsed->is_object() || parsed->is_array()))
        return shownValue(value);
    return shownValue(dumpJsonText(idsOnly(SecretMask::maskForLog(*parsed))));
}

// How much of a failure reply's text a failure message (and its console line) shows.
constexpr qsizetype kShownFailure = 2000;

// The text form of the parameters for the error report: secret entries left out, nested
// secrets masked, free text by its length, long values shortened (a text before it is masked, so file bytes are not scanned).
QString reportBody(const Json &params) {
    QStringList parts;
    for (auto it = params.begin(); it != params.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        if (isLoggedSecret(key))
            continue;
        const Json &value = it.value();
        const bool personal = SecretMask::isPersonalKey(key) && !value.is_null() && !(value.is_string() && value.get_ref<const std::string &>().empty());
        const bool freeText = value.is_string() && !value.get_ref<const std::string &>().empty() && isFreeText(key);
        const QString text = personal           ? QString::fromLatin1(SecretMask::kMask)
                             : freeText          ? lengthOnly(QString::fromStdString(value.get_ref<const std::string &>()))
                             : value.is_string() ? SecretMask::maskText(loggedValue(TypeUtil::textForm(value)))
                             : value.is_structured() ? shownValue(TypeUtil::textForm(idsOnly(SecretMask::maskForLog(value))))
                                                 : shownValue(TypeUtil::textForm(SecretMask::maskForLog(value)));
        parts << key + QStringLiteral(": ") + text;
    }
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// Any form as the bytes of a multipart body, posted from memory. Qt's network thread still asks
// the window's thread for a posted body, from memory or from a device alike, so this saves only
// the device and its reads.
struct EncodedForm {
    QByteArray contentType;
    QByteArray body;
};
EncodedForm encodeMultipart(const QList<QPair<QString, QString>> &fields, const FormFile *file = nullptr) {
    if (!file) {
        MultipartForm::Encoded form = MultipartForm::encode(fields);
        return {form.contentType, form.head};
    }
    const MultipartForm::File part{file->field, file->fileName, file->contentType};
    MultipartForm::Encoded form = MultipartForm::encode(fields, &part);
    return {form.contentType, form.head + file->bytes + form.tail};
}

// A form from this many bytes of text and file on (a file as Base64 text) is put together on a
// worker: on the window's thread its text was converted and copied over and over, tens of
// milliseconds for a 10 MB file.
constexpr qint64 kFormOnWorkerFrom = 1024 * 1024;
qint64 formBytes(const Json &params, const FormFile *file) {
    qint64 n = file ? file->bytes.size() : 0;
    if (params.is_object())
        for (const auto &v : params)
            if (v.is_string())
                n += qint64(v.get_ref<const std::string &>().size());
    return n;
}
// The fields and the body, or why the fields could not be made.
struct BuiltForm {
    QList<QPair<QString, QString>> fields;
    EncodedForm form;
    std::string error;
};

QByteArray encodeQuery(const QList<QPair<QString, QString>> &fields) {
    QByteArray q;
    for (const auto &[name, value] : fields) {
        if (!q.isEmpty())
            q += '&';
        q += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return q;
}

QString defaultToken() { return KvStore::instance().getString(QStringLiteral("TOKEN")); }

// The session token for masking a line. Masking often runs in an error handler, where the error
// may be the token's own read failing: then no token is masked and the line's secret forms still are.
QString tokenToMask(const GatewayHooks &hooks) {
    try {
        return hooks.token ? hooks.token() : QString();
    } catch (...) {
        return QString();
    }
}

Json selectedChannel() {
    const Json v = KvStore::instance().value(QStringLiteral("SELECTED_CHANNEL"));
    if (v.is_object())
        return v;
    if (v.is_string()) {
        if (auto parsed = tryParseJson(QByteArray::fromStdString(v.get<std::string>())); parsed && parsed->is_object())
            return *parsed;
    }
    return Json::object();
}

// A reply body read into JSON. Large bodies are read on a worker thread before the reply rules
// run on the window's thread; small ones by the rules themselves.
struct ReadBody {
    std::optional<Json> value; // JSON type: the parsed body (null when empty); text: the parsed rewritten text
    std::string error;         // JSON type and malformed: the parser's message
    std::shared_ptr<const JsonItems> list; // the list under `listApart`, read apart from the value
};
// `listApart`: a list under this key of a reply map is kept apart (empty: none is).
std::shared_ptr<ReadBody> readBody(const QByteArray &body, bool jsonType, const URLS::Rewrite &rewrite,
                                   const QByteArray &listApart = {}) {
    auto r = std::make_shared<ReadBody>();
    if (jsonType) {
        try {
            r->value = body.isEmpty()          ? Json()
                       : listApart.isEmpty()   ? parseJson(body)
                                               : parseJsonApart(body, listApart.toStdString(), r->list);
        } catch (const std::exception &e) {
            r->error = e.what();
            r->list.reset();
        }
    } else if (!body.isEmpty()) {
        const QByteArray text = rewrite.apply(QString::fromUtf8(body)).toUtf8();
        r->value = listApart.isEmpty() ? tryParseJson(text) : tryParseJsonApart(text, listApart.toStdString(), r->list);
    }
    return r;
}

// The key of the list a call reads apart: only where its value is the whole reply, and only
// from a reply that will be judged as one (status 200).
QByteArray listApartFor(const CallOptions &o, int status) {
    return status == 200 && o.succeededMappingKey.isEmpty() ? o.listApart : QByteArray();
}

// Bodies from this size on are read on a worker thread.
constexpr qsizetype kLargeReplyBytes = 256 * 1024;
// Room for a reply body is made up front only up to this size; a longer announced length is
// not taken on trust, and the body grows as it arrives instead.
constexpr qint64 kMaxReservedBody = 64 * 1024 * 1024;
// The most of a reply body copied in one turn of the window's thread.
constexpr qint64 kBodyPiece = 512 * 1024;
} // namespace http_service_detail

struct HttpService::Call {
    Json params;
    QString action;
    CallOptions opts;
    SuccessFn onSuccess;
    FailFn onFail;
    bool hadContext = false;
    int loadingRound = 0; // the busy round this call raised the flag in (0: it holds it not)
    QString token; // for masking it wherever it might surface
    SentFor sentFor; // the session (signed out included) and school the call went out for
    bool outcomeUnknown = false; // see GatewayReply::outcomeUnknown
    bool unreachable = false;    // see GatewayReply::unreachable
    std::shared_ptr<http_service_detail::ReadBody> body; // read off the window's thread (large replies)

    bool callbacksAllowed() const { return !hadContext || !opts.context.isNull(); }
};

HttpService::HttpService(QObject *parent) : QObject(parent) {
    m_hooks.token = http_service_detail::defaultToken;
    m_hooks.schoolId = [] { return TypeUtil::toStr(TypeUtil::field(http_service_detail::selectedChannel(), "ChannelID")); };
    m_hooks.schoolLogo = [] { return TypeUtil::toStr(TypeUtil::field(http_service_detail::selectedChannel(), "Logo")); };
}

HttpService &HttpService::instance() {
    static HttpService *service = new HttpService();
    return *service;
}

void HttpService::initializeHttp() {
    HttpService &s = instance();
    if (s.m_client)
        throw std::logic_error("Field 'request' has already been initialized.");
    // Deleted before the application goes, so its network thread never outlives it.
    s.m_client = exitSafe(new CheckedRedirectClient);
    s.m_client->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

QNetworkAccessManager &HttpService::client() {
    if (!m_client)
        initializeHttp();
    return *m_client;
}

void HttpService::limitTransfer(QNetworkRequest &request) const { request.setTransferTimeout(m_options.receiveTimeoutMs); }

bool HttpService::isWriteOperation(const QString &action) { return BackendActions::isWrite(action); }

int HttpService::operationPriority(const QString &action) {
    const QString l = action.toLower();
    for (const char *w : {"attendance", "emergency", "register"})
        if (l.contains(QLatin1String(w)))
            return 0;
    for (const char *w : {"mark", "learner", "discipline", "merit", "terms", "accept"})
        if (l.contains(QLatin1String(w)))
            return 1;
    return 2;
}

QCoro::Task<bool> HttpService::isInternetConneced() {
    if (auto &hook = instance().m_hooks.connected) {
        const bool up = co_await hook();
        co_return up;
    }
    if (auto *c = Di::tryFind<ConnectivityService>())
        co_return co_await c->checkConnectivity();
    co_return true;
}

QList<QPair<QString, QString>> HttpService::flattenFields(const Json &params) {
    QList<QPair<QString, QString>> out;
    if (!params.is_object())
        return out;
    for (auto it = params.begin(); it != params.end(); ++it)
        http_service_detail::flattenInto(out, QString::fromStdString(it.key()), it.value());
    return out;
}

bool HttpService::isLoggedSecret(const QString &name) { return http_service_detail::isLoggedSecret(name); }

QString HttpService::maskSecrets(const QString &text) {
    QString out = SecretMask::maskText(text);
    const QString token = http_service_detail::tokenToMask(instance().m_hooks);
    if (token.size() >= 4)
        out.replace(token, QStringLiteral("***"));
    return out;
}

QString HttpService::maskedStart(const QString &text, qsizetype limit) {
    if (text.size() <= limit)
        return maskSecrets(text);
    const qsizetype n = limit > 0 && text[limit - 1].isHighSurrogate() ? limit - 1 : limit;
    QString out = maskSecrets(text.left(n));
    // A session token the cut goes through is not found whole: its start is masked too.
    const QString token = http_service_detail::tokenToMask(instance().m_hooks);
    for (qsizetype k = std::min(token.size() - 1, out.size()); k >= 4; --k) {
        if (QStringView(out).endsWith(QStringView(token).left(k))) {
            out.chop(k);
            out += QStringLiteral("***");
            break;
        }
    }
    return out + QChar(0x2026);
}

void HttpService::logFormData(const QList<QPair<QString, QString>> &fields, const QStringList &fileFields) {
    QStringList parts;
    // Field names are shown; the values of secrets, codes and personal details are not, and free
    // texts only by their length (an empty one is shown: it says the field was sent blank).
    using http_service_detail::FieldShown;
    parts.reserve(fields.size());
    for (const auto &[name, value] : fields) {
        const FieldShown shown = http_service_detail::shownAs(name);
        parts << name + QStringLiteral(": ") +
                     (shown == FieldShown::Masked || (shown == FieldShown::MaskedUnlessEmpty && !value.isEmpty())
                          ? QStringLiteral("***")
                      : shown == FieldShown::LengthUnlessEmpty && !value.isEmpty() ? http_service_detail::lengthOnly(value)
                                                                                   : http_service_detail::loggedValue(value));
    }
    QString line = QStringLiteral("📤 Form fields: {") + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    // Secret fields are masked by name above; the session token may still sit in another value.
    const QString token = http_service_detail::tokenToMask(instance().m_hooks);
    if (token.size() >= 4)
        line.replace(token, QStringLiteral("***"));
    Console::line(line);
    Console::line(QStringLiteral("📎 Form files: [") + fileFields.join(QStringLiteral(", ")) + QLatin1Char(']'));
}

// The busy flag is one for the whole app: every call out raises it (again, should a page have
// lowered it meanwhile) and it goes down only when the last of them has ended.
void HttpService::raiseLoading(Call &call) {
    if (call.loadingRound)
        return;
    call.loadingRound = m_busyRound;
    ++m_busyCalls;
    if (m_hooks.setLoading)
        m_hooks.setLoading(true);
}

void HttpService::lowerLoading(Call &call) {
    const bool held = call.loadingRound == m_busyRound;
    call.loadingRound = 0;
    if (held && m_busyCalls > 0 && --m_busyCalls == 0 && m_hooks.setLoading)
        m_hooks.setLoading(false);
}

void HttpService::forgetBusyCallsForTests() {
    m_busyCalls = 0;
    ++m_busyRound;
}

// coroutine-check: allow (no member is used after the await)
QCoro::Task<GatewayReply> HttpService::send(Json params, QString action, CallOptions options, SuccessFn onSuccess,
                                            FailFn onFail) {
    auto call = std::make_shared<Call>();
    call->params = params.is_object() ? std::move(params) : Json::object();
    call->action = std::move(action);
    call->hadContext = !options.context.isNull();
    call->opts = std::move(options);
    call->onSuccess = std::move(onSuccess);
    call->onFail = std::move(onFail);
    GatewayReply reply = co_await run(call);
    // The parameters of a large form (a file's text) are freed on a worker, not the window's thread.
    if (http_service_detail::formBytes(call->params, nullptr) >= OffThreadRelease::kFrom)
        OffThreadRelease::release(std::exchange(call->params, Json::object()));
    co_return reply;
}

namespace http_service_detail {
GatewayReply deliver(HttpService::SuccessFn &cb, bool allowed, GatewayReply::Kind kind, Json value) {
    GatewayReply r;
    r.kind = kind;
    r.value = std::move(value);
    if (allowed && cb)
        cb(r.value); // may throw: the caller turns that into the exception path
    return r;
}

GatewayReply failed(HttpService::FailFn &cb, bool allowed, const QString &error) {
    GatewayReply r;
    r.kind = GatewayReply::Kind::Failed;
    r.error = error;
    if (allowed && cb) {
        try {
            cb(error);
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("❌ Failure callback threw: ") + HttpService::maskSecrets(stdText(e)));
        } catch (...) {
            Console::line(QStringLiteral("❌ Failure callback threw"));
        }
    }
    return r;
}
} // namespace http_service_detail

// coroutine-check: allow (the gateway is created once and never deleted)
QCoro::Task<GatewayReply> HttpService::run(std::shared_ptr<Call> call) {
    Json &params = call->params;
    const CallOptions &o = call->opts;
    // Room for the common fields at once, the values moved: a growing ordered map copies its
    // entries (their keys cannot be moved), reserve() too, and a value may be a file's megabytes of text.
    JsonRoom::reserve(params, params.size() + 8);
    try {
        // The session is read inside: a token that cannot be read (a locked secret store) is a
        // failed call like any other, not an exception out of send.
        call->token = m_hooks.token ? m_hooks.token() : QString();
        call->sentFor = SentFor::now();
        // Common fields.
        const QString schoolId = m_hooks.schoolId ? m_hooks.schoolId() : QString();
        if (o.isLaravelPath.isEmpty()) {
            if (TypeUtil::field(params, "path").is_null())
                params["path"] = call->action;
            params["fromWeb"] = "0";
            params["platform"] = "android";
            params["token"] = call->token;
            params["school_logo"] = m_hooks.schoolLogo ? m_hooks.schoolLogo() : QString();
            if (TypeUtil::field(params, "SID").is_null())
                params["SID"] = schoolId;
        } else {
            // The second API is told who asks the same way: by the session's token.
            params["token"] = call->token;
        }
        if (o.bytesToFile && o.fileExtention) {
            std::string encoded = co_await Base64Field::encode(*o.bytesToFile);
            params["imageBytes"] = std::move(encoded);
            params["fileExtention"] = *o.fileExtention;
        }
        if (TypeUtil::field(params, "school_id").is_null())
            params["school_id"] = schoolId;

        // Offline rules.
        bool offline = false;
        if (!o.bypassOfflineQueue && FeatureFlags::isOn(QStringLiteral("offline_queue_enabled"))) {
            const bool connected = co_await isInternetConneced();
            offline = !connected;
        }
        if (offline) {
            const QString a = call->action;
            IOfflineWriteQueue *queue = IOfflineWriteQueue::instance();
            const bool financial = queue ? queue->isFinancialOperation(a) : IOfflineWriteQueue::isFinancialEndpoint(a);
            if (financial)
                co_return http_service_detail::failed(call->onFail, call->callbacksAllowed(), QString::fromLatin1(kOfflineFinancialText));
            // A one-time code, PIN or other secret is never written to disk for a later replay, and
            // a write stored without it would go out incomplete.
            if (isWriteOperation(a) &&
                (IOfflineWriteQueue::carriesOneTimeCode(params) || IOfflineWriteQueue::carriesSecret(params, call->token)))
                co_return http_service_detail::failed(call->onFail, call->callbacksAllowed(), QString::fromLatin1(kOfflineFinancialText));
            // A file part travels beside the parameters, and the queue keeps only the parameters:
            // stored, the write would go out later without its file.
            if (isWriteOperation(a) && o.file)
                co_return http_service_detail::failed(call->onFail, call->callbacksAllowed(), QString::fromLatin1(kOfflineFinancialText));
            // The session that made the write ended while the connection was checked (signed out,
            // or another user signed in): kept now, it would belong to the next user and be
            // replayed under their session.
            if (isWriteOperation(a) && (m_hooks.token ? m_hooks.token() : QString()) != call->token)
                co_return http_service_detail::failed(call->onFail, call->callbacksAllowed(),
                                                      QStringLiteral("Failed to save offline: the session ended before the change was saved"));
            if (isWriteOperation(a)) {
                QString error;
                QString id;
                bool financialRefusal = false;
                try {
                    if (!queue)
                        throw std::runtime_error("no offline queue available");
                    const Json &sid = TypeUtil::field(params, "SID");
                    const Json &uid = TypeUtil::field(params, "user_id");
                    const QString method = o.method == HttpMethod::Get ? QStringLiteral("GET") : QStringLiteral("POST");
                    const QString sidText = sid.is_null() ? QString() : TypeUtil::textForm(sid);
                    const QString uidText = uid.is_null() ? QString() : TypeUtil::textForm(uid);
                    const int priority = operationPriority(a);
                    // Handed over, not copied: nothing reads the parameters once the write is queued.
                    id = co_await queue->queueOperation(a, method, std::move(params), priority, sidText, uidText);
                } catch (const OfflineFinancialOperationException &) {
                    financialRefusal = true;
                } catch (const OfflineCodeOperationException &) {
                    financialRefusal = true;
                } catch (const OfflineSecretOperationException &) {
                    financialRefusal = true;
                } catch (const std::exception &e) {
                    error = http_service_detail::stdText(e);
                }
                if (financialRefusal)
                    co_return http_service_detail::failed(call->onFail, call->callbacksAllowed(), QString::fromLatin1(kOfflineFinancialText));
                if (!error.isNull())
                    co_return http_service_detail::failed(call->onFail, call->callbacksAllowed(), QStringLiteral("Failed to save offline: ") + maskSecrets(error));
                Json queued = {{"success", true}, {"queued", true}, {"operation_id", id},
                               {"message", "Saved locally. Will sync when online."}};
                co_return http_service_detail::deliver(call->onSuccess, call->callbacksAllowed(), GatewayReply::Kind::Queued, std::move(queued));
            }
            // Reads go out and fail there.
        }

        if (o.showLoadingIndicator)
            raiseLoading(*call);
        // Counted while out, so that closing the window can warn that a change may be lost.
        std::optional<WriteOut> counted;
        if (isWriteOperation(call->action))
            counted.emplace();
        const QDateTime sentAt = Clock::now();
        GatewayReply reply = co_await transfer(call);
        // A change saved now is newer than any the queue still holds of the same record: those
        // must not go out after it. The queue's own replays settle that themselves.
        if (reply.confirmed() && isWriteOperation(call->action) && !o.bypassOfflineQueue && call->sentFor.sameSession()) {
            try {
                if (IOfflineWriteQueue *queue = IOfflineWriteQueue::instance())
                    queue->deliveredOnline(call->action, call->params, sentAt);
            } catch (const std::exception &e) {
                Console::line(QStringLiteral("⚠️ Offline queue not told of a saved change: ") + maskSecrets(http_service_detail::stdText(e)));
            }
        }
        co_return reply;
    } catch (const std::exception &e) {
        co_return failWithException(*call, http_service_detail::stdText(e));
    } catch (...) {
        co_return failWithException(*call, QStringLiteral("unknown error"));
    }
}

// coroutine-check: allow (the gateway is created once and never deleted)
QCoro::Task<GatewayReply> HttpService::transfer(std::shared_ptr<Call> call) {
    const CallOptions &o = call->opts;
    Json &params = call->params;
    const bool skipForm = params.contains("_skipFormData");
    const bool isGet = o.method == HttpMethod::Get;

    QList<QPair<QString, QString>> fields;
    std::optional<http_service_detail::EncodedForm> built;
    const FormFile *inMemory = o.file && o.file->path.isEmpty() ? &*o.file : nullptr;
    if (!isGet && !skipForm && !(o.file && !inMemory) &&
        http_service_detail::formBytes(params, inMemory) >= http_service_detail::kFormOnWorkerFrom) {
        // Nothing else reads or changes the parameters while the call waits for the form.
        const Json *source = &params;
        std::optional<FormFile> file = o.file;
        QFuture<std::shared_ptr<http_service_detail::BuiltForm>> building = QtConcurrent::run([source, file = std::move(file)] {
            auto out = std::make_shared<http_service_detail::BuiltForm>();
            try {
                out->fields = flattenFields(*source);
                out->form = http_service_detail::encodeMultipart(out->fields, file ? &*file : nullptr);
            } catch (const std::exception &e) {
                out->error = e.what();
            }
            return out;
        });
        const std::shared_ptr<http_service_detail::BuiltForm> form = co_await building;
        if (!form->error.empty())
            throw std::runtime_error("Failed to create form data: " + form->error);
        fields = std::move(form->fields);
        built = std::move(form->form);
    }
    try {
        if (!built && (!skipForm || isGet))
            fields = flattenFields(params);
    } catch (const std::exception &e) {
        throw std::runtime_error("Failed to create form data: " + std::string(e.what()));
    }

    QString url = o.isLaravelPath.isEmpty() ? URLS::keyControllerUrl() : URLS::laravelBase() + o.isLaravelPath;
    QNetworkRequest req;
    req.setRawHeader("Connection", "keep-alive");
    req.setRawHeader("Keep-Alive", "timeout=300, max=1000");
    // "application/json" on every request; a multipart body brings its own type instead.
    if (isGet || skipForm)
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    // The form carries the session token (and passwords): a redirect is followed only on the same
    // host, never to another one, which would receive the form again or answer in the backend's place.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    req.setMaximumRedirectsAllowed(m_options.maxRedirects);

    QNetworkReply *raw = nullptr;
    // Only a read by its name may be resent by Qt after a dropped connection; a write, or a name
    // that says neither (a recovery mail, a generated report), goes out once.
    const bool once = !BackendActions::isReplayableRead(call->action);
    const auto post = [&](QByteArray body) {
        return once ? OnceBody::post(client(), req, std::move(body)) : client().post(req, body);
    };
    if (isGet) {
        QByteArray encoded = QUrl(url).toEncoded();
        const QByteArray query = http_service_detail::encodeQuery(fields);
        if (!query.isEmpty())
            encoded += (encoded.contains('?') ? '&' : '?') + query;
        req.setUrl(QUrl::fromEncoded(encoded, QUrl::StrictMode));
        raw = client().get(req);
    } else if (!skipForm) {
        logFormData(fields, o.file ? QStringList{o.file->field} : QStringList{});
        req.setUrl(QUrl(url));
        if (o.file && !o.file->path.isEmpty()) {
            // A file named by its path is read from disk while it goes out (it may be large), and
            // goes out once like any write.
            auto device = std::make_unique<QFile>(o.file->path);
            if (!device->open(QIODevice::ReadOnly))
                throw std::runtime_error("Cannot read " + o.file->fileName.toStdString());
            const MultipartForm::File part{o.file->field, o.file->fileName, o.file->contentType};
            MultipartForm::Encoded form = MultipartForm::encode(fields, &part);
            req.setHeader(QNetworkRequest::ContentTypeHeader, form.contentType);
            raw = OnceBody::post(client(), req, std::move(form.head), std::move(device), std::move(form.tail));
        } else {
            const bool large = built.has_value();
            const auto form = built ? std::move(*built) : http_service_detail::encodeMultipart(fields, o.file ? &*o.file : nullptr);
            req.setHeader(QNetworkRequest::ContentTypeHeader, form.contentType);
            raw = post(form.body);
            // A form made on a worker is freed on one: its fields hold the file's text again.
            if (large)
                OffThreadRelease::release(std::move(fields));
        }
    } else {
        req.setUrl(QUrl(url));
        raw = post(dumpJson(params));
    }
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(raw, [](QNetworkReply *r) { r->deleteLater(); });

    // Time-outs: connecting, then no progress while sending or while waiting for the reply. Why
    // the transfer was cut off (a time-out, a body over the size limit) is kept in `stopped`.
    const int receiveMs = o.receiveTimeoutMs.value_or(m_options.receiveTimeoutMs);
    QString stopped;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QString phase = QStringLiteral("Connection timeout");
    int phaseMs = m_options.connectTimeoutMs;
    // Once the whole request has gone out the backend may act on it, whatever happens next.
    bool sentInFull = false;
    // From then on the whole reply has a limit too: one trickling in a byte at a time never
    // trips the no-progress limit. Sending is not counted, so uploads are not cut short.
    const int replyTotalMs = receiveMs + m_options.replyTotalTimeoutMs;
    QTimer replyClock;
    replyClock.setSingleShot(true);
    auto arm = [&](const QString &p, int ms) {
        phase = p;
        phaseMs = ms;
        watchdog.start(ms);
        if (sentInFull && !replyClock.isActive() && stopped.isEmpty())
            replyClock.start(replyTotalMs);
    };
    QObject::connect(&watchdog, &QTimer::timeout, raw, [&, raw] {
        if (stopped.isEmpty())
            stopped = phase + QStringLiteral(": no progress within ") + QString::number(phaseMs / 1000.0) + QStringLiteral(" s");
        raw->abort();
    });
    QObject::connect(&replyClock, &QTimer::timeout, raw, [&, raw] {
        if (stopped.isEmpty())
            stopped = QStringLiteral("Receive timeout: no complete reply within ") + QString::number(replyTotalMs / 1000.0) +
                      QStringLiteral(" s");
        raw->abort();
    });
    QObject::connect(raw, &QNetworkReply::uploadProgress, &watchdog, [&](qint64 sent, qint64 total) {
        if (sent < total) {
            arm(QStringLiteral("Send timeout"), m_options.sendTimeoutMs);
        } else {
            sentInFull = sentInFull || total > 0;
            arm(QStringLiteral("Receive timeout"), receiveMs);
        }
    });
    if (o.onUploadProgress) {
        auto progress = o.onUploadProgress;
        QObject::connect(raw, &QNetworkReply::uploadProgress, raw, [progress](qint64 sent, qint64 total) { progress(sent, total); });
    }
    QObject::connect(raw, &QNetworkReply::requestSent, &watchdog, [&] {
        sentInFull = true;
        arm(QStringLiteral("Receive timeout"), receiveMs);
    });
    // A body over the limit (announced or as it comes) ends the transfer: the abort is left to the
    // next turn, so the reply is not torn down under its own report.
    const qint64 maxBody = m_options.maxReplyBytes;
    QObject::connect(raw, &QNetworkReply::downloadProgress, &watchdog, [&, raw](qint64 received, qint64 total) {
        sentInFull = sentInFull || received > 0; // a failed transfer ends with a (0, 0) report
        if (maxBody > 0 && (received > maxBody || total > maxBody)) {
            if (stopped.isEmpty()) {
                stopped = QStringLiteral("Reply too large: more than %1 MB").arg(double(maxBody) / (1024 * 1024), 0, 'g', 4);
                watchdog.stop();
                replyClock.stop();
                QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
            }
            return;
        }
        arm(QStringLiteral("Receive timeout"), receiveMs);
    });
    watchdog.start(phaseMs);

    // The body is taken as it arrives, at most a piece a turn, straight into room made for the
    // whole of it: copied out in one go at the end, a reply of megabytes held the window's thread
    // for 4-24 ms. The bytes are the same.
    QByteArray received;
    auto takePiece = [&received, &stopped, raw] { // true while more is waiting
        if (!stopped.isEmpty())
            return false; // cut off: nothing more is taken in
        const qint64 n = std::min(raw->bytesAvailable(), http_service_detail::kBodyPiece);
        if (n <= 0)
            return false;
        if (received.isEmpty()) {
            // Room for the whole body at once when its length is known (and believable).
            const qint64 expected = raw->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (expected > n && expected <= http_service_detail::kMaxReservedBody)
                received.reserve(qsizetype(expected));
        }
        const qsizetype at = received.size();
        received.resize(at + qsizetype(n));
        const qint64 got = raw->read(received.data() + at, n);
        received.resize(at + qsizetype(std::max<qint64>(got, 0)));
        return got > 0 && raw->bytesAvailable() > 0;
    };
    bool pieceDue = false;
    std::function<void()> takeArriving;
    auto receiving = std::make_unique<QObject>(); // the pieces' connection and turns end with it
    takeArriving = [&] {
        pieceDue = takePiece();
        if (pieceDue)
            QTimer::singleShot(0, receiving.get(), takeArriving);
    };
    QObject::connect(raw, &QNetworkReply::readyRead, receiving.get(), [&] {
        if (!pieceDue)
            takeArriving();
    });

    QPointer<HttpService> alive(this);
    co_await raw;
    watchdog.stop();
    replyClock.stop();

    // The transfer has ended: flags down.
    lowerLoading(*call);
    if (m_hooks.clearUploading)
        m_hooks.clearUploading();

    const QVariant statusAttr = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Until a status arrives, a failure after the request went out leaves its outcome unknown.
    call->outcomeUnknown = sentInFull;
    call->unreachable = !sentInFull && !statusAttr.isValid() &&
                        (stopped.isEmpty() ? http_service_detail::isConnectFailure(raw->error())
                                           : stopped.startsWith(QLatin1String("Connection timeout")));
    if (!stopped.isEmpty())
        throw http_service_detail::TransferError(stopped.toStdString());
    if (!statusAttr.isValid())
        throw http_service_detail::TransferError(maskSecrets(raw->errorString()).toStdString());
    const int status = statusAttr.toInt();
    call->outcomeUnknown = false;
    // What is still waiting is taken the same way, a turn at a time.
    receiving.reset();
    while (takePiece())
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    const QByteArray body = std::move(received);
    if (raw->error() != QNetworkReply::NoError && raw->error() < QNetworkReply::ContentAccessDenied) {
        // A connection broken mid-reply (a truncated body) is a transfer error, not a reply.
        call->outcomeUnknown = true;
        throw http_service_detail::TransferError(maskSecrets(raw->errorString()).toStdString());
    }
    if (status >= 500) {
        // A proxy's "bad gateway" or "gateway timeout" does not say whether the backend behind it acted.
        call->outcomeUnknown = status == 502 || status == 504;
        throw http_service_detail::TransferError(("Bad response: status " + QString::number(status)).toStdString());
    }
    const QByteArray contentType = raw->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    if (body.size() >= http_service_detail::kLargeReplyBytes) {
        // Another status is read as JSON for its statusBody only, without the text rewrite.
        const bool jsonType = status != 200 || http_service_detail::isJsonContentType(contentType);
        const URLS::Rewrite rewrite = jsonType ? URLS::Rewrite{} : URLS::currentRewrite();
        const QByteArray listApart = http_service_detail::listApartFor(o, status);
        QFuture<std::shared_ptr<http_service_detail::ReadBody>> reading = QtConcurrent::run(
            OffThreadReader::pool(), [body, jsonType, rewrite, listApart] { return http_service_detail::readBody(body, jsonType, rewrite, listApart); });
        call->body = co_await reading;
    }
    co_return judge(*call, status, body, contentType);
}

ReplyVerdict HttpService::judgeReply(int status, const QByteArray &body, const QByteArray &contentType,
                                     const QString &path, const CallOptions &o, std::shared_ptr<http_service_detail::ReadBody> preRead) {
    using namespace http_service_detail;
    using K = GatewayReply::Kind;
    ReplyVerdict v;
    // Each hands the verdict over once (a large reply is moved, never copied).
    auto fail = [&v](QString error) {
        v.kind = K::Failed;
        v.error = std::move(error);
        return std::move(v);
    };
    auto give = [&v](K kind, Json value) {
        v.kind = kind;
        v.value = std::move(value);
        return std::move(v);
    };

    if (status != 200) {
        // The body is outside text that may echo the request: masked before anyone sees it. Only
        // its start is read (at most 3 bytes make one character): a page of megabytes took the
        // window's thread a fifth of a second to decode and mask whole.
        const QString s = maskedStart(QStringLiteral("StatusCode => ") + QString::number(status) + QStringLiteral(" : ") +
                                          QString::fromUtf8(body.left(kShownFailure * 3 + 4)),
                                      kShownFailure);
        v.consoleLine = s;
        if (preRead)
            v.statusBody = preRead->error.empty() ? std::move(preRead->value).value_or(Json()) : Json();
        else
            v.statusBody = tryParseJson(body).value_or(Json());
        if (status != 401) {
            v.track = true;
            v.trackText = s;
        }
        return fail(s);
    }

    Json value;
    const bool jsonType = isJsonContentType(contentType);
    const std::shared_ptr<ReadBody> read = preRead ? std::move(preRead)
                                                   : readBody(body, jsonType, jsonType ? URLS::Rewrite{} : URLS::currentRewrite(),
                                                              listApartFor(o, status));
    if (jsonType) {
        if (!read->error.empty()) {
            v.malformed = QString::fromStdString(read->error); // the exception path
            return fail(v.malformed);
        }
        value = std::move(read->value).value_or(Json());
    } else {
        const QString text = QString::fromUtf8(body);
        if (text.isEmpty())
            return give(K::Unconfirmed, Json::array());
        if (!read->value) {
            if (text.contains(QLatin1String("could not connect database"), Qt::CaseInsensitive)) {
                v.toast = ReplyVerdict::Toast::Error;
                v.toastText = QStringLiteral("The server is currently unavailable. Please try again later.");
                v.track = true;
                v.trackText = QStringLiteral("Database connection error");
                return fail(maskedStart(QStringLiteral("Database connection error: ") + text.left(kShownFailure),
                                        kShownFailure));
            }
            return give(K::Refused, Json{{"success", false}, {"message", text}});
        }
        value = std::move(*read->value);
    }

    if (!value.is_object())
        return give(K::Unconfirmed, std::move(value));

    const Json &code = TypeUtil::field(value, "code");
    if (code.is_number() && !code.is_boolean() && code.get<double>() == 401.0) {
        const Json &desc = TypeUtil::field(value, "desc");
        return fail(QStringLiteral("Unauthorized: ") + (desc.is_null() ? QStringLiteral("Session expired") : TypeUtil::textForm(desc)));
    }
    if (code.is_number() && !code.is_boolean() && code.get<double>() == 404.0)
        return fail(QStringLiteral("Route not found: ") + path);

    const Json &success = TypeUtil::field(value, "success");
    const bool isTrue = success.is_boolean() && success.get<bool>();
    const bool isFalse = success.is_boolean() && !success.get<bool>();
    const Json &desc = TypeUtil::field(value, "desc");
    // An empty "desc" says nothing: no pop-up with a title alone.
    if (!desc.is_null() && o.shouldShowPopup && !TypeUtil::textForm(desc).trimmed().isEmpty()) {
        v.toast = isTrue ? ReplyVerdict::Toast::Success : ReplyVerdict::Toast::Error;
        v.toastText = TypeUtil::textForm(desc);
    }

    if (isFalse) {
        const Json &said = TypeUtil::field(value, {"desc", "message"});
        if (!said.is_null())
            v.refusal = TypeUtil::textForm(said);
        v.refusedReply = value;
        if (path == QLatin1String("pos_createTransaction")) {
            const Json &ec = TypeUtil::field(value, "error_code");
            Json r = {{"_error", true},
                      {"desc", desc.is_null() ? Json("Transaction failed") : desc},
                      {"error_code", ec.is_null() ? Json(500) : ec}};
            return give(K::Refused, std::move(r));
        }
        if (passThroughActions().contains(path))
            return give(K::Refused, std::move(value));
        if (emptyListActions().contains(path))
            return give(K::Refused, Json::array());
        return give(K::Refused, ensureCorrectType(Json::array(), o.kind));
    }
    if (isTrue) {
        if (o.succeededMappingKey.isEmpty()) {
            v.list = std::move(read->list);
            return give(K::Confirmed, std::move(value));
        }
        const auto it = value.find(o.succeededMappingKey.toStdString());
        Json mapped = it == value.end() ? Json() : std::move(*it);
        return give(K::Confirmed, std::move(mapped));
    }
    const Json &returned = TypeUtil::field(value, "returned");
    const bool returnedZero = returned.is_string() && returned.get_ref<const std::string &>() == "0";
    const Json &mapped = o.succeededMappingKey.isEmpty() ? value : TypeUtil::field(value, o.succeededMappingKey.toStdString());
    if (!returnedZero && !mapped.is_null()) {
        Json given = ensureCorrectType(mapped, o.kind);
        // The list belongs to the reply's map only while that map is the value as it is.
        if (o.succeededMappingKey.isEmpty() && given == value)
            v.list = std::move(read->list);
        return give(K::Unconfirmed, std::move(given));
    }
    v.valueMissing = !returnedZero;
    return give(K::Unconfirmed, ensureCorrectType(Json::array(), o.kind));
}

GatewayReply HttpService::judge(Call &call, int status, const QByteArray &body, const QByteArray &contentType) {
    using namespace http_service_detail;
    ReplyVerdict v = judgeReply(status, body, contentType, pathOf(call.params, call.action), call.opts, std::move(call.body));
    if (!v.malformed.isEmpty()) {
        call.outcomeUnknown = status == 200; // the backend answered, but what it did cannot be read
        throw std::runtime_error(v.malformed.toStdString());
    }
    if (!v.consoleLine.isEmpty())
        Console::line(v.consoleLine);
    // The school's words are for whoever made the call: after a sign-out, another sign-in or a move
    // to another school they would be told to the next user or school, so nothing is shown.
    const bool stillHere = call.sentFor.unchanged();
    if (stillHere && v.toast == ReplyVerdict::Toast::Success)
        KToasties::successful(v.toastText);
    else if (stillHere && v.toast == ReplyVerdict::Toast::Error)
        KToasties::error(v.toastText);
    if (v.track)
        trackFailure(call, v.trackText);
    const bool allowed = call.callbacksAllowed();
    if (v.kind == GatewayReply::Kind::Failed) {
        GatewayReply r = failed(call.onFail, allowed, v.error);
        r.status = status;
        r.statusBody = std::move(v.statusBody);
        return r;
    }
    GatewayReply r = deliver(call.onSuccess, allowed, v.kind, std::move(v.value));
    r.list = std::move(v.list);
    r.status = status;
    r.refusal = v.refusal;
    r.refusedReply = std::move(v.refusedReply);
    r.valueMissing = v.valueMissing;
    return r;
}

GatewayReply HttpService::failWithException(Call &call, const QString &error) {
    const QString s = QStringLiteral("Exception in request ") + URLS::apiBase() + QStringLiteral(" url => ") + maskSecrets(error);
    Console::line(maskSecrets(s));
    lowerLoading(call);
    trackFailure(call, s);
    // The call is over: its parameters go to the report, not copied (they may hold a file's text).
    if (!call.params.empty())
        reportError(std::move(call.params));
    GatewayReply r = http_service_detail::failed(call.onFail, call.callbacksAllowed(), s);
    r.outcomeUnknown = call.outcomeUnknown;
    r.unreachable = call.unreachable;
    return r;
}

void HttpService::reportError(Json params) {
    const Json &path = TypeUtil::field(params, "path");
    QString pathPrev = path.is_null() ? QString() : TypeUtil::textForm(path);
    // The text of a large call (a file's text of megabytes) is made on a worker, as its form was:
    // on the window's thread reading it whole held the window 50 ms for a 32 MB file.
    if (http_service_detail::formBytes(params, nullptr) >= http_service_detail::kFormOnWorkerFrom) {
        fireAndForget(reportLargeError(std::move(params), std::move(pathPrev)), QStringLiteral("error report"));
        return;
    }
    postErrorReport(http_service_detail::reportBody(params), pathPrev);
}

// coroutine-check: allow (the gateway is created once and never deleted)
QCoro::Task<> HttpService::reportLargeError(Json params, QString pathPrev) {
    QFuture<QString> making = QtConcurrent::run([p = std::move(params)] { return http_service_detail::reportBody(p); });
    const QString body = co_await making;
    postErrorReport(body, pathPrev);
}

void HttpService::postErrorReport(const QString &body, const QString &pathPrev) {
    // Best effort: sent without waiting, its outcome ignored.
    QList<QPair<QString, QString>> fields = {
        {QStringLiteral("postBody"), maskSecrets(body)},
        {QStringLiteral("path_prev"), pathPrev},
        {QStringLiteral("path"), QStringLiteral("errorsAdd")}};
    QNetworkRequest req{QUrl(URLS::keyControllerUrl())};
    req.setTransferTimeout(m_options.receiveTimeoutMs);
    // The failed call's fields go with it: kept on the same host, as the call itself (see transfer).
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    const auto form = http_service_detail::encodeMultipart(fields);
    req.setHeader(QNetworkRequest::ContentTypeHeader, form.contentType);
    QNetworkReply *reply = client().post(req, form.body);
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

void HttpService::trackFailure(Call &call, const QString &error) {
    if (call.opts.bypassOfflineQueue)
        return;
    // Only reads are kept for a replay: a write (or a name that says neither) that failed may
    // have been carried out by the backend all the same.
    const QString path = http_service_detail::pathOf(call.params, call.action);
    if (!BackendActions::isReplayableRead(path))
        return;
    // The session that made the call has ended (signed out, or another user signed in) while it
    // was out: its failure is not kept, or the next session would replay the last one's reads.
    // A session that cannot be read now may not be the one that made the call: not kept either.
    QString token;
    try {
        token = m_hooks.token ? m_hooks.token() : QString();
    } catch (...) {
        return;
    }
    if (token != call.token)
        return;
    try {
        if (auto *tracker = Di::tryFind<FailedApiTracker>())
            tracker->trackFailedCall(path, maskSecrets(error), call.params, std::nullopt, call.sentFor.school);
    } catch (...) {
    }
}

QString GatewayReply::stillRunningText(const QString &job) {
    return QStringLiteral("No reply came in time: ") + job +
           QStringLiteral(" may still be running. Please check whether it finished before running it again.");
}

WriteOutcome WriteOutcome::of(const GatewayReply &reply) {
    // Only a confirmation (or an offline copy kept) counts as done: a reply without a truth
    // "success" (an empty body, an error map at status 200, a bare list) confirms nothing.
    return WriteOutcome{reply.confirmedOrQueued(), ReplyText::backendText(reply), !reply.delivered() && reply.outcomeUnknown,
                        reply.kind == GatewayReply::Kind::Queued};
}
