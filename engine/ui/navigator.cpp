#include "navigator.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <coroutine>
#include <utility>

#include "after_frame.h"
#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "nav/auth_middleware.h"
#include "nav/route_bindings.h"
#include "nav/route_table.h"
#include "page_stack.h"
#include "ui/focus_order.h"

namespace navigator_detail {
bool &animationsFlag() {
    // Test runs start with animations off so transitions finish at once.
    static bool on = qEnvironmentVariable("QUORVALE_TEST") != QLatin1String("1");
    return on;
}

void giveKeyboardBack(QWidget *root, const FocusOrder::Spot &spot) {
    // The uncovered entry gets the keyboard back: the control that had it, else (its row removed,
    // its list rebuilt, the control hidden or turned off) the one nearest its place, else the
    // entry's first control, so Tab goes on from there rather than from the window's top. With no
    // control kept (the keyboard was outside the stack, in the shell's menu), the focus stays where
    // it is unless that is nowhere.
    if (!root || !root->isVisible())
        return;
    QWidget *to = nullptr;
    if (QWidget *c = spot.control; spot.kept && c && c->isVisible() && c->isEnabled()) {
        to = c; // also a part the page parked the keyboard on, which Tab does not reach
    } else {
        // The page gave it a place of its own as it was uncovered (parked while its list loads).
        const QWidget *now = root->window()->focusWidget();
        if (now && now->isVisible() && !now->isWindow())
            return;
        to = FocusOrder::backTo(root, spot);
    }
    (to ? to : root)->setFocus(Qt::OtherFocusReason);
}

// The keyboard leaves an entry that is closing before it is hidden: hidden with it, Qt would hand
// it on to the next control of its own order (the page's first one, under a dialog).
void dropKeyboardFrom(QWidget *leaving) {
    QWidget *focus = leaving ? leaving->window()->focusWidget() : nullptr;
    if (focus && (focus == leaving || leaving->isAncestorOf(focus)))
        focus->clearFocus();
}
} // namespace navigator_detail

// The result of one entry: set once, handed to the waiting task at the next turn of the loop
// (never inside the navigator call that closed the entry).
struct Navigator::Completion {
    bool done = false;
    QVariant value;
    std::coroutine_handle<> waiter;

    void complete(const QVariant &v) {
        if (done)
            return;
        done = true;
        value = v;
        if (auto h = std::exchange(waiter, {}))
            QTimer::singleShot(0, QCoreApplication::instance(), [h] { h.resume(); });
    }
};

class Navigator::Awaiter {
public:
    explicit Awaiter(std::shared_ptr<Completion> c) : m_c(std::move(c)) {}
    bool await_ready() const noexcept { return m_c->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { m_c->waiter = h; }
    QVariant await_resume() const { return m_c->value; }

private:
    std::shared_ptr<Completion> m_c;
};

struct Navigator::Entry {
    EntryKind kind = EntryKind::Page;
    QString name;
    QPointer<QWidget> widget;  // the page, or the overlay frame of a dialog or sheet
    QPointer<QWidget> content; // the page, or the dialog's or sheet's content
    Transition transition = Transition::Default;
    int scope = 0;
    std::unique_ptr<RouteCtx> ctx;
    std::shared_ptr<Completion> completion = std::make_shared<Completion>();
    FocusOrder::Spot coveredFocus; // the control that had the focus when a page was pushed over it
    FocusOrder::Spot returnFocus;  // a dialog's or sheet's: the control below that had the focus as it opened
    std::vector<std::function<void()>> whenTop; // run, in turn, once this is the top entry again
};

Navigator &Navigator::instance() {
    static Navigator *nav = [] {
        auto *n = new Navigator();
        // The start-up guard's after-frame callback is scheduled on real frames.
        AuthMiddleware::setScheduler([](std::function<void()> f) { afterFrame(nullptr, std::move(f)); });
        return n;
    }();
    return *nav;
}

Navigator::Navigator() = default;
Navigator::~Navigator() = default;

void Navigator::setHost(QWidget *host) {
    m_host = host;
    if (!host)
        return;
    PageStack *s = stack();
    s->setParent(host);
    if (!host->layout()) {
        auto *layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    host->layout()->addWidget(s);
    s->show();
}

QWidget *Navigator::host() const { return m_host; }

PageStack *Navigator::stack() {
    if (!m_stack) {
        // Without a host the stack still works, unshown (controllers and tests navigate freely).
        m_stack = new PageStack();
        m_stack->resize(800, 600);
    }
    return m_stack;
}

void Navigator::setRoutes(const RouteTable *table, PageBuilder buildPage, RouteGuard guard) {
    m_table = table;
    m_buildPage = std::move(buildPage);
    m_guard = std::move(guard);
}

void Navigator::setDefaultTransition(Transition t, int durationMs) {
    m_default = t == Transition::Default ? Transition::Fade : t;
    m_defaultMs = durationMs;
}

void Navigator::setAnimationsEnabled(bool on) { navigator_detail::animationsFlag() = on; }
bool Navigator::animationsEnabled() { return navigator_detail::animationsFlag(); }

Transition Navigator::effective(Transition t) const {
    if (!animationsEnabled())
        return Transition::None;
    return t == Transition::Default ? m_default : t;
}

std::shared_ptr<Navigator::Completion> Navigator::done(const QVariant &value) {
    auto c = std::make_shared<Completion>();
    c->complete(value);
    return c;
}

QCoro::Task<QVariant> Navigator::wait(std::shared_ptr<Completion> c) { co_return co_await Awaiter(std::move(c)); }

QCoro::Task<QVariant> Navigator::toNamed(const QString &name, RouteArgs args, bool preventDuplicates) {
    if (preventDuplicates && !m_entries.empty() && name == currentRoute())
        return wait(done({}));
    return navigate(Mode::Push, name, std::move(args));
}
QCoro::Task<QVariant> Navigator::offNamed(const QString &name, RouteArgs args) {
    return navigate(Mode::Replace, name, std::move(args));
}
QCoro::Task<QVariant> Navigator::offAllNamed(const QString &name, RouteArgs args) {
    return navigate(Mode::ClearAndPush, name, std::move(args));
}

QCoro::Task<QVariant> Navigator::navigate(Mode mode, QString name, RouteArgs args) {
    // Runs at once (tasks start eagerly): the page is on the stack when the call returns.
    auto c = open(mode, name, std::move(args));
    co_return co_await Awaiter(std::move(c));
}

std::shared_ptr<Navigator::Completion> Navigator::open(Mode mode, const QString &name, RouteArgs args) {
    if (!m_table) {
        Console::line(QStringLiteral("Navigator: no route table for ") + name);
        return done({});
    }
    auto ctx = std::make_unique<RouteCtx>(m_table->resolve(name, std::move(args)));
    if (!ctx->entry) {
        Console::line(QStringLiteral("Navigator: no route matches ") + name);
        return done({});
    }
    const RouteEntry &entry = *ctx->entry;

    auto e = std::make_unique<Entry>();
    e->kind = EntryKind::Page;
    e->name = ctx->name;
    e->transition = entry.transition;
    e->ctx = std::move(ctx);

    // The leaving entries go first, so the new route builds its own controllers afresh.
    std::vector<std::unique_ptr<Entry>> leaving;
    if (mode == Mode::Replace && !m_entries.empty()) {
        leaving.push_back(std::move(m_entries.back()));
        m_entries.pop_back();
    } else if (mode == Mode::ClearAndPush) {
        while (!m_entries.empty()) {
            leaving.push_back(std::move(m_entries.back()));
            m_entries.pop_back();
        }
    }
    QList<QWidget *> stills;
    for (auto &l : leaving) {
        if (l->widget && l->widget->isVisible() && effective(e->transition) != Transition::None)
            stills.append(stack()->snapshot(l->widget));
        finish(std::move(l), {}, false);
    }

    e->scope = Di::openScope();
    QWidget *page = nullptr;
    try {
        Di::ScopeGuard guard(e->scope);
        // A refused route's binding would set up its controllers, which start loading at once.
        if (m_guard)
            page = m_guard(*e->ctx);
        if (!page && !entry.binding.isEmpty())
            RouteBindings::run(entry.binding);
        if (!page && m_buildPage)
            page = m_buildPage(*e->ctx);
    } catch (const std::exception &ex) {
        Console::line(QStringLiteral("Navigator: building %1 failed: %2").arg(e->name, QString::fromUtf8(ex.what())));
        page = nullptr;
    } catch (...) {
        Console::line(QStringLiteral("Navigator: building %1 failed").arg(e->name));
        page = nullptr;
    }
    Di::closeScope(e->scope);
    // A route whose guard, binding or builder failed shows the error page, as an unnamed page
    // that fails does; a blank page left the user nothing to press.
    if (!page)
        page = m_errorPage ? m_errorPage() : nullptr;
    if (!page)
        page = new QWidget();
    e->widget = page;
    e->content = page;
    return place(std::move(e), stills);
}

std::shared_ptr<Navigator::Completion> Navigator::place(std::unique_ptr<Entry> entry, QList<QWidget *> stills) {
    auto c = entry->completion;
    QWidget *w = entry->widget;
    const Transition t = effective(entry->transition);
    // The keyboard leaves what is being covered, which stays shown while the page comes in: a
    // second Enter or Space on the button that opened the page would open it again. The covered
    // entry gets that control back when Back shows it again.
    // The window's own focus: the application has none while the window is not the active one
    // (a reply opening a page while the user is in another window).
    QWidget *had = m_stack ? m_stack->window()->focusWidget() : QApplication::focusWidget();
    const bool focusCovered = had && w && m_stack && m_stack->isAncestorOf(had) && had != w && !w->isAncestorOf(had);
    if (focusCovered && !m_entries.empty()) {
        Entry &below = *m_entries.back();
        below.coveredFocus = FocusOrder::spotOf(below.kind == EntryKind::Page ? below.widget : below.content, had);
    }
    m_entries.push_back(std::move(entry));
    QList<QPointer<QWidget>> keep;
    for (QWidget *s : stills)
        keep.append(s);
    QPointer<Navigator> self(this);
    // What was below stays visible until the page has come in.
    stack()->enter(w, t, m_defaultMs, [self, keep] {
        for (const auto &s : keep)
            if (s)
                s->deleteLater();
        if (self)
            self->settle();
    });
    if (focusCovered && w) {
        QWidget *now = w->window()->focusWidget();
        if (!now || (now != w && !w->isAncestorOf(now)))
            w->setFocus(Qt::OtherFocusReason);
    }
    Q_EMIT routeChanged(currentRoute());
    return c;
}

QCoro::Task<QVariant> Navigator::push(std::function<QWidget *()> builder, Transition t) {
    auto e = std::make_unique<Entry>();
    e->kind = EntryKind::Page;
    e->transition = t;
    e->scope = Di::openScope();
    QWidget *page = nullptr;
    try {
        Di::ScopeGuard guard(e->scope);
        page = builder ? builder() : nullptr;
    } catch (const std::exception &ex) {
        Console::line(QStringLiteral("Navigator: building a page failed: ") + QString::fromUtf8(ex.what()));
    } catch (...) {
        Console::line(QStringLiteral("Navigator: building a page failed"));
    }
    Di::closeScope(e->scope);
    if (!page)
        page = m_errorPage ? m_errorPage() : nullptr;
    if (!page)
        page = new QWidget();
    // An unnamed page is known by its object name, if it has one.
    if (!page->objectName().isEmpty())
        e->name = QLatin1Char('/') + page->objectName();
    e->widget = page;
    e->content = page;
    return wait(place(std::move(e)));
}

std::shared_ptr<Navigator::Completion> Navigator::addOverlay(EntryKind kind, QWidget *content, QColor barrier,
                                                             bool dismissible, std::optional<bool> escapeCloses, bool fullHeight,
                                                             const QString &name) {
    auto e = std::make_unique<Entry>();
    e->kind = kind;
    e->name = name;
    auto *frame = new OverlayFrame(kind == EntryKind::Dialog ? OverlayFrame::Kind::Dialog : OverlayFrame::Kind::Sheet,
                                   content, barrier, dismissible, fullHeight, stack());
    frame->setEscapeCloses(escapeCloses.value_or(dismissible));
    e->widget = frame;
    e->content = content;
    e->transition = Transition::FadeIn;
    if (QWidget *had = frame->returnFocus(); had && !m_entries.empty()) {
        const Entry &below = *m_entries.back();
        e->returnFocus = FocusOrder::spotOf(below.kind == EntryKind::Page ? below.widget : below.content, had);
    }
    auto c = e->completion;
    QPointer<OverlayFrame> f(frame);
    connect(frame, &OverlayFrame::dismissRequested, this, [this, f] {
        // Only the top entry is dismissed by its barrier.
        if (f && !m_entries.empty() && m_entries.back()->widget == f)
            dismiss(f->content());
    });
    m_entries.push_back(std::move(e));
    stack()->enter(frame, effective(Transition::FadeIn), kind == EntryKind::Dialog ? 150 : 200);
    if (!m_focusGuarded) {
        if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
            connect(app, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { keepFocusInTopOverlay(now); });
            m_focusGuarded = true;
        }
    }
    frame->takeFocus();
    return c;
}

void Navigator::keepFocusInTopOverlay(QWidget *now) {
    // A dialog or sheet is modal: the focus landing on the page behind it (a control that dropped
    // the focus, then Tab through the window) goes back into it. Widgets outside the stack (toasts,
    // pop-up lists, other windows) are left alone.
    if (!now || !m_stack || m_entries.empty() || m_entries.back()->kind == EntryKind::Page)
        return;
    auto *frame = qobject_cast<OverlayFrame *>(m_entries.back()->widget.data());
    if (!frame || !frame->isVisible() || frame == now || frame->isAncestorOf(now) || !m_stack->isAncestorOf(now))
        return;
    frame->takeFocus();
}

std::shared_ptr<const bool> Navigator::openDialog(QWidget *content, DialogOptions o) {
    auto ended = std::make_shared<bool>(false);
    const QString name = o.name;
    fireAndForget(
        [](QCoro::Task<QVariant> shown, std::shared_ptr<bool> ended) -> QCoro::Task<> {
            co_await std::move(shown);
            *ended = true;
        }(showDialog(content, std::move(o)), ended),
        name.isEmpty() ? QStringLiteral("dialog") : name);
    return ended;
}

QCoro::Task<QVariant> Navigator::showDialog(QWidget *content, DialogOptions o) {
    return wait(addOverlay(EntryKind::Dialog, content, o.barrierColor, o.dismissible, o.escapeCloses, false, o.name));
}

QCoro::Task<QVariant> Navigator::showBottomSheet(QWidget *content, SheetOptions o) {
    return wait(addOverlay(EntryKind::Sheet, content, o.barrierColor, o.dismissible, o.escapeCloses, o.fullHeight, o.name));
}

void Navigator::back(const QVariant &result) {
    if (m_entries.empty())
        return;
    // The last page stays: there is nothing to go back to.
    if (m_entries.size() == 1 && m_entries.back()->kind == EntryKind::Page) {
        Console::line(QStringLiteral("Navigator: back on the last page ignored"));
        return;
    }
    std::unique_ptr<Entry> top = std::move(m_entries.back());
    m_entries.pop_back();
    const bool wasPage = top->kind == EntryKind::Page;
    const FocusOrder::Spot spot = wasPage ? FocusOrder::Spot() : top->returnFocus;
    navigator_detail::dropKeyboardFrom(top->widget);
    finish(std::move(top), result, true);
    if (!m_entries.empty()) {
        Entry &now = *m_entries.back();
        // Used once: covered again later with the keyboard elsewhere, it is not taken back here.
        const FocusOrder::Spot had = wasPage ? std::exchange(now.coveredFocus, FocusOrder::Spot()) : spot;
        navigator_detail::giveKeyboardBack(now.kind == EntryKind::Page ? now.widget : now.content, had);
    }
    if (wasPage)
        Q_EMIT routeChanged(currentRoute());
    runWhenTop();
}

void Navigator::runWhenTop() {
    // What waited for the entry now on top runs. Each act may close the entry, replace it or cover
    // it again, so the top is looked at before each.
    while (m_holdWhenTop == 0 && !m_entries.empty() && !m_entries.back()->whenTop.empty()) {
        auto &waiting = m_entries.back()->whenTop;
        std::function<void()> act = std::move(waiting.front());
        waiting.erase(waiting.begin());
        act();
    }
}

bool Navigator::holds(const Entry &e, const QWidget *inside) {
    const QWidget *own = e.kind == EntryKind::Page ? e.widget.data() : e.content.data();
    return own && inside && (own == inside || own->isAncestorOf(inside));
}

void Navigator::whenOnTop(const QWidget *inside, std::function<void()> act) {
    if (!inside || !act || m_entries.empty())
        return;
    if (holds(*m_entries.back(), inside)) {
        act();
        return;
    }
    for (auto &e : m_entries)
        if (holds(*e, inside)) {
            e->whenTop.push_back(std::move(act));
            return;
        }
}

void Navigator::closeWhenOnTop(const QWidget *inside, const QVariant &result) {
    whenOnTop(inside, [this, result] {
        if (!(m_entries.size() == 1 && m_entries.back()->kind == EntryKind::Page)) // the last page stays
            back(result);
    });
}

bool Navigator::backFrom(const QWidget *inside, const QVariant &result) {
    if (!inside || m_entries.empty())
        return false;
    const Entry &top = *m_entries.back();
    if (!holds(top, inside))
        return false;
    if (m_entries.size() == 1 && top.kind == EntryKind::Page)
        return false; // the last page stays, as with back()
    back(result);
    return true;
}

bool Navigator::dismiss(const QWidget *inside) {
    if (!inside || m_entries.empty())
        return false;
    const Entry &top = *m_entries.back();
    if (top.kind == EntryKind::Page || !holds(top, inside))
        return false;
    if (m_dismissGuard) {
        const DismissGuard guard = m_dismissGuard; // the guard may replace itself
        if (!guard(top.content.data()))
            return false;
    }
    back();
    return true;
}

void Navigator::backUntil(const QString &name) {
    ++m_holdWhenTop;
    while (m_entries.size() > 1 && !(m_entries.back()->kind == EntryKind::Page && m_entries.back()->name == name))
        back();
    --m_holdWhenTop;
    runWhenTop();
}

void Navigator::finish(std::unique_ptr<Entry> entry, const QVariant &result, bool animate) {
    QWidget *w = entry->widget;
    // A closed dialog or sheet gives the focus back to the control that had it before.
    QPointer<QWidget> returnFocus;
    if (auto *frame = qobject_cast<OverlayFrame *>(w))
        returnFocus = frame->returnFocus();
    const Transition t = effective(entry->kind == EntryKind::Page ? entry->transition : Transition::None);
    if (animate && w && w->isVisible() && t != Transition::None)
        stack()->leave(stack()->snapshot(w), t, m_defaultMs);
    if (w) {
        w->hide();
        w->deleteLater(); // back() is often called from inside the page itself
    }
    release(*entry);
    entry->completion->complete(result);
    settle();
    if (returnFocus && returnFocus->isVisible() && returnFocus->isEnabled())
        returnFocus->setFocus(Qt::OtherFocusReason);
}

void Navigator::release(Entry &entry) {
    if (entry.scope) {
        Di::releaseScope(entry.scope);
        entry.scope = 0;
    }
}

void Navigator::settle() {
    // The top page and the dialogs and sheets above it are shown; the pages below are hidden.
    size_t firstShown = 0;
    for (size_t i = m_entries.size(); i-- > 0;)
        if (m_entries[i]->kind == EntryKind::Page) {
            firstShown = i;
            break;
        }
    QList<QWidget *> visible;
    for (size_t i = firstShown; i < m_entries.size(); ++i)
        if (m_entries[i]->widget)
            visible.append(m_entries[i]->widget);
    stack()->settle(visible);
}

QString Navigator::currentRoute() const {
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
        if ((*it)->kind == EntryKind::Page)
            return (*it)->name;
    return {};
}

QString Navigator::previousRoute() const {
    bool seenTop = false;
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if ((*it)->kind != EntryKind::Page)
            continue;
        if (seenTop)
            return (*it)->name;
        seenTop = true;
    }
    return {};
}

int Navigator::depth() const { return int(m_entries.size()); }

bool Navigator::hasPageBelow(const QWidget *page) const {
    bool seen = false;
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if ((*it)->kind != EntryKind::Page)
            continue;
        if (seen)
            return true;
        seen = (*it)->widget == page;
    }
    return false;
}

bool Navigator::hasPage(const QString &name) const {
    for (const auto &e : m_entries)
        if (e->kind == EntryKind::Page && e->name == name)
            return true;
    return false;
}

bool Navigator::isOverlayOpen() const { return !m_entries.empty() && m_entries.back()->kind != EntryKind::Page; }

Navigator::EntryKind Navigator::topKind() const { return m_entries.empty() ? EntryKind::Page : m_entries.back()->kind; }

QWidget *Navigator::currentPage() const {
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
        if ((*it)->kind == EntryKind::Page)
            return (*it)->widget;
    return nullptr;
}

QWidget *Navigator::topWidget() const { return m_entries.empty() ? nullptr : m_entries.back()->content.data(); }

const RouteCtx *Navigator::currentCtx() const {
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
        if ((*it)->kind == EntryKind::Page)
            return (*it)->ctx.get();
    return nullptr;
}

void Navigator::resetForTests() {
    while (!m_entries.empty()) {
        std::unique_ptr<Entry> top = std::move(m_entries.back());
        m_entries.pop_back();
        finish(std::move(top), {}, false);
    }
    m_default = Transition::Fade;
    m_defaultMs = 300;
    m_dismissGuard = nullptr;
    // The next test gets a stack of its own: one left standing alone between hosts keeps what was
    // done to it meanwhile (another window's dark-mode inversion, a late show).
    delete m_stack.data();
    m_host = nullptr;
    Q_EMIT routeChanged(QString());
}
