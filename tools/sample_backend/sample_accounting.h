#pragma once
// The sample schools' accounting, kept in memory for a run: the setup status, chart of accounts,
// journal entries with their lines, the general ledger made from posted entries, bank accounts
// and the dashboard figures worked out from the books. Journal entries can be created (balanced
// to the cent) and posted. Seeded from "accounting/accounting.json" of the fixture folder; every
// school it names gets its own copy.
#include <QHash>
#include <QString>
#include <functional>
#include <optional>

#include "core/json.h"
#include "sample_support.h"
#include "utils/money/money.h"

struct StandInRequest;
struct StandInReply;

class SampleAccounting {
public:
    bool load(const QString &fixturesDir, QString *error);
    // Names each school's debtors and their payments as its class lists do (by id: name, grade
    // and register class).
    void nameLearners(const std::function<Json(const QString &sid, const QString &lid)> &learnerOf);
    // The debtors are the fee office's open invoices (`openInvoices` of a school), read afresh for
    // every reply, so the books owe what the fee pages and their ageing say is outstanding.
    void followFeeBook(std::function<Json(const QString &sid)> openInvoices) { m_openInvoices = std::move(openInvoices); }
    // What the fee office has taken in (`collected` of a school): money received in the run (less
    // what was reversed) moves from Debtors Control to the bank, in an entry of its own, rather
    // than out of the fees income. What the seeded books hold is taken as received already.
    void followFeeReceipts(std::function<Money(const QString &sid)> collected);
    // Settings of the accounting setup saved elsewhere (the fee settings page): each of `keys` that
    // `values` holds replaces the setup's, kept in its stored kind.
    void noteSettings(const QString &sid, const Json &values, const QStringList &keys);
    // The fee structures the setup wizard saves for a school go to `added` (the fee book's).
    void useFeeStructures(std::function<void(const QString &sid, const Json &structures)> added) { m_feeStructuresSaved = std::move(added); }
    // The reply to an accounting action ("acc_") it keeps; none for any other action.
    std::optional<StandInReply> answer(const StandInRequest &request);
    // The user a session token is of (empty for none) and the roles users hold at each school:
    // the books are read and written in a session, by the school's administrators and finance officers.
    void useSessions(SampleSupport::SessionUser userOfToken) { m_userOfToken = std::move(userOfToken); }
    void useRoles(SampleSupport::RoleHeld held) { m_roleHeld = std::move(held); }

private:
    struct Book {
        Json data = Json::object();
        int nextId = 100;
        // The journal entry that bills the fee office's invoices (0: none), and what the other
        // seeded entries leave on Debtors Control, so that the control owes what the invoices do.
        qint64 feeEntryId = 0;
        Money debtorsBesideFees;
        // What the fee office had taken in when the run began, what of it since the receipts entry
        // (0: none yet) holds.
        Money collectedAtStart;
        Money receiptsPosted;
        qint64 receiptsEntryId = 0;
    };
    std::optional<StandInReply> reply(const StandInRequest &r, Book &book);
    // The books beside the journals (sample_accounting_books.cpp): accounts and bank accounts
    // written, bank lines and their reconciliation, debtors, the dashboard and the reports, VAT
    // and the year end.
    static bool extend(Json &book, const QString &fixturesDir, QString *error);
    // What of a debtor row's balance is overdue.
    static Money overdueOf(const Json &row);
    std::optional<StandInReply> replyBooks(const StandInRequest &r, Book &book);

    QHash<QString, Book> m_books; // by school id
    SampleSupport::SessionUser m_userOfToken;
    SampleSupport::RoleHeld m_roleHeld;
    std::function<Json(const QString &sid)> m_openInvoices;
    std::function<Money(const QString &sid)> m_collected;
    std::function<void(const QString &sid, const Json &structures)> m_feeStructuresSaved;
};
