/*
 * A shared state holds the running flag and the buttons to show busy. start() sets the flag and
 * hands out a Run, whose end() or destructor clears it and restores the buttons through the same
 * state.
 */
#include "widgets/utils/write_in_flight.h"

#include <QAbstractButton>
#include <utility>

#include "widgets/buttons/k_button.h"
#include "widgets/kit_keyboard.h"

struct WriteInFlight::State {
    bool running = false;
    QList<QPointer<QAbstractButton>> buttons;
    QList<QPointer<QAbstractButton>> disabled; // plain buttons this guard disabled, to enable again

    void show(QAbstractButton *b, bool busy) {
        if (auto *k = qobject_cast<KButton *>(b)) {
            k->setBusy(busy);
        } else if (busy && b->isEnabled()) {
            // Pressed from the keyboard, the keyboard waits beside it (else a dialog's Cancel or a
            // page's Back took it, and the next Space pressed that).
            KitKeyboard::setOffKeepingKeyboard(b, true, b->parentWidget());
            // Only buttons disabled here are recorded, so one that was already disabled when the
            // run began stays disabled when it ends.
            disabled << b;
        } else if (!busy && disabled.removeAll(b) > 0) {
            KitKeyboard::setOffKeepingKeyboard(b, false, b->parentWidget());
        }
    }
    void prune() {
        const auto gone = [](const QPointer<QAbstractButton> &b) { return b.isNull(); };
        buttons.removeIf(gone);
        disabled.removeIf(gone);
    }
    void showAll(bool busy) {
        prune();
        // The loop walks a copy, so a showOn() reached from show() cannot upset it, and each
        // pointer is tested again because a button may go during the loop.
        for (const QPointer<QAbstractButton> &b : QList(buttons))
            if (b)
                show(b, busy);
    }
};

WriteInFlight::Run::Run(std::shared_ptr<State> state) : m_state(std::move(state)) {}

WriteInFlight::Run::Run(Run &&other) noexcept : m_state(std::move(other.m_state)) {}

WriteInFlight::Run &WriteInFlight::Run::operator=(Run &&other) noexcept {
    if (this != &other) {
        // The run held so far ends first; otherwise its state would stay running with no Run left
        // to end it.
        end();
        m_state = std::move(other.m_state);
    }
    return *this;
}

WriteInFlight::Run::~Run() { end(); }

void WriteInFlight::Run::end() {
    if (!m_state)
        return;
    // Moving the pointer out empties m_state, so the destructor after an explicit end() does
    // nothing, and the local copy keeps the state alive through showAll().
    const std::shared_ptr<State> state = std::move(m_state);
    state->running = false;
    state->showAll(false);
}

WriteInFlight::WriteInFlight() : m_state(std::make_shared<State>()) {}

bool WriteInFlight::running() const { return m_state->running; }

void WriteInFlight::showOn(QAbstractButton *button) {
    if (!button || m_state->buttons.contains(button))
        return;
    m_state->prune();
    m_state->buttons << button;
    if (m_state->running)
        m_state->show(button, true);
}

std::optional<WriteInFlight::Run> WriteInFlight::start() {
    if (m_state->running)
        return std::nullopt;
    // Set before the buttons change, so a start() reached from showAll() is refused.
    m_state->running = true;
    m_state->showAll(true);
    return Run(m_state);
}
