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
// owner's loading flag is up meanwhile. True only for a confirmed reply; a failed send is false.
// `reload` is called with the owner: a member function or a lambda without captures. When the
// owner forgot its school meanwhile (schoolForgets), the answer stands but nothing is reloaded.
template <class Owner, class Reload>
QCoro::Task<bool> writeThenReload(Owner *owner, QCoro::Task<Json> write, Reload reload) {
    QPointer<Owner> alive(owner);
    const quint64 forgets = owner->schoolForgets();
    setBusy(owner, true);
    bool ok = false;
    try {
        const Json reply = co_await std::move(write);
        if (!alive)
            co_return false;
        if (forgets != owner->schoolForgets())
            co_return succeeded(reply);
        if (succeeded(reply)) {
            co_await std::invoke(reload, owner);
            if (!alive)
                co_return false;
            ok = true;
        }
    } catch (const std::exception &) {
    }
    if (alive && forgets == owner->schoolForgets())
        setBusy(owner, false);
    co_return ok;
}
} // namespace AccountingReplies
