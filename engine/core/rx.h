#pragma once
// Observable values. Widgets subscribe to `changed` with a context object so the
// subscription ends with the widget.
#include <QObject>
#include <concepts>
#include <utility>

class Notifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void notify() { Q_EMIT changed(); }
Q_SIGNALS:
    void changed();
};

template <class T>
class Rx : public Notifier {
public:
    Rx() = default;
    explicit Rx(T initial) : m_value(std::move(initial)) {}

    const T &get() const { return m_value; }
    const T &operator()() const { return m_value; }

    // Emits only when the value really changes (where T can be compared).
    void set(T value) {
        if constexpr (std::equality_comparable<T>) {
            if (m_value == value)
                return;
        }
        m_value = std::move(value);
        notify();
    }
    Rx &operator=(T value) {
        set(std::move(value));
        return *this;
    }

    // Changes the value in place and always emits.
    template <class F>
    void mutate(F &&f) {
        std::forward<F>(f)(m_value);
        notify();
    }

private:
    T m_value{};
};
