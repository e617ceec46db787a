#pragma once
// The sample schools' finance office: a school-wide payments register, parents' account credits,
// overdue invoices, payment plans and collection cases, made up once per run from a fixed list of
// families (nothing is read from or written to disk). Reversals, applied credits, reminders, new
// plans and case notes change the run's copy. Only the school's fee office (administrators, finance officers) gets these answers;
// a parent's own fee screens keep their own book.
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "core/json.h"
#include "sample_support.h"

struct StandInRequest;
struct StandInReply;
class SamplePaymentLinks;

class SampleFeeCollections {
public:
    // `classListOf`: a school's learners as its class lists have them, whom the families' learners
    // are (made-up names when it gives none).
    bool load(const QString &fixturesDir, QString *error, const std::function<Json(const QString &sid)> &classListOf = {});
    // The register's own invoices that still owe something.
    Json openInvoices(const QString &sid) const;
    // The invoices the school's fee office has owing: the register's and the family fee book's
    // (useFamilyBook), as the office's lists and the books' debtors show them.
    Json officeOpenInvoices(const QString &sid) const;
    // The register's families as family accounts (the family accounts page's rows), each owing
    // what its open invoices of the register have due; its id is the family's parent id.
    Json familyAccounts(const QString &sid) const;
    // The school's family fee book ({invoices, payments, credits, learners}, read as the register's rows),
    // which the office reads beside the register: its lists, statement, figures and reports are
    // of both.
    void useFamilyBook(std::function<Json(const QString &sid)> bookOf) { m_familyBookOf = std::move(bookOf); }
    // The office's reversal of a payment, or use of a credit, that the family's book holds (none
    // when it holds no such payment or credit), as SampleFees::officeWrite.
    void useFamilyWrites(std::function<std::optional<Json>(const StandInRequest &)> write) { m_familyWrite = std::move(write); }
    // A payment plan the office set up on an invoice the family's book holds, handed to that book
    // (SampleFees::notePlan) so that the family's own plans list it too.
    void useFamilyPlans(std::function<void(const QString &sid, const Json &plan)> note) { m_familyPlan = std::move(note); }
    std::optional<StandInReply> answer(const StandInRequest &request);
    // An invoice the billing pages made ({learner_id, amount, due_date}) for a learner of the
    // school's class list (`learner`: its record there, null when unknown): it is owed in full
    // from today, under the learner's family in the book (a family of its own when the book has
    // none for the learner), numbered after the book's last invoice. Its id; 0 for a school
    // without a book.
    qint64 noteInvoice(const QString &sid, const Json &invoice, const Json &learner);
    // A pay-at-office payment the school's fee office confirmed for the invoice with that id: when
    // the register holds the invoice, the register records what the invoice owed of it (the invoice
    // owes that much less) and any more as the family's account credit (all of it when the
    // invoice was settled meanwhile). False when the register has no such invoice.
    bool recordOfficePayment(const QString &sid, const QString &invoiceId, Money amount);
    // The register's family whose invoices bill one of `learners`, as a family fee book reads
    // ({invoices, payments, credits, learners}, as SampleFees keeps them); null for none. A copy:
    // what is done to it stays out of the register.
    Json familyBookOf(const QString &sid, const QStringList &learners) const;
    // A pay-at-office payment for no invoice, by a parent of `learners`: the whole amount the
    // account credit of the register's family whose invoices bill one of them. False, recording
    // nothing, when the register bills none of them.
    bool creditFamily(const QString &sid, const QStringList &learners, Money amount);
    // What the school's fee office has taken in: the payments of the register and of the family
    // fee book (useFamilyBook) that brought money in, neither reversed nor waiting for the gateway.
    Money officeCollected(const QString &sid) const;
    // The fee office's one book: the register with the family fee book beside it ({invoices,
    // payments, credits, learners}), as the office's lists read it; null for a school without one.
    Json officeBook(const QString &sid) const;
    // An online payment the fee office started on an invoice of the register (Pay School Fees),
    // confirmed by the gateway: the register takes it as it takes one at the office. False when no
    // payment of the register waits under that reference.
    bool confirmOnline(const QString &reference);
    // An online payment a parent of the register's family of `learners` starts from their own Fees
    // page, on an invoice of that family: it waits for the gateway as the office's do
    // (confirmOnline), and the register then takes it. The reply; none when the request's school's
    // register holds no such invoice of that family.
    std::optional<Json> startFamilyPayment(const StandInRequest &request, const QStringList &learners);
    // The payment pages the office's online payments open.
    void useLinks(std::shared_ptr<SamplePaymentLinks> links) { m_links = std::move(links); }
    // The user a session token is of (empty for none) and the roles users hold at each school: the
    // office is the school's administrators and finance officers, in a session.
    void useSessions(SampleSupport::SessionUser userOfToken) { m_userOfToken = std::move(userOfToken); }
    void useRoles(SampleSupport::RoleHeld held) { m_roleHeld = std::move(held); }
    // A user's full name (empty for none): a case note the office adds is by the user who adds it.
    void useNames(std::function<QString(const QString &uid)> nameOf) { m_nameOf = std::move(nameOf); }
    // A school's fee structures (the fees book's), which the stats reply's breakdown lists.
    void useStructures(std::function<Json(const QString &sid)> structuresOf) { m_structuresOf = std::move(structuresOf); }

    // The invoice number prefix of a school's invoice book (its fee settings'): the book's
    // invoices, collection cases and credits are numbered with it, as the school's other invoice
    // lists are ("INV-" until told).
    void useInvoicePrefix(const QString &sid, const QString &prefix);

    // The register made for one school (also for tests and benchmarks of large lists).
    // `grades`: the school's grades the open invoices' learners are in ("Grade 8", ...);
    // `tuitionCents`: the school's monthly tuition, which a payment noted as tuition pays;
    // `classList`: the school's learners the families' learners are taken from (made up when empty);
    // `firstParentId`: the parent id of the first family, the others following it;
    // `knownParents`: the parent's name the school's records give a learner of the list (by id),
    // whose family is that parent's; `firstPlanId`: the id of the first of the book's five payment
    // plans (each a family's of the book, on that family's invoice), the others following it;
    // `firstInvoiceId`: the first id of the book's invoices (family f's are the three from
    // firstInvoiceId + 3f: the first the one it may still owe, which its plans and cases name, the
    // other two settled ones, which its payments and credits name);
    // `firstPaymentId`, `firstCreditId`, `firstCaseId`: the first ids of its payments, account
    // credits and collection cases, the others following (each school's book in a range of its own).
    static Json makeBook(int families, int seed, const QStringList &grades, qint64 tuitionCents, const Json &classList = Json::array(),
                         int firstParentId = 4500, const QHash<QString, QString> &knownParents = {}, int firstPlanId = 601,
                         int firstInvoiceId = 30000, int firstPaymentId = 50001, int firstCreditId = 801, int firstCaseId = 701,
                         const QString &financeOfficer = QStringLiteral("Finance Office"));

private:
    struct Book {
        Json data = Json::object(); // payments, credits, invoices, plans, cases
        int nextId = 70000;
        QString prefix = QStringLiteral("INV-");
        // The office's online payments waiting for the gateway: {reference, invoice_id, amount}.
        Json online = Json::array();
    };
    std::optional<StandInReply> reply(const StandInRequest &r, Book &b);
    // An online payment of the request's amount on the register's `invoice`, waiting in `b` for the
    // gateway's confirmation: the reply with its payment page.
    Json startOnline(Book &b, const StandInRequest &r, const Json &invoice) const;
    // The register `d` with the school's family fee book beside it.
    Json joined(const QString &sid, const Json &d) const;
    // The invoices of a book that still owe something.
    static Json openOf(const Json &book);
    // Money brought in on the register's invoice `id` by `method`: the invoice takes what it owes,
    // the rest is the family's credit. False when the register has no such invoice owing anything.
    static bool takeIn(Book &b, qint64 id, Money amount, const char *method, const QString &notes, const Json &onlineReference = Json());

    QHash<QString, Book> m_books; // by school id
    SampleSupport::SessionUser m_userOfToken;
    SampleSupport::RoleHeld m_roleHeld;
    std::function<Json(const QString &sid)> m_structuresOf;
    std::function<QString(const QString &uid)> m_nameOf;
    std::function<Json(const QString &sid)> m_familyBookOf;
    std::function<std::optional<Json>(const StandInRequest &)> m_familyWrite;
    std::function<void(const QString &sid, const Json &plan)> m_familyPlan;
    std::shared_ptr<SamplePaymentLinks> m_links;
};
