#pragma once
// The sample schools' fees, kept in memory for a run: a parent's invoices, payments and
// statement, the fee structures, categories, discounts, family accounts and fee settings. The
// fee reads answer from them and the fee writes change them (nothing is written to disk).
// Seeded from "fees/fees.json" of the fixture folder; every school it names gets its own copy.
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "core/json.h"
#include "sample_support.h"
#include "utils/money/money.h"

struct StandInRequest;
struct StandInReply;

class SamplePaymentLinks;

class SampleFees {
public:
    bool load(const QString &fixturesDir, QString *error);
    // The reply to a fee action ("fees_", "fee_arrangements_"); none for any other action.
    std::optional<StandInReply> answer(const StandInRequest &request);
    // The user a session token is of (empty for none) and the roles users hold at each school: the
    // fee administration (structures, discounts, categories, family accounts, settings) and the
    // office's writes are its fee office's (administrators, finance officers), and nothing is answered without a session.
    void useSessions(SampleSupport::SessionUser userOfToken) { m_userOfToken = std::move(userOfToken); }
    void useRoles(SampleSupport::RoleHeld held) { m_roleHeld = std::move(held); }
    // The learners a user is family of at a school: those their parent records list, and the
    // learner their own account is. A family's fee records (its statements, invoices, payments,
    // plans and its own figures and reports) are read by the school's fee office (its
    // administrators and finance officers), the family's parents and its learners; another parent or learner of the
    // school reads an empty book, and only the office and the family's parents pay.
    using LearnersOf = std::function<QStringList(const QString &uid, const QString &sid)>;
    void useFamilies(LearnersOf childrenOf, LearnersOf ownRecordOf) {
        m_childrenOf = std::move(childrenOf);
        m_ownRecordOf = std::move(ownRecordOf);
    }
    // The fee dashboard's figures over a book's "invoices" and "payments" (a parent's or the
    // finance office's), and the school's collection the principal's dashboard shows from them.
    static Json dashboardStats(const Json &book);
    // Each family of a book: its learner and grade (the book's "learners", else its invoices), what
    // it paid, what it still owes and how it stands ("paid", "partial", "outstanding", "overdue").
    // The rows of the dashboard's fee drill-down.
    static Json standing(const Json &book);
    // A school's fee structures as the fee administration keeps them now (null for a school it has not got).
    Json structures(const QString &sid) const;
    // The keyed addresses of the sample payment pages and invoice PDFs its replies hand out.
    void useLinks(std::shared_ptr<SamplePaymentLinks> links) { m_links = std::move(links); }
    // A pay-at-office payment of the school's fees that its fee office confirmed: recorded in the
    // school's book on the invoice it was made for, any more than the invoice owes the family's
    // account credit. False, recording nothing, when the book has no such invoice.
    bool recordOfficePayment(const QString &sid, const QString &invoiceId, Money amount);
    // A pay-at-office payment for no invoice, by a parent of `learners`: the whole amount the
    // account credit of the family the book bills for them, as an overpayment's rest. False,
    // recording nothing, when the book bills none of them.
    bool creditFamily(const QString &sid, const QStringList &learners, Money amount);
    // A school's invoice book: its invoice number prefix ("prefix") and its invoices ("invoices");
    // null for a school without a book.
    Json invoiceBook(const QString &sid) const;
    // A school's family book as it stands: its "invoices", "payments", account "credits" and
    // "families"; null for a school without one.
    Json familyBook(const QString &sid) const;
    // A write of the fee office's register on the family book of the request's school: a payment
    // reversed ("fees_reversePayment", its invoice owing that much again) or an account credit
    // applied to an invoice of its family ("fees_applyCredit", recorded as a payment by credit).
    // The reply; none when the book holds no such payment or credit.
    std::optional<Json> officeWrite(const StandInRequest &request);
    // A payment plan the fee office set up (as its register keeps it: plan_id, invoice_id,
    // total_amount, installments) on an invoice of this book: kept among the family's plans, as
    // the parents' plans tab reads them. Nothing when the book holds no such invoice.
    void notePlan(const QString &sid, const Json &plan);
    // Settings of the school's fee settings saved elsewhere (the accounting setup's steps): each of
    // `keys` that `values` holds replaces the stored one, kept in its stored kind.
    void noteSettings(const QString &sid, const Json &values, const QStringList &keys);
    // The family accounts of the office's register (SampleFeeCollections::familyAccounts, with
    // what each owes there): the family accounts page lists them after the stored ones, and they
    // are kept and edited with them.
    void useRegisterFamilies(std::function<Json(const QString &sid)> familiesOf) { m_registerFamiliesOf = std::move(familiesOf); }
    // The register's family of a parent's or learner's `learners`, as a family fee book
    // (SampleFeeCollections::familyBookOf; null for none): a family the school's own book does not
    // bill reads that one on its Fees page.
    void useRegisterBooks(std::function<Json(const QString &sid, const QStringList &learners)> bookOf) { m_registerBookOf = std::move(bookOf); }
    // An online payment a parent of such a family starts from that book, on an invoice of the
    // family (`learners`: the parent's children): the register's to take
    // (SampleFeeCollections::startFamilyPayment; none when it has no such invoice of the family).
    using RegisterPayment = std::function<std::optional<Json>(const StandInRequest &request, const QStringList &learners)>;
    void useRegisterPayments(RegisterPayment pay) { m_registerPayment = std::move(pay); }
    // Invoices the school's family paid that its book lacked (SampleFeeHistory::addSettled).
    void addSettled(const QString &sid, const Json &paid);
    // A payment of `amount` by `method` on the book's invoice numbered `invoiceNumber` (none when
    // the book has no such invoice or the amount is not above 0), as SampleFeeHistory::settle.
    void settleInvoiceNumbered(const QString &sid, const QString &invoiceNumber, Money amount, const char *method);
    // The school's fee structures, as the structures page lists them (empty for a school without a book).
    Json structuresOf(const QString &sid) const;
    // Fee structures the accounting setup wizard lists ({"name", "amount", "frequency",
    // "category"}) join the school's, but for one it already has under that name and amount.
    void addSetupStructures(const QString &sid, const Json &structures);
    // The payment gateway's confirmation of the online payment `reference` (its payment page was
    // opened): the payment is completed and its invoice settled. False for no pending payment of it.
    bool confirmOnline(const QString &reference);

private:
    struct Book {
        Json data = Json::object(); // the seed's keys: invoices, payments, categories, ...
        int nextId = 9000;
    };
    // How the signed-in user stands to a school's book.
    enum class Standing { Stranger, Office, FamilyParent, FamilyLearner, OtherFamily };
    Standing standingOf(const QString &uid, const QString &sid, const Json &book) const;
    // Who may ask (see useFamilies), then the answer from the book they may read.
    StandInReply reply(const StandInRequest &r, Book &book);
    StandInReply records(const StandInRequest &r, Book &book);

    QHash<QString, Book> m_books; // by school id
    SampleSupport::SessionUser m_userOfToken;
    SampleSupport::RoleHeld m_roleHeld;
    LearnersOf m_childrenOf, m_ownRecordOf;
    std::shared_ptr<SamplePaymentLinks> m_links;
    std::function<Json(const QString &sid)> m_registerFamiliesOf;
    std::function<Json(const QString &sid, const QStringList &learners)> m_registerBookOf;
    RegisterPayment m_registerPayment;
};
