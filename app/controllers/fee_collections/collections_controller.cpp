#include "controllers/fee_collections/collections_controller.h"

#include <QPointer>
#include <exception>
#include <optional>

#include "services/fees/fees_exception.h"
#include "services/fees/fees_service.h"
#include "utils/fee_collections/collection_notice.h"
#include "utils/gateway/sent_for.h"
#include "utils/http_service.h"

CollectionsController::CollectionsController(QObject *parent) : Controller(parent) {}

qsizetype CollectionsController::countWithStatus(const QString &status) const {
    qsizetype n = 0;
    for (const CollectionCase &c : m_cases.items())
        if (c.status == status)
            ++n;
    return n;
}

Money CollectionsController::totalBalance() const {
    Money total;
    for (const CollectionCase &c : m_cases.items())
        total += c.balanceDue;
    return total;
}

bool CollectionsController::setStage(const QString &stage) {
    if (stage == m_stage)
        return false;
    m_stage = stage;
    update();
    return true;
}

bool CollectionsController::setStatus(const QString &status) {
    if (status == m_status)
        return false;
    m_status = status;
    update();
    return true;
}

QCoro::Task<> CollectionsController::loadCollectionCases() {
    QPointer alive(this);
    const quint64 asked = ++m_casesAsked;
    m_loading = true;
    update();
    const std::pair<QString, QString> asking{m_stage, m_status};
    Json filters = Json::object();
    if (asking.first != QLatin1String("all"))
        filters["stage"] = asking.first;
    if (asking.second != QLatin1String("all"))
        filters["status"] = asking.second;
    const SentFor askedFor = SentFor::now();
    std::optional<QList<CollectionCase>> loaded;
    try {
        const Json list = co_await services::FeesService::instance().getCollectionCases(std::move(filters));
        QList<CollectionCase> out;
        Money total;
        for (const Json &item : list) {
            if (!item.is_object())
                continue;
            out.append(CollectionCase::fromJson(item));
            total += out.last().balanceDue; // a total beyond range fails the load here, not on screen
        }
        loaded = std::move(out);
    } catch (const std::exception &) {
        loaded.reset();
    }
    if (!alive)
        co_return;
    if (asked != m_casesAsked)
        co_return; // a newer filter was asked for meanwhile: its reply decides
    if (!askedFor.stillHere()) {
        // Answered after a sign-out or once another school was chosen: the last school's cases
        // (a note added on one would go out under the school now chosen) are not listed, nor those
        // read before; the list reads as not loaded, with Retry, and nothing is said.
        m_cases.forget();
        m_loading = false;
        update();
        co_return;
    }
    if (!m_cases.take(std::move(loaded), asking))
        CollectionNotice::show(CollectionNotice::Tone::Error, QStringLiteral("Failed to load collection cases"));
    m_loading = false;
    update();
}

QCoro::Task<CollectionsController::NoteResult> CollectionsController::addNote(qint64 caseId, QString text, QPointer<QObject> shownBy) {
    const QString description = text.trimmed();
    if (description.isEmpty())
        co_return NoteResult::Blank;
    if (caseId <= 0) {
        // A case listed without its id names none: the note would go out for case 0.
        if (!shownBy.isNull())
            CollectionNotice::show(CollectionNotice::Tone::Error, QStringLiteral("Case ID is missing"));
        co_return NoteResult::Failed;
    }
    // The dialog closed (Close) while the note is out: what became of it is still said, unless the
    // session or the school has changed meanwhile.
    const SentFor sentFor = SentFor::now();
    Json fields = Json::object();
    fields["case_id"] = caseId;
    fields["activity_type"] = "note";
    fields["description"] = description;
    bool ok = false;
    bool unknown = false;
    bool offline = false; // refused before it was sent, for want of a connection: never kept for later
    try {
        co_await services::FeesService::instance().addCollectionActivity(std::move(fields));
        ok = true;
    } catch (const std::exception &e) {
        unknown = FeesException::outcomeUnknownOf(e);
        const auto *fees = dynamic_cast<const FeesException *>(&e);
        offline = fees && fees->cause() == QLatin1String(HttpService::kOfflineFinancialText);
    }
    // Answered once the session or school has changed, the dialog shown or not: said there, it
    // would read as a note on one of the cases of the school chosen since.
    if (!sentFor.stillHere())
        co_return NoteResult::LeftBehind;
    const NoteResult result = ok ? NoteResult::Added : unknown ? NoteResult::Unknown : NoteResult::Failed;
    // No reply in time is no plain failure: the note may be on the case, and adding it again would
    // record it twice.
    CollectionNotice::show(ok ? CollectionNotice::Tone::Success : unknown ? CollectionNotice::Tone::Warning : CollectionNotice::Tone::Error,
                           ok        ? QStringLiteral("Activity added successfully")
                           : unknown ? GatewayReply::stillRunningText(QStringLiteral("adding the note"))
                           : offline ? QStringLiteral("Failed to add activity: ") + QString::fromLatin1(HttpService::kOfflineFinancialText)
                                     : QStringLiteral("Failed to add activity"));
    co_return result;
}
