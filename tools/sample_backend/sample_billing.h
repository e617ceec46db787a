#pragma once
// The sample schools' billing runs, kept in memory for a run: invoice templates (created, edited,
// deleted and generated from), bulk previews and generations over the school's learners (some
// without a parent until one is added), the learners not yet invoiced with single invoices for
// them, and statement PDFs for one parent or all. Seeded from "fees/billing.json" of the fixture
// folder, with the fee structures' amounts from "fees/fees.json"; every school named gets its own copy.
#include <QDate>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/json.h"
#include "sample_support.h"

struct StandInRequest;
struct StandInReply;

class SamplePaymentLinks;

class SampleBilling {
public:
    bool load(const QString &fixturesDir, QString *error);
    // Names the learners not yet invoiced or without a parent as the school's class lists do (by
    // id: name, grade and parents).
    void nameLearners(const std::function<Json(const QString &sid, const QString &lid)> &learnerOf);
    // The reply to a billing action; none for any other action.
    std::optional<StandInReply> answer(const StandInRequest &request);
    // The user a session token is of (empty for none) and the roles users hold at each school:
    // billing is the school's administrators' and finance officers', in a session.
    void useSessions(SampleSupport::SessionUser userOfToken) { m_userOfToken = std::move(userOfToken); }
    void useRoles(SampleSupport::RoleHeld held) { m_roleHeld = std::move(held); }
    // The keyed addresses of the statement PDFs its replies hand out.
    void useLinks(std::shared_ptr<SamplePaymentLinks> links) { m_links = std::move(links); }
    // The fee administration's structures as they are now (null for a school it has not got), so
    // that one added or repriced in the run is billed at its amount; and the fee office's book,
    // told of each invoice made here ({learner_id, amount, due_date}), so that its lists, the
    // debtors and the dashboards owe it: the book numbers it in the school's own range and answers
    // its id (0 when it kept none).
    using StructuresOf = std::function<Json(const QString &sid)>;
    using Invoiced = std::function<qint64(const QString &sid, const Json &invoice)>;
    void useFeeBook(StructuresOf structuresOf, Invoiced invoiced) {
        m_structuresOf = std::move(structuresOf);
        m_invoiced = std::move(invoiced);
    }
    // A school's learners as its class lists have them now: a template bills those of its grades.
    void useClassLists(std::function<Json(const QString &sid)> learnersOf) { m_learnersOf = std::move(learnersOf); }
    // The invoices of a school's other books (the families' fee books, the fee office's): a learner
    // is invoiced from the day one of theirs or of their family's was issued.
    void useOtherInvoices(std::function<Json(const QString &sid)> invoicesOf) { m_otherInvoicesOf = std::move(invoicesOf); }
    // The fee office's book of a school ({invoices, payments}, SampleFeeCollections::officeBook):
    // a parent it bills gets a statement of what it holds for them.
    void useOfficeBook(std::function<Json(const QString &sid)> bookOf) { m_officeBookOf = std::move(bookOf); }

private:
    struct Book {
        Json data = Json::object(); // templates, uninvoiced, without_parent, statement_parents, structures
        int nextId = 700;
        QDate lastRun;                    // the last day one of its templates ran
        QDate lastBills;                  // the first day of the month that run billed
        QHash<QString, QDate> invoicedOn; // learner id -> the day an invoice was made for them in the run
    };
    StandInReply reply(const StandInRequest &r, Book &book);
    // An invoice made now, kept in the fee office's book when there is one: its id.
    qint64 raise(Book &b, const QString &sid, const Json &invoice);
    QHash<QString, Book> m_books; // by school id
    SampleSupport::SessionUser m_userOfToken;
    SampleSupport::RoleHeld m_roleHeld;
    std::shared_ptr<SamplePaymentLinks> m_links;
    StructuresOf m_structuresOf;
    Invoiced m_invoiced;
    std::function<Json(const QString &sid)> m_learnersOf;
    std::function<Json(const QString &sid)> m_otherInvoicesOf;
    std::function<Json(const QString &sid)> m_officeBookOf;
};
