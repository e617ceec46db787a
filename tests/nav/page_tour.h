#pragma once
// Opens every page of the route table the way the program opens it (by name, through the navigator,
// its binding run) for a signed-in staff member of a selected school, then the pages other pages
// open by builder key, and hands each page, settled, to a check.
#include "answers_util.h"
#include "accessibility_audit.h"
#include "backend_test.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QLayout>
#include <QTabBar>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <iostream>

#include "bindings/init_controllers.h"
#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "controllers/learners/class_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "nav/auth_middleware.h"
#include "routes/app_pages.h"
#include "routes/page_registry.h"
#include "stores/kv_store.h"
#include "ui/navigator.h"
#include "ui/focus_order.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_keyboard.h"
#include "widgets/kit_modal.h"

namespace page_tour {
// Routes not opened, with the reason.
struct Skip {
    const char *route;
    const char *why;
};
inline constexpr Skip kSkipped[] = {
    {"/", "the start-up root: opens the sign-in or the home page at once"},
    {"/SplashScreen", "restores the session and navigates away at once"},
};

inline bool skipped(const QString &route) {
    for (const Skip &s : kSkipped)
        if (route == QLatin1String(s.route))
            return true;
    return false;
}

// The parts of composite controls belong to their control (a spin box's field, a combo box's
// editor, a tab bar's scroll arrows).
inline bool partOfAControl(const QWidget *w) {
    const QWidget *p = w->parentWidget();
    return w->objectName().startsWith(QLatin1String("qt_")) || qobject_cast<const QAbstractSpinBox *>(p) ||
           qobject_cast<const QComboBox *>(p) || (p && p->inherits("QTabBar"));
}

// Something a person presses or types into.
inline bool isControl(const QWidget *w) {
    if (qobject_cast<const QScrollBar *>(w))
        return false;
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w) ||
           qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w) ||
           qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
           qobject_cast<const QAbstractSlider *>(w) || KitAccessibility::isPressable(w);
}

// "name/Class (parent < grandparent < ...)", enough to find the widget in the page's code.
inline QString describe(const QWidget *w) {
    auto one = [](const QWidget *x) {
        const QString cls = QString::fromLatin1(x->metaObject()->className());
        return x->objectName().isEmpty() ? cls : x->objectName() + QLatin1Char('/') + cls;
    };
    QStringList chain;
    for (const QWidget *p = w->parentWidget(); p && chain.size() < 4; p = p->parentWidget())
        chain << one(p);
    return one(w) + QStringLiteral(" (") + chain.join(QStringLiteral(" < ")) + QLatin1Char(')');
}

// A pressed button as a failure names it: its text or spoken name, then where it is.
inline QString pressName(const QAbstractButton *b) {
    const QString text = b->text().isEmpty() ? b->accessibleName() : b->text();
    return (text.isEmpty() ? QString() : QLatin1Char('"') + QString(text).remove(QLatin1Char('&')) + QStringLiteral("\" ")) + describe(b);
}

inline QString sizeText(QSize s) { return QString::number(s.width()) + QStringLiteral("×") + QString::number(s.height()); }

// The scroll area w lies in when that area can scroll sideways now, else null.
inline const QAbstractScrollArea *scrollsSideways(const QWidget *w, const QWidget *page) {
    for (const QWidget *p = w->parentWidget(); p && p != page; p = p->parentWidget()) {
        const auto *area = qobject_cast<const QAbstractScrollArea *>(p->parentWidget());
        if (area && area->viewport() == p && area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff &&
            area->horizontalScrollBar()->maximum() > 0)
            return area;
    }
    return nullptr;
}

// Widgets a page has let go of with deleteLater() are gone once the program's event loop turns;
// the tests turn it with processEvents(), which leaves them (still shown) until the loop is
// left, so they are let go of here, as the program would have.
inline void dropDeleted() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// What would stop a person in a window of the page's current size, one line each.
inline QStringList layoutProblems(QWidget *page) {
    // Widgets a reply has just built are laid out on the event loop's next pass, before anyone
    // sees them; a layout that settles posts a request to the one around it.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QStringList out;
    const QSize room = page->size();
    const QSize least = page->minimumSizeHint().expandedTo(page->minimumSize());
    if (least.width() > room.width() || least.height() > room.height())
        out << QStringLiteral("the page needs at least ") + sizeText(least) + QStringLiteral(" (window ") + sizeText(room) +
                   QLatin1Char(')');
    const QList<QWidget *> all = page->findChildren<QWidget *>();
    for (QWidget *w : all) {
        if (auto *l = qobject_cast<QLabel *>(w); l && l->isVisible() && !l->text().isEmpty()) {
            const QSize needs = l->wordWrap() ? QSize(l->width(), l->heightForWidth(l->width())) : l->minimumSizeHint();
            if (l->width() < needs.width() || l->height() < needs.height())
                out << describe(l) + QStringLiteral(" \"") + l->text().left(40) + QStringLiteral("\" is cut: ") +
                           sizeText(l->size()) + QStringLiteral(" shown, ") + sizeText(needs) + QStringLiteral(" needed");
        }
        if (!w->isVisible() || !isControl(w) || partOfAControl(w) || scrollsSideways(w, page))
            continue;
        // The part of the page's width each ancestor leaves visible.
        const int left = w->mapTo(page, QPoint(0, 0)).x();
        const int right = left + w->width();
        int shownLeft = 0, shownRight = room.width();
        for (const QWidget *p = w->parentWidget(); p && p != page; p = p->parentWidget()) {
            const int x = p->mapTo(page, QPoint(0, 0)).x();
            shownLeft = std::max(shownLeft, x);
            shownRight = std::min(shownRight, x + p->width());
        }
        if (left < shownLeft || right > shownRight)
            out << describe(w) + QStringLiteral(" spans x ") + QString::number(left) + QStringLiteral("–") +
                       QString::number(right) + QStringLiteral(", visible x ") + QString::number(shownLeft) +
                       QStringLiteral("–") + QString::number(shownRight);
    }
    return out;
}

// A fixed-width widget (an icon) in a column whose texts are centred, put at the column's left
// edge because it was added without an alignment.
inline QStringList offCentreIcons(QWidget *page) {
    QStringList out;
    for (QVBoxLayout *col : page->findChildren<QVBoxLayout *>()) {
        QWidget *owner = col->parentWidget();
        if (!owner || !owner->isVisible())
            continue;
        bool centredText = false;
        QList<QWidget *> fixed;
        for (int i = 0; i < col->count(); ++i) {
            QLayoutItem *item = col->itemAt(i);
            QWidget *w = item->widget();
            if (!w || !w->isVisible())
                continue;
            if (auto *l = qobject_cast<QLabel *>(w); l && !l->text().isEmpty() && (l->alignment() & Qt::AlignHCenter) &&
                                                     l->minimumWidth() != l->maximumWidth())
                centredText = true;
            else if (w->minimumWidth() == w->maximumWidth() && !(item->alignment() & Qt::AlignHorizontal_Mask) &&
                     w->width() + 24 < col->contentsRect().width())
                fixed << w;
        }
        if (centredText)
            for (QWidget *w : std::as_const(fixed))
                out << describe(w) + QStringLiteral(" lies at the left of a column of centred texts");
    }
    return out;
}

// The problems that stay: a reply may be rebuilding the page just as it is looked at (under a
// loaded machine, between a reply and the layout of what it built), so a page with problems is
// looked at once more a moment later. What stays is what a person sees; a page that left meanwhile
// (a reply sent it away) shows nothing any more. A fixed moment, not a wait for the replies: the
// slow backend's tour looks at pages still waiting for theirs.
inline QStringList settledLayoutProblems(QWidget *page) {
    QStringList problems = layoutProblems(page);
    if (!problems.isEmpty()) {
        const QPointer<QWidget> alive(page);
        testutil::waitUntil([] { return false; }, 100);
        dropDeleted();
        problems = alive ? layoutProblems(page) : QStringList();
    }
    return problems;
}

// Spinners still shown. Where every reply has come (the sample school, once it is quiet), a
// spinner on screen is a page that never left its waiting state: a failure or an answer it did not
// expect left it spinning. The app bar's busy strip is the program's own and is left out.
inline QStringList waitingSpinners(QWidget *page) {
    QStringList out;
    for (QWidget *w : page->findChildren<QWidget *>()) {
        if (!w->isVisible() || w->inherits("KBusyBar"))
            continue;
        const bool spinner = w->inherits("LoadingIndicator") || w->inherits("KLoadingIcon") ||
                             w->inherits("LoadingWidget") || w->inherits("KSmallSpinner");
        auto *bar = qobject_cast<QProgressBar *>(w);
        if (spinner || (bar && bar->minimum() == 0 && bar->maximum() == 0))
            out << describe(w) + QStringLiteral(" still spins");
    }
    return out;
}

// The spinners left once every reply has come. A list asks for its first page a second after it
// opens, and a loaded machine (or the sanitizers' build, whose sample school answers a few times
// slower) may answer and draw it seconds later, so a page still spinning is given several (a page
// that passes waits no longer than its answer). A reply may send the page away meanwhile (a
// finance dashboard gives way to the accounting setup wizard): it shows nothing any more then.
inline QStringList settledSpinners(QWidget *page) {
    const QPointer<QWidget> alive(page);
    if (!waitingSpinners(page).isEmpty())
        testutil::waitUntil([&] { return !alive || waitingSpinners(alive).isEmpty(); }, testutil::scaledWaitMs(8000));
    return alive ? waitingSpinners(alive) : QStringList();
}

// A name made of icon glyphs only is no name: a screen reader cannot say it.
inline QString spokenName(QWidget *w) {
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
    return a ? KitAccessibility::withoutIcons(a->text(QAccessible::Name)) : QString();
}

inline QStringList unnamedControls(QWidget *page) {
    QStringList out;
    const QList<QWidget *> all = page->findChildren<QWidget *>();
    for (QWidget *w : all) {
        if (!w->isVisible() || !w->isEnabled() || !isControl(w) || partOfAControl(w) ||
            KitAccessibility::isDecorative(w))
            continue;
        if (spokenName(w).trimmed().isEmpty())
            out << describe(w);
    }
    return out;
}

// A dialog or sheet that takes typed words opens with the keyboard in its first text field (in
// the order Tab goes), or in a choice or number field standing before it: what is wrong when it
// does not, else empty. The window's own focus is read, as the window hands it back when it is
// made the active one again.
inline QString firstFieldProblem(QWidget *frame) {
    const QList<QWidget *> inner = frame->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    QWidget *focused = QApplication::focusWidget() ? QApplication::focusWidget() : frame->window()->focusWidget();
    QList<QWidget *> fields; // up to the first text field
    for (QWidget *w : FocusOrder::of(inner.isEmpty() ? frame : inner.first())) {
        auto *line = qobject_cast<QLineEdit *>(w);
        auto *plain = qobject_cast<QPlainTextEdit *>(w);
        auto *rich = qobject_cast<QTextEdit *>(w);
        const bool text = (line && !line->isReadOnly() && !partOfAControl(line)) || (plain && !plain->isReadOnly()) || (rich && !rich->isReadOnly());
        if (text || qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w))
            fields << w;
        if (!text)
            continue;
        for (QWidget *f : std::as_const(fields))
            if (focused == f || (focused && f->isAncestorOf(focused)))
                return {};
        return QStringLiteral("it opened with the keyboard on ") + (focused ? describe(focused) : QStringLiteral("nothing")) +
               QStringLiteral(", not in its first field ") + describe(w);
    }
    return {}; // no words to type
}

// Presses every visible, enabled button of the page once (not those that go back; of a menu button,
// each entry of its menu), then the buttons of a dialog or sheet that press opened, closes what is
// still open and comes back to the page when a press opened another. What it checks is that
// nothing crashes, hangs or is left open; with `unnamed`, each dialog or sheet a press opened is
// also read as a screen reader reads it (its own name, its controls' names, what the audit finds)
// and, when it first comes on top, must have the keyboard in its first field (firstFieldProblem),
// one line a problem. With `pressed`, each press is told to it ("Save (saveButton/QPushButton …)"),
// once it has settled; its false ends the presses. With `escapeKept`, Escape is tried on each
// dialog or sheet a press opened (see there); `inDialog` is handed each such dialog's frame first,
// with `reopen`, which closes what is open and makes the same press again, giving the frame it
// opened (null when none did), so that each of a dialog's buttons can be tried on it in turn. The
// frame open when `inDialog` returns is the one Escape is tried on.
// Returns the presses made on the page.
inline int pressEveryButton(QWidget *page, QStringList *unnamed = nullptr,
                            const std::function<bool(const QString &press)> &pressed = {},
                            QStringList *escapeKept = nullptr,
                            const std::function<void(QWidget *frame, const QString &press, const std::function<QWidget *()> &reopen)> &inDialog = {}) {
    Navigator &nav = Navigator::instance();
    // A menu or a dialog runs an event loop of its own inside the press; this closes it there.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && (w->inherits("QDialog") || w->inherits("QMenu")))
                w->close();
    });
    closer.start(60);
    const QPointer<QWidget> shown(page);
    QList<QPointer<QAbstractButton>> buttons;
    for (QAbstractButton *b : page->findChildren<QAbstractButton *>())
        buttons << b;
    const auto backToThePage = [&] {
        for (int i = 0; i < 4 && shown && nav.currentPage() != shown; ++i) {
            nav.back();
            testutil::waitUntil([&] { return nav.currentPage() == shown; }, testutil::scaledWaitMs(3000));
        }
        return shown && nav.currentPage() == shown;
    };
    std::function<bool(const QString &)> told; // tells `pressed` of a press; false once it said stop
    QString opener;                            // the press of the page whose dialogs are pressed
    // The buttons of the dialogs and sheets a press opened are pressed too, as long as each is open.
    QSet<const QWidget *> read; // the frames read already (a dialog stays open over several presses)
    QList<QPointer<QWidget>> met; // the frames seen on top since the page's presses began
    const auto readDialogs = [&] {
        if (!unnamed || !shown)
            return;
        // Every dialog and sheet open in the window, those shown through the navigator directly too.
        const QList<QWidget *> all = shown->window()->findChildren<QWidget *>();
        QWidget *top = nullptr; // the frame raised last: it has the keyboard, when it is new
        for (QWidget *frame : all)
            if (frame->inherits("OverlayFrame") && frame->isVisible())
                top = frame;
        if (top && !met.contains(top)) {
            met << top;
            const QList<QWidget *> inner = top->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
            if (const QString o = firstFieldProblem(top); !o.isEmpty())
                *unnamed << QStringLiteral("the dialog ") + (inner.isEmpty() ? describe(top) : describe(inner.first())) + QStringLiteral(": ") + o;
        }
        for (QWidget *frame : all) {
            if (!frame->inherits("OverlayFrame") || !frame->isVisible() || read.contains(frame))
                continue;
            read.insert(frame);
            const QList<QWidget *> inner = frame->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
            const QString what = QStringLiteral("the dialog ") + (inner.isEmpty() ? describe(frame) : describe(inner.first()));
            if (spokenName(frame).isEmpty())
                *unnamed << what + QStringLiteral(" has no name");
            for (const QString &o : unnamedControls(frame))
                *unnamed << what + QStringLiteral(": ") + o;
            for (const QString &o : testutil::accessibilityProblems(frame))
                *unnamed << what + QStringLiteral(" (audit): ") + o;
            for (const QString &o : testutil::alikeNamedControls(frame))
                *unnamed << what + QStringLiteral(" (said alike): ") + o;
        }
    };
    const auto pressDialogButtons = [&] {
        for (QWidget *opened : KitModal::openContents()) {
            const QPointer<QWidget> content(opened);
            QList<QPointer<QAbstractButton>> inner;
            for (QAbstractButton *b : opened->findChildren<QAbstractButton *>())
                inner << b;
            for (const QPointer<QAbstractButton> &b : inner) {
                if (!content || !KitModal::openContents().contains(content.data()))
                    break;
                if (b && b->isVisible() && b->isEnabled()) {
                    const QString what = pressName(b);
                    b->click();
                    testutil::waitUntil([] { return false; }, 30);
                    readDialogs(); // what that press opened over it
                    if (!told(opener + QStringLiteral(", then in what it opened ") + what))
                        return;
                }
            }
        }
    };
    // With `escapeKept`, Escape is pressed where the keyboard is in the dialog or sheet a press
    // opened (its buttons are then not pressed): one it leaves open is told there.
    const auto escapeTheDialog = [&] {
        if (!escapeKept || !shown)
            return;
        QPointer<QWidget> top; // the frame raised last
        for (QWidget *frame : shown->window()->findChildren<QWidget *>())
            if (frame->inherits("OverlayFrame") && frame->isVisible())
                top = frame;
        if (!top)
            return;
        QWidget *focused = QApplication::focusWidget();
        const bool inside = focused && top->isAncestorOf(focused);
        QTest::keyClick(inside ? focused : top.data(), Qt::Key_Escape);
        const bool gone = testutil::waitUntil([&] {
            dropDeleted();
            return !top || !top->isVisible();
        }, testutil::scaledWaitMs(3000));
        if (!gone) {
            const QList<QWidget *> inner = top->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
            *escapeKept << opener + QStringLiteral(": Escape left the dialog ") +
                               (inner.isEmpty() ? describe(top) : describe(inner.first())) + QStringLiteral(" open") +
                               (inside ? QString() : QStringLiteral(" (the keyboard was not in it)"));
        }
    };
    QPointer<QAbstractButton> pressing; // the press being made: a button of the page,
    QPointer<QAction> choosing;         // or an entry of a menu button's menu
    const auto topFrame = [&]() -> QWidget * {
        QWidget *top = nullptr; // the frame raised last
        if (shown)
            for (QWidget *frame : shown->window()->findChildren<QWidget *>())
                if (frame->inherits("OverlayFrame") && frame->isVisible())
                    top = frame;
        return top;
    };
    const std::function<QWidget *()> reopen = [&]() -> QWidget * {
        for (int i = 0; i < 6 && !KitModal::openContents().isEmpty(); ++i) {
            for (QWidget *content : KitModal::openContents())
                KitModal::close(content);
            testutil::waitUntil([] { return false; }, 20);
        }
        dropDeleted();
        if (!backToThePage())
            return nullptr;
        if (choosing && choosing->isEnabled() && choosing->isVisible())
            choosing->trigger();
        else if (!choosing && pressing && pressing->isVisible() && pressing->isEnabled())
            pressing->click();
        else
            return nullptr;
        testutil::waitForAnswers(testutil::scaledWaitMs(3000));
        return topFrame();
    };
    const auto settle = [&] {
        testutil::waitForAnswers(testutil::scaledWaitMs(3000)); // what the press asked is answered
        readDialogs();
        if (inDialog && shown)
            if (QWidget *top = topFrame())
                inDialog(top, opener, reopen);
        escapeTheDialog();
        pressDialogButtons();
        for (int i = 0; i < 6 && !KitModal::openContents().isEmpty(); ++i) {
            for (QWidget *content : KitModal::openContents())
                KitModal::close(content);
            testutil::waitUntil([] { return false; }, 20);
        }
        dropDeleted();
        read.clear();
    };
    bool going = true;
    told = [&](const QString &what) { return going = going && (!pressed || pressed(what)); };
    int count = 0;
    for (const QPointer<QAbstractButton> &b : buttons) {
        if (!going)
            break;
        if (!backToThePage())
            break; // the page was replaced
        if (!b || !b->isVisible() || !b->isEnabled())
            continue;
        const QString name = b->objectName();
        if (name == QLatin1String("appBarLeftButton") || name == QLatin1String("plainAppBarBack") ||
            name.contains(QLatin1String("back"), Qt::CaseInsensitive))
            continue;
        // A menu button: each of its entries is chosen instead (the button itself only opens it).
        QMenu *menu = nullptr;
        if (auto *tool = qobject_cast<QToolButton *>(b.data()))
            menu = tool->menu();
        else if (auto *push = qobject_cast<QPushButton *>(b.data()))
            menu = push->menu();
        if (menu) {
            QList<QPointer<QAction>> entries;
            for (QAction *a : menu->actions())
                if (!a->isSeparator() && !a->menu())
                    entries << a;
            for (const QPointer<QAction> &a : entries) {
                if (!backToThePage())
                    break;
                if (!a || !a->isEnabled() || !a->isVisible())
                    continue;
                const QString what = QStringLiteral("the menu entry \"") + a->text() + QStringLiteral("\" of ") + pressName(b);
                opener = what;
                pressing = b;
                choosing = a;
                a->trigger();
                ++count;
                settle();
                if (!going || !told(what))
                    break;
            }
            continue;
        }
        const QString what = pressName(b);
        opener = what;
        pressing = b;
        choosing = nullptr;
        b->click();
        ++count;
        settle();
        if (going)
            told(what);
    }
    return count;
}

// Whether a label tied to `w` shows text that says what it is.
inline bool hasBuddyText(const QWidget *w) {
    for (const QLabel *l : w->window()->findChildren<QLabel *>())
        if (l->buddy() == w && l->isVisible() && !l->text().trimmed().isEmpty())
            return true;
    return false;
}

// What Tab meets under `root`, walked through Qt's focus chain as the window hands it on: each stop
// a reader would say without a name (and that no label tied to it names), and each button shown
// and enabled that Tab passes by, which only the mouse can press.
inline QStringList focusChainProblems(QWidget *root) {
    QStringList out;
    QSet<const QWidget *> met;
    for (QWidget *w = root->nextInFocusChain(); w && w != root && !met.contains(w); w = w->nextInFocusChain()) {
        met.insert(w);
        if (!root->isAncestorOf(w) || !w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) ||
            w->focusProxy() || partOfAControl(w) || KitAccessibility::isDecorative(w))
            continue;
        if (spokenName(w).trimmed().isEmpty() && !hasBuddyText(w))
            out << QStringLiteral("Tab stops at a control without a name: ") + describe(w);
    }
    for (QAbstractButton *b : root->findChildren<QAbstractButton *>())
        if (b->isVisible() && b->isEnabled() && !(b->focusPolicy() & Qt::TabFocus) && !partOfAControl(b) &&
            !KitAccessibility::isDecorative(b))
            out << QStringLiteral("Tab passes by the button ") + pressName(b);
    return out;
}

// Whether a layout (or one nested in it) places `w`.
inline bool layoutHolds(const QLayout *layout, const QWidget *w) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == w || (item->layout() && layoutHolds(item->layout(), w)))
            return true;
    }
    return false;
}

// The scroll area `w` scrolls in, below root (null: none).
inline const QAbstractScrollArea *scrollAreaOf(const QWidget *w, const QWidget *root) {
    for (const QWidget *p = w->parentWidget(); p && p != root; p = p->parentWidget())
        if (auto *area = qobject_cast<const QAbstractScrollArea *>(p))
            return area;
    return nullptr;
}

// Steps of Tab under `root` that go against the order the controls stand in on screen: back up
// the column it is going down, or leftwards along a row. Steps between a control a layout places
// and one placed by hand over the page (a floating button), or between two scrolling areas, are
// not compared: they do not stand in one reading order.
inline QStringList tabOrderProblems(QWidget *root) {
    QStringList out;
    const QList<QWidget *> order = FocusOrder::of(root);
    const auto placed = [](const QWidget *w) {
        const QWidget *p = w->parentWidget();
        return p && p->layout() && layoutHolds(p->layout(), w);
    };
    for (qsizetype i = 1; i < order.size(); ++i) {
        const QWidget *a = order.at(i - 1), *b = order.at(i);
        if (!a->isVisible() || !b->isVisible() || scrollAreaOf(a, root) != scrollAreaOf(b, root))
            continue;
        if (!(placed(a) && placed(b)) && a->parentWidget() != b->parentWidget())
            continue;
        const QRect ra(a->mapTo(root, QPoint(0, 0)), a->size()), rb(b->mapTo(root, QPoint(0, 0)), b->size());
        const int sharedHeight = std::min(ra.bottom(), rb.bottom()) - std::max(ra.top(), rb.top());
        const bool sameRow = sharedHeight * 2 > std::min(ra.height(), rb.height());
        const bool sameColumn = ra.left() < rb.right() && rb.left() < ra.right();
        if (rb.bottom() < ra.top() && sameColumn)
            out << QStringLiteral("Tab goes up from ") + describe(a) + QStringLiteral(" to ") + describe(b);
        else if (sameRow && rb.right() < ra.left())
            out << QStringLiteral("Tab goes left from ") + describe(a) + QStringLiteral(" to ") + describe(b);
    }
    return out;
}

// A lone '&' in the text of a control Qt draws itself is taken for a shortcut mark: it is not
// shown, and the letter (or space) after it is underlined ("Save & PDF" reads "Save _PDF").
inline bool hasShortcutMark(const QString &text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&'))
            ++i; // "&&" is a shown '&'
        else
            return true;
    }
    return false;
}

inline QStringList shortcutMarkProblems(QWidget *page) {
    QStringList out;
    const auto note = [&](const QWidget *w, const QString &text) {
        out << describe(w) + QStringLiteral(" shows \"") + text + QStringLiteral("\" with its '&' taken for a shortcut");
    };
    // Qt's own dialogs (a colour picker inside a form) mark their shortcuts on purpose.
    const auto inQtDialog = [page](const QWidget *w) {
        for (const QWidget *p = w->parentWidget(); p && p != page; p = p->parentWidget())
            if (p->inherits("QDialog") && QByteArray(p->metaObject()->className()).startsWith('Q'))
                return true;
        return false;
    };
    for (QWidget *w : page->findChildren<QWidget *>()) {
        if (!w->isVisible() || inQtDialog(w))
            continue;
        if (auto *b = qobject_cast<QAbstractButton *>(w); b && !w->inherits("KButton") && hasShortcutMark(b->text()))
            note(w, b->text());
        // A label tied to a field marks a shortcut as a button does (plain text only).
        if (auto *l = qobject_cast<QLabel *>(w); l && l->buddy() && !Qt::mightBeRichText(l->text()) && hasShortcutMark(l->text()))
            note(w, l->text());
        if (auto *g = qobject_cast<QGroupBox *>(w); g && hasShortcutMark(g->title()))
            note(w, g->title());
        if (auto *t = qobject_cast<QTabBar *>(w))
            for (int i = 0; i < t->count(); ++i)
                if (hasShortcutMark(t->tabText(i)))
                    note(w, t->tabText(i));
    }
    return out;
}

// Characters no font on this machine draws: each is shown as an empty box. A character's grapheme
// (with its variation selector or joiner) is laid out alone, as the widget's font and its fallbacks
// draw it; a glyph index of 0 is the font's "missing" glyph.
inline bool drawable(const QString &grapheme, const QFont &font) {
    static QHash<QString, bool> known; // by font family and grapheme: the tour meets the same few often
    const QString key = font.family() + QLatin1Char('\n') + grapheme;
    if (auto it = known.constFind(key); it != known.cend())
        return *it;
    QTextLayout layout(grapheme, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    bool ok = true;
    for (const QGlyphRun &run : layout.glyphRuns())
        for (quint32 g : run.glyphIndexes())
            ok = ok && g != 0;
    known.insert(key, ok);
    return ok;
}

inline QString plainTextOf(const QString &text) {
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument doc;
    doc.setHtml(text);
    return doc.toPlainText();
}

inline QStringList missingGlyphProblems(QWidget *page) {
    QStringList out;
    const auto check = [&](const QWidget *w, const QString &shown) {
        const QString text = plainTextOf(shown);
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        for (qsizetype at = 0, next; at < text.size(); at = next) {
            next = graphemes.toNextBoundary();
            if (next < 0)
                next = text.size();
            const QString g = text.mid(at, next - at);
            if (g.front().unicode() < 0x80 || g.front().isSpace() || drawable(g, w->font()))
                continue;
            out << describe(w) + QStringLiteral(" shows \"") + text.left(40) + QStringLiteral("\": no font here draws U+") +
                       QString::number(g.front().unicode(), 16).toUpper();
            return;
        }
    };
    for (QWidget *w : page->findChildren<QWidget *>()) {
        if (!w->isVisible())
            continue;
        if (auto *l = qobject_cast<QLabel *>(w))
            check(w, l->text());
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            check(w, b->text());
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            check(w, e->text().isEmpty() ? e->placeholderText() : e->text());
        else if (auto *c = qobject_cast<QComboBox *>(w))
            check(w, c->currentText());
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            check(w, g->title());
        else if (auto *t = qobject_cast<QTabBar *>(w))
            for (int i = 0; i < t->count(); ++i)
                check(w, t->tabText(i));
    }
    return out;
}

// The folder named by the environment variable `variable` for pictures of the pages: an absolute
// path as it stands, any other value `fallback`; empty (no pictures) when it is not set.
inline QString shotsFolderOf(const char *variable, const QString &fallback) {
    const QString v = qEnvironmentVariable(variable);
    if (v.isEmpty())
        return {};
    const QString dir = v.startsWith(QLatin1Char('/')) ? v : fallback;
    QDir().mkpath(dir);
    return dir;
}

// Every key of every recorded reply among the test fixtures, sorted: the tours that give each key
// a value of their own (a wrong kind, a long word) reach what the pages read.
inline QStringList fixtureKeys() {
    QSet<QString> keys;
    const std::function<void(const Json &)> walk = [&](const Json &v) {
        if (v.is_object())
            for (auto it = v.begin(); it != v.end(); ++it) {
                keys.insert(QString::fromStdString(it.key()));
                walk(it.value());
            }
        else if (v.is_array())
            for (const Json &item : v)
                walk(item);
    };
    QDirIterator files(QStringLiteral(QUORVALE_FIXTURES_DIR), {QStringLiteral("*.json")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile f(files.next());
        if (f.open(QIODevice::ReadOnly))
            if (const std::optional<Json> j = tryParseJson(f.readAll()))
                walk(*j);
    }
    QStringList out(keys.begin(), keys.end());
    out.sort();
    return out;
}

// The gateway's own words in a reply, which stay as a success states them.
inline bool gatewayKey(const std::string &k) {
    return k == "success" || k == "desc" || k == "mess" || k == "message" || k == "code" || k == "data" || k == "status";
}

// A ":name" part of a route's name.
inline const QRegularExpression &routeParam() {
    static const QRegularExpression param(QStringLiteral(":([A-Za-z]+)"));
    return param;
}

// Windows that come up while the pages are used, but for menus, pop-ups, tool tips and dialogs
// (a colour or file chooser): a part of a page shown before it is put inside the page is a window
// of its own, which flashes up and takes the activation from the program's window, so the
// keyboard is nowhere. Each is told with what brought it up (passed: a press just made).
class StrayWindows : public QObject {
public:
    StrayWindows() { qApp->installEventFilter(this); }
    ~StrayWindows() override { qApp->removeEventFilter(this); }
    void passed(const QString &what) {
        for (const QString &w : std::as_const(m_pending))
            if (const QString line = what + QStringLiteral(": ") + w + QStringLiteral(" came up as a window"); !shown.contains(line))
                shown << line;
        m_pending.clear();
    }
    QStringList shown;

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        auto *w = e->type() == QEvent::Show ? qobject_cast<QWidget *>(o) : nullptr;
        if (w && w->isWindow() && !w->inherits("QDialog") && !w->inherits("QMenu") && w->windowType() != Qt::Popup &&
            w->windowType() != Qt::ToolTip && w->windowType() != Qt::SplashScreen)
            m_pending << describe(w);
        return false;
    }

private:
    QStringList m_pending;
};

class PageTourTest : public BackendTest {
protected:
    // The host's size while pages are opened; a fixture sets it before SetUp.
    QSize hostSize{1100, 800};
    // Who tours, at which school and class; a fixture that talks to another backend sets it before SetUp.
    struct Person {
        QString userId = QStringLiteral("1001"), name = QStringLiteral("Thandi"), surname = QStringLiteral("Mokoena");
        QString schoolId = QStringLiteral("77"), schoolName = QStringLiteral("Sample School");
        QString roleId = QStringLiteral("1"), roleDesc = QStringLiteral("Administrator"), linkToUser = QStringLiteral("2001");
        QString classId = QStringLiteral("401"), className = QStringLiteral("8A");
        QString permission; // the user record's "Permission" (the chat rooms screen reads words in it)
        QString token = QString::fromLatin1(kToken); // the session token the calls carry
    } person;
    // Called before anything is sent: a fixture may point the gateway at another backend here.
    virtual void pointAtBackend() {}
    // Empty while that backend runs and answers; else what became of it. Asked after every page
    // and press: once it is gone, every page after would only wait for it, so the tour ends there.
    virtual QString backendLost() { return {}; }
    // What a route's ":name" part is opened with.
    virtual QString routeValue(const QString &) const { return QStringLiteral("1"); }
    // What the ":name" part (or argument) of one route opens with: a record of that page's own
    // (a learner on the paper it marks) where the one value of routeValue would not be there.
    virtual QString routeValueOf(const QString &route, const QString &name) const {
        Q_UNUSED(route);
        return routeValue(name);
    }
    // The signed-in user's record, as a sign-in hands it over. Terms accepted: a background session
    // check would otherwise send the tour to the terms page.
    virtual UserModel signedInUser() {
        return UserModel::fromJson(Json{{"ID", person.userId}, {"Name", person.name}, {"Surname", person.surname}, {"hasAcceptedTerms", true},
                                        {"Permission", person.permission.toStdString()}});
    }
    // The user's records at the selected school, as choosing the school loads them: staff have a
    // teacher record.
    virtual void loadSchoolRecords(UserController &users) {
        if (person.roleId == QLatin1String("1") || person.roleId == QLatin1String("2")) {
            TeachersModel t;
            t.id = person.linkToUser;
            t.sid = person.schoolId;
            t.isNewsEditor = 1;
            users.teacherRecord.set(t);
        }
    }

    void SetUp() override {
        BackendTest::SetUp();
        pointAtBackend();
        KitAccessibility::ensureInstalled(); // as the application entry does before it builds anything
        // Enter presses the focused button everywhere: the program's first screen (the sign-in or
        // the home page) installs it with its first kit control, before anyone can press a key.
        // Without it a plain button (a page's Options) would take Enter only once some tour page
        // had built a kit control.
        KitKeyboard::ensureInstalled();
        // Unscripted actions succeed with nothing, so pages show their empty state.
        backend.setDefaultReply(StandInReply::json(Json{{"success", true}, {"desc", ""}, {"data", Json::array()}}));
        // The school's books are set up, the class has a subject and the terms are accepted, so
        // those pages stay.
        backend.reply("acc_getSetupStatus", Json{{"success", true}, {"setup_completed", true}});
        // A page that refreshes the user's schools finds this one: an empty list sends the app to the picker.
        backend.reply("getUserChannelV2",
                      Json{{"success", true},
                           {"data", Json::array({Json{{"ChannelID", "77"}, {"SchoolName", "Sample School"}, {"linkToUser", "2001"}, {"count", 1},
                                                      {"roleId", "1"}, {"roleDesc", "Administrator"}, {"Active", "1"}, {"Logo", ""}}})}});
        backend.reply("checkTermsAcceptanceStatus", Json{{"success", true}, {"data", Json{{"hasAcceptedTerms", "1"}}}});
        backend.reply("getSubjectsFromKlas", Json{{"success", true}, {"data", Json::array({Json{{"Id", 1}, {"Name", "Mathematics"}}})}});
        HttpService::instance().hooks().token = [] { return KvStore::instance().getString(QStringLiteral("TOKEN")); };
        setOnline(true);
        KvStore::instance().setString("TOKEN", person.token);
        signIn(person.token, person.schoolId);
        initControllers();
        auto &users = Di::find<UserController>();
        const UserModel user = signedInUser();
        users.sessionUser.set(user);
        users.isLoggedIn.set(true);
        // Stored as a sign-in stores it: some pages read the user from the store.
        KvStore::instance().setString("USER_MODEL", dumpJsonText(user.toJson()));
        ChannelsModel school;
        school.ChannelID = person.schoolId;
        school.SchoolName = person.schoolName;
        school.roleId = person.roleId;
        school.roleDesc = person.roleDesc;
        school.linkToUser = person.linkToUser;
        Di::find<ChannelController>().selectedChannel.set(school);
        loadSchoolRecords(users);
        ClassesModel cls;
        cls.id = person.classId;
        cls.sid = person.schoolId;
        cls.vakPrefix = person.className;
        Di::find<ClassController>().selectedClass.set(cls);

        useRealNavigator();
        Navigator::setAnimationsEnabled(false);
        host.resize(hostSize);
        Navigator::instance().setHost(&host);
        installAppRoutes();
        AuthMiddleware::redirect(QString()); // the start-up redirect has happened
        host.show();
    }

    // The arguments a route's own page needs: a map holding the keys its fallback asks for and the
    // route's own ":name" parts, each with the value a ":name" part gets (a number when it reads as one).
    virtual RouteArgs argsFor(const RouteEntry &e) const {
        using Need = RouteFallback::Need;
        if (e.fallback.need != Need::Arguments && e.fallback.need != Need::ArgKeys)
            return {};
        Json args = Json::object();
        QStringList keys = e.fallback.keys;
        for (auto it = routeParam().globalMatch(e.name); it.hasNext();)
            keys << it.next().captured(1);
        for (const QString &k : keys) {
            bool number = false;
            const QString v = routeValueOf(e.name, k);
            const qlonglong n = v.toLongLong(&number);
            args[k.toStdString()] = number ? Json(n) : Json(v.toStdString());
        }
        return RouteArgs(args);
    }

    struct Tour {
        int visited = 0;
        QStringList notVisited; // "label (why)"
    };

    // The last page opened or button pressed, as a lost backend's failure names it.
    QString lastStep;
    bool backendGone = false;
    // Whether the backend still answers after lastStep; fails the test, once, when it does not.
    bool backendAnswers() {
        if (backendGone)
            return false;
        const QString lost = backendLost();
        if (lost.isEmpty())
            return true;
        backendGone = true;
        ADD_FAILURE() << "The backend " << lost.toStdString() << "\nafter " << lastStep.toStdString();
        return false;
    }

    // Every button of every page pressed once (pressEveryButton): the tour goes round, and what the
    // presses opened is closed again. How many presses depends on what the pages show in time.
    void pressEveryButtonOnEveryPage() {
        int pressed = 0;
        QStringList unnamed;
        StrayWindows strays;
        const Tour tour = visitEveryPage([&](const QString &label, QWidget *page) {
            QStringList here;
            strays.passed(label + QStringLiteral(" opened"));
            pressed += page_tour::pressEveryButton(page, &here, [&](const QString &press) {
                lastStep = QStringLiteral("pressing on ") + label + QStringLiteral(": ") + press;
                strays.passed(label + QStringLiteral(", pressing ") + press);
                return backendAnswers();
            });
            strays.passed(label + QStringLiteral(", once its presses were over"));
            for (const QString &o : std::as_const(here))
                if (!unnamed.contains(label + QStringLiteral(": ") + o))
                    unnamed << label + QStringLiteral(": ") + o;
        });
        std::cout << "Buttons and menu entries pressed: " << pressed << " on " << tour.visited << " pages\n";
        for (const QString &n : std::as_const(tour.notVisited))
            std::cout << "  not visited: " << n.toStdString() << '\n';
        if (backendGone)
            return; // the tour stopped where the backend went
        EXPECT_GT(tour.visited, 100);
        // A learner or a coach is refused most staff pages (the class pages and the notes form for
        // chosen learners among them), and so has fewer buttons.
        EXPECT_GT(pressed, 100);
        EXPECT_TRUE(KitModal::openContents().isEmpty());
        // What the presses opened reads as the pages do.
        EXPECT_EQ(unnamed.join(QLatin1Char('\n')).toStdString(), "");
        EXPECT_EQ(strays.shown.join(QLatin1Char('\n')).toStdString(), "");
    }

    // Opens each page once and calls visit(label, page) while it is the current page. A route whose
    // page falls back to one seen already is not visited twice.
    Tour visitEveryPage(const std::function<void(const QString &label, QWidget *page)> &visit) {
        Navigator &nav = Navigator::instance();
        const QString base = QStringLiteral("/tourBase");
        // A page below each one, so that pages show their back buttons.
        // The base comes back when a page cleared the stack (a late answer of an earlier press may
        // open a school's home or the school picker in place of everything).
        const auto putBase = [&] {
            if (nav.hasPage(base))
                return true;
            fireAndForget(nav.push([] {
                auto *w = new QWidget;
                w->setObjectName(QStringLiteral("tourBase"));
                return w;
            }), "base");
            return testutil::waitUntil([&] { return nav.currentRoute() == base; });
        };
        Tour tour;
        if (!putBase()) {
            tour.notVisited << QStringLiteral("the base page (never shown)");
            return tour;
        }
        QSet<QString> names, tableKeys, seen;
        const auto open = [&](const QString &label, const std::function<void()> &go) {
            lastStep = QStringLiteral("opening ") + label;
            // A page sent away at once is opened once more: what sent it away may have been a late
            // answer to a press on an earlier page, not the page itself.
            for (int attempt = 0; attempt < 2; ++attempt) {
                if (!putBase())
                    break;
                go();
                testutil::waitUntil([&] { return nav.currentRoute() != base; }, testutil::scaledWaitMs(3000));
                const RouteCtx *ctx = nav.currentCtx();
                const QString key = ctx && ctx->entry ? ctx->builderKey : label; // pushed pages have no entry
                QPointer<QWidget> page = nav.currentPage();
                if (seen.contains(key))
                    break;
                // Replies come back, the page settles. A fixed moment on purpose: the slow backend's
                // tour leaves each page before its replies come.
                testutil::waitUntil([] { return false; }, 30);
                dropDeleted();
                if (!page || page != nav.currentPage()) {
                    if (attempt == 0) {
                        nav.backUntil(base);
                        testutil::waitForAnswers(testutil::scaledWaitMs(3000)); // the late answer that sent it away, and any after it
                        continue;
                    }
                    tour.notVisited << label + QStringLiteral(" (left for ") + nav.currentRoute() + QLatin1Char(')');
                } else if (page->objectName() == QLatin1String("notAvailablePage")) {
                    tour.notVisited << label + QStringLiteral(" (its builder failed)");
                } else {
                    seen.insert(key);
                    visit(label, page);
                }
                break;
            }
            nav.backUntil(base);
            QCoreApplication::processEvents();
            return backendAnswers();
        };
        // Named routes first, then the pages other pages open by builder key.
        for (const RouteEntry &e : appPages().entries()) {
            tableKeys.insert(e.builderKey);
            tableKeys.insert(e.fallback.builderKey);
            if (names.contains(e.name) || !PageRegistry::has(e.builderKey) || skipped(e.name))
                continue;
            names.insert(e.name);
            QString path = e.name;
            for (QRegularExpressionMatch m = routeParam().match(path); m.hasMatch(); m = routeParam().match(path))
                path.replace(m.capturedStart(), m.capturedLength(), routeValueOf(e.name, m.captured(1)));
            if (!open(e.name, [&] { fireAndForget(nav.toNamed(path, argsFor(e), false), "open"); }))
                break;
        }
        for (const auto &[key, builder] : PageRegistry::snapshotForTests()) {
            if (backendGone)
                break;
            if (tableKeys.contains(key) || skipped(key))
                continue;
            if (!open(key, [&, key = key] {
                fireAndForget(nav.push([key, learner = routeValueOf(key, QStringLiteral("learnerId")).toStdString()] {
                    RouteCtx ctx;
                    ctx.name = key;
                    ctx.builderKey = key;
                    ctx.arguments = Json{{"learnerId", learner}};
                    return PageRegistry::build(key, ctx);
                }), "open");
            }))
                break;
        }
        tour.visited = seen.size();
        return tour;
    }

    QWidget host;
};
} // namespace page_tour
