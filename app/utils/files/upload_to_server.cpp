#include "utils/files/upload_to_server.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <memory>
#include <qcoro/qcoronetworkreply.h>

#include "core/console.h"
#include "plugins/plugins.h"
#include "utils/formatters.h"
#include "utils/http_service.h"
#include "utils/network/multipart_form.h"
#include "utils/network/once_body.h"
#include "utils/type_util.h"
#include "utils/urls.h"

namespace upload_to_server_detail {
bool isSuccess(const Json &v) {
    if (v.is_boolean())
        return v.get<bool>();
    if (v.is_string())
        return v.get_ref<const std::string &>() == "true";
    if (v.is_number())
        return v.get<double>() == 1.0;
    return false;
}

class UploadFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file's own name, without the folders a name may carry ("../../x.jpg", "C:\\Scans\\x.jpg"):
// the server keeps the file under its folder and this name, so a name with folders would have it
// stored, or a stored one looked for, elsewhere. Empty when nothing of a name is left.
QString ownName(const QString &name) {
    QString base = name;
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    base = base.section(QLatin1Char('/'), -1);
    return base == QLatin1String(".") || base == QLatin1String("..") ? QString() : base;
}

std::optional<UploadCategory> categoryOf(const QString &text) {
    if (text == QLatin1String("News")) return UploadCategory::News;
    if (text == QLatin1String("Notes")) return UploadCategory::Notes;
    if (text == QLatin1String("Purchases")) return UploadCategory::Purchases;
    if (text == QLatin1String("Assets/Invoices")) return UploadCategory::AssetInvoices;
    if (text == QLatin1String("Assets/Warranty")) return UploadCategory::AssetWarranty;
    return std::nullopt;
}
} // namespace upload_to_server_detail

QString Uploads::folderOf(UploadCategory category) {
    switch (category) {
    case UploadCategory::News: return QStringLiteral("News");
    case UploadCategory::Notes: return QStringLiteral("Notes");
    case UploadCategory::VoiceNotes: return QStringLiteral("VoiceNotes");
    case UploadCategory::Videos: return QStringLiteral("Videos");
    case UploadCategory::MealPhotos: return QStringLiteral("MealPhotos");
    case UploadCategory::Purchases: return QStringLiteral("Purchases");
    case UploadCategory::AssetInvoices: return QStringLiteral("Assets/Invoices");
    case UploadCategory::AssetWarranty: return QStringLiteral("Assets/Warranty");
    case UploadCategory::Logos: return QStringLiteral("logos");
    case UploadCategory::MedicalAid: return QStringLiteral("MedicalAid");
    }
    return {};
}

QCoro::Task<std::optional<QString>> Uploads::uploadToServer(QString fileName, QByteArray bytes, UploadCategory category,
                                                            QString schoolId, UploadCallbacks cb) {
    const UploadResult r = co_await upload(std::move(fileName), std::move(bytes), category, std::move(schoolId), std::move(cb));
    co_return r.ok ? std::optional<QString>(r.name) : std::nullopt;
}

QCoro::Task<UploadResult> Uploads::upload(QString fileName, QByteArray bytes, UploadCategory category, QString schoolId,
                                          UploadCallbacks cb) {
    using namespace upload_to_server_detail;
    auto running = [&](double p) {
        if (cb.onRunning)
            cb.onRunning(p);
    };
    bool unknown = false;
    QString reason;
    auto fail = [&]() -> UploadResult {
        if (cb.onError)
            cb.onError();
        return UploadResult{QString(), false, unknown, reason};
    };
    running(0);
    running(25);
    const QString token = HttpService::instance().sessionToken();
    if (token.isEmpty())
        co_return fail();
    fileName = ownName(fileName);
    if (fileName.isEmpty()) {
        Console::line(QStringLiteral("Upload failed: no file name"));
        co_return fail();
    }
    try {
        const QList<QPair<QString, QString>> fields{{QStringLiteral("sid"), schoolId},
                                                    {QStringLiteral("category"), folderOf(category)},
                                                    {QStringLiteral("fileName"), fileName},
                                                    {QStringLiteral("token"), token},
                                                    {QStringLiteral("path"), QStringLiteral("universalUpload")}};
        const MultipartForm::File part{QStringLiteral("file"), fileName};
        const MultipartForm::Encoded form = MultipartForm::encode(fields, &part);
        running(50);

        QNetworkRequest req{QUrl(URLS::keyControllerUrl())};
        // The form carries the session token: redirected only on the same host (see HttpService::transfer).
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        req.setHeader(QNetworkRequest::ContentTypeHeader, form.contentType);
        // Once: Qt's own resend after a dropped connection would store the file twice. Closing the
        // window while the file goes out asks first, as for the gateway's writes.
        const HttpService::WriteOut counted;
        // The file's bytes are read where they are while they go out: joined to the form's head and
        // tail first, a file of 32 MB was copied on the window's thread (30 ms).
        auto file = std::make_unique<QBuffer>();
        file->setData(bytes);
        file->open(QIODevice::ReadOnly);
        QNetworkReply *raw = OnceBody::post(HttpService::instance().client(), req, form.head, std::move(file), form.tail);
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(raw, [](QNetworkReply *r) { r->deleteLater(); });
        // The gateway's limits: while the body goes out, no progress for the send limit; once it has
        // gone out, the response must begin within the receive limit. Sending a large file on a slow
        // uplink takes longer than either, so the time spent sending never counts against the reply.
        const int sendMs = HttpService::instance().options().sendTimeoutMs;
        const int responseMs = HttpService::instance().options().receiveTimeoutMs;
        const QString sending = QStringLiteral("send timeout: no progress within ");
        const QString waiting = QStringLiteral("no response within ");
        const QString stalling = QStringLiteral("reply stalled: no progress within ");
        QString timedOut;
        QString phase = sending;
        int phaseMs = sendMs;
        bool answered = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        auto arm = [&](const QString &p, int ms) {
            if (answered)
                return;
            phase = p;
            phaseMs = ms;
            watchdog.start(ms);
        };
        QObject::connect(&watchdog, &QTimer::timeout, raw, [&, raw] {
            timedOut = phase + QString::number(phaseMs / 1000.0) + QStringLiteral(" s");
            raw->abort();
        });
        // The body's own progress says when it has gone out: the client's "request sent" comes once
        // the head is out, before the body.
        bool sentWhole = false;
        QObject::connect(raw, &QNetworkReply::uploadProgress, &watchdog, [&](qint64 sent, qint64 total) {
            if (!timedOut.isEmpty() || total <= 0) // an aborted send reports no progress worth reading
                return;
            if (sent < total) {
                arm(sending, sendMs);
            } else {
                sentWhole = true;
                arm(waiting, responseMs);
            }
        });
        // Once the reply has begun, its body must keep coming: a reply that stops half-way would
        // otherwise leave the upload running for ever.
        auto armStall = [&] {
            phase = stalling;
            phaseMs = responseMs;
            watchdog.start(responseMs);
        };
        QObject::connect(raw, &QNetworkReply::metaDataChanged, &watchdog, [&] {
            answered = true;
            armStall();
        });
        // A reply body over the gateway's size limit ends the upload (the abort is left to the next
        // turn, so the reply is not torn down under its own report).
        const qint64 maxReply = HttpService::instance().options().maxReplyBytes;
        bool tooLarge = false;
        QObject::connect(raw, &QNetworkReply::downloadProgress, &watchdog, [&, raw](qint64 received, qint64 total) {
            if (!tooLarge && maxReply > 0 && (received > maxReply || total > maxReply)) {
                tooLarge = true;
                watchdog.stop();
                QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
            }
            if (answered && timedOut.isEmpty() && !tooLarge)
                armStall();
        });
        watchdog.start(phaseMs);
        co_await raw;
        watchdog.stop();
        const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (tooLarge) {
            unknown = sentWhole; // answered, but what the server did cannot be read
            throw UploadFailed(QStringLiteral("reply too large: more than %1 MB").arg(double(maxReply) / (1024 * 1024), 0, 'g', 4).toStdString());
        }
        // Once the file is out, a missing or broken reply leaves the server's side unknown.
        if (!timedOut.isEmpty())
            unknown = phase == waiting || (phase == stalling && (status == 0 || status == 200 || status == 502 || status == 504));
        else
            unknown = sentWhole && ((raw->error() != QNetworkReply::NoError && (status == 0 || status == 200)) ||
                                    status == 502 || status == 504);
        if (!timedOut.isEmpty())
            throw UploadFailed(timedOut.toStdString());
        const QByteArray body = raw->readAll();
        running(90);
        if (status != 200)
            throw UploadFailed("status " + std::to_string(status));
        const auto parsed = tryParseJson(body);
        if (!parsed || !parsed->is_object() || !isSuccess(TypeUtil::field(*parsed, "success"))) {
            // The school's words for a refusal are shown with the failure; a body that is no
            // JSON map (a proxy's page) says nothing to the user.
            const Json &said = parsed && parsed->is_object() ? TypeUtil::field(*parsed, {"desc", "message"}) : Json();
            if (said.is_string())
                reason = Formatters::leftWhole(jsonString(said).trimmed(), 300);
            throw UploadFailed("refused" + (reason.isEmpty() ? std::string() : ": " + reason.toStdString()));
        }
        running(100);
        const Json &stored = TypeUtil::field(TypeUtil::field(*parsed, "data"), "fileName");
        // The server's name for the file is kept as a name inside its folder, never as a path.
        const QString reported = stored.is_string() ? ownName(jsonString(stored)) : QString();
        const QString name = reported.isEmpty() ? fileName : reported;
        if (cb.onSucc)
            cb.onSucc(name);
        co_return UploadResult{name, true, false};
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Upload failed: ") + HttpService::maskSecrets(QString::fromUtf8(e.what())));
    }
    co_return fail();
}

QCoro::Task<std::optional<QString>> Uploads::uploadTask(QString path, QByteArray bytes,
                                                        std::function<void(const QString &)> onSucc, UploadCallbacks cb) {
    const QStringList pieces = path.split(QLatin1Char('/'));
    std::optional<UploadCategory> category;
    if (pieces.size() >= 3)
        category = upload_to_server_detail::categoryOf(pieces.mid(1, pieces.size() - 2).join(QLatin1Char('/')));
    if (!category) {
        Console::line(pieces.size() < 3 ? QStringLiteral("Invalid path format: ") + path + QStringLiteral(". Expected: SID/Category/FileName")
                                        : QStringLiteral("Unsupported category: ") + pieces.mid(1, pieces.size() - 2).join(QLatin1Char('/')));
        if (cb.onError)
            cb.onError();
        co_return std::nullopt;
    }
    if (onSucc)
        cb.onSucc = std::move(onSucc);
    co_return co_await uploadToServer(pieces.last(), std::move(bytes), *category, pieces.first(), std::move(cb));
}

QCoro::Task<std::optional<PickedFile>> Uploads::pickFile(QStringList uploadAccepted, qint64 maxBytes) {
    auto picker = Plugins::get<IFilePicker>();
    if (!picker)
        co_return std::nullopt;
    FilePickRequest r;
    r.allowedExtensions = uploadAccepted;
    r.withData = true;
    r.maxBytes = maxBytes;
    QList<PickedFile> files;
    try {
        files = co_await picker->pickFiles(r);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("File picker failed: ") + QString::fromUtf8(e.what()));
    }
    if (files.isEmpty())
        co_return std::nullopt;
    const PickedFile &f = files.first();
    if (!hasAcceptedExtension(f.name, uploadAccepted))
        co_return std::nullopt;
    co_return f;
}

bool Uploads::hasAcceptedExtension(const QString &fileName, const QStringList &accepted) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && accepted.contains(fileName.mid(dot + 1), Qt::CaseInsensitive);
}

QString Uploads::getFileExtention(const PickedFile &file) {
    const int dot = file.name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : file.name.mid(dot);
}
