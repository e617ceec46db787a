#include "sample_school.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/console.h"
#include "sample_accounting.h"
#include "sample_channels.h"
#include "sample_chat.h"
#include "sample_home.h"
#include "sample_classroom.h"
#include "sample_marks.h"
#include "sample_assessments.h"
#include "sample_marks_reports.h"
#include "sample_media.h"
#include "sample_pdf_forms.h"
#include "sample_billing.h"
#include "sample_fee_admin.h"
#include "sample_fee_collections.h"
#include "sample_news.h"
#include "sample_activities.h"
#include "sample_fees.h"
#include "sample_identity.h"
#include "sample_panels.h"
#include "sample_teachers.h"
#include "sample_payments.h"
#include "sample_dashboard.h"
#include "stand_in_backend.h"
#include "utils/backend_actions.h"
#include "utils/money/money.h"

namespace sample_school_detail {

const char *const kRefusedSignIn = "Incorrect email or password. Please try again.";

std::optional<Json> readJsonFile(const QString &path, QString *error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot read %1: %2").arg(path, f.errorString());
        return std::nullopt;
    }
    std::optional<Json> j = tryParseJson(f.readAll());
    if (!j)
        *error = QStringLiteral("Not valid JSON: %1").arg(path);
    return j;
}

QString sha256Hex(const QString &text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Constant-time comparison, so a wrong password and a wrong token take the same time.
bool sameText(const QString &a, const QString &b) {
    const QByteArray x = a.toUtf8(), y = b.toUtf8();
    if (x.size() != y.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < x.size(); ++i)
        diff |= static_cast<unsigned char>(x[i] ^ y[i]);
    return diff == 0;
}

} // namespace sample_school_detail

bool SampleSchool::load(const QString &fixturesDir, QString *error) {
    using namespace sample_school_detail;
    m_doneWrites = std::make_shared<DoneWrites>();
    QString ignored;
    if (!error)
        error = &ignored;
    const QDir dir(fixturesDir);
    if (!dir.exists()) {
        *error = QStringLiteral("Fixture folder not found: %1").arg(fixturesDir);
        return false;
    }
    m_accounts.clear();
    m_replies.clear();
    const std::optional<Json> users = readJsonFile(dir.filePath("users.json"), error);
    if (!users)
        return false;
    if (!users->is_array()) {
        *error = QStringLiteral("users.json must hold a list of accounts");
        return false;
    }
    for (const Json &u : *users) {
        if (!u.is_object() || !u.contains("email") || !u.contains("user"))
            continue;
        m_accounts.append({jsonString(u["email"]).trimmed().toLower(), jsonString(u.value("passwordSha256", Json()))
                                                                           .toLower(),
                           jsonString(u.value("token", Json())), u["user"]});
    }
    const QStringList files = dir.entryList({"*.json"}, QDir::Files, QDir::Name);
    for (const QString &name : files) {
        if (name == "users.json")
            continue;
        const std::optional<Json> reply = readJsonFile(dir.filePath(name), error);
        if (!reply)
            return false;
        m_replies.insert(QFileInfo(name).completeBaseName(), dumpJson(*reply));
    }
    QFile feed(dir.filePath("appcast.xml"));
    m_appcast = feed.open(QIODevice::ReadOnly) ? feed.readAll() : QByteArray();
    QFile wideLogo(dir.filePath("home/expand_logo_desc.png"));
    m_wideLogo = wideLogo.open(QIODevice::ReadOnly) ? wideLogo.readAll() : QByteArray();
    m_channels = std::make_shared<SampleChannels>();
    if (!m_channels->load(fixturesDir, error))
        return false;
    m_channels->useSessions([this](const QString &token) { return m_identity ? m_identity->userOfToken(token) : QString(); });
    m_home = std::make_shared<SampleHome>();
    if (!m_home->load(fixturesDir, error))
        return false;
    m_home->useSessions([this](const QString &token) { return m_identity ? m_identity->userOfToken(token) : QString(); });
    m_home->useRoles([channels = m_channels](const QString &uid, const QString &sid, const QString &roleId) {
        return channels->holdsRole(uid, sid, roleId);
    });
    m_chat = std::make_shared<SampleChat>();
    if (!m_chat->load(fixturesDir, error))
        return false;
    m_chat->useSessions([this](const QString &token) { return m_identity ? m_identity->userOfToken(token) : QString(); });
    m_chat->useRoles([channels = m_channels](const QString &uid, const QString &sid, const QString &roleId) {
        return channels->holdsRole(uid, sid, roleId);
    });
    m_marks = std::make_shared<SampleMarks>();
    if (!m_marks->load(fixturesDir, error))
        return false;
    m_marks->useSessions([this](const QString &token) { return m_identity ? m_identity->userOfToken(token) : QString(); });
    m_marks->useRoles([channels = m_channels](const QString &uid, const QString &sid, const QString &roleId) {
        return channels->holdsRole(uid, sid, roleId);
    });
    m_assessments = std::make_shared<SampleAssessments>();
    if (!m_assessments->load(fixturesDir, error))
        return false;
    m_assessments->useSessions([this](const QString &token) { return m_identity ? m_identity->userOfToken(token) : QString(); });
    m_assessments->useRoles([channels = m_channels](const QString &uid, const QString &sid, const QString &roleId) {
        return channels->holdsRole(uid, sid, roleId);
    });
    m_classroom = std::make_shared<SampleClassroom>();
    if (!m_classroom->load(fixturesDir, error))
        return false;
    m_assessments->setSchoolReads([this](const QString &action, const QList<QPair<QString, QString>> &fields) {
        if (std::optional<Json> data = m_classroom->schoolRead(action, fields))
            return *data;
        if (std::optional<Json> data = m_marks->schoolRead(action, fields))
            return *data;
        StandInRequest read;
        read.action = action;
        read.fields = fields;
        const std::optional<Json> body = tryParseJson(answer(read).body);
        return body && body->is_object() ? body->value("data", Json()) : Json();
    });
    m_assessments->takeClasses();
    // A learner's results are read as the learner's other records are.
    m_assessments->checkReads([classroom = m_classroom](const StandInRequest &r, const QString &sid, const QString &lid) {
        return classroom->refusalToRead(r, sid, lid);
    });
    // A class chat is opened by the class's teacher (or an administrator of the school).
    m_chat->useClassTeachers([classroom = m_classroom](const QString &sid, const QString &classId) {
        return classroom->classTeacherAccount(sid, classId);
    });
    m_chat->useFamilyTeachers([classroom = m_classroom](const QString &uid, const QString &sid, const QString &tid) {
        return classroom->familyClassTeacherAccount(uid, sid, tid);
    });
    m_chat->useClassNames([classroom = m_classroom](const QString &sid, const QString &classId) { return classroom->className(sid, classId); });
    m_classroom->useClassChats([chat = m_chat](const QString &sid, const QString &classId) { return chat->classRoom(sid, classId); });
    m_marksReports = std::make_shared<SampleMarksReports>();
    if (!m_marksReports->load(fixturesDir, error))
        return false;
    m_marksReports->setLearnerNames([classroom = m_classroom](const QString &sid, const QString &lid) {
        return classroom->learnerName(sid, lid);
    });
    m_marksReports->setLearnerRecords([classroom = m_classroom](const QString &sid, const QString &lid) { return classroom->findLearner(sid, lid); });
    m_marksReports->useTasks([marks = m_marks](int subjectId, int grade, int term) { return marks->tasksOf(subjectId, grade, term); });
    m_marksReports->nameSeededLearners(m_classroom->learners(QStringLiteral("501")), m_classroom->classes(QStringLiteral("501")),
                                       m_classroom->learners(QStringLiteral("502")), m_classroom->classes(QStringLiteral("502")));
    m_marksReports->useSchoolLearners([classroom = m_classroom](const QString &sid) -> const Json & { return classroom->learnerList(sid); });
    m_marksReports->useHeldMarks([this](const QString &sid, const Json &learners, int year) {
        return m_marks ? m_marks->heldMarks(sid, learners, year) : SampleMarks::Rows();
    });
    m_marksReports->useTaskFigures([this](const QString &sid, int subjectId, int grade, const QString &term, const QStringList &learners, int year) {
        return m_marks ? m_marks->taskFigures(sid, subjectId, grade, term, learners, year) : Json::object();
    });
    m_marksReports->useMarkList([this](const QString &sid, int subjectId, int grade, const QStringList &learners, int year) {
        return m_marks ? m_marks->markList(sid, subjectId, grade, learners, year) : Json();
    });
    m_marksReports->useSessions([this](const QString &token) { return m_identity ? m_identity->userOfToken(token) : QString(); });
    m_marksReports->useRoles([channels = m_channels](const QString &uid, const QString &sid, const QString &roleId) {
        return channels->holdsRole(uid, sid, roleId);
    });
    m_marksReports->useStaffRecords([channels = m_channels](const QString &uid, const QString &sid) {
        QStringList records;
        for (const char *role : {"1", "2"})
            if (const QString record = channels->recordOf(uid, sid, QString::fromLatin1(role)); !record.isEmpty())
                records << record;
        return records;
    });
    m_marksReports->useSchoolReads([classroom = m_classroom](const QString &action, const QList<QPair<QString, QString>> &fields) {
        return classroom->schoolRead(action, fields).value_or(Json());
    });
    // A teacher without a staff record is named in the log as their account has it ("Mr Sipho Dlamini").
    m_marksReports->useUserNames([this](const QString &uid) {
        for (const Account &a : m_accounts)
            if (jsonString(a.user.value("ID", Json())) == uid)
                return (jsonString(a.user.value("Title", Json())) + QLatin1Char(' ') + jsonString(a.user.value("FullName", Json()))).trimmed();
        return QString();
    });
    // A report card is read as the learner's other records are.
    m_marksReports->checkReads([classroom = m_classroom](const StandInRequest &r, const QString &sid, const QString &lid) {
        return classroom->refusalToRead(r, sid, lid);
    });
    m_marks->setLearnerRecords([classroom = m_classroom](const QString &sid, const QString &lid) { return classroom->findLearner(sid, lid); },
                               [classroom = m_classroom](const QString &sid) -> const Json & { return classroom->learnerList(sid); });
    // A task counts for the learners of the classes its subject is linked to.
    m_marks->useClasses([classroom = m_classroom](const QString &sid) -> const Json & { return classroom->classList(sid); });
    // The marks saved in the run head the audit log, and its undo puts them back.
    m_marks->setMarksChanged([reports = std::weak_ptr(m_marksReports)](const StandInRequest &r, const Json &changes) {
        if (const auto log = reports.lock())
            log->record(r, changes);
    });
    m_marksReports->setMarkRestorer([marks = std::weak_ptr(m_marks)](const Json &entry) {
        const auto kept = marks.lock();
        return kept && kept->restore(entry);
    });
    m_media = std::make_shared<SampleMedia>();
    m_media->useSessions([this](const QString &token) { return m_identity ? m_identity->userOfToken(token) : QString(); });
    m_media->useRoles([channels = m_channels](const QString &uid, const QString &sid, const QString &roleId) {
        return channels->holdsRole(uid, sid, roleId);
    });
    // A learner's photo for face enrolment is seen as the learner's photo through the proxy is.
    m_media->checkPortraits([classroom = m_classroom](const StandInRequest &r, const QString &sid, const QString &number) {
        return classroom->portraitRefusal(r, sid, number);
    });
    m_media->useKeptPhotos([classroom = m_classroom](const QString &sid, const QString &number) { return classroom->keptPhoto(sid, number); });
    m_pdfForms = std::make_shared<SamplePdfForms>(fixturesDir);
    m_identity = std::make_shared<SampleIdentity>();
    if (!m_identity->load(fixturesDir, error))
        return false;
    // Account links read the run's teachers and learners and give roles in the school lists.
    m_identity->setLinks(
        [classroom = m_classroom](const QString &action, const QList<QPair<QString, QString>> &fields) {
            return classroom->schoolRead(action, fields).value_or(Json());
        },
        [channels = m_channels](const QString &uid, const QString &sid, const QString &roleId, const QString &roleDesc,
                                const QString &linkToUser) { channels->grantRole(uid, sid, roleId, roleDesc, linkToUser); },
        [channels = m_channels](const QString &uid, const QString &sid, const QString &roleId) { channels->revokeRole(uid, sid, roleId); });
    m_identity->useRoles([channels = m_channels](const QString &uid, const QString &sid, const QString &roleId) {
        return channels->holdsRole(uid, sid, roleId);
    });
    // A learner is changed by the school's staff, as the school lists have them.
    m_classroom->useRoles([channels = m_channels](const QString &uid, const QString &sid, const QString &roleId) {
        return channels->holdsRole(uid, sid, roleId);
    });
    // A parent's classroom reads are of the children the parent records give the signed-in user.
    m_classroom->setFamilies([this](const QString &token) { return m_identity ? m_identity->userOfToken(token) : QString(); },
                             [this](const QString &uid, const QString &sid) {
                                 return m_identity ? m_identity->childrenOf(uid, sid) : QStringList();
                             });
    m_classroom->useParents([this](const QString &sid, const QString &lid) {
        return m_identity ? m_identity->parentsOf(sid, lid) : Json::array();
    });
    // Each school's dashboard: its learners those of its classes, its figures its own.
    m_dashboards.clear();
    for (const QString &sid : {QStringLiteral("501"), QStringLiteral("502")}) {
        auto dashboard = std::make_shared<SampleDashboard>();
        if (!dashboard->load(fixturesDir, error))
            return false;
        dashboard->takeSchool(m_classroom->learners(sid), m_classroom->teachers(sid));
        dashboard->nameLearners([classroom = m_classroom, sid](const QString &lid) { return classroom->findLearner(sid, lid); },
                                [classroom = m_classroom, sid](const QString &tid) { return classroom->teacherName(sid, tid); });
        dashboard->countSchool(m_classroom->learners(sid), int(m_classroom->teachers(sid).size()));
        dashboard->useSchool([classroom = m_classroom, sid] { return std::pair(&classroom->learnerList(sid), int(classroom->teacherList(sid).size())); });
        dashboard->useNews([this, sid] { return m_news ? m_news->newsBook(sid) : Json::object(); });
        dashboard->useHeldMarks([marks = std::weak_ptr(m_marks), sid](const Json &learners, int year) {
            const auto kept = marks.lock();
            return kept ? kept->heldMarks(sid, learners, year) : SampleMarks::Rows();
        });
        dashboard->useAttendanceWritten([classroom = m_classroom, sid](QDate day) { return classroom->attendanceWrittenOn(sid, day); });
        dashboard->useLessonTeachers([reports = std::weak_ptr(m_marksReports), sid] {
            const auto kept = reports.lock();
            return kept ? kept->lessonTeachers(sid) : Json::array();
        });
        dashboard->useMerits([classroom = m_classroom, sid](const QString &lid) {
            const Json merits =
                classroom->schoolRead(QStringLiteral("getLearnerMerits"), {{QStringLiteral("SID"), sid}, {QStringLiteral("LID"), lid}})
                    .value_or(Json::array());
            return merits.is_array() ? merits : Json::array();
        });
        dashboard->useSessions([this](const QString &token) { return m_identity ? m_identity->userOfToken(token) : QString(); });
        dashboard->useRoles([channels = m_channels](const QString &uid, const QString &sid, const QString &roleId) {
            return channels->holdsRole(uid, sid, roleId);
        });
        m_dashboards.insert(sid, dashboard);
    }
    m_fees = std::make_shared<SampleFees>();
    if (!m_fees->load(fixturesDir, error)) // before the register, whose families are the others
        return false;
    m_fees->useSessions([this](const QString &token) { return m_identity ? m_identity->userOfToken(token) : QString(); });
    m_fees->useRoles([channels = m_channels](const QString &uid, const QString &sid, const QString &roleId) {
        return channels->holdsRole(uid, sid, roleId);
    });
    // A family's fees are its parents' (by their parent records) and its learners' (by the learner
    // record their account is linked to at the school).
    m_fees->useFamilies([this](const QString &uid, const QString &sid) { return m_identity ? m_identity->childrenOf(uid, sid) : QStringList(); },
                        [channels = m_channels](const QString &uid, const QString &sid) {
                            const QString own = channels->recordOf(uid, sid, QStringLiteral("4"));
                            return own.isEmpty() ? QStringList() : QStringList{own};
                        });
    m_payments = std::make_shared<SamplePayments>();
    m_payments->setPayers([this](const QString &userId) {
        for (const Account &a : m_accounts)
            if (jsonString(a.user.value("ID", Json())) == userId)
                return std::pair(jsonString(a.user.value("FullName", Json())), jsonString(a.user.value("Cellnr", Json())));
        return std::pair<QString, QString>();
    });
    m_payments->useSessions([this](const QString &token) { return m_identity ? m_identity->userOfToken(token) : QString(); });
    m_payments->useRoles([channels = m_channels](const QString &uid, const QString &sid, const QString &roleId) {
        return channels->holdsRole(uid, sid, roleId);
    });
    // The payment pages and invoice PDFs are handed out by the fee books and the payments alike,
    // under keys the payments check when a browser opens them.
    const auto paymentLinks = std::make_shared<SamplePaymentLinks>();
    m_payments->useLinks(paymentLinks);
    m_fees->useLinks(paymentLinks);
    // School fees paid at the office reach the school's books once its fee office confirms them:
    // the office's register when the invoice is one of its own (an invoice the billing pages
    // raised), else the family's fee book.
    // An order for no invoice is its payer's family's account credit, in the book that bills the
    // family. One no book can take is in none: never in another family's.
    m_payments->onFeesConfirmed([this, fees = m_fees](const QString &sid, const QString &invoiceId, const QString &payerId, const QString &amount) {
        Money paid;
        try {
            paid = Money::parseText(amount).value_or(Money());
        } catch (const MoneyRangeError &) { // an amount past what a payment holds pays nothing
            return false;
        }
        if (!invoiceId.trimmed().isEmpty())
            return (m_feeCollections && m_feeCollections->recordOfficePayment(sid, invoiceId, paid)) || fees->recordOfficePayment(sid, invoiceId, paid);
        const QStringList learners = m_identity && !payerId.isEmpty() ? m_identity->childrenOf(payerId, sid) : QStringList();
        return fees->creditFamily(sid, learners, paid) || (m_feeCollections && m_feeCollections->creditFamily(sid, learners, paid));
    });
    // An online payment of a fee book is settled once its payment page is opened: the office's
    // register when it started the payment, else the family's fee book.
    m_payments->onConfirmed([this, fees = std::weak_ptr(m_fees)](const QString &reference) {
        if (m_feeCollections && m_feeCollections->confirmOnline(reference))
            return;
        if (const auto kept = fees.lock())
            kept->confirmOnline(reference);
    });
    m_accounting = std::make_shared<SampleAccounting>();
    if (!m_accounting->load(fixturesDir, error))
        return false;
    m_accounting->nameLearners([classroom = m_classroom](const QString &sid, const QString &lid) { return classroom->learner(sid, lid); });
    m_accounting->useSessions([this](const QString &token) { return m_identity ? m_identity->userOfToken(token) : QString(); });
    m_accounting->useRoles([channels = m_channels](const QString &uid, const QString &sid, const QString &roleId) {
        return channels->holdsRole(uid, sid, roleId);
    });
    // The fees the setup wizard lists are the school's fee structures, as the fee pages list them.
    m_accounting->useFeeStructures([fees = std::weak_ptr(m_fees)](const QString &sid, const Json &structures) {
        if (const auto kept = fees.lock())
            kept->addSetupStructures(sid, structures);
    });
    m_feeCollections = std::make_shared<SampleFeeCollections>();
    // The register's families are the school's other families: a learner the family fee book bills
    // is that family's, not one of the register's too.
    const auto othersOf = [classroom = m_classroom, fees = m_fees](const QString &sid) {
        QStringList billed;
        if (const Json book = fees->invoiceBook(sid); book.is_object())
            for (const Json &i : book.value("invoices", Json::array()))
                billed << SampleSupport::text(i.value("learner_id", Json()));
        Json out = Json::array();
        for (const Json &l : classroom->learners(sid))
            if (!billed.contains(SampleSupport::text(l.value("ID", Json()))))
                out.push_back(l);
        return out;
    };
    if (!m_feeCollections->load(fixturesDir, error, othersOf))
        return false;
    m_accounting->followFeeBook([collections = std::weak_ptr(m_feeCollections)](const QString &sid) {
        const auto kept = collections.lock();
        return kept ? kept->officeOpenInvoices(sid) : Json::array();
    });
    // The office keeps one book: the family's fee book is read beside the register, its invoices
    // named as the register names its learners and late by the days since they fell due, and the
    // register's families have family accounts beside the stored ones.
    m_feeCollections->useFamilyBook([fees = std::weak_ptr(m_fees), classroom = m_classroom](const QString &sid) {
        const auto kept = fees.lock();
        Json book = kept ? kept->familyBook(sid) : Json();
        if (!book.is_object())
            return Json();
        book["learners"] = Json::array();
        QStringList named;
        for (Json &i : book["invoices"]) {
            // Owed by the family's contact, as the register names its parents.
            if (SampleSupport::text(i.value("parent_name", Json())).isEmpty())
                for (const Json &f : book["families"])
                    if (f.value("family_id", Json()) == i.value("family_id", Json()))
                        i["parent_name"] = f.value("contact_person", Json(""));
            const QString lid = SampleSupport::text(i.value("learner_id", Json()));
            i["learner_id"] = lid; // as the register gives its learners
            const Json learner = classroom ? classroom->learner(sid, lid) : Json();
            if (learner.is_object()) {
                i["learner_name"] = learner.value("FullName", Json(""));
                i["grade"] = QStringLiteral("Grade ") + SampleSupport::text(learner.value("Graad", Json()));
                i["class_name"] = learner.value("RegKlas", Json(""));
            }
            i["student"] = i.value("learner_name", Json(""));
            i["amount"] = i.value("balance_due", Json(0.0));
            const QDate due = QDate::fromString(SampleSupport::text(i.value("due_date", Json())).left(10), Qt::ISODate);
            const bool owes = Money::read(i.value("balance_due", Json())).cents() > 0;
            i["days_overdue"] = owes && due.isValid() ? std::max<qint64>(0, due.daysTo(SampleSupport::today())) : 0;
            // An invoice owing is issued until its due date and overdue after it, as in the register.
            if (owes && due.isValid())
                i["status"] = due < SampleSupport::today() ? "overdue" : "issued";
            if (!named.contains(lid)) {
                named << lid;
                book["learners"].push_back(Json{{"parent_id", i.value("parent_id", Json())}, {"parent_name", i.value("parent_name", Json())},
                                                {"learner_name", i["learner_name"]}, {"grade", i.value("grade", Json(""))}});
            }
        }
        // Its credits are the family's, named after the contact its invoices are owed by.
        for (Json &c : book["credits"])
            for (const Json &i : book["invoices"])
                if (i.value("parent_id", Json()) == c.value("parent_id", Json()))
                    c["parent_name"] = i.value("parent_name", Json(""));
        return book;
    });
    m_feeCollections->useFamilyWrites([fees = std::weak_ptr(m_fees)](const StandInRequest &r) {
        const auto kept = fees.lock();
        return kept ? kept->officeWrite(r) : std::nullopt;
    });
    m_feeCollections->useFamilyPlans([fees = std::weak_ptr(m_fees)](const QString &sid, const Json &plan) {
        if (const auto kept = fees.lock())
            kept->notePlan(sid, plan);
    });
    m_fees->useRegisterBooks([collections = std::weak_ptr(m_feeCollections)](const QString &sid, const QStringList &learners) {
        const auto kept = collections.lock();
        return kept ? kept->familyBookOf(sid, learners) : Json();
    });
    m_fees->useRegisterPayments([collections = std::weak_ptr(m_feeCollections)](const StandInRequest &r, const QStringList &learners) {
        const auto kept = collections.lock();
        return kept ? kept->startFamilyPayment(r, learners) : std::nullopt;
    });
    m_fees->useRegisterFamilies([collections = std::weak_ptr(m_feeCollections)](const QString &sid) {
        const auto kept = collections.lock();
        return kept ? kept->familyAccounts(sid) : Json::array();
    });
    m_feeCollections->useLinks(paymentLinks);
    m_feeCollections->useStructures([fees = std::weak_ptr(m_fees)](const QString &sid) {
        const auto kept = fees.lock();
        return kept ? kept->structuresOf(sid) : Json::array();
    });
    m_feeCollections->useSessions([this](const QString &token) { return m_identity ? m_identity->userOfToken(token) : QString(); });
    // A user's full name as their account has it (empty for none): who signs the fee office's work.
    const auto fullNameOf = [this](const QString &uid) {
        for (const Account &a : m_accounts)
            if (jsonString(a.user.value("ID", Json())) == uid)
                return jsonString(a.user.value("FullName", Json()));
        return QString();
    };
    m_feeCollections->useNames(fullNameOf);
    m_feeCollections->useRoles([channels = m_channels](const QString &uid, const QString &sid, const QString &roleId) {
        return channels->holdsRole(uid, sid, roleId);
    });
    m_feeAdmin = std::make_shared<SampleFeeAdmin>();
    if (!m_feeAdmin->load(fixturesDir, error))
        return false;
    // The learners of the families the fee books bill in full are not exempted.
    m_feeAdmin->useLearners([classroom = m_classroom](const QString &sid) { return classroom->learners(sid); },
                            {QStringLiteral("7003"), QStringLiteral("7030"), QStringLiteral("5078"), QStringLiteral("5108")});
    m_feeAdmin->useSessions([identity = std::weak_ptr(m_identity)](const QString &token) {
        const auto kept = identity.lock();
        return kept ? kept->userOfToken(token) : QString();
    });
    m_feeAdmin->useRoles([channels = m_channels](const QString &uid, const QString &sid, const QString &roleId) {
        return channels->holdsRole(uid, sid, roleId);
    });
    m_feeAdmin->useNames(fullNameOf);
    m_billing = std::make_shared<SampleBilling>();
    if (!m_billing->load(fixturesDir, error))
        return false;
    m_billing->useSessions([this](const QString &token) { return m_identity ? m_identity->userOfToken(token) : QString(); });
    m_billing->useRoles([channels = m_channels](const QString &uid, const QString &sid, const QString &roleId) {
        return channels->holdsRole(uid, sid, roleId);
    });
    m_billing->useLinks(paymentLinks);
    m_billing->useFeeBook([this](const QString &sid) { return m_fees ? m_fees->structures(sid) : Json(); },
                          [this](const QString &sid, const Json &invoice) -> qint64 {
                              if (!m_feeCollections)
                                  return 0;
                              return m_feeCollections->noteInvoice(
                                  sid, invoice, m_classroom ? m_classroom->learner(sid, SampleSupport::text(invoice.value("learner_id", Json()))) : Json());
                          });
    m_billing->useClassLists([classroom = m_classroom](const QString &sid) { return classroom->learners(sid); });
    m_billing->useOfficeBook([collections = std::weak_ptr(m_feeCollections)](const QString &sid) {
        const auto kept = collections.lock();
        return kept ? kept->officeBook(sid) : Json();
    });
    m_billing->useOtherInvoices([this](const QString &sid) {
        Json invoices = m_fees ? m_fees->invoiceBook(sid).value("invoices", Json::array()) : Json::array();
        if (!invoices.is_array())
            invoices = Json::array();
        // A month's bill the family's book made ahead (January's tuition, billed before the year-end
        // break) bills the month it falls due in.
        for (Json &i : invoices) {
            const QDate issued = QDate::fromString(SampleSupport::text(i.value("issue_date", Json())).left(10), Qt::ISODate);
            const QDate due = QDate::fromString(SampleSupport::text(i.value("due_date", Json())).left(10), Qt::ISODate);
            const bool monthly = SampleSupport::text(i.value("description", Json())).startsWith(QLatin1String("Tuition"));
            if (monthly && issued.isValid() && due.isValid() && QDate(due.year(), due.month(), 1) > issued)
                i["issue_date"] = QDate(due.year(), due.month(), 1).toString(Qt::ISODate);
        }
        for (const Json &i : m_feeCollections ? m_feeCollections->openInvoices(sid) : Json::array())
            invoices.push_back(i);
        return invoices;
    });
    m_billing->nameLearners([classroom = m_classroom](const QString &sid, const QString &lid) { return classroom->learner(sid, lid); });
    m_teachers = std::make_shared<SampleTeachers>();
    m_teachers->setLearnerNames([classroom = m_classroom](const QString &sid, const QString &lid) {
        return classroom->learnerName(sid, lid);
    });
    // A learner's attendance history is read by the school's staff and the learner's family.
    m_teachers->checkReads([classroom = m_classroom](const StandInRequest &r, const QString &sid, const QString &lid) {
        return classroom->refusalToRead(r, sid, lid);
    });
    m_teachers->setLessons([classroom = m_classroom](const QString &sid, const QString &lid) {
        return classroom->lessonsOf(sid, lid);
    });
    m_teachers->setPeriods([classroom = m_classroom] { return classroom->periods(); });
    m_teachers->setRunAttendance([classroom = m_classroom](const QString &sid, const QString &lid) {
        return classroom->attendanceOf(sid, lid);
    });
    m_teachers->useSessions([this](const QString &token) { return m_identity ? m_identity->userOfToken(token) : QString(); });
    m_teachers->useRoles([channels = m_channels](const QString &uid, const QString &sid, const QString &roleId) {
        return channels->holdsRole(uid, sid, roleId);
    });
    m_teachers->useStaffRecords([channels = m_channels](const QString &uid, const QString &sid) {
        QStringList records;
        for (const char *role : {"1", "2"})
            if (const QString record = channels->recordOf(uid, sid, QString::fromLatin1(role)); !record.isEmpty())
                records << record;
        return records;
    });
    m_panels = std::make_shared<SamplePanels>();
    if (!m_panels->load(fixturesDir, error))
        return false;
    m_panels->useFamilies([this](const QString &token) { return m_identity ? m_identity->userOfToken(token) : QString(); },
                          [this](const QString &uid, const QString &sid) {
                              return m_identity ? m_identity->childrenOf(uid, sid) : QStringList();
                          });
    m_panels->useRoles([channels = m_channels](const QString &uid, const QString &sid, const QString &roleId) {
        return channels->holdsRole(uid, sid, roleId);
    });
    // A learner's books (and buses) are read as the learner's other records are.
    m_panels->checkReads([classroom = m_classroom](const StandInRequest &r, const QString &sid, const QString &lid) {
        return classroom->refusalToRead(r, sid, lid);
    });
    m_panels->useAdmissions([classroom = m_classroom](const QString &sid, const QString &admission) {
        const Json learner = admission.isEmpty() ? Json() : classroom->schoolRead(QStringLiteral("getLeerdersSpecific"),
                                                                                {{QStringLiteral("SID"), sid}, {QStringLiteral("Toelatingsnommer"), admission}})
                                                                   .value_or(Json());
        return learner.is_object() ? SampleSupport::text(learner.value("ID", Json())) : QString();
    });
    // A learner's photo a parent or the staff uploaded is the one the photo proxy serves.
    m_panels->keepPhotos([classroom = m_classroom](const QString &sid, const QString &number, const QByteArray &picture) {
        classroom->keepPhoto(sid, number, picture);
    });
    m_news = std::make_shared<SampleNews>();
    if (!m_news->load(fixturesDir, error))
        return false;
    m_news->useSessions([this](const QString &token) { return m_identity ? m_identity->userOfToken(token) : QString(); });
    m_news->useRoles([channels = m_channels](const QString &uid, const QString &sid, const QString &roleId) {
        return channels->holdsRole(uid, sid, roleId);
    });
    m_activities = std::make_shared<SampleActivities>();
    if (!m_activities->load(fixturesDir, error))
        return false;
    m_activities->useSessions([this](const QString &token) { return m_identity ? m_identity->userOfToken(token) : QString(); });
    m_activities->useRoles([channels = m_channels](const QString &uid, const QString &sid, const QString &roleId) {
        return channels->holdsRole(uid, sid, roleId);
    });
    // A learner is checked in to an event as the learner's records are read.
    m_activities->checkLearners([classroom = m_classroom](const StandInRequest &r, const QString &sid, const QString &lid) {
        return classroom->refusalToRead(r, sid, lid);
    });
    m_activities->nameSignedCopies([forms = m_pdfForms](const QString &sid, const QString &name) { return forms->keyedName(sid, name); });
    m_activities->nameTeachers([classroom = m_classroom](const QString &sid, const QString &tid) {
        for (const Json &t : classroom->teachers(sid))
            if (SampleSupport::text(t.value("ID", Json())) == tid)
                return (SampleSupport::text(t.value("Name", Json())) + QLatin1Char(' ') + SampleSupport::text(t.value("Surname", Json()))).trimmed();
        return QString();
    });
    // The parent's payment dashboard lists the invoices of the sample parent's family, which are
    // those of the primary school's book.
    m_payments->numberInvoicesIn(m_fees->invoiceBook(QStringLiteral("502")));
    // Each read of them stands as that book does then: a payment made on the Fees page, or one the
    // office reverses, shows on the dashboard at once.
    m_payments->readFamilyBook([fees = std::weak_ptr(m_fees)] {
        const auto kept = fees.lock();
        return kept ? kept->invoiceBook(QStringLiteral("502")) : Json();
    });
    // Read there by the family's parents only: those whose children its book bills.
    m_payments->useFamily([this](const QString &uid, const QString &sid) {
        if (sid != QLatin1String("502") || !m_identity || !m_fees)
            return false;
        const QStringList children = m_identity->childrenOf(uid, sid);
        const Json book = m_fees->invoiceBook(sid);
        for (const Json &i : book.is_object() ? book.value("invoices", Json::array()) : Json::array())
            if (const QString lid = SampleSupport::text(i.value("learner_id", Json())); !lid.isEmpty() && children.contains(lid))
                return true;
        return false;
    });
    // What the dashboard lists as paid is in the family's book, so its statements show it too.
    m_fees->addSettled(QStringLiteral("502"), m_payments->paidOutsideBook());
    // An invoice paid online from the dashboard is paid in the family's book (its statement and
    // the Fees page), by instant EFT.
    m_payments->onInvoicePaid([fees = std::weak_ptr(m_fees)](const QString &number, const QString &amount) {
        const auto kept = fees.lock();
        if (!kept)
            return;
        try {
            kept->settleInvoiceNumbered(QStringLiteral("502"), number, Money::parseText(amount).value_or(Money()), "eft");
        } catch (const MoneyRangeError &) { // an amount past what a payment holds pays nothing
        }
    });
    // The fee office's register numbers a school's invoices as the school's own book does.
    for (const char *sid : {"501", "502"})
        if (const Json book = m_fees->invoiceBook(QString::fromLatin1(sid)); book.is_object())
            m_feeCollections->useInvoicePrefix(QString::fromLatin1(sid), SampleSupport::text(book.value("prefix", Json())));
    // The stored school-fees orders waiting at the office pay their payer's open invoice of the
    // office's book (the family fee book's or the register's): the one owing just that much, else
    // the longest due, so confirming one pays it there and any more is the family's credit.
    m_payments->tieStoredOrders([collections = std::weak_ptr(m_feeCollections)](const QString &sid, const QString &payer, const QString &amount) {
        const auto kept = collections.lock();
        const Json open = kept ? kept->officeOpenInvoices(sid) : Json::array();
        const std::optional<Money> paid = Money::parseText(amount);
        const Json *chosen = nullptr;
        for (const Json &i : open) {
            if (SampleSupport::text(i.value("parent_name", Json())) != payer)
                continue;
            const bool exact = paid && Money::read(i.value("balance_due", Json())) == *paid;
            const bool chosenExact = chosen && paid && Money::read(chosen->value("balance_due", Json())) == *paid;
            const bool longerDue = chosen && SampleSupport::text(i.value("due_date", Json())) < SampleSupport::text(chosen->value("due_date", Json()));
            if (!chosen || (exact && !chosenExact) || (exact == chosenExact && longerDue))
                chosen = &i;
        }
        return chosen ? SampleSupport::text(chosen->value("invoice_id", Json())) : QString();
    });
    // The books take the office's receipts in from here on: what it took in so far is in the seed.
    m_accounting->followFeeReceipts([collections = std::weak_ptr(m_feeCollections)](const QString &sid) {
        const auto kept = collections.lock();
        return kept ? kept->officeCollected(sid) : Money();
    });
    return true;
}

void SampleSchool::install(StandInBackend &backend) const {
    backend.setFallback([this](const StandInRequest &r) { return answer(r); });
}

struct SampleSchool::DoneWrites {
    QHash<QString, StandInReply> byKey; // action and idempotency key -> the answer given
};

StandInReply SampleSchool::answer(const StandInRequest &request) const {
    const QString idempotencyKey = request.field(QStringLiteral("idempotency_key"));
    if (idempotencyKey.isEmpty() || !BackendActions::isWrite(request.action) || !m_doneWrites)
        return answerOnce(request);
    const QString key = request.action + QLatin1Char('\n') + idempotencyKey;
    if (auto it = m_doneWrites->byKey.constFind(key); it != m_doneWrites->byKey.constEnd()) {
        Console::line(QStringLiteral("%1 %2 -> %3 (sent again: answered as before, not done twice)")
                          .arg(request.method, request.action)
                          .arg(it->status));
        return *it;
    }
    StandInReply reply = answerOnce(request);
    // Only a change done is remembered: a refused one may be sent again and done then.
    const std::optional<Json> body = reply.status == 200 ? tryParseJson(reply.body) : std::nullopt;
    if (body && body->is_object() && body->value("success", Json(false)) == Json(true))
        m_doneWrites->byKey.insert(key, reply);
    return reply;
}

StandInReply SampleSchool::answerOnce(const StandInRequest &request) const {
    StandInReply reply;
    QString unknown;
    // Addresses read directly rather than through the gateway's actions.
    if (request.path == QLatin1String("/api_web/services/app_config/getAppConfig.php") && m_replies.contains("app_config")) {
        reply.body = m_replies.value("app_config");
    } else if (request.path == QLatin1String("/updates/appcast.xml") && !m_appcast.isEmpty()) {
        reply.body = m_appcast;
        reply.contentType = "application/xml";
    } else if (request.path == QLatin1String("/api_web/assets/images/expand_logo_desc.png") && !m_wideLogo.isEmpty()) {
        // The product's wide logo, which the error page shows.
        reply.body = m_wideLogo;
        reply.contentType = "image/png";
    } else if (request.action == "loginUserV2") {
        reply = signIn(request);
    } else if (request.action == "getParentDashboard") {
        reply = parentDashboard(request);
    } else if (auto teachers = m_teachers ? m_teachers->answer(request) : std::nullopt) {
        reply = *teachers;
    } else if (auto panels = m_panels ? m_panels->answer(request) : std::nullopt) {
        reply = *panels;
    } else if (auto news = m_news ? m_news->answer(request) : std::nullopt) {
        reply = *news;
    } else if (auto activities = m_activities ? m_activities->answer(request) : std::nullopt) {
        reply = *activities;
        // A signed copy is kept only when the gym took it.
        if (request.action == "addPdfsToMember" && m_pdfForms)
            if (const std::optional<Json> body = tryParseJson(reply.body); body && body->value("success", Json(false)) == true)
                m_pdfForms->keep(request);
    } else if (auto channels = m_channels ? m_channels->answer(request) : std::nullopt) {
        reply = *channels;
    } else if (auto home = m_home ? m_home->answer(request) : std::nullopt) {
        reply = *home;
    } else if (auto chat = m_chat ? m_chat->answer(request) : std::nullopt) {
        reply = *chat;
    } else if (auto classroom = m_classroom ? m_classroom->answer(request) : std::nullopt) {
        reply = *classroom;
        // A medical aid the classroom took goes into the lists of the learner's parents too; a
        // refused one changes neither.
        if (request.action == "updateLearnerMedical" && m_identity)
            if (const std::optional<Json> body = tryParseJson(reply.body); body && body->value("success", Json(false)) == true)
                m_identity->noteMedicalAid(request);
    } else if (auto reports = m_marksReports ? m_marksReports->answer(request, QStringLiteral("http://") + request.loopbackHost())
                                             : std::nullopt) {
        reply = *reports;
    } else if (auto marks = m_marks ? m_marks->answer(request) : std::nullopt) {
        reply = *marks;
    } else if (auto assessments = m_assessments ? m_assessments->answer(request) : std::nullopt) {
        reply = *assessments;
    } else if (auto forms = m_pdfForms ? m_pdfForms->answer(request) : std::nullopt) {
        reply = *forms;
    } else if (auto media = m_media ? m_media->answer(request) : std::nullopt) {
        reply = *media;
    } else if (auto identity = m_identity ? m_identity->answer(request) : std::nullopt) {
        reply = *identity;
    } else if (auto collections = m_feeCollections ? m_feeCollections->answer(request) : std::nullopt) {
        reply = *collections;
    } else if (auto feeAdmin = m_feeAdmin ? m_feeAdmin->answer(request) : std::nullopt) {
        reply = *feeAdmin;
    } else if (auto billing = m_billing ? m_billing->answer(request) : std::nullopt) {
        reply = *billing;
    } else if (auto fees = m_fees ? m_fees->answer(request) : std::nullopt) {
        reply = *fees;
    } else if (auto accounting = m_accounting ? m_accounting->answer(request) : std::nullopt) {
        reply = *accounting;
    } else if (auto payments = m_payments ? m_payments->answer(request) : std::nullopt) {
        reply = *payments;
    } else if (auto dashboard = m_dashboards.contains(request.field(QStringLiteral("SID")))
                                    ? m_dashboards.value(request.field(QStringLiteral("SID")))->answer(request)
                                    : std::nullopt) {
        reply = *dashboard;
    } else if (auto it = m_replies.constFind(request.action); it != m_replies.cend()) {
        if (const std::optional<QString> refusal = refusalOfRecordedReply(request))
            reply = StandInReply::json(SampleSupport::refused(*refusal));
        else
            reply.body = *it;
    } else if (request.action == "errorsAdd") {
        reply = StandInReply::json(Json{{"success", true}});
    } else if (request.method == QLatin1String("GET") && request.path.endsWith(QLatin1String("/controller.php"))) {
        // The program's reachability check: any answer will do.
        reply = StandInReply::json(Json{{"success", true}});
    } else if (BackendActions::isWrite(request.action)) {
        reply = StandInReply::json(Json{{"success", false},
                                        {"desc", "The sample backend does not save changes."},
                                        {"code", 400},
                                        {"data", Json::array()}});
        unknown = QStringLiteral(" (%1: a write the sample school does not keep)").arg(QLatin1String(kUnknownAction));
    } else {
        reply = StandInReply::json(Json{{"success", true}, {"data", Json::array()}});
        unknown = QStringLiteral(" (%1: no sample records)").arg(QLatin1String(kUnknownAction));
    }
    noteSharedSettings(request, reply);
    Console::line(QStringLiteral("%1 %2 -> %3%4").arg(request.method, request.action).arg(reply.status).arg(unknown));
    return reply;
}

void SampleSchool::noteSharedSettings(const StandInRequest &request, const StandInReply &reply) const {
    // The fee settings page and the accounting setup's steps keep some of the school's settings
    // alike: one saved in either is the other's too.
    static const QStringList shared{QStringLiteral("vat_registered"),           QStringLiteral("vat_number"),
                                    QStringLiteral("company_registration"),     QStringLiteral("physical_address"),
                                    QStringLiteral("invoice_footer"),           QStringLiteral("default_vat_rate"),
                                    QStringLiteral("invoice_prefix"),           QStringLiteral("statement_prefix"),
                                    QStringLiteral("include_school_logo"),      QStringLiteral("payment_terms_days"),
                                    QStringLiteral("reminder_days_before_due"), QStringLiteral("netcash_merchant_id")};
    const bool setupStep = request.action == QLatin1String("acc_saveSetupStep");
    if ((!setupStep && request.action != QLatin1String("fees_updateSettings")) || !m_fees || !m_accounting)
        return;
    const std::optional<Json> body = tryParseJson(reply.body);
    if (!body || body->value("success", Json(false)) != Json(true))
        return;
    const QString sid = request.field(QStringLiteral("SID"));
    if (setupStep) {
        m_fees->noteSettings(sid, tryParseJson(request.field(QStringLiteral("data")).toUtf8()).value_or(Json()), shared);
        return;
    }
    Json values = Json::object();
    for (const auto &[key, value] : request.fields)
        values[key.toStdString()] = value.toStdString();
    m_accounting->noteSettings(sid, values, shared);
}

std::optional<QString> SampleSchool::refusalOfRecordedReply(const StandInRequest &request) const {
    // A school's public profile (of a school outside the directory) and the remote configuration.
    if (request.action == QLatin1String("getChannelInfo") || request.action == QLatin1String("app_config"))
        return std::nullopt;
    const QString uid = SampleSupport::sessionUserOf(
        request, [this](const QString &token) { return m_identity ? m_identity->userOfToken(token) : QString(); });
    if (uid.isEmpty())
        return QStringLiteral("Please sign in again");
    const SampleSupport::RoleHeld held = [this](const QString &user, const QString &sid, const QString &roleId) {
        return m_channels && m_channels->holdsRole(user, sid, roleId);
    };
    const QString sid = request.field(QStringLiteral("SID")).trimmed();
    // A school's events are its members' to follow; a share is logged at the sharer's own school,
    // under their own name.
    if (request.action == QLatin1String("getEvents") && !SampleSupport::belongsTo(held, uid, sid))
        return QStringLiteral("Only the school's members can follow its events");
    if (request.action == QLatin1String("share_log")) {
        if (!SampleSupport::belongsTo(held, uid, sid))
            return QStringLiteral("Only the school's members can log a share there");
        const QString named = request.field(QStringLiteral("user_id")).trimmed();
        if (!named.isEmpty() && named != uid)
            return QStringLiteral("A share is logged for the signed-in user only");
    }
    // Any other (the data versions, a file added for another action): the signed-in user's own,
    // and of the school the request names its members'.
    if (!sid.isEmpty() && !SampleSupport::belongsTo(held, uid, sid))
        return QStringLiteral("Only the school's members can read its records");
    return std::nullopt;
}

// The parent's home bundle: the replies of the single actions it replaces, in one. The version
// changes with every bundle, so the client always takes the newest.
StandInReply SampleSchool::parentDashboard(const StandInRequest &request) const {
    auto dataOf = [this, &request](const char *action) {
        StandInRequest part = request;
        part.action = QString::fromLatin1(action);
        const std::optional<Json> body = tryParseJson(answer(part).body);
        return body && body->is_object() ? body->value("data", Json()) : Json();
    };
    // The bundle is read by the school's members, a guest too, in a session; the subscriptions in
    // it are the signed-in user's.
    const QString uid = SampleSupport::sessionUserOf(
        request, [this](const QString &token) { return m_identity ? m_identity->userOfToken(token) : QString(); });
    if (uid.isEmpty())
        return StandInReply::json(SampleSupport::refused(QStringLiteral("Please sign in again")));
    const SampleSupport::RoleHeld held = [this](const QString &user, const QString &sid, const QString &roleId) {
        return m_channels && m_channels->holdsRole(user, sid, roleId);
    };
    if (!SampleSupport::belongsTo(held, uid, request.field("SID").trimmed()))
        return StandInReply::json(SampleSupport::refused(QStringLiteral("Only the school's members can read its home page")));
    Json data = m_news ? m_news->bundleParts(request.field("SID"), uid) : Json::object();
    const Json info = dataOf("getChannelInfo");
    data["channelInfo"] = info.is_array() && !info.empty() ? info.front() : info;
    data["menu"] = dataOf("getUserMenu");
    data["classesTypes"] = dataOf("getClassesTypes");
    data["parentDetails"] = dataOf("getParentDetailsWithMedical");
    data["version"] = qint64(QDateTime::currentSecsSinceEpoch());
    return StandInReply::json(Json{{"success", true}, {"desc", ""}, {"data", data}});
}

StandInReply SampleSchool::signIn(const StandInRequest &request) const {
    using namespace sample_school_detail;
    const QString email = request.field("GoogleEmail").trimmed().toLower();
    const QString password = request.field("GooglePassword");
    const QString token = request.field("GoogleToken");
    for (const Account &a : m_accounts) {
        if (a.email != email)
            continue;
        // A typed password, or the session token of an earlier sign-in (session renewal).
        const bool byPassword = !password.isEmpty() && password != "0" && !a.passwordSha256.isEmpty() &&
                                sameText(sha256Hex(password), a.passwordSha256);
        const bool byToken = !token.isEmpty() && !a.token.isEmpty() && sameText(token, a.token);
        if (!byPassword && !byToken)
            break;
        Json user = a.user;
        // Renamed or given a new number in the run (the users page), the account signs in so.
        if (m_channels)
            user.update(m_channels->accountChanges(jsonString(user.value("ID", Json()))));
        user["token"] = a.token.toStdString();
        if (m_identity)
            if (const Json terms = m_identity->termsOf(jsonString(user.value("ID", Json()))); terms.is_object())
                user.update(terms);
        return StandInReply::json(Json{{"success", true}, {"code", 200}, {"data", user}});
    }
    return StandInReply::json(
        Json{{"success", false}, {"desc", kRefusedSignIn}, {"code", 400}, {"data", Json::array()}});
}
