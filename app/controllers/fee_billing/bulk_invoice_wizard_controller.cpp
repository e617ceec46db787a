#include "controllers/fee_billing/bulk_invoice_wizard_controller.h"

#include <QPointer>
#include <algorithm>
#include <exception>

#include "controllers/fee_billing/billing_replies.h"
#include "controllers/learners/learner_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/di.h"
#include "services/fees/fees_exception.h"
#include "services/fees/fees_service.h"
#include "utils/fee_billing/billing_notice.h"
#include "utils/fee_billing/billing_rules.h"
#include "utils/formatters.h"
#include "utils/gateway/sent_for.h"
#include "utils/http_service.h"
#include "utils/type_util.h"

namespace bulk_invoice_wizard_controller_detail {
// A refused write says the backend's reason, not the "Invalid response format" it raises.
QString errorText(const std::exception &e) { return FeesException::shownText(e); }
// A refusal whose reason the gateway has shown already: the wizard does not say it a second time.
bool saidAlready(const std::exception &e) { return FeesException::refusalShownOf(e); }

Json idList(const QList<qint64> &ids) {
    Json out = Json::array();
    for (qint64 id : ids)
        out.push_back(id);
    return out;
}

// The entries of "failed_learners": anything but a list is none; an element that is not a map an empty map.
Json failedEntries(const Json &result) {
    const Json &list = TypeUtil::field(result, "failed_learners");
    Json out = Json::array();
    if (!list.is_array())
        return out;
    for (const Json &e : list)
        out.push_back(e.is_object() ? e : Json::object());
    return out;
}
} // namespace bulk_invoice_wizard_controller_detail

BulkInvoiceWizardController::BulkInvoiceWizardController(QObject *parent) : Controller(parent) {
    dueDate = BillingRules::dateAfter(Clock::now(), 30);
}

void BulkInvoiceWizardController::setStep(int step) {
    if (step == m_step)
        return;
    m_step = step;
    emit stepChanged(step);
}

QCoro::Task<> BulkInvoiceWizardController::loadInitialData() {
    QPointer alive(this);
    const SentFor sentFor = SentFor::now();
    m_loading = true;
    update();
    // Both start at once; each keeps what it loaded whatever the other did.
    auto structures = loadFeeStructures();
    auto learners = loadLearners();
    const QString structuresError = co_await std::move(structures);
    const QString learnersError = co_await std::move(learners);
    if (!alive)
        co_return;
    m_readFor = sentFor;
    // Signed out or another school chosen meanwhile: the last school's fee structures and
    // learners are not offered, nor billed, under this one.
    if (forgetForeignData()) {
        m_loading = false;
        update();
        co_return;
    }
    const QString first = !structuresError.isEmpty() ? structuresError : learnersError;
    if (!first.isEmpty())
        BillingNotice::show(QStringLiteral("Error loading data: ") + first, true);
    m_loading = false;
    update();
}

QCoro::Task<QString> BulkInvoiceWizardController::loadFeeStructures() {
    QPointer alive(this);
    try {
        const Json list = co_await services::FeesService::instance().getFeeStructures();
        if (!alive)
            co_return QString();
        m_structuresFailed = false;
        // A structure whose amount does not read (or is too large to hold) is listed without it,
        // so that the others are still offered, and cannot be chosen.
        Json rows = list;
        QSet<qint64> unread;
        if (rows.is_array())
            for (Json &row : rows) {
                if (!row.is_object() || BillingRules::amountOf(TypeUtil::field(row, "amount")))
                    continue;
                row["amount"] = nullptr;
                if (const std::optional<qint64> id = TypeUtil::recordId(TypeUtil::field(row, "fee_structure_id")))
                    unread.insert(*id);
            }
        setFeeStructures(BillingReplies::records<FeeStructure>(rows), std::move(unread));
        co_return QString();
    } catch (const std::exception &e) {
        if (alive)
            m_structuresFailed = true;
        // What is left to say: nothing when the gateway has said the refusal's reason.
        co_return bulk_invoice_wizard_controller_detail::saidAlready(e) ? QString() : bulk_invoice_wizard_controller_detail::errorText(e);
    }
}

QCoro::Task<QString> BulkInvoiceWizardController::loadLearners() {
    QPointer alive(this);
    try {
        auto *learners = Di::tryFind<LearnerController>();
        if (!learners) {
            m_learnersFailed = true;
            co_return QStringLiteral("No learner list");
        }
        if (learners->channelLearners.get().isEmpty()) {
            co_await learners->fetchLearners();
            if (!alive)
                co_return QString();
        }
        // Found again: the controller may have been released while the list was fetched.
        auto *after = Di::tryFind<LearnerController>();
        if (!after) {
            m_learnersFailed = true;
            co_return QStringLiteral("No learner list");
        }
        setLearners(after->channelLearners.get());
        // An empty list with a reason it may not be current is a read that failed (refused, no
        // answer, offline without a copy), not a school without learners.
        m_learnersFailed = m_learners.isEmpty() && after->offlineMessage.get().has_value();
        if (m_learnersFailed)
            co_return QStringLiteral("Could not load the learners");
        co_return QString();
    } catch (const std::exception &e) {
        if (alive)
            m_learnersFailed = true;
        co_return bulk_invoice_wizard_controller_detail::errorText(e);
    }
}

void BulkInvoiceWizardController::setFeeStructures(const QList<FeeStructure> &structures, QSet<qint64> unreadAmounts) {
    m_structures = structures;
    m_unreadAmounts = std::move(unreadAmounts);
    m_structureIds.removeIf([this](qint64 id) { return m_unreadAmounts.contains(id); });
    update();
}

void BulkInvoiceWizardController::setLearners(const QList<LearnersModal> &learners) {
    QList<Learner> rows;
    rows.reserve(learners.size());
    for (const LearnersModal &l : learners) {
        Learner r;
        // 0 for an id that is none ("none", "-3", or past 64 bits, not the largest id): listed, never billed.
        r.id = TypeUtil::recordId(Json(l.id)).value_or(0);
        r.name = l.name + QLatin1Char(' ') + l.surname;
        r.detail = l.graad + QStringLiteral(" - ") + l.regKlas;
        r.grade = l.graad;
        rows << r;
    }
    m_learners = std::move(rows);
    update();
}

void BulkInvoiceWizardController::setStructureSelected(qint64 id, bool selected) {
    if (selected && m_unreadAmounts.contains(id)) {
        const FeeStructure *s = structureById(id);
        const QString name = s && !s->name.isEmpty() ? s->name : QStringLiteral("This fee structure");
        BillingNotice::show(name + QStringLiteral(" cannot be invoiced: its amount could not be read. Correct it under Fee Structures first."), true);
        update(); // the tick shown goes again
        return;
    }
    if (BillingRules::setChosen(m_structureIds, id, selected))
        update();
}

const FeeStructure *BulkInvoiceWizardController::structureById(qint64 id) const {
    for (const FeeStructure &s : m_structures)
        if (s.feeStructureId == id)
            return &s;
    return nullptr;
}

void BulkInvoiceWizardController::setTargetType(const QString &type) {
    if (type == m_targetType)
        return;
    m_targetType = type;
    if (type == QLatin1String("all")) {
        m_learnerIds.clear();
        m_learnerSet.clear();
        m_grades.clear();
    } else if (type == QLatin1String("grade")) {
        m_learnerIds.clear();
        m_learnerSet.clear();
    } else {
        m_grades.clear();
    }
    update();
}

QStringList BulkInvoiceWizardController::availableGrades() const {
    QSet<QString> seen;
    QStringList grades;
    for (const Learner &l : m_learners)
        if (!l.grade.isEmpty() && !seen.contains(l.grade)) {
            seen.insert(l.grade);
            grades << l.grade;
        }
    // Plain character order: "10" before "8", letters after digits.
    std::sort(grades.begin(), grades.end(), [](const QString &a, const QString &b) { return QString::compare(a, b) < 0; });
    return grades;
}

void BulkInvoiceWizardController::setGradeSelected(const QString &grade, bool selected) {
    if (BillingRules::setChosen(m_grades, grade, selected))
        update();
}

void BulkInvoiceWizardController::setLearnerSelected(qint64 id, bool selected) {
    if (id == 0 || selected == m_learnerSet.contains(id))
        return; // an id without digits is no learner: never billed, as Select All leaves it out
    if (selected) {
        m_learnerIds << id;
        m_learnerSet.insert(id);
    } else {
        m_learnerIds.removeOne(id);
        m_learnerSet.remove(id);
    }
    emit learnerTicked(id);
}

void BulkInvoiceWizardController::selectAllLearners() {
    m_learnerIds.clear();
    m_learnerSet.clear();
    for (const Learner &l : m_learners)
        if (l.id != 0 && !m_learnerSet.contains(l.id)) {
            m_learnerIds << l.id;
            m_learnerSet.insert(l.id);
        }
    update();
}

void BulkInvoiceWizardController::clearLearners() {
    m_learnerIds.clear();
    m_learnerSet.clear();
    update();
}

int BulkInvoiceWizardController::filteredLearnerCount() const {
    if (m_targetType != QLatin1String("grade"))
        return int(m_learners.size());
    const QSet<QString> grades(m_grades.begin(), m_grades.end());
    return int(std::count_if(m_learners.begin(), m_learners.end(), [&](const Learner &l) { return grades.contains(l.grade); }));
}

QList<qint64> BulkInvoiceWizardController::targetLearnerIds() const {
    if (m_targetType == QLatin1String("individual"))
        return m_learnerIds;
    const bool byGrade = m_targetType == QLatin1String("grade");
    const QSet<QString> grades(m_grades.begin(), m_grades.end());
    QList<qint64> ids;
    QSet<qint64> seen;
    for (const Learner &l : m_learners) {
        if (l.id == 0 || seen.contains(l.id) || (byGrade && (l.grade.isEmpty() || !grades.contains(l.grade))))
            continue;
        seen.insert(l.id);
        ids << l.id;
    }
    return ids;
}

bool BulkInvoiceWizardController::dropForeignAnswer(QPointer<BulkInvoiceWizardController> alive, const SentFor &sentFor) {
    if (sentFor.stillHere())
        return false;
    if (alive) {
        alive->m_generating = false;
        alive->forgetForeignData();
        alive->update();
    }
    return true;
}

bool BulkInvoiceWizardController::forgetForeignData() {
    if (!m_readFor || m_readFor->stillHere())
        return false;
    // Kept until a load reads for the session and school now selected: until then nothing goes out.
    m_structures.clear();
    m_learners.clear();
    m_structuresFailed = true;
    m_learnersFailed = true;
    m_previewOut = false;
    ++m_previewSerial;
    newBatch();
    return true;
}

bool BulkInvoiceWizardController::nextStep() {
    if (forgetForeignData())
        return false;
    QString problem;
    if (m_step == 0 && m_structureIds.isEmpty())
        problem = QStringLiteral("Please select at least one fee structure");
    else if (m_step == 1 && m_targetType != QLatin1String("individual") && learnersUnread())
        problem = QStringLiteral("The learners could not be loaded. Please try again.");
    else if (m_step == 1 && m_targetType == QLatin1String("individual") && m_learnerIds.isEmpty())
        problem = QStringLiteral("Please select at least one learner");
    else if (m_step == 1 && m_targetType == QLatin1String("grade") && m_grades.isEmpty())
        problem = QStringLiteral("Please select at least one grade");
    else if (m_step == 2 && dueDate.isEmpty())
        problem = QStringLiteral("Please enter a due date");
    // Typed text that is no date would go on every invoice of the batch as its due date.
    else if (m_step == 2 && !BillingRules::isDueDate(dueDate))
        problem = BillingRules::dueDateProblem();
    // Asked for, a template without a name was left unsaved without a word.
    else if (m_step == 2 && shouldSaveTemplate && Formatters::nothingToSee(templateName))
        problem = QStringLiteral("Please enter a template name");
    m_refusal = problem;
    if (!problem.isEmpty()) {
        BillingNotice::show(problem, true);
        return false;
    }
    const bool toPreview = m_step == 2;
    if (m_step < 4)
        setStep(m_step + 1);
    update();
    if (toPreview)
        fireAndForget(generatePreview(), QStringLiteral("Bulk invoice preview"));
    return true;
}

void BulkInvoiceWizardController::previousStep() {
    // While a run is out its choices stay as sent: the template and any retry are made from them.
    if (m_generating)
        return;
    // Leaving the preview while it is calculated: its answer is for choices about to change, and
    // the details must not wait behind the page's spinner for it.
    if (m_step == 3 && m_previewOut) {
        ++m_previewSerial;
        m_previewOut = false;
        m_loading = false;
    }
    if (m_step > 0 && m_step < 4) {
        setStep(m_step - 1);
        update();
    }
}

Json BulkInvoiceWizardController::previewFields() const {
    using bulk_invoice_wizard_controller_detail::idList;
    Json f = Json::object();
    f["fee_structure_ids"] = idList(m_structureIds);
    f["learner_ids"] = idList(targetLearnerIds());
    f["due_date"] = dueDate;
    f["payment_terms_days"] = paymentTerms;
    f["include_discounts"] = includeDiscounts ? "1" : "0";
    f["include_vat"] = includeVat ? "1" : "0";
    return f;
}

Json BulkInvoiceWizardController::generationFields(const QList<qint64> &learnerIds) const {
    Json f = previewFields();
    f["learner_ids"] = bulk_invoice_wizard_controller_detail::idList(learnerIds);
    f["auto_email"] = autoEmail ? "1" : "0";
    return f;
}

Json BulkInvoiceWizardController::templateFields() const {
    Json f = Json::object();
    f["name"] = templateName;
    f["description"] = "Created from bulk invoice wizard";
    f["fee_structure_ids"] = bulk_invoice_wizard_controller_detail::idList(m_structureIds);
    f["target_grades"] = m_grades.isEmpty() ? Json() : BillingRules::gradeArray(m_grades);
    f["is_recurring"] = "0";
    f["payment_terms_days"] = paymentTerms;
    f["auto_email"] = autoEmail ? "1" : "0";
    f["include_vat"] = includeVat ? "1" : "0";
    f["is_active"] = "1";
    return f;
}

QCoro::Task<> BulkInvoiceWizardController::generatePreview() {
    QPointer alive(this);
    const int serial = ++m_previewSerial;
    m_loading = true;
    m_previewOut = true;
    update();
    Json fields = previewFields();
    try {
        const Json data = co_await services::FeesService::instance().previewBulkInvoices(std::move(fields));
        if (!alive || serial != m_previewSerial)
            co_return;
        m_preview = data;
        m_previewOut = false;
        m_loading = false;
        update();
    } catch (const std::exception &e) {
        if (!alive || serial != m_previewSerial)
            co_return;
        m_previewOut = false;
        m_loading = false;
        // A refused preview does not leave the details: every choice stays for another try.
        if (m_step == 3)
            setStep(2);
        if (!bulk_invoice_wizard_controller_detail::saidAlready(e))
            BillingNotice::show(QStringLiteral("Error generating preview: ") + bulk_invoice_wizard_controller_detail::errorText(e), true);
        update();
    }
}

QCoro::Task<> BulkInvoiceWizardController::generateInvoices() {
    QPointer alive(this);
    if (m_generating || forgetForeignData())
        co_return;
    m_generating = true;
    update();
    Json fields = generationFields(targetLearnerIds());
    // Taken now: the wizard may be closed while the run is out, and the template asked for is
    // still saved after it.
    const bool saveTemplate = shouldSaveTemplate && !templateName.isEmpty();
    const bool individual = m_targetType == QLatin1String("individual");
    Json t = templateFields();
    const SentFor sentFor = SentFor::now();
    const std::optional<Json> sent = co_await sendGeneration(std::move(fields), QStringLiteral("invoice generation"),
                                                             QStringLiteral("Error generating invoices: "), sentFor);
    if (!sent || dropForeignAnswer(alive, sentFor))
        co_return;
    const Json reply = sent->is_object() ? *sent : Json::object();
    QString templateError;
    if (saveTemplate && individual) {
        // A template keeps fee structures and grades only: saved from chosen learners it would bill all.
        templateError = QStringLiteral("The template was not saved: a template cannot hold individually chosen learners and would "
                                       "invoice every learner. Choose all learners or grades to save one.");
    } else if (saveTemplate) {
        try {
            co_await services::FeesService::instance().createInvoiceTemplate(std::move(t));
        } catch (const std::exception &e) {
            // No reply in time: the template may have been saved, and saving it again would make two.
            templateError = FeesException::outcomeUnknownOf(e) ? GatewayReply::stillRunningText(QStringLiteral("saving the template"))
                                                               : QStringLiteral("The template was not saved: ") +
                                                                     bulk_invoice_wizard_controller_detail::errorText(e);
        }
        if (dropForeignAnswer(alive, sentFor))
            co_return;
    }
    if (alive) {
        m_result = reply;
        m_parentAdded.clear();
        m_generating = false;
        setStep(4);
        update();
    }
    const BillingRules::Outcome outcome = BillingRules::generationOutcome(reply);
    BillingNotice::show(outcome.message, outcome.isError);
    if (!templateError.isEmpty())
        BillingNotice::show(templateError, true);
}

QCoro::Task<std::optional<Json>> BulkInvoiceWizardController::sendGeneration(Json fields, QString job, QString errorPrefix,
                                                                             SentFor sentFor) {
    QPointer alive(this);
    try {
        Json reply = co_await services::FeesService::instance().generateBulkInvoices(std::move(fields));
        co_return reply;
    } catch (const std::exception &e) {
        if (dropForeignAnswer(alive, sentFor))
            co_return std::nullopt;
        if (FeesException::outcomeUnknownOf(e))
            BillingNotice::show(GatewayReply::stillRunningText(job), true);
        else if (!bulk_invoice_wizard_controller_detail::saidAlready(e))
            BillingNotice::show(errorPrefix + bulk_invoice_wizard_controller_detail::errorText(e), true);
        if (alive) {
            m_generating = false;
            update();
        }
    }
    co_return std::nullopt;
}

QCoro::Task<> BulkInvoiceWizardController::retryFailedLearners() {
    QPointer alive(this);
    if (m_generating || forgetForeignData())
        co_return;
    const QList<FailedLearner> failed = failedLearners();
    if (failed.isEmpty()) {
        BillingNotice::show(QStringLiteral("No failed learners to retry"), true);
        co_return;
    }
    QList<qint64> ids;
    for (const FailedLearner &f : failed)
        if (f.learnerId != 0)
            ids << f.learnerId;
    if (ids.isEmpty()) {
        BillingNotice::show(QStringLiteral("No valid learner IDs to retry"), true);
        co_return;
    }
    m_generating = true;
    update();
    Json fields = generationFields(ids);
    const SentFor sentFor = SentFor::now();
    const std::optional<Json> sent =
        co_await sendGeneration(std::move(fields), QStringLiteral("the retry"), QStringLiteral("Error retrying: "), sentFor);
    if (!sent || dropForeignAnswer(alive, sentFor))
        co_return;
    const Json &reply = *sent;
    const qint64 g = TypeUtil::toInt(TypeUtil::field(reply, "generated_count"));
    const qint64 f = TypeUtil::toInt(TypeUtil::field(reply, "failed_count"));
    if (alive) {
        m_result["generated_count"] = generatedCount() + g;
        m_result["failed_count"] = f;
        const Json &replyFailed = TypeUtil::field(reply, "failed_learners");
        m_result["failed_learners"] = replyFailed.is_null() ? Json::array() : replyFailed;
        m_parentAdded.clear(); // a learner still without a parent after the retry may be given one again
        const Json &replyInvoices = TypeUtil::field(reply, "invoices");
        if (replyInvoices.is_array()) {
            Json invoices = TypeUtil::field(m_result, "invoices").is_array() ? m_result["invoices"] : Json::array();
            for (const Json &i : replyInvoices)
                invoices.push_back(i);
            m_result["invoices"] = std::move(invoices);
        }
        m_generating = false;
        update();
    }
    if (g >= 1) {
        QString m = QStringLiteral("Retry: ") + QString::number(g) + QStringLiteral(" invoice(s) generated");
        if (f >= 1)
            m += QStringLiteral(", ") + QString::number(f) + QStringLiteral(" still failed");
        BillingNotice::show(m, false);
    } else {
        BillingNotice::show(QStringLiteral("Retry: All ") + QString::number(f) + QStringLiteral(" learner(s) still failed"), true);
    }
}

QCoro::Task<bool> BulkInvoiceWizardController::addParent(qint64 learnerId, QString name, QString surname, QString email,
                                                         QString cell) {
    QPointer alive(this);
    if (forgetForeignData())
        co_return false;
    // Blanks or invisible marks alone are no name: they would add a parent without one.
    if (Formatters::nothingToSee(name) || Formatters::nothingToSee(surname)) {
        BillingNotice::show(QStringLiteral("Name and surname are required"), true);
        co_return false;
    }
    const SentFor sentFor = SentFor::now();
    try {
        co_await services::FeesService::instance().addParentToLearner(learnerId, name.trimmed(), surname.trimmed(),
                                                                      email.trimmed(), cell.trimmed());
    } catch (const std::exception &e) {
        // No reply in time: the parent may have been added, and saving again would add a second one.
        if (!dropForeignAnswer(alive, sentFor) && alive && !bulk_invoice_wizard_controller_detail::saidAlready(e))
            BillingNotice::show(FeesException::outcomeUnknownOf(e)
                                    ? GatewayReply::stillRunningText(QStringLiteral("adding the parent"))
                                    : QStringLiteral("Failed to add parent: ") + bulk_invoice_wizard_controller_detail::errorText(e),
                                true);
        co_return false;
    }
    if (!alive)
        co_return true;
    if (dropForeignAnswer(alive, sentFor))
        co_return false;
    // Its row no longer offers "Add Parent": a second press would add a second parent.
    m_parentAdded.insert(learnerId);
    update();
    BillingNotice::show(QStringLiteral("Parent added successfully! Use \"Retry Failed\" to generate invoices."), false);
    co_return true;
}

void BulkInvoiceWizardController::newBatch() {
    m_structureIds.clear();
    m_learnerIds.clear();
    m_learnerSet.clear();
    m_grades.clear();
    m_targetType = QStringLiteral("all");
    m_preview = Json::object();
    m_result = Json::object();
    m_parentAdded.clear();
    shouldSaveTemplate = false;
    templateName.clear();
    setStep(0);
    update();
}

qint64 BulkInvoiceWizardController::generatedCount() const {
    return TypeUtil::toInt(TypeUtil::field(m_result, "generated_count"));
}

qint64 BulkInvoiceWizardController::failedCount() const { return TypeUtil::toInt(TypeUtil::field(m_result, "failed_count")); }

QList<BulkInvoiceWizardController::FailedLearner> BulkInvoiceWizardController::failedLearners() const {
    QList<FailedLearner> out;
    for (const Json &e : bulk_invoice_wizard_controller_detail::failedEntries(m_result)) {
        FailedLearner f;
        const Json &id = TypeUtil::field(e, "learner_id");
        f.learnerId = TypeUtil::recordId(id).value_or(0); // 0: no learner to retry or give a parent
        const Json &name = TypeUtil::field(e, "learner_name");
        f.shownName = name.is_null() ? QStringLiteral("Learner #") + (id.is_null() ? QStringLiteral("null") : TypeUtil::textForm(id))
                                     : TypeUtil::textForm(name);
        const Json &reason = TypeUtil::field(e, "reason");
        f.reason = reason.is_null() ? QStringLiteral("Unknown error") : TypeUtil::textForm(reason);
        f.lacksParent = f.reason.toLower().contains(QLatin1String("no parent"));
        if (f.lacksParent && m_parentAdded.contains(f.learnerId)) {
            f.lacksParent = false;
            f.reason = QStringLiteral("Parent added: use \"Retry Failed\" to generate the invoice");
        }
        out << f;
    }
    return out;
}

std::optional<Money> BulkInvoiceWizardController::totalAmount() const {
    Money total;
    const Json &invoices = TypeUtil::field(m_result, "invoices");
    if (!invoices.is_array())
        return total;
    // An amount that does not read or is too large to hold, or a sum past what an amount holds,
    // gives no total: left out (or taken as 0), the total read less than was billed.
    for (const Json &i : invoices) {
        const std::optional<Money> amount = BillingRules::amountOf(TypeUtil::field(i, "amount"));
        if (!amount)
            return std::nullopt;
        try {
            total += *amount;
        } catch (const MoneyRangeError &) {
            return std::nullopt;
        }
    }
    return total;
}

bool BulkInvoiceWizardController::invoiceAmountUnread() const {
    const Json &invoices = TypeUtil::field(m_result, "invoices");
    if (!invoices.is_array())
        return false;
    return std::any_of(invoices.begin(), invoices.end(), [](const Json &i) { return BillingRules::amountUnreadable(TypeUtil::field(i, "amount")); });
}
