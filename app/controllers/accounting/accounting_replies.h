#pragma once
// How the accounting controllers read the service's replies: a reply succeeds only when its
// "success" is the truth value true; rows are a list whose every item is a map (else an error,
// so a field is never filled from half a list); a map key must hold a map.
#include <QPointer>
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

#include "core/json.h"

namespace AccountingReplies {
bool succeeded(const Json &reply);
// The rows of a list of maps; raises AccountingException("Invalid response format") otherwise.
Json rows(const Json &value);
// A copy of a map; raises AccountingException("Invalid response format") otherwise.
Json map(const Json &value);
// The value under key, null when absent (or when `object` is not a map).
const Json &at(const Json &object, const char *key);
// The text of an error caught by a controller.
QString errorText(const std::exception &error);
// The request went out and no readable reply came: the backend may have done the work.
bool outcomeUnknown(const std::exception &error);
// A refusal's own words, empty when it gave none (or the error is no refusal).
QString reasonOf(const std::exception &error);
// Whether the gateway has shown the refusal's words already.
bool reasonShown(const std::exception &error);

// How a write ended. `ok` once the backend confirmed it (`data`: the reply's "data" map where the
// caller takes one, else empty); `outcomeUnknown` when it went out and no readable reply came, so
// it may have been done, and pressing again could do it twice.
struct WriteAnswer {
    bool ok = false;
    bool outcomeUnknown = false;
    Json data = Json::object();
    QString reason;           // a refusal's own words, empty when it gave none
    bool reasonShown = false; // the gateway has shown them: the page says nothing more
    operator bool() const { return ok; }
    // What a page says of a failed write after its lead: the lead and the refusal's words
    // ("Failed to save step: Learner 1042 is not at this school"), the lead alone without them,
    // nothing when the gateway has shown them.
    QString failureText(const QString &lead) const {
        if (reasonShown)
            return QString();
        return reason.isEmpty() ? lead : lead + QStringLiteral(": ") + reason;
    }
    // Refused before it was sent because there is no connection (money writes are never kept
    // offline): nothing reached the school, and the page keeps the input.
    bool offline() const;
    // The lead, and when the write was refused for want of a connection, that reason after it.
    QString failedText(const QString &lead) const { return offline() ? lead + QStringLiteral(": ") + reason : lead; }
};

// Raises or lowers the owner's loading flag; an owner that counts its calls still out
// (beginBusy/endBusy) lowers it only when the last one ends.
template <class Owner>
void setBusy(Owner *owner, bool on) {
    if constexpr (requires { owner->beginBusy(); owner->endBusy(); }) {
        if (on)
            owner->beginBusy();
        else
            owner->endBusy();
    } else {
        owner->isLoading.set(on);
    }
}

// A write that, once the backend confirms it, is followed by the owner's reload that shows it; the
// owner's loading flag is up meanwhile. A write that went out without a readable reply is
// reloaded too, so the list shows whatever the backend holds now. `reload` is called with the
// owner: a member function or a lambda without captures. When the owner forgot its school
// meanwhile (schoolForgets), the answer stands but nothing is reloaded.
template <class Owner, class Reload>
QCoro::Task<WriteAnswer> writeThenReload(Owner *owner, QCoro::Task<Json> write, Reload reload) {
    QPointer<Owner> alive(owner);
    const quint64 forgets = owner->schoolForgets();
    setBusy(owner, true);
    WriteAnswer answer;
    try {
        const Json reply = co_await std::move(write);
        if (!alive)
            co_return WriteAnswer{};
        answer.ok = succeeded(reply);
    } catch (const std::exception &e) {
        answer.outcomeUnknown = outcomeUnknown(e);
        answer.reason = reasonOf(e);
        answer.reasonShown = reasonShown(e);
    }
    if (!alive)
        co_return WriteAnswer{false, answer.outcomeUnknown};
    if (forgets != owner->schoolForgets())
        co_return answer;
    if (answer.ok || answer.outcomeUnknown) {
        co_await std::invoke(reload, owner);
        if (!alive)
            co_return WriteAnswer{false, answer.outcomeUnknown};
    }
    if (forgets == owner->schoolForgets())
        setBusy(owner, false);
    co_return answer;
}
} // namespace AccountingReplies
