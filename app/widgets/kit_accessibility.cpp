#include "widgets/kit_accessibility.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollArea>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QWidget>

#include "ui/page_stack.h"
#include "widgets/kit_keyboard.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"

namespace kit_accessibility_detail {
constexpr const char *kRole = "kitAccessibleRole";
constexpr const char *kDecorative = "kitDecorative";
constexpr const char *kDialogTitle = "kitDialogTitle";
constexpr const char *kPressHook = "kitPressHook";
constexpr const char *kChecked = "kitChecked";
constexpr const char *kSelected = "kitSelected";
constexpr const char *kBusy = "kitBusy";

// The press action of a pressable widget; also takes Enter and Space while the widget has the focus.
class PressHook : public QObject {
public:
    PressHook(QWidget *w, std::function<void()> press) : QObject(w), m_press(std::move(press)) {
        setObjectName(QString::fromLatin1(kPressHook));
        w->installEventFilter(this);
    }
    void setPress(std::function<void()> press) { m_press = std::move(press); }
    bool run() {
        auto *w = qobject_cast<QWidget *>(parent());
        if (!w || !w->isEnabled() || !m_press)
            return false;
        const auto press = m_press; // the action may delete the widget and this hook
        press();
        return true;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != parent() || event->type() != QEvent::KeyPress)
            return false;
        auto *e = static_cast<QKeyEvent *>(event);
        const int k = e->key();
        if (k != Qt::Key_Return && k != Qt::Key_Enter && k != Qt::Key_Space)
            return false;
        if (e->modifiers() != Qt::NoModifier && e->modifiers() != Qt::KeypadModifier)
            return false;
        if (!e->isAutoRepeat())
            run();
        return true;
    }

private:
    std::function<void()> m_press;
};

// Presses its widget on a left click released inside it; takes the press so the release comes here.
class ClickToPress : public QObject {
public:
    static constexpr const char *kName = "kitClickToPress";
    explicit ClickToPress(QWidget *w) : QObject(w) {
        setObjectName(QString::fromLatin1(kName));
        w->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w || (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease))
            return false;
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton)
            return false;
        if (event->type() == QEvent::MouseButtonRelease && w->rect().contains(e->position().toPoint()))
            KitAccessibility::press(w);
        return true;
    }
};

KitAccessibility::AnnouncementObserver &observer() {
    static KitAccessibility::AnnouncementObserver o;
    return o;
}

PressHook *hookOf(const QWidget *w) {
    return w ? dynamic_cast<PressHook *>(w->findChild<QObject *>(QString::fromLatin1(kPressHook), Qt::FindDirectChildrenOnly))
             : nullptr;
}

bool isPrivateUse(char32_t c) {
    return (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0x10FFFD);
}

// What a label says: its text as written, without the break opportunities a long word was given
// for display (a reader spelt such a word out in pieces).
QString plainText(const QLabel *l) {
    const QString t = l->text();
    const bool rich = l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(t));
    if (rich)
        return KitText::withoutBreaks(QTextDocumentFragment::fromHtml(t).toPlainText());
    if (!l->buddy())
        return KitText::withoutBreaks(t);
    return KitText::withoutShortcutMarks(t); // a buddy label's text is written with its shortcut marks
}

bool isWindowLike(const QWidget *w) { return w->isWindow() && !w->parentWidget(); }

// A page of the navigator (it takes the focus from what it covers when it opens) is read by its
// first heading shown, its app bar's title.
QString pageTitle(const QWidget *page) {
    const QList<QLabel *> labels = page->findChildren<QLabel *>();
    for (const QLabel *l : labels)
        if (l->isVisibleTo(page) && l->property(kRole).toInt() == QAccessible::Heading)
            if (const QString t = KitAccessibility::withoutIcons(plainText(l)); !t.isEmpty())
                return t;
    return {};
}

bool labelIsDecorative(const QLabel *l) {
    if (!l->accessibleName().isEmpty())
        return false;
    if (!l->pixmap().isNull())
        return false;
    return KitAccessibility::isIconText(l->text());
}

void collectNames(QAccessibleInterface *iface, QStringList &out, int depth, qsizetype limit);
QString firstTitleText(QAccessibleInterface *iface, int depth);

// Plain widgets, frames and labels: what the kit's properties say about them, else what Qt's own
// interface for them would say.
class KitAccessible : public QAccessibleWidget {
public:
    explicit KitAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::Client) {}

    QAccessible::Role role() const override {
        const QWidget *w = widget();
        if (KitAccessibility::isDecorative(w))
            return QAccessible::Graphic;
        const QVariant r = w->property(kRole);
        if (r.isValid())
            return QAccessible::Role(r.toInt());
        if (w->inherits("OverlayFrame"))
            return QAccessible::Dialog;
        if (auto *l = qobject_cast<const QLabel *>(w)) {
            if (!l->pixmap().isNull())
                return QAccessible::Graphic;
            return QAccessible::StaticText;
        }
        if (isWindowLike(w))
            return QAccessible::Window;
        return QAccessible::Client;
    }

    QString text(QAccessible::Text t) const override {
        const QWidget *w = widget();
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        if (KitAccessibility::isDecorative(w))
            return {};
        if (!w->accessibleName().isEmpty())
            return KitAccessibility::withoutIcons(w->accessibleName());
        if (auto *frame = qobject_cast<const OverlayFrame *>(w)) {
            const QString title = KitAccessibility::dialogTitle(frame->content());
            if (!title.isEmpty())
                return title;
            // Untitled: its first text (a sheet's heading), past a step bar, which says where a
            // sheet stands and not what it is ("Step 1 of 1").
            return firstTitleText(QAccessible::queryAccessibleInterface(const_cast<QWidget *>(w)), 0);
        }
        if (auto *l = qobject_cast<const QLabel *>(w))
            return KitAccessibility::withoutIcons(plainText(l));
        const QAccessible::Role r = role();
        if (KitAccessibility::isPressable(w) || r == QAccessible::AlertMessage || r == QAccessible::Button ||
            r == QAccessible::Link)
            return KitAccessibility::nameFromContent(w);
        if (isWindowLike(w))
            return w->windowTitle();
        if (w->parentWidget() && w->parentWidget()->inherits("PageStack"))
            return pageTitle(w);
        return {};
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const QWidget *w = widget();
        if (KitAccessibility::isDecorative(w))
            s.invisible = true;
        if (w->inherits("OverlayFrame"))
            s.modal = true;
        if (const QVariant checked = w->property(kChecked); checked.isValid()) {
            s.checkable = true;
            s.checked = checked.toBool();
        }
        if (const QVariant selected = w->property(kSelected); selected.isValid()) {
            s.selectable = true;
            s.selected = selected.toBool();
        }
        return s;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (KitAccessibility::isPressable(widget()))
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &name) override {
        if (name == pressAction() && KitAccessibility::press(widget()))
            return;
        QAccessibleWidget::doAction(name);
    }

    QStringList keyBindingsForAction(const QString &name) const override {
        if (name == pressAction() && KitAccessibility::isPressable(widget()))
            return {QStringLiteral("Space"), QStringLiteral("Return")};
        return QAccessibleWidget::keyBindingsForAction(name);
    }

    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(QAccessible::Relation match) const override {
        auto out = QAccessibleWidget::relations(match);
        // A label names the control it is the buddy of (a field's floating label).
        if (auto *l = qobject_cast<const QLabel *>(widget()); l && l->buddy() && (match & QAccessible::Labelled))
            if (QAccessibleInterface *buddy = QAccessible::queryAccessibleInterface(l->buddy()))
                out.append({buddy, QAccessible::Labelled});
        return out;
    }
};

// A button that paints itself and shows a role or a selection of its own (a tab, a tile marked
// current): Qt's interface for buttons would say it as a plain button, its selection unsaid.
class KitButtonAccessible : public QAccessibleWidget {
public:
    explicit KitButtonAccessible(QAbstractButton *b) : QAccessibleWidget(b, QAccessible::Button) {}

    QAccessible::Role role() const override {
        if (const QVariant r = widget()->property(kRole); r.isValid())
            return QAccessible::Role(r.toInt());
        if (button()->isCheckable())
            return button()->autoExclusive() ? QAccessible::RadioButton : QAccessible::CheckBox;
        return QAccessible::Button;
    }

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        if (!widget()->accessibleName().isEmpty())
            return KitAccessibility::withoutIcons(widget()->accessibleName());
        return KitAccessibility::withoutIcons(KitText::withoutShortcutMarks(button()->text()));
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (button()->isCheckable()) {
            s.checkable = true;
            s.checked = button()->isChecked();
        }
        if (button()->isDown())
            s.pressed = true;
        if (const QVariant selected = widget()->property(kSelected); selected.isValid()) {
            s.selectable = true;
            s.selected = selected.toBool();
        }
        if (widget()->property(kBusy).toBool())
            s.busy = true;
        return s;
    }

    QStringList actionNames() const override {
        QStringList names{pressAction()};
        if (button()->isCheckable())
            names << toggleAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &name) override {
        if (name == pressAction() || name == toggleAction()) {
            if (button()->isEnabled())
                button()->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

    QStringList keyBindingsForAction(const QString &name) const override {
        if (name == pressAction())
            return {QStringLiteral("Space"), QStringLiteral("Return")};
        return QAccessibleWidget::keyBindingsForAction(name);
    }

private:
    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }
};

// Tells a reader that a state shown by the kit's properties changed.
void stateChanged(QWidget *w, bool checked) {
    QAccessible::State changed;
    if (checked)
        changed.checked = true;
    else
        changed.selected = true;
    QAccessibleStateChangeEvent event(w, changed);
    QAccessible::updateAccessibility(&event);
}

// Rules every widget meets when it is first shown, so that screens read well without each one
// thinking of it:
// - scroll areas are layout: out of the Tab order (Tab goes from control to control and the area
//   follows the focus), unless a screen keeps one in with the "kitScrollFocus" property;
// - a button showing only an icon, without a name, is read by its tool tip, else by the icon's
//   published name;
// - a text field without a name is read by the label it is the buddy of, else by its placeholder;
// - a text field's clear button is read as "Clear"; an icon the field shows for an action without a
//   text (a search glass in front) only decorates;
// - a drop-down with a name and no label of its own gets an unseen one: on Linux a combo box is read
//   by its label and the entry it shows, never by its accessible name;
// - a drop-down changes with the mouse wheel only once it has the focus (a page scrolled over it
//   would otherwise change its value).
class PolishRules : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Polish)
            return false;
        if (auto *area = qobject_cast<QScrollArea *>(watched)) {
            if (area->focusPolicy() == Qt::StrongFocus && !area->property("kitScrollFocus").toBool())
                area->setFocusPolicy(Qt::NoFocus);
        } else if (auto *button = qobject_cast<QToolButton *>(watched); button && button->inherits("QLineEditIconButton")) {
            nameFieldIcon(button);
        } else if (auto *button = qobject_cast<QAbstractButton *>(watched)) {
            nameIconButton(button);
        } else if (auto *field = qobject_cast<QLineEdit *>(watched)) {
            nameField(field);
        } else if (auto *combo = qobject_cast<QComboBox *>(watched)) {
            labelComboBox(combo);
            KitKeyboard::wheelOnlyWhenFocused(combo);
        }
        return false;
    }

private:
    static void nameIconButton(QAbstractButton *b) {
        if (!b->accessibleName().isEmpty() || !KitAccessibility::withoutIcons(b->text()).isEmpty())
            return;
        if (!b->toolTip().isEmpty()) {
            b->setAccessibleName(b->toolTip());
            return;
        }
        if (KitAccessibility::isIconText(b->text())) {
            const QString glyphs = b->text().trimmed();
            const QString name = MaterialIcons::spokenName(glyphs.at(0).unicode());
            if (!name.isEmpty())
                b->setAccessibleName(name);
        }
    }

    // The buttons a line edit makes for its actions take the action's text; without one they show
    // only its icon.
    static void nameFieldIcon(QToolButton *b) {
        const QAction *action = b->defaultAction();
        if (!b->accessibleName().isEmpty() || !action || !action->text().isEmpty())
            return;
        if (action->objectName() == QLatin1String("_q_qlineeditclearaction"))
            b->setAccessibleName(QStringLiteral("Clear"));
        else
            KitAccessibility::setDecorative(b);
    }

    static void labelComboBox(QComboBox *c) {
        QWidget *parent = c->parentWidget();
        if (c->accessibleName().isEmpty() || !parent)
            return;
        for (QObject *o : parent->children())
            if (auto *l = qobject_cast<QLabel *>(o); l && l->buddy() == c)
                return;
        auto *label = new QLabel(parent);
        label->setObjectName(QStringLiteral("comboName"));
        label->setTextFormat(Qt::PlainText);
        label->hide();
        label->setText(KitKeyboard::shownAsWritten(c->accessibleName()));
        label->setBuddy(c);
    }

    static void nameField(QLineEdit *e) {
        if (!e->accessibleName().isEmpty() || e->objectName() == QLatin1String("qt_spinbox_lineedit"))
            return;
        if (QWidget *top = e->window()) {
            const QList<QLabel *> labels = top->findChildren<QLabel *>();
            for (QLabel *l : labels)
                if (l->buddy() == e && !KitAccessibility::withoutIcons(plainText(l)).isEmpty()) {
                    e->setAccessibleName(KitAccessibility::withoutIcons(plainText(l)));
                    return;
                }
        }
        if (!e->placeholderText().isEmpty())
            e->setAccessibleName(e->placeholderText());
    }
};

bool readsAsKitButton(const QAbstractButton *b) {
    return !b->inherits("KButton") && !hookOf(b) &&
           (b->property(kRole).isValid() || b->property(kSelected).isValid());
}

QAccessibleInterface *factory(const QString &className, QObject *object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    // Any widget marked decorative before it was first asked about (a button that only decorates).
    if (object->property(kDecorative).toBool())
        return new KitAccessible(static_cast<QWidget *>(object));
    // A painted button given a role or a selection by the kit (KButton reads through its own).
    if (auto *b = qobject_cast<QAbstractButton *>(object); b && readsAsKitButton(b))
        return new KitButtonAccessible(b);
    if (className == QLatin1String("QLabel") || className == QLatin1String("QFrame") ||
        className == QLatin1String("QWidget") || className == QLatin1String("OverlayFrame"))
        return new KitAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

void collectNames(QAccessibleInterface *iface, QStringList &out, int depth, qsizetype limit) {
    if (!iface || depth > 12)
        return;
    for (int i = 0; i < iface->childCount() && out.size() < limit; ++i) {
        QAccessibleInterface *c = iface->child(i);
        if (!c || c->state().invisible)
            continue;
        const QString name = KitAccessibility::withoutIcons(c->text(QAccessible::Name));
        if (!name.isEmpty()) {
            if (!out.contains(name))
                out << name;
            continue;
        }
        collectNames(c, out, depth + 1, limit);
    }
}
QString firstTitleText(QAccessibleInterface *iface, int depth) {
    if (!iface || depth > 12)
        return {};
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface *c = iface->child(i);
        if (!c || c->state().invisible || c->role() == QAccessible::ProgressBar)
            continue;
        const QString name = KitAccessibility::withoutIcons(c->text(QAccessible::Name));
        if (!name.isEmpty())
            return name;
        if (QString inner = firstTitleText(c, depth + 1); !inner.isEmpty())
            return inner;
    }
    return {};
}
} // namespace kit_accessibility_detail

namespace KitAccessibility {
void ensureInstalled() {
    static bool done = false;
    if (done || !qApp)
        return;
    done = true;
    // Installed after the application's own: Qt asks the newest factory first.
    QAccessible::installFactory(kit_accessibility_detail::factory);
    auto *rules = new kit_accessibility_detail::PolishRules();
    rules->setParent(qApp);
    qApp->installEventFilter(rules);
}

void setPressable(QWidget *w, std::function<void()> press, QAccessible::Role role) {
    if (!w)
        return;
    ensureInstalled();
    if (auto *hook = kit_accessibility_detail::hookOf(w))
        hook->setPress(std::move(press));
    else
        new kit_accessibility_detail::PressHook(w, std::move(press));
    w->setProperty(kit_accessibility_detail::kRole, int(role));
    if (!(w->focusPolicy() & Qt::TabFocus))
        w->setFocusPolicy(Qt::FocusPolicy(w->focusPolicy() | Qt::TabFocus));
    w->setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

void pressOnClick(QWidget *w) {
    using kit_accessibility_detail::ClickToPress;
    if (w && !w->findChild<QObject *>(QString::fromLatin1(ClickToPress::kName), Qt::FindDirectChildrenOnly))
        new kit_accessibility_detail::ClickToPress(w);
}

bool isPressable(const QWidget *w) { return kit_accessibility_detail::hookOf(w) != nullptr; }

bool press(QWidget *w) {
    auto *hook = kit_accessibility_detail::hookOf(w);
    return hook && hook->run();
}

void setChecked(QWidget *w, bool checked) {
    if (!w)
        return;
    const QVariant was = w->property(kit_accessibility_detail::kChecked);
    w->setProperty(kit_accessibility_detail::kChecked, checked);
    if (was.isValid() && was.toBool() != checked)
        kit_accessibility_detail::stateChanged(w, true);
}

void setSelected(QWidget *w, bool selected) {
    if (!w)
        return;
    ensureInstalled();
    const QVariant was = w->property(kit_accessibility_detail::kSelected);
    w->setProperty(kit_accessibility_detail::kSelected, selected);
    if (was.isValid() && was.toBool() != selected)
        kit_accessibility_detail::stateChanged(w, false);
}

void setBusy(QWidget *w, bool busy) {
    using namespace kit_accessibility_detail;
    if (!w || isBusy(w) == busy)
        return;
    ensureInstalled();
    w->setProperty(kBusy, busy);
    const QString said = QStringLiteral("Busy");
    if (busy && w->accessibleDescription().isEmpty())
        w->setAccessibleDescription(said);
    else if (!busy && w->accessibleDescription() == said)
        w->setAccessibleDescription(QString());
    // Qt's own interface for a plain button has no busy state: it says "Busy" in its description.
    // (Swapping its interface for the kit's while a reader holds it, just pressed, would pull the
    // focused object from under the reader.)
    busyChanged(w);
}

bool isBusy(const QWidget *w) { return w && w->property(kit_accessibility_detail::kBusy).toBool(); }

void busyChanged(QWidget *w) {
    if (!w)
        return;
    QAccessible::State changed;
    changed.busy = true;
    changed.disabled = true;
    QAccessibleStateChangeEvent event(w, changed);
    QAccessible::updateAccessibility(&event);
}

void setRole(QWidget *w, QAccessible::Role role) {
    if (w)
        w->setProperty(kit_accessibility_detail::kRole, int(role));
}

void setDecorative(QWidget *w, bool decorative) {
    if (w)
        w->setProperty(kit_accessibility_detail::kDecorative, decorative);
}

bool isDecorative(const QWidget *w) {
    if (!w)
        return false;
    const QVariant v = w->property(kit_accessibility_detail::kDecorative);
    if (v.isValid())
        return v.toBool();
    auto *l = qobject_cast<const QLabel *>(w);
    return l && !isPressable(l) && kit_accessibility_detail::labelIsDecorative(l);
}

void announce(QWidget *w) {
    if (!w)
        return;
    ensureInstalled();
    if (!w->property(kit_accessibility_detail::kRole).isValid())
        setRole(w, QAccessible::AlertMessage);
    QAccessibleEvent event(w, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
    if (const auto observer = kit_accessibility_detail::observer()) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
        observer(w, a ? a->text(QAccessible::Name) : QString());
    }
}

void sayCurrentRow(QAbstractItemView *view, const QModelIndex &index) {
    if (!view || !index.isValid())
        return;
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view);
    QAccessibleTableInterface *table = list ? list->tableInterface() : nullptr;
    QAccessibleInterface *cell = table ? table->cellAt(index.row(), index.column()) : nullptr;
    const int child = cell ? list->indexOfChild(cell) : -1;
    if (child < 0)
        return;
    QAccessibleEvent event(view, QAccessible::Focus);
    event.setChild(child);
    QAccessible::updateAccessibility(&event);
    if (const auto observer = kit_accessibility_detail::observer())
        observer(view, cell->text(QAccessible::Name));
}

void setAnnouncementObserver(AnnouncementObserver o) { kit_accessibility_detail::observer() = std::move(o); }

void setDialogTitle(QWidget *content, const QString &title) {
    if (content)
        content->setProperty(kit_accessibility_detail::kDialogTitle, title);
}

QString dialogTitle(const QWidget *content) {
    if (!content)
        return {};
    const QString set = content->property(kit_accessibility_detail::kDialogTitle).toString();
    if (!set.isEmpty())
        return set;
    if (!content->accessibleName().isEmpty())
        return withoutIcons(content->accessibleName());
    if (!content->windowTitle().isEmpty())
        return content->windowTitle();
    // A frame of the pop-ups around the caller's content (or the caller's content inside one).
    const QWidgetList inner = content->findChildren<QWidget *>();
    for (const QWidget *k : inner) {
        const QString title = k->property(kit_accessibility_detail::kDialogTitle).toString();
        if (!title.isEmpty())
            return title;
    }
    return {};
}

void nameAfter(QAbstractButton *button, const QString &subject) {
    const QString what = withoutIcons(subject);
    if (what.isEmpty())
        return;
    QString shown = button->text();
    shown.replace(QLatin1String("&&"), QLatin1String("&"));
    const QString own = withoutIcons(button->accessibleName().isEmpty() ? shown : button->accessibleName());
    button->setAccessibleName(own.isEmpty() ? what : own + QLatin1Char(' ') + what);
}

QString withoutIcons(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (char32_t c : text.toUcs4())
        if (!kit_accessibility_detail::isPrivateUse(c))
            out.append(QString::fromUcs4(&c, 1));
    return out.simplified();
}

bool isIconText(const QString &text) {
    bool glyph = false;
    for (char32_t c : text.toUcs4()) {
        if (kit_accessibility_detail::isPrivateUse(c))
            glyph = true;
        else if (!QChar::isSpace(c))
            return false;
    }
    return glyph;
}

QString nameFromContent(const QWidget *w) {
    QStringList names;
    kit_accessibility_detail::collectNames(QAccessible::queryAccessibleInterface(const_cast<QWidget *>(w)), names, 0, 64);
    return names.join(QStringLiteral(", "));
}
} // namespace KitAccessibility
