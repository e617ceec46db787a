#pragma once
// A list the backend reads under filters the user chose, with the filters it was read under: a
// failed read keeps the list only when it was read under the same filters (another filter's rows
// would be taken for these filters'), and a read for another session or school drops it.
#include <QList>
#include <optional>
#include <utility>

template <class T, class Filters> class FilteredList {
public:
    const QList<T> &items() const { return m_items; }
    bool failed() const { return m_failed; }
    // The last read failed and nothing is held for the chosen filters.
    bool nothingRead() const { return m_failed && !m_shownFor; }
    // A read answered after a sign-out or a change of school: nothing is held, and it reads as failed.
    void forget() {
        m_items.clear();
        m_shownFor.reset();
        m_failed = true;
    }
    // A read's end for `asking`: true when it was read (`loaded`), false when it failed.
    bool take(std::optional<QList<T>> loaded, const Filters &asking) {
        m_failed = !loaded;
        if (loaded) {
            m_items = std::move(*loaded);
            m_shownFor = asking;
            return true;
        }
        if (m_shownFor != asking) {
            m_items.clear();
            m_shownFor.reset();
        }
        return false;
    }

private:
    QList<T> m_items;
    std::optional<Filters> m_shownFor;
    bool m_failed = false;
};
