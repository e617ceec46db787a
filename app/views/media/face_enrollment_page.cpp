#include "views/media/face_enrollment_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "controllers/learners/class_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "services/learners/school_directory.h"
#include "services/media/face_enrollment_service.h"
#include "utils/gateway/sent_for.h"
#include "utils/http_service.h"
#include "utils/urls.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/input/person_list_view.h"
#include "widgets/kit_keyboard.h"
#include "widgets/loading_widget.h"
#include "widgets/style/app_style.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/material_icons.h"
#include "widgets/safe_image.h"

namespace face_enrollment_page_detail {
const QColor kBlue(0x21, 0x96, 0xF3);
const QColor kGreen(0x4C, 0xAF, 0x50);
const QColor kRed(0xF4, 0x43, 0x36);
const QColor kGrey(0x9E, 0x9E, 0x9E);
constexpr char16_t kFaceMark = 0xe87c; // face
constexpr char16_t kStopMark = 0xe047; // stop

// The darker shade of a status colour that texts are written in: the status colours themselves
// read at under 4.5:1 on white, and serve the marks, borders and buttons.
QColor textShade(const QColor &status) {
    if (status == kGreen)
        return QColor(0x2E, 0x7D, 0x32);
    if (status == kRed)
        return QColor(0xC6, 0x28, 0x28);
    if (status == kBlue)
        return QColor(0x15, 0x65, 0xC0);
    if (status == kGrey)
        return QColor(0x61, 0x61, 0x61);
    return status;
}

class ServiceEnroller : public FaceEnroller {
public:
    QCoro::Task<> init() override { co_await m_service.init(); }
    bool modelReady() const override { return m_service.modelReady(); }
    QCoro::Task<QSet<qint64>> enrolledLearners() override {
        const QSet<qint64> enrolled = co_await FaceEnrollmentService::enrolledLearnersOffThread();
        co_return enrolled;
    }
    QCoro::Task<bool> enrollFromPhoto(qint64 learnerId, qint64 sid, QString photoUrl) override {
        const bool ok = co_await m_service.enrollFromPhoto(learnerId, sid, photoUrl);
        co_return ok;
    }
    QCoro::Task<> fullSync() override { co_await m_service.fullSync(); }
    QCoro::Task<> dispose() override { co_await m_service.dispose(); }

private:
    FaceEnrollmentService m_service;
};

// The enroller stays alive until its work is done, even when the page has closed.
QCoro::Task<> syncQuietly(std::shared_ptr<FaceEnroller> enroller) {
    try {
        co_await enroller->fullSync();
    } catch (const std::exception &) {
    }
}
QCoro::Task<> release(std::shared_ptr<FaceEnroller> enroller) {
    try {
        co_await enroller->dispose();
    } catch (const std::exception &) {
    }
}

std::optional<qint64> wholeNumber(const QString &text) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

QString admissionOrId(const LearnersModal &l) { return l.toelatingsnommer.trimmed().isEmpty() ? l.id : l.toelatingsnommer; }

// What a row carries besides its name (the display role).
enum Role { IdRole = Qt::UserRole, PhotoRole, StatusRole, StatusTextRole, ColourRole };
constexpr int kAvatar = 44; // a circle of radius 22
constexpr int kPad = 10;

// A learner as a white card: the round photo (a person mark while it loads or when there is
// none), the name, the status in its colour and the status mark at the right end. Photos come
// through the kit's cached photo source, so a repaint costs no download.
class LearnerCardDelegate : public QStyledItemDelegate {
public:
    // `spinAngle`: where the spinner of a learner being enrolled stands now.
    LearnerCardDelegate(QListView *view, std::function<int()> spinAngle)
        : QStyledItemDelegate(view), m_view(view), m_spinAngle(std::move(spinAngle)) {}

    QSize sizeHint(const QStyleOptionViewItem &opt, const QModelIndex &) const override {
        const int w = m_view->viewport()->width() - 2 * m_view->spacing();
        return {w > 0 ? w : opt.rect.width(), kAvatar + 2 * kPad};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &idx) const override {
        using S = FaceEnrollmentPage::EnrollStatus;
        const auto status = S(idx.data(StatusRole).toInt());
        const QColor colour = idx.data(ColourRole).value<QColor>();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const bool strong = status == S::Enrolled || status == S::Failed;
        const qreal border = strong ? 1.5 : 1;
        const QRectF card = QRectF(opt.rect).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        p->setPen(QPen(strong ? colour : kGrey, border));
        p->setBrush(Qt::white);
        p->drawRoundedRect(card, 8, 8);

        const QRect avatar(opt.rect.left() + 12, opt.rect.top() + (opt.rect.height() - kAvatar) / 2, kAvatar, kAvatar);
        KPersonRow row;
        row.photoUrl = idx.data(PhotoRole).toString();
        QPixmap photo;
        if (!row.photoUrl.isEmpty()) {
            QPointer<QListView> view(m_view);
            photo = PersonListView::photoFor(row.photoUrl, [view] {
                if (view)
                    view->viewport()->update();
            });
        }
        PersonListView::paintAvatar(*p, avatar, row, SafeImage::trueColoursIn(photo, m_view->viewport()));

        const QRect mark(opt.rect.right() - 12 - 24, opt.rect.top() + (opt.rect.height() - 24) / 2, 24, 24);
        paintMark(*p, mark, status, colour, m_spinAngle ? m_spinAngle() : 0);

        const int x = avatar.right() + 13;
        const int width = mark.left() - 8 - x;
        const QFont nameFont = KTextStyle{QString(), QColor(), 15, 600}.font();
        const QFont statusFont = KTextStyle{QString(), QColor(), 13, 400}.font();
        const QFontMetrics nameMetrics(nameFont), statusMetrics(statusFont);
        const int block = nameMetrics.height() + 2 + statusMetrics.height();
        const int top = opt.rect.top() + (opt.rect.height() - block) / 2;
        p->setFont(nameFont);
        p->setPen(QColor(0, 0, 0, 222));
        p->drawText(QRect(x, top, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    nameMetrics.elidedText(idx.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
        p->setFont(statusFont);
        p->setPen(textShade(colour));
        p->drawText(QRect(x, top + nameMetrics.height() + 2, width, statusMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    statusMetrics.elidedText(idx.data(StatusTextRole).toString(), Qt::ElideRight, width));
        p->restore();
    }

private:
    static void paintMark(QPainter &p, const QRect &r, FaceEnrollmentPage::EnrollStatus status, const QColor &colour, int angle) {
        using S = FaceEnrollmentPage::EnrollStatus;
        if (status == S::Processing) {
            // A small spinner: three quarters of a ring, turned a step at each tick of the page.
            p.setPen(QPen(colour, 2.5, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            p.drawArc(QRectF(r).adjusted(4, 4, -4, -4), -angle * 16, 270 * 16);
            return;
        }
        char16_t icon = 0xe836; // radio_button_unchecked: an empty circle
        if (status == S::Enrolled)
            icon = MaterialIcons::checkCircle;
        else if (status == S::Failed || status == S::AddressRefused)
            icon = MaterialIcons::error;
        else if (status == S::NoPhoto)
            icon = MaterialIcons::byName(QStringLiteral("image_not_supported")) ? MaterialIcons::byName(QStringLiteral("image_not_supported"))
                                                                               : MaterialIcons::brokenImage;
        p.setFont(MaterialIcons::font(24));
        p.setPen(colour);
        p.drawText(r, Qt::AlignCenter, MaterialIcons::glyph(icon));
    }

    QListView *m_view;
    std::function<int()> m_spinAngle;
};
} // namespace face_enrollment_page_detail

FaceEnrollmentPage::FaceEnrollmentPage(std::shared_ptr<FaceEnroller> enroller, QWidget *parent)
    : QWidget(parent), m_enroller(enroller ? std::move(enroller) : std::make_shared<face_enrollment_page_detail::ServiceEnroller>()) {
    using namespace face_enrollment_page_detail;
    setObjectName(QStringLiteral("faceEnrollmentPage"));
    auto *body = new QWidget(this);
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(16, 12, 16, 12);
    col->setSpacing(8);

    m_count = new QLabel(body);
    m_count->setObjectName(QStringLiteral("learnerCount"));
    m_count->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600;"));
    col->addWidget(m_count);
    m_already = new QLabel(body);
    m_already->setObjectName(QStringLiteral("alreadyEnrolled"));
    m_already->setStyleSheet(QStringLiteral("color: %1;").arg(textShade(kGreen).name()));
    col->addWidget(m_already);
    m_summary = new QLabel(body);
    m_summary->setObjectName(QStringLiteral("enrollSummary"));
    m_summary->setWordWrap(true);
    col->addWidget(m_summary);

    m_button = new QPushButton(body);
    m_button->setObjectName(QStringLiteral("enrollAllButton"));
    m_button->setMinimumHeight(48);
    m_button->setAutoDefault(true);
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_enrolling)
            stopEnrolling();
        else
            fireAndForget(enrollAll(), QStringLiteral("Face enrolment"));
    });
    col->addWidget(m_button);

    m_searchField = new QLineEdit(body);
    m_searchField->setObjectName(QStringLiteral("faceSearch"));
    m_searchField->setPlaceholderText(QStringLiteral("Search learners..."));
    m_searchField->setAccessibleName(QStringLiteral("Search learners"));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->addAction(MaterialIcons::icon(MaterialIcons::search, kGrey, 20), QLineEdit::LeadingPosition);
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_search = text;
        rebuild();
    });
    col->addWidget(m_searchField);

    m_progress = new QProgressBar(body);
    m_progress->setObjectName(QStringLiteral("enrollProgress"));
    m_progress->setFixedHeight(4);
    m_progress->setTextVisible(false);
    col->addWidget(m_progress);

    m_busy = new LoadingWidget(QStringLiteral("Loading learners..."), body);
    m_busy->setObjectName(QStringLiteral("learnersLoading"));
    col->addWidget(m_busy, 1);

    LoadFailedOptions failed;
    failed.objectName = QStringLiteral("learnersLoadFailed");
    failed.retryName = QStringLiteral("learnersRetry");
    failed.retryAccessibleName = QStringLiteral("Retry loading learners");
    failed.icon = true;
    failed.onRetry = [this] {
        // Retry hides while the learners are read again: pressed from the keyboard, the keyboard
        // waits on the page, back on Retry if the read fails again, on Enroll All once they come.
        if (window()->focusWidget() == m_failed->retryButton())
            KitKeyboard::parkOn(this);
        fireAndForget(loadLearners(), QStringLiteral("Face enrolment learners"));
    };
    m_failed = new LoadFailedView(QStringLiteral("Learners could not be loaded."), failed, body);
    col->addWidget(m_failed);

    m_model = new QStandardItemModel(this);
    m_list = new QListView(body);
    m_list->setObjectName(QStringLiteral("faceLearnerList"));
    m_list->setAccessibleName(QStringLiteral("Learners"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new LearnerCardDelegate(m_list, [this] { return m_spinAngle; }));
    // The spinner of the learner being enrolled turns while they are: only their row is drawn again.
    m_spinTimer = new QTimer(this);
    m_spinTimer->setInterval(33);
    connect(m_spinTimer, &QTimer::timeout, this, [this] {
        m_spinAngle = (m_spinAngle + 12) % 360;
        for (auto it = m_statuses.constBegin(); it != m_statuses.constEnd(); ++it)
            if (it.value() == EnrollStatus::Processing)
                for (auto row = m_rowOf.constFind(it.key()); row != m_rowOf.constEnd() && row.key() == it.key(); ++row)
                    m_list->viewport()->update(m_list->visualRect(m_model->index(row.value(), 0)));
    });
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSpacing(4);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setUniformItemSizes(true);
    col->addWidget(m_list, 1);

    m_badge = new QLabel(this);
    m_badge->setObjectName(QStringLiteral("enrolledBadge"));
    // A shade darker than the bar under it, so that the white count reads.
    m_badge->setStyleSheet(QStringLiteral("background: rgba(0,0,0,0.3); color: white; border-radius: 16px; padding: 4px 12px;"));
    // A pill in the middle of the bar: as high as twice its corner radius, not the bar's height.
    m_badge->setFixedHeight(32);
    m_badge->setAlignment(Qt::AlignCenter);

    // The body below the bar fills the rest of the page, on white, so the list has the page's
    // height and the coloured texts read.
    body->setObjectName(QStringLiteral("faceEnrollmentBody"));
    body->setAutoFillBackground(true);
    QPalette white = body->palette();
    white.setColor(QPalette::Window, Qt::white);
    body->setPalette(white);
    // The bar: the title in white on the app's blue, flat, the count badge at its right end.
    auto *bar = new PlainAppBar(QStringLiteral("Face Enrollment"), false, {m_badge}, this);
    bar->setObjectName(QStringLiteral("faceEnrollmentBar"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(bar, 0);
    outer->addWidget(body, 1);
    rebuild();
    fireAndForget(loadLearners(), QStringLiteral("Face enrolment learners"));
}

FaceEnrollmentPage::~FaceEnrollmentPage() {
    m_enrolling = false;
    fireAndForget(face_enrollment_page_detail::release(m_enroller), QStringLiteral("Face enrolment release"));
}

QString FaceEnrollmentPage::displayName(const LearnersModal &l) {
    const QString full = l.fullName.isEmpty() ? l.name + QLatin1Char(' ') + l.surname : l.fullName;
    return full.trimmed();
}

QString FaceEnrollmentPage::photoUrl(const LearnersModal &l) {
    const QString sid = SchoolDirectory::selectedSid().trimmed();
    const QString number = face_enrollment_page_detail::admissionOrId(l).trimmed();
    if (sid.isEmpty() || number.isEmpty())
        return QString();
    // Both parts come from replies: encoded so that neither can leave the photos folder.
    QString url = URLS::keyAssets() + QStringLiteral("/images/channels/") + QString::fromUtf8(QUrl::toPercentEncoding(sid)) +
                  QStringLiteral("/Fotos/") + QString::fromUtf8(QUrl::toPercentEncoding(number)) + QStringLiteral(".jpg");
    // A learner's photo is shown to the school's staff and the learner's family only: the address
    // carries the session, as the photo proxy's does (the image caches key it without the token).
    QString token;
    try {
        token = HttpService::instance().sessionToken();
    } catch (...) {
        // A session that cannot be read (a locked secret store) asks without one, and is refused.
    }
    if (!token.isEmpty())
        url += QStringLiteral("?token=") + QString::fromUtf8(QUrl::toPercentEncoding(token));
    return url;
}

qint64 FaceEnrollmentPage::passSid() {
    QString sid;
    if (auto *classes = Di::tryFind<ClassController>())
        sid = classes->selectedClass.get().sid;
    if (sid.trimmed().isEmpty())
        sid = SchoolDirectory::selectedSid();
    return face_enrollment_page_detail::wholeNumber(sid).value_or(0);
}

QList<LearnersModal> FaceEnrollmentPage::filteredLearners() const {
    if (m_search.isEmpty())
        return m_learners;
    const QString needle = m_search.toLower();
    QList<LearnersModal> out;
    for (const LearnersModal &l : m_learners) {
        const QString name = displayName(l);
        if (name.toLower().contains(needle) || face_enrollment_page_detail::admissionOrId(l).toLower().contains(needle))
            out.append(l);
    }
    return out;
}

QString FaceEnrollmentPage::statusText(const QString &learnerId) const {
    switch (status(learnerId)) {
    case EnrollStatus::Processing:
        return QStringLiteral("Processing...");
    case EnrollStatus::Enrolled:
        return QStringLiteral("Enrolled");
    case EnrollStatus::Failed:
        // Without the model no photo could ever be enrolled: say that, not "no face".
        return m_modelMissing ? QStringLiteral("Face model not available") : QStringLiteral("No face detected in photo");
    case EnrollStatus::NoPhoto:
        return QStringLiteral("No photo available");
    case EnrollStatus::AddressRefused:
        return QStringLiteral("Photo address not allowed");
    case EnrollStatus::NotEnrolled:
        break;
    }
    return QStringLiteral("Not enrolled");
}

void FaceEnrollmentPage::recountEnrolled() {
    int n = 0;
    for (const LearnersModal &l : m_learners)
        if (status(l.id) == EnrollStatus::Enrolled)
            ++n;
    m_enrolledCount = n;
}

QCoro::Task<> FaceEnrollmentPage::loadLearners() {
    QPointer<FaceEnrollmentPage> alive(this);
    std::shared_ptr<FaceEnroller> enroller = m_enroller;
    m_loading = true;
    rebuild();
    try {
        // The school's first page read again, with the further pages learner management has shown
        // (opened over it, the page lists every learner shown there). A list that came after a
        // sign-out, another sign-in or a change of school is the last school's: it is read again
        // for the one now selected.
        std::optional<QList<LearnersModal>> learners;
        SentFor asked;
        do {
            asked = SentFor::now();
            learners = co_await Di::find<ClassController>().loadLearnersShown();
            if (!alive)
                co_return;
        } while (!asked.unchanged());
        // Learners that could not be read are not "0 learners in class": the page says so, with
        // Retry, and keeps any it had.
        m_loadFailed = !learners;
        if (learners) {
            m_learners = *learners;
            m_learnersFor = asked;
        }
        co_await enroller->init();
        if (!alive)
            co_return;
        m_modelMissing = !enroller->modelReady();
        // Thousands of stored faces are opened on a worker; the page may close meanwhile.
        const QSet<qint64> enrolled = co_await enroller->enrolledLearners();
        if (!alive)
            co_return;
        for (const LearnersModal &l : m_learners)
            if (const auto id = face_enrollment_page_detail::wholeNumber(l.id); id && enrolled.contains(*id))
                m_statuses[l.id] = EnrollStatus::Enrolled;
        recountEnrolled();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error loading learners: ") + QString::fromUtf8(e.what()));
    }
    if (!alive)
        co_return;
    m_loading = false;
    rebuild();
    if (window()->focusWidget() == this && KitKeyboard::parkedAfterPress(this) && m_button->isVisible()) {
        KitKeyboard::clearParked(this);
        m_button->setFocus(Qt::OtherFocusReason);
    }
}

QCoro::Task<> FaceEnrollmentPage::enrollAll() {
    QPointer<FaceEnrollmentPage> alive(this);
    using face_enrollment_page_detail::wholeNumber;
    // A stopped pass still finishing its learner blocks a new one: no learner is enrolled twice.
    if (m_enrolling || m_passRunning)
        co_return;
    // The learners on view were read at another school or in another session: they are not
    // enrolled under this one. The list is read again and the pass waits for the next press.
    if (!m_learnersFor.unchanged()) {
        co_await loadLearners();
        co_return;
    }
    std::shared_ptr<FaceEnroller> enroller = m_enroller;
    m_enrolling = true;
    m_passRunning = true;
    m_passDone = false;
    m_processed = 0;
    m_failedCount = 0;
    m_passEnrolled = 0;
    m_total = 0;
    rebuild();
    // The pass belongs to the session it started in: its closing sync runs only in that one.
    const FaceSyncService::Session started = FaceSyncService::currentSession();
    co_await enroller->init();
    if (!alive)
        co_return;
    m_modelMissing = !enroller->modelReady();
    const qint64 sid = passSid();
    QList<LearnersModal> queue;
    for (const LearnersModal &l : m_learners)
        if (status(l.id) != EnrollStatus::Enrolled)
            queue.append(l);
    m_total = int(queue.size());
    rebuild();
    for (const LearnersModal &l : queue) {
        if (!m_enrolling)
            break;
        // Signed out or switched: the rest of this school's learners are not enrolled under the
        // session now current.
        if (FaceSyncService::currentSession() != started) {
            m_enrolling = false;
            break;
        }
        const QString key = l.id;
        const std::optional<qint64> id = wholeNumber(key);
        if (!id) {
            ++m_processed;
            showState();
            continue;
        }
        const QString url = photoUrl(l);
        if (url.isEmpty() || !FaceEnrollmentService::photoAddressAllowed(url)) {
            m_statuses[key] = url.isEmpty() ? EnrollStatus::NoPhoto : EnrollStatus::AddressRefused;
            ++m_processed;
            ++m_failedCount;
            showState();
            showRow(key);
            continue;
        }
        m_statuses[key] = EnrollStatus::Processing;
        showState();
        showRow(key);
        const bool enrolled = co_await enroller->enrollFromPhoto(*id, sid, url);
        if (!alive)
            break;
        m_statuses[key] = enrolled ? EnrollStatus::Enrolled : EnrollStatus::Failed;
        if (enrolled)
            ++m_passEnrolled;
        else
            ++m_failedCount;
        ++m_processed;
        recountEnrolled();
        showState();
        showRow(key);
    }
    if (FaceSyncService::currentSession() == started)
        fireAndForget(face_enrollment_page_detail::syncQuietly(enroller), QStringLiteral("Face data sync"));
    else
        Console::line(QStringLiteral("FaceEnrollment: the session changed; the sync after the pass is skipped"));
    if (!alive)
        co_return;
    m_enrolling = false;
    m_passRunning = false;
    m_passDone = true;
    rebuild();
}

void FaceEnrollmentPage::stopEnrolling() {
    m_enrolling = false;
    rebuild();
}

void FaceEnrollmentPage::rebuild() {
    showState();
    showRows();
}

bool FaceEnrollmentPage::rowSpinnerTurning() const { return m_spinTimer->isActive(); }

void FaceEnrollmentPage::spinWhileProcessing() {
    bool processing = false;
    for (const EnrollStatus s : std::as_const(m_statuses))
        processing = processing || s == EnrollStatus::Processing;
    if (processing && !m_spinTimer->isActive())
        m_spinTimer->start();
    else if (!processing)
        m_spinTimer->stop();
}

void FaceEnrollmentPage::showState() {
    using namespace face_enrollment_page_detail;
    const int all = int(m_learners.size());
    m_badge->setText(QString::number(m_enrolledCount) + QStringLiteral(" / ") + QString::number(all));
    m_count->setText(QString::number(all) + QStringLiteral(" learners in class"));
    m_already->setText(QString::number(m_enrolledCount) + QStringLiteral(" already enrolled"));
    m_already->setVisible(!m_loading && m_enrolledCount >= 1);
    m_busy->setVisible(m_loading);
    const bool unread = !m_loading && m_loadFailed && m_learners.isEmpty();
    m_failed->setVisible(unread);
    m_badge->setVisible(!unread);
    if (unread)
        m_already->hide();
    for (QWidget *w : {static_cast<QWidget *>(m_count), static_cast<QWidget *>(m_button), static_cast<QWidget *>(m_searchField),
                       static_cast<QWidget *>(m_list)})
        w->setVisible(!m_loading && !unread);

    QString button;
    QColor fill = kBlue;
    char16_t mark = kFaceMark;
    if (m_enrolling) {
        button = QStringLiteral("Stop (%1/%2)").arg(m_processed).arg(m_total);
        fill = kRed;
        mark = kStopMark;
    } else if (m_passRunning) {
        button = QStringLiteral("Stopping...");
        fill = kGrey;
    } else {
        button = m_enrolledCount == all ? QStringLiteral("Re-enroll All") : QStringLiteral("Enroll All from Photos");
    }
    m_button->setText(button);
    m_button->setAccessibleName(button);
    if (mark != m_buttonMark) { // drawn once per change, not once per learner of a pass
        m_buttonMark = mark;
        m_button->setIcon(MaterialIcons::icon(mark, Qt::white, 20));
        m_button->setIconSize(QSize(20, 20));
    }
    m_button->setEnabled(m_enrolling || !m_passRunning);
    m_button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 8px; font-weight: 600; }")
                                .arg(fill.name()));
    m_progress->setVisible(m_enrolling);
    m_progress->setRange(0, std::max(1, m_total));
    m_progress->setValue(m_total == 0 ? 0 : m_processed);

    // The outcome is said plainly: a missing model or failures are never shown as success.
    QString summary;
    QColor summaryColour = kGreen;
    if (m_modelMissing) {
        summary = QStringLiteral("The face model is not available: faces cannot be enrolled on this computer.");
        summaryColour = kRed;
    }
    if (m_passDone) {
        const QString outcome = QStringLiteral("%1 of %2 enrolled, %3 failed").arg(m_passEnrolled).arg(m_total).arg(m_failedCount) +
                                (m_processed < m_total ? QStringLiteral(" (stopped)") : QString());
        summary = summary.isEmpty() ? outcome : summary + QLatin1Char('\n') + outcome;
        if (m_failedCount > 0 || m_processed < m_total)
            summaryColour = kRed;
    }
    m_summary->setText(summary);
    m_summary->setStyleSheet(QStringLiteral("color: %1;").arg(textShade(summaryColour).name()));
    m_summary->setVisible(!summary.isEmpty());
}

void FaceEnrollmentPage::showRows() {
    using namespace face_enrollment_page_detail;
    // The same learners as the rows shown: the rows are updated where they stand, so the list
    // keeps its scroll position and the keyboard its row.
    const QList<LearnersModal> shown = filteredLearners();
    bool sameRows = m_model->rowCount() == shown.size();
    for (qsizetype i = 0; sameRows && i < shown.size(); ++i)
        sameRows = m_model->item(int(i))->data(IdRole).toString() == shown[i].id;
    if (!sameRows) {
        m_model->clear();
        m_rowOf.clear();
    }
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const LearnersModal &l = shown[i];
        QStandardItem *item = sameRows ? m_model->item(int(i)) : new QStandardItem;
        item->setText(displayName(l));
        item->setData(l.id, IdRole);
        item->setData(photoUrl(l), PhotoRole);
        showStatusOn(item);
        if (!sameRows) {
            m_model->appendRow(item);
            m_rowOf.insert(l.id, int(i));
        }
    }
    spinWhileProcessing();
}

// A pass moving on changes one learner: only their row is written again. Every row written for
// every learner made a pass over a school slower at each step.
void FaceEnrollmentPage::showRow(const QString &learnerId) {
    for (auto it = m_rowOf.constFind(learnerId); it != m_rowOf.constEnd() && it.key() == learnerId; ++it)
        if (QStandardItem *item = m_model->item(it.value()))
            showStatusOn(item);
    spinWhileProcessing();
}

void FaceEnrollmentPage::showStatusOn(QStandardItem *item) const {
    using namespace face_enrollment_page_detail;
    const QString id = item->data(IdRole).toString();
    const EnrollStatus s = status(id);
    const QColor colour = s == EnrollStatus::Enrolled ? kGreen
                          : s == EnrollStatus::Failed || s == EnrollStatus::AddressRefused ? kRed
                          : s == EnrollStatus::Processing ? kBlue
                                                          : kGrey;
    item->setData(colour, ColourRole);
    item->setData(int(s), StatusRole);
    item->setData(statusText(id), StatusTextRole);
    item->setData(item->text() + QStringLiteral(", ") + statusText(id), Qt::AccessibleTextRole);
}
