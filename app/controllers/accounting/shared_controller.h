#pragma once
// The accounting pages share their controllers: the first page that needs one registers it for
// the rest of the run (not with its own route), and every later page finds the same instance,
// so a page shows the previous data until its own load replaces it.
//
// What a shared controller holds belongs to one school and one user: when another school is
// selected, and at sign-out, it goes back to how it was made (its pages keep their pointers to
// it), and a reply to a call asked for before is dropped.
#include <QString>
#include <type_traits>

#include "core/controller.h"
#include "core/di.h"

class AccountingSharedController : public Controller {
    Q_OBJECT
public:
    // Back to how the controller was made; calls still out change nothing when they end. Each
    // call takes schoolForgets() before its await and keeps its reply only while it is unchanged.
    void forgetSchool();
    quint64 schoolForgets() const { return m_forgets; }
    // From now on forgets at every sign-out and whenever another school is selected.
    void followSchool();

protected:
    // Sets every field back to its first value.
    virtual void resetState() = 0;

private:
    quint64 m_forgets = 0; // calls of forgetSchool so far
};

// Numbers the calls of one loader: only the newest call's reply is taken, so a report or list
// asked for another period or filter (by this page or one closed meanwhile) and answered late
// never replaces the one asked for last.
class NewestCall {
public:
    quint64 next() { return ++m_asked; }
    bool isNewest(quint64 call) const { return call == m_asked; }

private:
    quint64 m_asked = 0;
};

// Numbers the reads of one list that every call asks alike (a page's load, the reload after a
// write): a reply is taken unless a later call's reply was taken already, so a slow first read
// answered after the reload never puts back the list from before the write.
class LatestTaken {
public:
    quint64 next() { return ++m_asked; }
    // Whether the reply of `call` may replace what is shown; if so it is the one shown now.
    bool take(quint64 call) {
        if (call < m_taken)
            return false;
        m_taken = call;
        return true;
    }
    // No later call's reply has been taken: the outcome of `call` speaks for what is shown.
    bool isLatest(quint64 call) const { return call >= m_taken; }

private:
    quint64 m_asked = 0;
    quint64 m_taken = 0;
};

template <class T>
T &sharedAccountingController() {
    static_assert(std::is_base_of_v<AccountingSharedController, T>);
    if (!Di::isRegistered<T>()) {
        Di::ScopeGuard run(0); // the run's scope: kept when the registering page closes
        Di::put<T>().followSchool();
    }
    return Di::find<T>();
}

// Sets each listed field of `self` back to its value in `fresh`, a controller just made.
template <class C, class... F>
void restoreFields(C &self, const C &fresh, F C::*...fields) {
    ((self.*fields).set((fresh.*fields).get()), ...);
}
