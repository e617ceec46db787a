#pragma once
// One write at a time from a control that stays on screen while the write is out: a press while
// one is out does nothing. A run lasts as long as the Run it was started with, so it ends on every
// way out of the coroutine holding it (confirmed, refused, thrown, returned early). While it runs,
// the buttons shown on it are busy: a kit button shows its loading dots, any other button is
// disabled; they come back when it ends, when they still exist. The state is shared, so a Run may
// outlive the screen that started it, and copies of a WriteInFlight are the same guard.
#include <QList>
#include <QPointer>
#include <memory>
#include <optional>

class QAbstractButton;

class WriteInFlight {
    struct State;

public:
    class Run {
    public:
        Run(Run &&other) noexcept;
        Run &operator=(Run &&other) noexcept;
        Run(const Run &) = delete;
        Run &operator=(const Run &) = delete;
        ~Run();
        // Ends the run now (before the rest of the coroutine, e.g. a success popup it waits on).
        void end();

    private:
        friend class WriteInFlight;
        explicit Run(std::shared_ptr<State> state);
        std::shared_ptr<State> m_state;
    };

    WriteInFlight();
    bool running() const;
    // Shows the button busy while a run is out (at once when one is out now).
    void showOn(QAbstractButton *button);
    // A new run, or none while one is out.
    [[nodiscard]] std::optional<Run> start();

private:
    std::shared_ptr<State> m_state;
};
