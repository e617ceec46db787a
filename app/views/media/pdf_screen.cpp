#include "views/media/pdf_screen.h"

#include <QAbstractScrollArea>
#include <QBuffer>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <functional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>
#include <stdexcept>

#include "controllers/activities/access_control_controller.h"
#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "core/reply_limit.h"
#include "plugins/i_pdf_document_writer.h"
#include "plugins/plugins.h"
#include "services/media/form_data_storage.h"
#include "ui/navigator.h"
#include "utils/http_service.h"
#include "utils/k_toasties.h"
#include "utils/network/reply_body.h"
#include "utils/platform_utils.h"
#include "utils/urls.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/documents/k_pdf_page.h"
#include "widgets/kit_keyboard.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/material_icons.h"

namespace pdf_screen_detail {
constexpr char16_t kDownload = 0xe2c4;   // file_download
constexpr char16_t kTextFields = 0xe262; // text_fields
constexpr char16_t kSend = 0xe163;

const QString kNotUpdated = QStringLiteral("The form could not be updated with your changes. Please try again.");

QString stripPdf(QString name) { return name.remove(QStringLiteral(".pdf")); }

// The form's file on the host. A name listed with its ending in capitals ("Form.PDF") names a
// file of that name: "Form.PDF.pdf" was asked for, and no such form was ever found.
QString fileOnHost(const QString &fileName) {
    const QString base = stripPdf(fileName);
    return base.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ? base : base + QStringLiteral(".pdf");
}

// One path segment of the address: never empty (except inside the folder), "." or "..", and
// percent-encoded so that "/", "?" and "#" stay inside it.
bool isSegment(const QString &s) { return !s.isEmpty() && s != QLatin1String(".") && s != QLatin1String(".."); }
QString encoded(const QString &s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); }

QToolButton *action(char16_t icon, const QString &name, const char *objectName) {
    auto *b = new QToolButton();
    b->setObjectName(QString::fromLatin1(objectName));
    b->setAccessibleName(name);
    b->setToolTip(name);
    // An action waiting for the form is drawn faint: the style's own disabled form of a white
    // icon is as white, and read as ready to press.
    QIcon drawn = MaterialIcons::icon(icon, Qt::white, 24);
    const QColor faint(255, 255, 255, 100);
    for (const qreal ratio : {1.0, 2.0})
        drawn.addPixmap(MaterialIcons::pixmap(icon, 24, faint, ratio), QIcon::Disabled);
    b->setIcon(drawn);
    b->setAutoRaise(true);
    return b;
}

// A dialog with a title, a text and an "OK" button that closes it with true.
QWidget *messageDialog(const QString &title, const QString &text, const char *objectName) {
    auto *box = new QWidget;
    box->setObjectName(QString::fromLatin1(objectName));
    box->setMinimumWidth(320);
    box->setAutoFillBackground(true);
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(24, 20, 24, 12);
    auto *t = new QLabel(title);
    t->setObjectName(QStringLiteral("dialogTitle"));
    QFont f = t->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    t->setFont(f);
    col->addWidget(t);
    auto *m = new QLabel(text);
    m->setObjectName(QStringLiteral("dialogText"));
    m->setWordWrap(true);
    col->addWidget(m);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("dialogOk"));
    ok->setAccessibleName(QStringLiteral("OK"));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, box, [] { Navigator::instance().back(true); });
    row->addWidget(ok);
    col->addLayout(row);
    ok->setFocus();
    return box;
}

QString number(double v) { return QString::number(v, 'g', 10); }

bool sameSignatures(const SignatureList &a, const SignatureList &b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].fieldName != b[i].fieldName || a[i].bytes != b[i].bytes)
            return false;
    return true;
}

// A filled copy is kept by the form's bare name, but it is the selected school's form: another
// school's form of the same name must open blank, not as this one's filled copy. Linked once
// per channel controller.
void forgetFormsWithTheSchool() {
    static QPointer<ChannelController> linked;
    auto *channels = Di::tryFind<ChannelController>();
    if (!channels || channels == linked)
        return;
    linked = channels;
    ChannelController::onSchoolChanged(&FormDataStorage::instance(), [] { FormDataStorage::instance().clear(); });
}
} // namespace pdf_screen_detail

PdfScreen::PdfScreen(QString fileName, QString folder, bool viewOnly, bool allowDownload, QWidget *parent)
    : QWidget(parent), m_fileName(std::move(fileName)), m_folder(std::move(folder)), m_viewOnly(viewOnly) {
    using namespace pdf_screen_detail;
    setObjectName(QStringLiteral("pdfScreen"));
    QPointer<PdfScreen> self(this);
    QList<QWidget *> actions;
    if (allowDownload) {
        auto *download = action(kDownload, QStringLiteral("Download"), "pdfDownload");
        connect(download, &QToolButton::clicked, this, [self] {
            if (self)
                fireAndForget(self->downloadPdf(), QStringLiteral("pdf download"));
        });
        actions << download;
    }
    if (!m_viewOnly) {
        // The form's texts and signatures can be given once it has opened: before, the text page
        // would list no fields, and its return would fetch the form a second time.
        auto *texts = action(kTextFields, QStringLiteral("Fill in text fields"), "pdfTextFields");
        texts->setEnabled(false);
        m_textsAction = texts;
        connect(texts, &QToolButton::clicked, this, [self] {
            if (self)
                fireAndForget(self->updateFormValues(), QStringLiteral("pdf text fields"));
        });
        m_signaturesAction = action(MaterialIcons::edit, QStringLiteral("Sign"), "pdfSignatures");
        m_signaturesAction->setEnabled(false);
        connect(m_signaturesAction, &QToolButton::clicked, this, [self] {
            if (self)
                fireAndForget(self->editSignatures(), QStringLiteral("pdf signatures"));
        });
        auto *send = action(kSend, QStringLiteral("Submit"), "pdfSubmit");
        connect(send, &QToolButton::clicked, this, [self] {
            if (self)
                fireAndForget(self->submitForm(), QStringLiteral("pdf submit"));
        });
        actions << texts << m_signaturesAction << send;
    }
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(new PlainAppBar(QStringLiteral("PDF Viewer"), true, actions, this));
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("pdfProgress"));
    m_progress->setAccessibleName(QStringLiteral("Loading the document"));
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    l->addWidget(m_progress);
    // A form that cannot be fetched is said so, not left under a progress bar that never ends.
    LoadFailedOptions failed;
    failed.objectName = QStringLiteral("pdfLoadFailed");
    failed.retryName = QStringLiteral("pdfRetry");
    failed.retryAccessibleName = QStringLiteral("Retry loading the form");
    failed.icon = true;
    failed.fill = true;
    failed.onRetry = [self] {
        if (!self)
            return;
        // Retry hides while the form is fetched again: pressed from the keyboard, the keyboard
        // waits on the screen (it went on to Back, which the next Space pressed) and comes back
        // to Retry if it fails again, to the document if it opens.
        if (self->window()->focusWidget() == self->m_failed->retryButton())
            KitKeyboard::parkOn(self);
        self->m_failed->setVisible(false);
        self->m_progress->setVisible(true);
        fireAndForget(self->loadAndModifyPdf(), QStringLiteral("pdf screen"));
    };
    m_failed = new LoadFailedView(QStringLiteral("The form could not be loaded."), failed);
    m_failed->setVisible(false);
    l->addWidget(m_failed, 1);
    m_viewer = new KPdfPage;
    m_viewer->setObjectName(QStringLiteral("pdfViewer"));
    m_viewer->setVisible(false);
    l->addWidget(m_viewer, 1);
    l->addStretch(0);
    fireAndForget(loadAndModifyPdf(), QStringLiteral("pdf screen"));
}

bool PdfScreen::isRequiredField(const QString &name) { return name.endsWith(QLatin1String("_required")); }

std::optional<QByteArray> PdfScreen::convertToBlack(const QByteArray &image) {
    const QImage decoded = QImage::fromData(image);
    if (decoded.isNull())
        return std::nullopt;
    // Greyscale with the alpha channel kept, so a signature without background stays without one.
    QImage grey = decoded.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            const int g = qGray(row[x]);
            row[x] = qRgba(g, g, g, qAlpha(row[x]));
        }
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!grey.save(&buffer, "PNG"))
        return std::nullopt;
    return out;
}

QString PdfScreen::pdfAddress() const {
    using namespace pdf_screen_detail;
    QString school;
    if (auto *channels = Di::tryFind<ChannelController>()) {
        school = channels->channelInfo.get().ID;
        if (school.isEmpty()) // the information not loaded yet: the selected school is the same one
            school = channels->selectedChannel.get().ChannelID;
    }
    const QString file = fileOnHost(m_fileName);
    if (!isSegment(school) || !isSegment(file.chopped(4)))
        return QString();
    QStringList folder;
    for (const QString &part : m_folder.split(QLatin1Char('/'))) {
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return QString();
        folder << encoded(part);
    }
    return URLS::apiBase() + QLatin1Char('/') + folder.join(QLatin1Char('/')) + QLatin1Char('/') + encoded(school) + QLatin1Char('/') +
           encoded(file);
}

QCoro::Task<std::optional<QByteArray>> PdfScreen::loadPdfFromInternet() {
    QPointer<PdfScreen> alive(this);
    // A submit stores the filled copy under the name as given ("Indemnity.pdf" too), so that is
    // where it is looked for first; the name without ".pdf" finds a copy kept under it.
    for (const QString &name : {m_fileName, pdf_screen_detail::stripPdf(m_fileName)}) {
        std::optional<QByteArray> stored = getFormData(name);
        if (!stored)
            continue;
        // A copy submitted here opens as it was left: the form it was made from with the texts
        // and signatures given, so the signatures count as given again (and are not drawn twice).
        if (std::optional<FormDataStorage::Source> source = FormDataStorage::instance().source(name)) {
            m_textValues = source->texts;
            m_signatures->clear();
            for (const auto &[field, png] : source->signatures)
                m_signatures->append(SignatureInfo{png, field});
            co_return source->blank;
        }
        co_return stored;
    }
    const QString address = pdfAddress();
    if (address.isEmpty()) {
        Console::line(QStringLiteral("Error loading PDF from internet: the form's address cannot be built"));
        co_return std::nullopt;
    }
    Console::line(QStringLiteral("Fetching PDF from URL: ") + address);
    QNetworkRequest request{QUrl(address)};
    request.setTransferTimeout(30000);
    // Only the backend host serves forms: no redirect elsewhere.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply *reply = HttpService::instance().client().get(request);
    const auto oversize = ReplyLimit::cap(reply, kMaxFormBytes);
    co_await reply;
    reply->deleteLater();
    if (*oversize) {
        Console::line(QStringLiteral("Error loading PDF from internet: the form is larger than ") + QString::number(kMaxFormBytes) +
                      QStringLiteral(" bytes"));
        co_return std::nullopt;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    const QString error = reply->errorString();
    const bool complete = ReplyBody::complete(*reply, body.size());
    if (!alive)
        co_return std::nullopt;
    if (status == 0) {
        Console::line(QStringLiteral("Error loading PDF from internet: ") + error);
        co_return std::nullopt;
    }
    Console::line(QStringLiteral("Response status: ") + QString::number(status));
    if (status != 200) {
        Console::line(QStringLiteral("Failed to load PDF from internet with status: ") + QString::number(status));
        co_return std::nullopt;
    }
    if (!complete) { // cut off part-way: not the form
        Console::line(QStringLiteral("Error loading PDF from internet: ") + error);
        co_return std::nullopt;
    }
    Console::line(QStringLiteral("PDF fetched successfully"));
    co_return body;
}

// Runs on a worker: touches only its arguments (qpdf documents are per pass).
void PdfScreen::modify(IPdfDocumentWriter &writer, const QByteArray &original, const SignatureList &signatures, Pass &pass) {
    using namespace pdf_screen_detail;
    QString error;
    std::unique_ptr<IPdfDocument> doc = writer.open(original, &error);
    if (!doc)
        throw std::runtime_error(("not a readable PDF: " + error).toStdString());
    pass.isPdf = true;
    const QList<PdfFormField> fields = doc->fields();
    for (int i = 0; i < fields.size(); ++i) {
        const PdfFormField &f = fields[i];
        if (f.kind == PdfFormField::Kind::TextBox) {
            auto held = std::find_if(pass.textValues.begin(), pass.textValues.end(), [&f](const auto &p) { return p.first == f.name; });
            if (held == pass.textValues.end() || held->second.isEmpty()) {
                const QString current = doc->text(i);
                if (held == pass.textValues.end())
                    pass.textValues.append({f.name, current});
                else
                    held->second = current;
            } else if (!doc->setText(i, held->second)) {
                throw std::runtime_error(("cannot write the field " + f.name).toStdString());
            }
            doc->setFont(i, PdfStandardFont::TimesRoman, 12);
            if (isRequiredField(f.name) && !pass.requiredTextFields.contains(f.name))
                pass.requiredTextFields << f.name;
        } else if (f.kind == PdfFormField::Kind::Signature) {
            if (!pass.signatureFields.contains(f.name))
                pass.signatureFields << f.name;
            if (isRequiredField(f.name) && !pass.requiredSignatureFields.contains(f.name))
                pass.requiredSignatureFields << f.name;
        }
    }
    for (const SignatureInfo &s : signatures) {
        for (const PdfFormField &f : fields) {
            if (f.kind != PdfFormField::Kind::Signature || f.name != s.fieldName || f.page < 0)
                continue;
            const std::optional<QByteArray> png = convertToBlack(s.bytes);
            const QImage image = png ? QImage::fromData(*png) : QImage();
            if (image.isNull() || image.width() <= 0 || image.height() <= 0)
                throw std::runtime_error(("cannot decode the signature of " + f.name).toStdString());
            const QRectF b = f.bounds;
            const double scale = std::min(b.width() / image.width(), b.height() / image.height());
            const double w = image.width() * scale, h = image.height() * scale;
            const QRectF target(b.left() + (b.width() - w) / 2, b.top() + (b.height() - h) / 2, w, h);
            if (!doc->drawImage(f.page, *png, target))
                throw std::runtime_error(("cannot draw the signature of " + f.name).toStdString());
            Console::line(QStringLiteral("Drawing signature on page with bounds: ") + number(b.left()) + QStringLiteral(", ") + number(b.top()) +
                          QStringLiteral(", ") + number(b.width()) + QStringLiteral(", ") + number(b.height()));
        }
    }
    const std::optional<QByteArray> saved = doc->save();
    if (!saved)
        throw std::runtime_error("cannot save the document");
    // Qt PDF draws no form fields: the viewer gets a copy with the fields drawn into the page.
    const std::optional<QByteArray> flat = doc->saveFlattened();
    pass.saved = *saved;
    pass.shown = flat.value_or(*saved);
}

PdfScreen::Pass PdfScreen::modified(std::shared_ptr<IPdfDocumentWriter> writer, QByteArray original, SignatureList signatures, Pass state) {
    try {
        if (!writer) {
            // Nothing here can open it: a document that starts as a PDF is still shown as one.
            state.isPdf = original.left(1024).contains("%PDF-");
            throw std::runtime_error("no PDF document writer");
        }
        modify(*writer, original, signatures, state);
    } catch (const std::exception &e) {
        state.error = QString::fromStdString(e.what());
    } catch (...) {
        state.error = QStringLiteral("unknown error");
    }
    return state;
}

QCoro::Task<> PdfScreen::loadAndModifyPdf() {
    QPointer<PdfScreen> alive(this);
    if (!m_original) {
        std::optional<QByteArray> loaded = co_await loadPdfFromInternet();
        if (!alive)
            co_return;
        if (!m_original)
            m_original = loaded;
        if (!m_original) {
            if (!m_readable) {
                m_progress->setVisible(false);
                m_failed->setVisible(true);
            }
            ++m_passes;
            Q_EMIT passFinished();
            co_return;
        }
    }
    const QByteArray original = *m_original;
    // The document is opened, filled, drawn and saved twice on a worker: a large scanned form
    // would otherwise stop the window for each pass.
    const int pass = ++m_passStarted;
    Pass state;
    state.textValues = m_textValues;
    state.signatureFields = m_signatureFields;
    state.requiredTextFields = m_requiredTextFields;
    state.requiredSignatureFields = m_requiredSignatureFields;
    QFuture<Pass> working = QtConcurrent::run(&PdfScreen::modified, Plugins::get<IPdfDocumentWriter>(), original, *m_signatures, std::move(state));
    ++m_passesAtWork;
    const Pass done = co_await working;
    if (!alive)
        co_return;
    --m_passesAtWork;
    if (pass == m_passStarted) { // a newer pass (newer values or signatures) has the last word
        // A pass after the form had opened carried the user's texts or signatures: when it fails,
        // the document shown and kept no longer holds what they gave.
        m_behind = !done.error.isEmpty() && m_bytes.has_value();
        m_textValues = done.textValues;
        m_signatureFields = done.signatureFields;
        m_requiredTextFields = done.requiredTextFields;
        m_requiredSignatureFields = done.requiredSignatureFields;
        if (done.error.isEmpty()) {
            m_bytes = done.saved;
            m_shown = done.shown;
            m_readable = true;
            Console::line(QStringLiteral("PDF data loaded and modified successfully"));
        } else {
            Console::line(QStringLiteral("Error loading and modifying PDF: ") + done.error);
            if (!m_bytes) { // kept as it came
                m_bytes = original;
                m_shown = original;
            }
            m_readable = m_readable || done.isPdf;
            // What came was never a form (a web page served in its place, a damaged file): it is
            // no form to fill or submit, and Retry fetches it again.
            if (!m_readable)
                m_original.reset();
        }
        showBytes();
        if (m_behind)
            KToasties::error(pdf_screen_detail::kNotUpdated);
    }
    ++m_passes;
    Q_EMIT passFinished();
}

void PdfScreen::showBytes() {
    if (!m_bytes)
        return;
    m_progress->setVisible(false);
    if (!m_readable) {
        m_viewer->setVisible(false);
        m_failed->setVisible(true);
        return;
    }
    m_failed->setVisible(false);
    m_viewer->setVisible(true);
    m_viewer->setDocument(m_shown, pdf_screen_detail::fileOnHost(m_fileName));
    if (window()->focusWidget() == this && KitKeyboard::parkedAfterPress(this)) {
        KitKeyboard::clearParked(this);
        if (auto *view = m_viewer->findChild<QAbstractScrollArea *>())
            view->setFocus(Qt::OtherFocusReason);
        else
            m_viewer->setFocus(Qt::OtherFocusReason);
    }
    if (m_signaturesAction)
        m_signaturesAction->setEnabled(true);
    if (m_textsAction)
        m_textsAction->setEnabled(true);
}

QCoro::Task<> PdfScreen::updateFormValues() {
    QPointer<PdfScreen> alive(this);
    if (!m_bytes || !m_readable)
        co_return;
    const FormFieldValues values = m_textValues;
    const QStringList required = m_requiredTextFields;
    const std::function<QWidget *()> page = [values, required] { return new TextInputScreen(values, required); };
    const QVariant result = co_await Navigator::instance().push(page);
    if (!alive || !result.canConvert<FormFieldValues>())
        co_return;
    m_textValues = result.value<FormFieldValues>();
    co_await loadAndModifyPdf();
}

QCoro::Task<> PdfScreen::editSignatures() {
    QPointer<PdfScreen> alive(this);
    if (!m_bytes || !m_readable)
        co_return;
    const QStringList fields = m_signatureFields;
    const QStringList required = m_requiredSignatureFields;
    const std::shared_ptr<SignatureList> list = m_signatures;
    const SignatureList before = *list;
    const std::function<QWidget *()> page = [fields, list, required] { return new SignatureScreen(fields, list, required); };
    const QVariant result = co_await Navigator::instance().push(page);
    if (!alive)
        co_return;
    if (result.canConvert<SignatureList>()) {
        *m_signatures = result.value<SignatureList>();
    } else if (pdf_screen_detail::sameSignatures(before, *m_signatures)) {
        co_return;
    }
    // Left by the back arrow after "Clear signature": the signature is gone from the list, and
    // goes from the document too, or Submit would keep the one the user cleared.
    co_await loadAndModifyPdf();
}

bool PdfScreen::textsComplete() const {
    for (const QString &field : m_requiredTextFields) {
        const auto held = std::find_if(m_textValues.begin(), m_textValues.end(), [&field](const auto &p) { return p.first == field; });
        // Blanks alone fill in nothing: the form would go with the required answer missing.
        if (held == m_textValues.end() || held->second.trimmed().isEmpty())
            return false;
    }
    return true;
}

bool PdfScreen::isFormComplete() const {
    if (!textsComplete())
        return false;
    for (const QString &field : m_requiredSignatureFields)
        if (std::none_of(m_signatures->begin(), m_signatures->end(), [&field](const SignatureInfo &s) { return s.fieldName == field; }))
            return false;
    return true;
}

QCoro::Task<> PdfScreen::submitForm() {
    QPointer<PdfScreen> alive(this);
    using namespace pdf_screen_detail;
    if (!m_bytes) {
        Console::line(QStringLiteral("Error submitting form: the document is not loaded"));
        co_return;
    }
    if (!m_readable && m_passesAtWork == 0) {
        Console::line(QStringLiteral("Error submitting form: the document is not a readable PDF"));
        co_return;
    }
    // The document of the texts and signatures just given may still be at work: what is stored
    // is the document they made, not the one before them.
    if (m_passesAtWork > 0) {
        if (m_submitWaiting)
            co_return;
        m_submitWaiting = true;
        while (m_passesAtWork > 0) {
            co_await qCoro(this, &PdfScreen::passFinished);
            if (!alive)
                co_return;
        }
        m_submitWaiting = false;
        if (!m_bytes || !m_readable) {
            Console::line(QStringLiteral("Error submitting form: the document is not a readable PDF"));
            co_return;
        }
    }
    // The document lacks the newest texts or signatures: storing it would say "Form Submitted"
    // for a form without them. They are kept for the user to give again.
    if (m_behind) {
        Console::line(QStringLiteral("Error submitting form: the document does not hold the latest changes"));
        KToasties::error(pdf_screen_detail::kNotUpdated);
        co_return;
    }
    // Opened for another school or session: its filled copy would be kept as a form of the one
    // now current (and sent with an application there). It is not kept, and the input stays; the
    // user who opened it, now at another school, is told why, and anyone else is told nothing.
    if (!m_openedFor.unchanged()) {
        Console::line(QStringLiteral("Error submitting form: the form was opened at another school or by another user"));
        if (m_openedFor.sameSession())
            KToasties::error(QStringLiteral("This form was opened at another school and was not submitted."));
        co_return;
    }
    DialogOptions o;
    o.dismissible = false;
    o.escapeCloses = false;
    if (!isFormComplete()) {
        o.name = QStringLiteral("Incomplete Form");
        o.escapeCloses = true; // only a notice: Escape closes it as OK does
        const QString problem = QStringLiteral("Please fill in all required fields and signatures.");
        QWidget *dialog = messageDialog(QStringLiteral("Incomplete Form"), problem, "incompleteFormDialog");
        co_await Navigator::instance().showDialog(dialog, o);
        if (!alive)
            co_return;
        // The fields are typed and signed on their own pages: once the notice is closed the
        // action opening the first one left empty (the texts before the signatures) takes the
        // keyboard and says why, until it is pressed.
        QToolButton *opens = textsComplete() ? m_signaturesAction : m_textsAction;
        if (opens) {
            KitKeyboard::toRefusedField(opens, problem);
            connect(opens, &QToolButton::clicked, opens, [opens] { opens->setAccessibleDescription(QString()); }, Qt::SingleShotConnection);
        }
        co_return;
    }
    // The filled copy is this user's and this school's: every copy goes when either changes.
    UserController::clearOnSignOut(&FormDataStorage::instance(), &FormDataStorage::clear);
    pdf_screen_detail::forgetFormsWithTheSchool();
    FormDataStorage::instance().store(m_fileName, *m_bytes);
    if (m_original) {
        FormDataStorage::Source source{*m_original, m_textValues, {}};
        for (const SignatureInfo &s : *m_signatures)
            source.signatures.append({s.fieldName, s.bytes});
        FormDataStorage::instance().storeSource(m_fileName, std::move(source));
    }
    Console::line(QStringLiteral("Form submitted successfully"));
    o.name = QStringLiteral("Form Submitted");
    QWidget *dialog = messageDialog(QStringLiteral("Form Submitted"), QStringLiteral("The form has been submitted successfully."), "formSubmittedDialog");
    const QVariant ok = co_await Navigator::instance().showDialog(dialog, o);
    if (!alive || !ok.toBool())
        co_return;
    Navigator::instance().backFrom(this, true);
    if (auto *gym = Di::tryFind<AccessControlController>())
        gym->update();
}

QCoro::Task<> PdfScreen::downloadPdf() {
    QPointer<PdfScreen> alive(this);
    const QString address = pdfAddress();
    bool opened = false;
    if (!address.isEmpty())
        opened = co_await PlatformUtils::openExternally(QUrl(address));
    if (!alive || opened)
        co_return;
    Console::line(QStringLiteral("Error downloading PDF: Could not launch ") + address);
    // Pressed and nothing happened would leave the user waiting for a download that never comes.
    KToasties::error(address.isEmpty() ? QStringLiteral("The download could not be opened.")
                                       : QStringLiteral("The download could not be opened. Please open ") + address +
                                             QStringLiteral(" in your browser."));
}
