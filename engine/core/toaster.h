#pragma once
// Toasts for code without a screen (services, controllers, the gateway). The UI layer installs
// the implementation that draws them over the main window; tests install RecordingToaster.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

struct ToastRequest {
    enum class Position { Bottom, Top };
    QString title;         // may be empty (one-line snack bars)
    QString message;
    quint32 argb = 0;      // background colour, alpha included
    Position position = Position::Bottom;
    int durationMs = 2000;
    bool replaceShown = false; // cancel whatever is showing or queued first
    quint32 textArgb = 0;      // title and message; 0: whichever of white and black reads on argb
    QString actionLabel;       // a button on the bar ("VIEW"); pressing it closes the bar, then calls onAction
    std::function<void()> onAction;
    char16_t icon = 0;         // an icon before the text, in the text colour (icon-face code point), 0 for none
    bool busy = false;         // a spinning progress mark before the text, in the text colour: work under way
    // Shown at once, 16 from the window's edges, stacking upwards over bars still shown
    // (the kit's CustomSnackBar), instead of queued one at a time.
    bool stacked = false;
    // A bar about one screen's state: once this object is gone (the screen closed, or what the
    // bar told of has passed), the bar is taken down, or dropped if still waiting. Unset: the
    // bar lasts its time.
    std::optional<QPointer<QObject>> owner;
};

class Toaster {
public:
    virtual ~Toaster() = default;
    virtual void show(const ToastRequest &toast) = 0;
    virtual void cancelAll() {}

    // The installed toaster (not owned); null removes it.
    static void install(Toaster *toaster);
    static Toaster *installed();
    // The one way to show a message to the user: through the installed toaster; without one
    // only writes "Error showing snackbar: ..." to the console.
    static void post(const ToastRequest &toast);
    // Dismisses what is shown and queued.
    static void dismissAll();
};

// Keeps what was shown, for tests.
class RecordingToaster : public Toaster {
public:
    void show(const ToastRequest &toast) override { shown.append(toast); }
    void cancelAll() override { ++cancelled; }
    QList<ToastRequest> shown;
    int cancelled = 0;
};
