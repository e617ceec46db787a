#include "widgets/kit_keyboard.h"

#include "ui/focus_order.h"
#include "ui/page_stack.h"
#include "widgets/kit_accessibility.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFocusEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>

namespace kit_keyboard_detail {
constexpr const char *kMainButton = "kitMainButton";
constexpr const char *kFocusFrame = "kitFocusFrame";
constexpr const char *kWheelWhenFocused = "kitWheelWhenFocused";
constexpr const char *kParked = "kitKeyboardParked";
constexpr const char *kKeepArmed = "kitKeepOnPageArmed";
constexpr const char *kRefusedSaid = "kitRefusedSaid"; // the refusal a field says, until it is changed

// Two rings, dark outside and white inside, so the mark shows on light and dark controls alike.
class FocusRing : public QWidget {
public:
    explicit FocusRing(QWidget *host) : QWidget(host) {
        setObjectName(QStringLiteral("kitFocusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    void follow(QWidget *host) {
        if (parentWidget() != host)
            setParent(host);
        setGeometry(host->contentsRect());
        raise();
        show();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF outer = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(QPen(QColor(0x0D, 0x2B, 0x4E), 2));
        p.drawRoundedRect(outer, 8, 8);
        p.setPen(QPen(Qt::white, 1));
        p.drawRoundedRect(outer.adjusted(2, 2, -2, -2), 6, 6);
    }
};

bool isTextEditor(const QWidget *w) {
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QTextEdit *>(w);
}

// Controls that wear the ring: anything reached with Tab, except plain scroll areas (a screen's
// own "kitScrollFocus" one, reached with Tab to scroll by keys, wears it) and the barrier of a
// dialog (it takes the focus only so that Escape reaches it). Tables and lists are controls: the
// style marks their current cell faintly (in dark mode hardly at all), so they wear it too; a
// table's headings that take the focus mark their current heading themselves.
bool wearsRing(const QWidget *w) {
    if (!w || !(w->focusPolicy() & Qt::TabFocus) || w->isWindow())
        return false;
    if (w->inherits("OverlayFrame") || qobject_cast<const QHeaderView *>(w))
        return false;
    if (qobject_cast<const QAbstractScrollArea *>(w) && !isTextEditor(w) && !qobject_cast<const QAbstractItemView *>(w) &&
        !w->property("kitScrollFocus").toBool())
        return false;
    return true;
}

class Filter : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
            m_keyboard = true;
            tabLeavesDateField(watched, static_cast<QKeyEvent *>(event));
            return pressFocusedButton(watched, static_cast<QKeyEvent *>(event)) ||
                   submitFromPlainField(watched, static_cast<QKeyEvent *>(event));
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            m_keyboard = false;
            hideRing();
            break;
        case QEvent::FocusIn: {
            auto *w = qobject_cast<QWidget *>(watched);
            const auto reason = static_cast<QFocusEvent *>(event)->reason();
            if (w && m_keyboard && reason != Qt::MouseFocusReason && wearsRing(w))
                showRing(w);
            if (w && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason))
                showInScrollAreas(w);
            // A dialog or sheet opened from the keyboard hands its first control the keyboard,
            // maybe below its fold, where the next Enter would act unseen: it is brought into sight
            // once the frame is laid out. Opened with the mouse, the dialog keeps its top.
            else if (w && m_keyboard && reason == Qt::OtherFocusReason && inOverlay(w))
                QTimer::singleShot(0, w, [w] {
                    if (w->window()->focusWidget() == w)
                        showInScrollAreas(w);
                });
            break;
        }
        case QEvent::FocusOut:
            if (watched == m_target)
                hideRing();
            break;
        case QEvent::Wheel: {
            // Ignored, the wheel goes on to the control's parents: the page scrolls.
            auto *w = qobject_cast<QWidget *>(watched);
            if (w && w->property(kWheelWhenFocused).toBool() && !w->hasFocus()) {
                event->ignore();
                return true;
            }
            break;
        }
        case QEvent::Resize:
            if (m_ring && watched == m_ring->parentWidget() && m_ring->isVisible())
                m_ring->setGeometry(m_ring->parentWidget()->contentsRect());
            break;
        default:
            break;
        }
        return false;
    }

    bool ringShown() const { return m_ring && m_ring->isVisible(); }
    // As at start: no key pressed yet, no ring shown.
    void reset() {
        m_keyboard = false;
        hideRing();
    }

private:
    static bool pressFocusedButton(QObject *watched, QKeyEvent *e) {
        if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter)
            return false;
        if (e->modifiers() != Qt::NoModifier && e->modifiers() != Qt::KeypadModifier)
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || !button->hasFocus() || !button->isEnabled())
            return false;
        if (!e->isAutoRepeat())
            button->click();
        return true;
    }

    // Tab in a date or time field goes on to the next control, as from any other field: Qt's
    // field took it to its next part first (day, month, year), so a date took three Tabs to pass
    // and Shift+Tab into it stopped on its last part. The arrows and a typed separator still move
    // between its parts.
    static void tabLeavesDateField(QObject *watched, const QKeyEvent *e) {
        if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return;
        const bool back = e->key() == Qt::Key_Backtab || (e->key() == Qt::Key_Tab && (e->modifiers() & Qt::ShiftModifier));
        if (!back && e->key() != Qt::Key_Tab)
            return;
        auto *field = qobject_cast<QDateTimeEdit *>(watched);
        if (!field || !field->hasFocus() || field->sectionCount() < 2)
            return;
        // From its first or last part, the field hands Tab on to the controls around it.
        field->setCurrentSectionIndex(back ? 0 : field->sectionCount() - 1);
    }

    // Enter in a plain line edit of a dialog or sheet that has no Enter of its own (nothing takes
    // its returnPressed, as the kit's text fields and a field's own handler do): it walks the
    // dialog's fields and presses its main button from the last one, as in the kit's fields.
    // Elsewhere, or in the last field of a dialog without a main button, the key goes on as before.
    static bool submitFromPlainField(QObject *watched, QKeyEvent *e) {
        if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter)
            return false;
        if (e->modifiers() != Qt::NoModifier && e->modifiers() != Qt::KeypadModifier)
            return false;
        auto *field = qobject_cast<QLineEdit *>(watched);
        if (!field || !field->hasFocus() || field->isReadOnly() || !inOverlay(field))
            return false;
        struct Peek : QObject {
            using QObject::isSignalConnected; // its type names QObject's member, so it may be called on any QObject
        };
        static const QMetaMethod returnPressed = QMetaMethod::fromSignal(&QLineEdit::returnPressed);
        if ((field->*(&Peek::isSignalConnected))(returnPressed))
            return false;
        if (e->isAutoRepeat()) // a held Enter submits once
            return true;
        return KitKeyboard::submitFrom(field);
    }

    // A scroll area scrolls to the control Tab reaches only while the focus moves inside it; one
    // entered with Tab from outside (a page's bar, or round from the window's first control with
    // Shift+Tab) stays where it was, the focused control out of sight. Innermost area first.
    static bool inOverlay(const QWidget *w) {
        for (const QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
            if (qobject_cast<const OverlayFrame *>(p))
                return true;
        return false;
    }

    static void showInScrollAreas(QWidget *w) {
        for (QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(p); area && area->widget() && area->widget()->isAncestorOf(w))
                area->ensureWidgetVisible(w);
    }

    void showRing(QWidget *w) {
        QWidget *host = KitKeyboard::focusFrameOf(w);
        if (!m_ring)
            m_ring = new FocusRing(host);
        m_target = w;
        m_ring->follow(host);
    }

    void hideRing() {
        m_target = nullptr;
        if (m_ring)
            m_ring->hide();
    }

    bool m_keyboard = false;
    QPointer<FocusRing> m_ring;
    QPointer<QWidget> m_target;
};

Filter *&filter() {
    static Filter *f = nullptr;
    return f;
}

// The form's text editors, in the order Tab reaches them.
QList<QWidget *> formFields(QWidget *form) {
    QList<QWidget *> out;
    for (QWidget *w : FocusOrder::of(form))
        if (isTextEditor(w))
            out.append(w);
    return out;
}

// The pressed control has gone: the keyboard goes to the nearest part of the page still shown.
void keepOnPage(const QList<QPointer<QWidget>> &parts, const QPointer<QWidget> &window) {
    if (!window)
        return;
    // Nowhere, or parked on one of the parts while they were emptied; a control that has it (the
    // page gave it, or the user did) keeps it.
    QWidget *focus = window->focusWidget();
    if (focus && !(KitKeyboard::parkedAfterPress(focus) && parts.contains(focus)))
        return;
    for (const QPointer<QWidget> &part : parts) {
        if (!part || !part->isVisible() || !part->isEnabled())
            continue;
        const QList<QWidget *> controls = FocusOrder::of(part);
        if (!controls.isEmpty()) {
            controls.first()->setFocus(Qt::TabFocusReason);
        } else if (part != focus) {
            KitKeyboard::parkOn(part);
        }
        return;
    }
}
QAbstractButton *mainButtonIn(QWidget *form) {
    const auto buttons = form->findChildren<QAbstractButton *>();
    for (QAbstractButton *b : buttons)
        if (KitKeyboard::isMainButton(b) && b->isVisibleTo(form))
            return b;
    return nullptr;
}
} // namespace kit_keyboard_detail

namespace KitKeyboard {
void ensureInstalled() {
    KitAccessibility::ensureInstalled();
    auto *&f = kit_keyboard_detail::filter();
    if (f || !qApp)
        return;
    f = new kit_keyboard_detail::Filter();
    f->setParent(qApp);
    qApp->installEventFilter(f);
}

QWidget *focusFrameOf(QWidget *focused) {
    if (!focused)
        return nullptr;
    if (auto *frame = qobject_cast<QWidget *>(focused->property(kit_keyboard_detail::kFocusFrame).value<QObject *>()))
        return frame;
    return focused;
}

bool focusRingShown() { return kit_keyboard_detail::filter() && kit_keyboard_detail::filter()->ringShown(); }

void resetForTests() {
    if (auto *f = kit_keyboard_detail::filter())
        f->reset();
}

void keepOnPageWhenGone(QWidget *pressed) {
    using namespace kit_keyboard_detail;
    // The window's own keyboard is asked: a screen reader's press can come while another window is
    // the active one.
    if (!pressed || pressed->window()->focusWidget() != pressed || pressed->property(kKeepArmed).toBool())
        return;
    pressed->setProperty(kKeepArmed, true);
    QList<QPointer<QWidget>> parts; // nearest first, the window last
    for (QWidget *w = pressed->parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
        parts.append(w);
    const QPointer<QWidget> window = pressed->window();
    // Looked at once the event loop runs again: the page may be deleting the rest of the old part
    // or building the new one, and the parts deleted meanwhile are null by then.
    QObject::connect(pressed, &QObject::destroyed, window, [parts, window] {
        QTimer::singleShot(0, window, [parts, window] { keepOnPage(parts, window); });
    });
}

bool parkedAfterPress(const QWidget *focused) { return focused && focused->property(kit_keyboard_detail::kParked).toBool(); }

void parkOn(QWidget *part) {
    if (!part)
        return;
    part->setProperty(kit_keyboard_detail::kParked, true);
    part->setFocus(Qt::OtherFocusReason);
}

void setOffKeepingKeyboard(QAbstractButton *button, bool off, QWidget *part) {
    if (!button)
        return;
    if (off) {
        if (part && button->window()->focusWidget() == button)
            parkOn(part);
        button->setEnabled(false);
        return;
    }
    button->setEnabled(true);
    if (part && part->window()->focusWidget() == part && parkedAfterPress(part)) {
        clearParked(part);
        button->setFocus(Qt::OtherFocusReason);
    }
}

void backAfterDialog(QWidget *control, QStackedWidget *stack) {
    if (!control || control->window()->focusWidget() == control)
        return;
    if (control->isVisible()) {
        control->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (QWidget *shown = stack ? stack->currentWidget() : nullptr; shown && shown->isVisible())
        shown->setFocus(Qt::OtherFocusReason);
}

void setSwitches(std::initializer_list<Switch> switches, QWidget *fallback) {
    const auto staysOn = [&switches](const QWidget *w) {
        for (const Switch &s : switches)
            if (s.button == w)
                return s.on;
        return w && w->isEnabled();
    };
    QWidget *focus = nullptr;
    for (const Switch &s : switches) {
        if (s.on)
            s.button->setEnabled(true);
        if (!focus)
            focus = s.button->window()->focusWidget();
    }
    for (const Switch &s : switches) {
        if (s.on || s.button != focus)
            continue;
        QWidget *to = s.instead && staysOn(s.instead) ? s.instead : fallback;
        if (to)
            to->setFocus(Qt::OtherFocusReason);
        break;
    }
    for (const Switch &s : switches)
        if (!s.on)
            s.button->setEnabled(false);
}

void clearParked(QWidget *focused) {
    if (focused)
        focused->setProperty(kit_keyboard_detail::kParked, QVariant());
}

void setMainButton(QAbstractButton *button, bool main) {
    if (button)
        button->setProperty(kit_keyboard_detail::kMainButton, main);
}

bool isMainButton(const QWidget *button) {
    return button && button->property(kit_keyboard_detail::kMainButton).toBool();
}

bool submitFrom(QWidget *field) {
    using namespace kit_keyboard_detail;
    if (!field)
        return false;
    for (QWidget *form = field->parentWidget(); form; form = form->parentWidget()) {
        QAbstractButton *main = mainButtonIn(form);
        // A dialog is a form of its own even without a main button: Enter walks its fields, and
        // the main button of the page behind it is not its to press.
        const bool dialog = form->inherits("OverlayFrame");
        if (!main && !dialog)
            continue;
        const QList<QWidget *> fields = formFields(form);
        const qsizetype at = fields.indexOf(field);
        // A field is the last one when only read-only line edits follow it (a date picked, never
        // typed): Enter there presses the main button rather than stopping on them.
        const auto typable = [](const QWidget *w) {
            const auto *line = qobject_cast<const QLineEdit *>(w);
            return !line || !line->isReadOnly();
        };
        if (at >= 0 && std::any_of(fields.begin() + at + 1, fields.end(), typable)) {
            fields[at + 1]->setFocus(Qt::TabFocusReason);
            return true;
        }
        if (!main)
            return false;
        if (main->isEnabled())
            main->click();
        return true;
    }
    return false;
}

void toRefusedField(QWidget *field, const QString &reason) {
    if (!field)
        return;
    QWidget *target = field->focusProxy() ? field->focusProxy() : field;
    if (!(target->focusPolicy() & Qt::TabFocus)) {
        // A kit field: its editor takes the keyboard (a drop-down's box, a text field's line).
        const QList<QWidget *> inside = FocusOrder::of(target);
        const auto editor = std::find_if(inside.begin(), inside.end(), [](QWidget *w) {
            return qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w);
        });
        if (editor != inside.end())
            target = *editor;
        else if (!inside.isEmpty())
            target = inside.first();
    }
    // A kit text field's own check says its message already, and goes on saying it until its next
    // check; any other field says the reason until it is changed. A refusal said again from the
    // field's own change (a number over its limit typed twice) is said anew: the change that
    // brought it forgets only the refusal before it, not this one.
    using kit_keyboard_detail::kRefusedSaid;
    if (target->accessibleDescription() != reason || target->property(kRefusedSaid).isValid()) {
        static quint64 refusals = 0;
        const quint64 refusal = ++refusals;
        target->setAccessibleDescription(reason);
        target->setProperty(kRefusedSaid, refusal);
        const QPointer<QWidget> said(target);
        const auto forget = [said, refusal] {
            if (!said || said->property(kRefusedSaid).toULongLong() != refusal)
                return;
            said->setAccessibleDescription(QString());
            said->setProperty(kRefusedSaid, QVariant());
        };
        if (auto *line = qobject_cast<QLineEdit *>(target))
            QObject::connect(line, &QLineEdit::textEdited, line, forget, Qt::SingleShotConnection);
        else if (auto *plain = qobject_cast<QPlainTextEdit *>(target))
            QObject::connect(plain, &QPlainTextEdit::textChanged, plain, forget, Qt::SingleShotConnection);
        else if (auto *rich = qobject_cast<QTextEdit *>(target))
            QObject::connect(rich, &QTextEdit::textChanged, rich, forget, Qt::SingleShotConnection);
        else if (auto *box = qobject_cast<QComboBox *>(target))
            QObject::connect(box, &QComboBox::currentIndexChanged, box, forget, Qt::SingleShotConnection);
        // A control that makes a selection rather than holds text: a button (a picker, a tick) once
        // pressed, a list once another entry is chosen or ticked.
        else if (auto *button = qobject_cast<QAbstractButton *>(target)) {
            QObject::connect(button, &QAbstractButton::clicked, button, forget, Qt::SingleShotConnection);
            if (QButtonGroup *group = button->group()) // one of its group's choices: any of them pressed
                QObject::connect(group, &QButtonGroup::buttonClicked, button, forget, Qt::SingleShotConnection);
        }
        else if (auto *view = qobject_cast<QAbstractItemView *>(target); view && view->model()) {
            QObject::connect(view->model(), &QAbstractItemModel::dataChanged, view, forget, Qt::SingleShotConnection);
            if (view->selectionModel())
                QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, view, forget, Qt::SingleShotConnection);
        }
    }
    if (target->isVisible() && target->isEnabled())
        target->setFocus(Qt::OtherFocusReason);
}

void wheelOnlyWhenFocused(QWidget *control) {
    if (!control)
        return;
    ensureInstalled();
    control->setFocusPolicy(Qt::StrongFocus);
    control->setProperty(kit_keyboard_detail::kWheelWhenFocused, true);
}

QString shownAsWritten(const QString &text) {
    QString out = text;
    out.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return out;
}
} // namespace KitKeyboard
