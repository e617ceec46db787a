#pragma once
// The navigator: one stack of entries (pages, dialogs, bottom sheets) shown in a host widget.
//
// Named navigation resolves the name through the route table (lookup, start-up guard and redirect
// as in route_table.h), asks the route guard whether the user may open it, runs the entry's
// binding and builds its page inside a container scope of its own; plain registrations made there
// are released when the entry leaves the stack. Every navigation returns a task that resolves with
// the value passed to back() when its entry is closed (null when it was closed otherwise:
// replaced, cleared, or a dialog dismissed).
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "nav/route.h"

class QWidget;
class RouteTable;
class PageStack;

struct DialogOptions {
    QColor barrierColor = QColor(0, 0, 0, 138); // dims the page behind
    bool dismissible = true;                     // a click on the barrier closes it with null
    std::optional<bool> escapeCloses;            // Escape closes it with null; unset: as dismissible
    QString name;                                // optional name, for diagnostics
};

struct SheetOptions {
    QColor barrierColor = QColor(0, 0, 0, 138);
    bool dismissible = true;
    std::optional<bool> escapeCloses; // Escape closes it with null; unset: as dismissible
    bool fullHeight = false;   // false: at most 9/16 of the host's height
    QString name;
};

class Navigator : public QObject {
    Q_OBJECT
public:
    enum class EntryKind { Page, Dialog, Sheet };
    using PageBuilder = std::function<QWidget *(const RouteCtx &)>;
    // The page shown in place of a resolved route's own when the user may not open it, else null.
    using RouteGuard = std::function<QWidget *(const RouteCtx &)>;

    static Navigator &instance();

    // The widget the page stack fills (the application root calls it once).
    void setHost(QWidget *host);
    QWidget *host() const;
    // The route table used for named navigation, the function that builds a resolved route's page
    // (the application's page registry) and the guard asked first: a route it refuses runs no
    // binding and builds no page, so nothing of it is set up or loaded.
    void setRoutes(const RouteTable *table, PageBuilder buildPage, RouteGuard guard = {});
    const RouteTable *routes() const { return m_table; }
    // The page shown in place of an unnamed page whose builder throws or builds nothing.
    void setErrorPage(std::function<QWidget *()> build) { m_errorPage = std::move(build); }

    // The transition and duration that Transition::Default stands for (fade, 300 ms at start).
    void setDefaultTransition(Transition t, int durationMs = 300);
    // Turns animations off everywhere: transitions then finish at once. Off by default in test
    // runs (environment QUORVALE_TEST=1), on otherwise.
    static void setAnimationsEnabled(bool on);
    static bool animationsEnabled();

    // Pushes the named page. When `name` is already the current route nothing is pushed and the
    // task resolves with null, unless preventDuplicates is false.
    QCoro::Task<QVariant> toNamed(const QString &name, RouteArgs args = {}, bool preventDuplicates = true);
    // Replaces the top page with the named one.
    QCoro::Task<QVariant> offNamed(const QString &name, RouteArgs args = {});
    // Clears the whole stack and opens the named page.
    QCoro::Task<QVariant> offAllNamed(const QString &name, RouteArgs args = {});
    // An unnamed page (no lookup, no guard); its name is "/" + the page's object name, if any.
    QCoro::Task<QVariant> push(std::function<QWidget *()> builder, Transition t = Transition::Fade);

    // Closes the top entry (page, dialog or sheet) with the result. The last page stays.
    void back(const QVariant &result = {});
    // Closes the entry holding `inside` (a page, or a dialog's or sheet's content, or any widget in
    // it) with the result, but only while that entry is the top one; returns whether it closed.
    // For work that ends after a wait: by then the user may have gone back or opened something over
    // it, and a plain back() would close whatever is on top instead.
    bool backFrom(const QWidget *inside, const QVariant &result = {});
    // Runs `act` while the entry holding `inside` is the top one; when something lies over it, as
    // soon as that entry is the top one again (checked as each back() ends, once a backUntil() has
    // ended). Nothing happens when the entry leaves the stack first. For work that ends after a
    // wait and acts on its own entry only.
    void whenOnTop(const QWidget *inside, std::function<void()> act);
    // whenOnTop with back(result): the entry closes now, or once what covers it has closed (for a
    // progress or a finished form nobody else can close).
    void closeWhenOnTop(const QWidget *inside, const QVariant &result = {});
    // Closes entries from the top until the top page is the named one (or only one page is left).
    void backUntil(const QString &name);

    // Asked with a dialog's or sheet's content before it is dismissed (Escape, a click outside,
    // dismiss()): true lets it go now. False keeps it open, the guard having taken over (it asks
    // the user whether typed input may go, say) and closing the entry itself with backFrom() when
    // it may. back() and backFrom() are never asked. resetForTests() removes it.
    using DismissGuard = std::function<bool(QWidget *content)>;
    void setDismissGuard(DismissGuard guard) { m_dismissGuard = std::move(guard); }
    // Dismisses the dialog or sheet holding `inside` as Escape would (for its close icon): only
    // while it is the top entry, and only once the dismiss guard lets it go. Returns whether it
    // closed now.
    bool dismiss(const QWidget *inside);

    // A modal entry over the current page; the navigator takes ownership of content and deletes it
    // when the entry closes. Resolves with the value passed to back(), null when dismissed.
    QCoro::Task<QVariant> showDialog(QWidget *content, DialogOptions o = {});
    // As showDialog, for a dialog nobody waits on (a spinner over a read): the flag turns true once
    // the entry has closed, whatever closed it (Escape giving up the wait, back(), a reset).
    std::shared_ptr<const bool> openDialog(QWidget *content, DialogOptions o = {});
    QCoro::Task<QVariant> showBottomSheet(QWidget *content, SheetOptions o = {});

    // Name of the top page (dialogs and sheets do not change it); empty when none.
    QString currentRoute() const;
    QString previousRoute() const;
    int depth() const;                     // entries on the stack, dialogs and sheets included
    bool isOverlayOpen() const;            // a dialog or sheet is the top entry
    EntryKind topKind() const;
    QWidget *currentPage() const;          // the top page widget
    QWidget *topWidget() const;            // the top entry's widget (page, or dialog/sheet content)
    const RouteCtx *currentCtx() const;    // the context the top page was built with
    // Whether back() from this page would show another page (a page lies below it on the stack).
    bool hasPageBelow(const QWidget *page) const;
    // Whether a page with this route name is anywhere on the stack.
    bool hasPage(const QString &name) const;

    // Empties the stack (entries released, tasks resolved with null), deletes the page stack (the
    // next navigation makes a new one) and forgets the host.
    void resetForTests();

Q_SIGNALS:
    void routeChanged(const QString &current);

private:
    struct Entry;
    struct Completion;
    class Awaiter;
    enum class Mode { Push, Replace, ClearAndPush };

    Navigator();
    ~Navigator() override;

    QCoro::Task<QVariant> navigate(Mode mode, QString name, RouteArgs args);
    std::shared_ptr<Completion> open(Mode mode, const QString &name, RouteArgs args);
    std::shared_ptr<Completion> place(std::unique_ptr<Entry> entry, QList<QWidget *> stills = {});
    std::shared_ptr<Completion> addOverlay(EntryKind kind, QWidget *content, QColor barrier, bool dismissible,
                                           std::optional<bool> escapeCloses, bool fullHeight, const QString &name);
    void finish(std::unique_ptr<Entry> entry, const QVariant &result, bool animate);
    void release(Entry &entry);
    static QCoro::Task<QVariant> wait(std::shared_ptr<Completion> c);
    static std::shared_ptr<Completion> done(const QVariant &value);
    Transition effective(Transition t) const;
    void settle();
    PageStack *stack();
    void keepFocusInTopOverlay(QWidget *now);
    static bool holds(const Entry &e, const QWidget *inside);
    void runWhenTop();

    const RouteTable *m_table = nullptr;
    PageBuilder m_buildPage;
    RouteGuard m_guard;
    std::function<QWidget *()> m_errorPage;
    DismissGuard m_dismissGuard;
    QPointer<QWidget> m_host;
    QPointer<PageStack> m_stack;
    std::vector<std::unique_ptr<Entry>> m_entries;
    Transition m_default = Transition::Fade;
    int m_defaultMs = 300;
    bool m_focusGuarded = false;
    int m_holdWhenTop = 0; // while backUntil() closes entries, the ones passed by are not "on top"
};
