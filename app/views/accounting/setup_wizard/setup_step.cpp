/*
 * Builds the scrolling page that a setup step fills, and the shared pieces such steps are made of:
 * notices, boxes, chips, choice cards, rows and money texts. A step reports whether it is valid
 * through the callback given to its constructor, either at once or after its first frame. The
 * layout helpers take ready-made widgets and nest them, so a screen is put together from the
 * inside out. Choice cards hand clicks on to their radio, and the radio runs the caller's handler.
 * Amounts read from JSON go through one reader that tells a missing value from one out of range,
 * and the texts built on it show a dash for the latter.
 */
#include "views/accounting/setup_wizard/setup_step.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/after_frame.h"
#include "utils/money/money_format.h"
#include "utils/type_util.h"
#include "widgets/static/k_divider.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "views/accounting/accounting_ui.h"

// The stretches on both sides have factor 0 and the column has factor 1, so the column takes the
// width first. Once it reaches its 600 pixel limit the stretches share the rest and keep it
// centred: in a row with 1000 pixels to give, 200 are left on each side. m_column starts empty.
SetupStep::SetupStep(AccountingSetupController *controller, std::function<void(bool)> onValidationChanged, QWidget *parent)
    : QWidget(parent), m_c(controller), m_onValidationChanged(std::move(onValidationChanged)) {
    auto *scroll = new QScrollArea(this);
    // Lets the content follow the width of the viewport; without it the column would keep its own
    // size hint and not be centred.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *outer = new QWidget();
    auto *outerLayout = new QHBoxLayout(outer);
    outerLayout->setContentsMargins(16, 16, 16, 16);
    auto *inner = new QWidget();
    inner->setMaximumWidth(600);
    m_column = new QVBoxLayout(inner);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(16);
    outerLayout->addStretch();
    outerLayout->addWidget(inner, 1);
    outerLayout->addStretch();
    scroll->setWidget(outer);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(scroll);
}

void SetupStep::report(bool valid) {
    // The callback is copied to the stack because the call may end in this step being destroyed,
    // and its member would go with it while still running.
    const auto f = m_onValidationChanged;
    if (f)
        f(valid);
}

void SetupStep::reportValidAfterFirstFrame(std::function<void()> then) {
    QPointer<SetupStep> self(this);
    // The step can be gone before the frame arrives, so the lambda holds a guarded pointer and not
    // a bare this.
    afterFrame(this, [self, then] {
        if (!self)
            return;
        if (then)
            then();
        // Checked a second time because then() may itself have destroyed the step.
        if (self)
            self->report(true);
    });
}

namespace setup_step_detail {
// A left click anywhere on a choice's card chooses it, as a click on its radio does.
class ChooseOnClick : public QObject {
public:
    // The card is the parent of this filter, so Qt deletes the two together and no one else has to
    // keep it.
    ChooseOnClick(QWidget *card, QRadioButton *radio) : QObject(card), m_radio(radio) { card->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
            return false;
        auto *e = static_cast<QMouseEvent *>(event);
        auto *card = qobject_cast<QWidget *>(watched);
        if (!card || e->button() != Qt::LeftButton)
            return false;
        // The choice is made on release and only inside the card, so a user can press, drag off
        // and let go without choosing. Both press and release are consumed, which keeps them from
        // going on to the widgets behind the card.
        if (event->type() == QEvent::MouseButtonRelease && m_radio && card->rect().contains(e->position().toPoint()))
            m_radio->click();
        return true;
    }

private:
    // Guarded, as the radio may be destroyed before this filter is.
    QPointer<QRadioButton> m_radio;
};
} // namespace setup_step_detail

namespace SetupUi {
QWidget *notice(const QString &text, quint32 background, quint32 accent, char16_t icon, const QString &objectName) {
    auto *w = new QWidget();
    // The name also serves as the style sheet selector, which keeps the background off the child
    // labels; an empty name would leave the selector broken, hence the fallback.
    w->setObjectName(objectName.isEmpty() ? QStringLiteral("setupNotice") : objectName);
    w->setAttribute(Qt::WA_StyledBackground);
    // QColor::name() gives #RRGGBB without alpha, so a translucent background is drawn opaque.
    w->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 8px; }")
                         .arg(w->objectName(), QColor::fromRgba(background).name()));
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(12, 12, 12, 12);
    l->addWidget(AccountingUi::icon(icon, 22, QColor::fromRgba(accent)), 0, Qt::AlignTop);
    auto *t = AccountingUi::text(text, 14, 400, QColor(0xFF424242));
    t->setWordWrap(true);
    l->addWidget(t, 1);
    return w;
}

QWidget *titledBox(const QString &title, const QStringList &lines, quint32 background, quint32 accent, char16_t icon,
                   const QString &objectName) {
    auto *w = new QWidget();
    w->setObjectName(objectName.isEmpty() ? QStringLiteral("setupBox") : objectName);
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 8px; }")
                         .arg(w->objectName(), QColor::fromRgba(background).name()));
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(12, 12, 12, 12);
    // The icon, then the title beside it in the accent, deepened as far as it takes to read on the
    // box's tint; the rest of the row is empty (without the stretch the icon took half the box and
    // the title stood in the other half).
    QList<QWidget *> head{AccountingUi::icon(icon, 22, QColor::fromRgba(accent)),
                          AccountingUi::text(title, 15, 700, KitColors::darkenedToRead(QColor::fromRgba(accent), QColor::fromRgba(background))),
                          nullptr};
    l->addWidget(row(head));
    for (const QString &line : lines) {
        auto *t = AccountingUi::text(line, 13, 400, QColor(0xFF424242));
        t->setWordWrap(true);
        l->addWidget(t);
    }
    return w;
}

QWidget *section(const QString &title, QWidget *content, const QString &objectName) {
    auto *w = new QWidget();
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    l->addWidget(AccountingUi::text(title, 18, 700));
    // With null content the card holds just its title.
    if (content)
        l->addWidget(content);
    return AccountingUi::card(w, objectName);
}

QLabel *grey(const QString &text, qreal size) {
    auto *l = AccountingUi::text(text, size, 400, QColor::fromRgba(kTextGrey));
    l->setWordWrap(true);
    return l;
}

QPushButton *chip(const QString &text, std::function<void()> onPress, const QString &objectName, bool selected, quint32 color,
                  char16_t icon) {
    auto *b = new QPushButton(text);
    b->setObjectName(objectName);
    b->setAccessibleName(text);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setAutoDefault(true);
    b->setCursor(Qt::PointingHandCursor);
    const QColor c = QColor::fromRgba(color);
    // A selected chip is filled with the colour; an unselected one is grey and shows the colour
    // only as its focus border.
    b->setStyleSheet(selected ? QStringLiteral("QPushButton { background: %1; color: white; border-radius: 14px; padding: 5px 12px; }")
                                    .arg(c.name())
                              : QStringLiteral("QPushButton { background: #EEEEEE; color: #212121; border-radius: 14px; padding: 5px 12px; }"
                                               "QPushButton:focus { border: 2px solid %1; }")
                                    .arg(c.name()));
    if (icon) {
        b->setIcon(MaterialIcons::icon(icon, selected ? QColor(Qt::white) : QColor(0xFF212121), 18));
        b->setIconSize(QSize(18, 18));
    }
    QObject::connect(b, &QPushButton::clicked, b, [onPress] {
        if (onPress)
            onPress();
    });
    return b;
}

QWidget *divider(const QString &objectName) {
    auto *d = new KDivider(QColor(0xFFE0E0E0));
    d->setObjectName(objectName);
    return d;
}

// Hiding and unparenting take the widget off the screen and out of its layout at once, while
// deleteLater keeps the object alive until control is back in the event loop. A button's click
// handler can therefore discard the very widget that holds the button.
void discard(QWidget *widget) {
    if (!widget)
        return;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

QWidget *stack(QList<QWidget *> children, int spacing) {
    auto *w = new QWidget();
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    // Null children are skipped here, whereas row() turns them into a stretch.
    for (QWidget *c : children)
        if (c)
            l->addWidget(c);
    return w;
}

// A null child becomes a stretch: row({a, nullptr, b}) puts a at the left and b at the right. The
// result has no parent, so the caller must place it in a layout or delete it.
QWidget *row(QList<QWidget *> children, int spacing) {
    auto *w = new QWidget();
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    for (QWidget *c : children) {
        if (c)
            l->addWidget(c);
        else
            l->addStretch(1);
    }
    return w;
}

// The card's look is fixed from choice.selected when it is built, and a click changes none of it
// here, so a new choice shows once the cards are built again. focusedName then gives the keyboard
// focus back to the radio of that name.
void addChoice(QVBoxLayout *into, const Choice &choice, const QString &focusedName) {
    auto *radio = new QRadioButton();
    radio->setObjectName(choice.radioName);
    radio->setAccessibleName(choice.title);
    radio->setChecked(choice.selected);
    // clicked is also emitted for a radio that is already selected, so onChoose must bear being
    // run again.
    QObject::connect(radio, &QRadioButton::clicked, radio, [onChoose = choice.onChoose] {
        if (onChoose)
            onChoose();
    });
    const QColor &c = choice.color;
    QWidget *card = row({radio, AccountingUi::icon(choice.icon, choice.iconSize, choice.selected ? c : QColor(AccountingUi::kGrey)),
                         choice.texts},
                        12);
    // The texts take the card's width; the radio and the icon keep theirs (shared evenly, the
    // title and description were squeezed into a third of the card and wrapped).
    static_cast<QHBoxLayout *>(card->layout())->setStretchFactor(choice.texts, 1);
    card->setObjectName(choice.cardName);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(choice.selected ? QStringLiteral("#%1 { background: rgba(%2,%3,%4,20); border: 2px solid %5; border-radius: 10px; }")
                                              .arg(card->objectName()).arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.name())
                                        : QStringLiteral("#%1 { background: white; border: 1px solid #E0E0E0; border-radius: 10px; }")
                                              .arg(card->objectName()));
    card->layout()->setContentsMargins(12, 12, 12, 12);
    card->setCursor(Qt::PointingHandCursor);
    new setup_step_detail::ChooseOnClick(card, radio);
    into->addWidget(card);
    if (radio->objectName() == focusedName)
        radio->setFocus();
}

QString twoDecimals(Money amount) {
    MoneyFormat f;
    // No grouping signs between thousands; the number of decimals is left to the default of
    // MoneyFormat.
    f.grouping = false;
    return f.number(amount);
}

// The no-break space keeps the R and the figure on the same line when a label wraps.
QString money(const QString &figure) { return QStringLiteral("R\u00A0") + figure; }
QString money(Money amount) { return money(twoDecimals(amount)); }

// Sums one key over the entries that counts accepts, or over all of them when it is null. One
// unreadable amount turns the whole total into a dash, so a partial sum is never shown: 100, 250
// and an out-of-range value give a dash, not 350. With nothing to add the total is zero.
QString totalText(const Json &entries, const char *key, bool (*counts)(const Json &)) {
    Money total;
    try {
        for (const Json &e : entries) {
            if (counts && !counts(e))
                continue;
            const std::optional<Money> m = amountOf(e, key);
            if (!m)
                return QStringLiteral("—");
            total += *m;
        }
    } catch (const MoneyRangeError &) {
        // amountOf catches its own range errors, so this is for amounts that fit one by one while
        // their sum does not.
        return QStringLiteral("—");
    }
    return money(total);
}

// Has three outcomes: the amount, zero when the entry is no object or lacks the key, and nullopt
// when the value is out of range. Callers must keep the last two apart.
std::optional<Money> amountOf(const Json &entry, const char *key) {
    if (!entry.is_object())
        return Money();
    const auto it = entry.find(key);
    if (it == entry.end())
        return Money();
    try {
        return Money::read(*it);
    } catch (const MoneyRangeError &) {
        return std::nullopt;
    }
}

QString amountText(const Json &entry, const char *key) {
    const std::optional<Money> m = amountOf(entry, key);
    return m ? money(*m) : QStringLiteral("—");
}

// Accepts true, the integer 1 and the text "1" with blanks around it. Anything else counts as not
// set, including 2, 1.0 and the text "true".
bool isSet(const Json &value) {
    return (value.is_boolean() && value.get<bool>()) || (value.is_number_integer() && value.get<qint64>() == 1) ||
           (value.is_string() && jsonString(value).trimmed() == QLatin1String("1"));
}

// A missing key and a JSON null both give an empty string, so the caller can't tell them apart.
QString textOf(const Json &record, const char *key) {
    const auto it = record.find(key);
    return it == record.end() || it->is_null() ? QString() : TypeUtil::textForm(*it);
}
} // namespace SetupUi
