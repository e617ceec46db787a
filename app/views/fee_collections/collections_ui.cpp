#include "views/fee_collections/collections_ui.h"

#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include "core/async.h"
#include "views/accounting/accounting_ui.h"
#include "views/fees/fee_tap_card.h"
#include "widgets/buttons/button_ring.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_modal.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"

namespace collections_ui_detail {
// Asks for the content's height (at most the given one) but takes less: a fixed minimum of that
// height pushed the dialog's buttons over its last rows in a window too short for it.
class DialogScroll : public QScrollArea {
public:
    explicit DialogScroll(int maxHeight) : m_max(maxHeight) {}
    QSize sizeHint() const override {
        const QSize base = QScrollArea::sizeHint();
        return QSize(base.width(), widget() ? qMin(m_max, widget()->sizeHint().height() + 8) : base.height());
    }
    QSize minimumSizeHint() const override {
        return QSize(QScrollArea::minimumSizeHint().width(), qMin(sizeHint().height(), 120));
    }

private:
    int m_max;
};

// Keeps a label's text on at most `maxLines` lines of the label's width, the last cut with an
// ellipsis where the text goes on; laid out again whenever the width or font changes.
class LinesFit : public QObject {
public:
    LinesFit(QLabel *label, const QString &text, int maxLines) : QObject(label), m_label(label), m_whole(text), m_text(text), m_max(maxLines) {
        // A line break in the text starts a new line, as it does where the text is shown whole.
        m_text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator)).replace(QLatin1Char('\n'), QChar::LineSeparator);
        label->installEventFilter(this);
        fit();
    }
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (watched == m_label && (e->type() == QEvent::Resize || e->type() == QEvent::FontChange))
            fit();
        return QObject::eventFilter(watched, e);
    }

private:
    void fit() {
        const int width = m_label->contentsRect().width();
        const QString shown = KitText::linesWithin(m_text, m_label->font(), qMax(1, width), m_max).join(QLatin1Char('\n'));
        if (shown != m_label->text())
            m_label->setText(shown);
        KitText::setPlainToolTip(m_label, shown.simplified() == m_text.simplified() ? QString() : m_whole);
    }
    QLabel *m_label;
    QString m_whole;
    QString m_text; // with its line breaks as the layout takes them
    int m_max;
};
} // namespace collections_ui_detail

namespace CollectionsUi {
QColor color(quint32 argb) { return QColor::fromRgba(argb); }

QFont cardFont(int px, int weight) {
    QFont f;
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    return f;
}

QColor ink(quint32 argb) { return ink(color(argb)); }
QColor ink(const QColor &c) { return KitColors::darkenedToRead(c, Qt::white); }

QLabel *badge(const QString &text, quint32 argb, bool tinted, int radius) {
    auto *l = KitText::plainLabel(text);
    const QColor c = color(argb);
    // Filled, the white label reads on it: a light fill (the reminder amber) is darkened until it does.
    const QString fill = tinted ? QStringLiteral("rgba(%1,%2,%3,51)").arg(c.red()).arg(c.green()).arg(c.blue()) : ink(c).name();
    // Tinted, the text is the colour on its own tint: a light status colour (grey, green) is
    // darkened just enough to read there, on white as on the light grey cards.
    const QColor tint = KitColors::over(KitColors::withAlpha(c, 51 / 255.0), KitColors::greyBox);
    const QString ink = tinted ? KitColors::darkenedToRead(c, tint).name() : QStringLiteral("white");
    const QString border = tinted ? QStringLiteral("border: 1px solid %1;").arg(c.name()) : QString();
    l->setStyleSheet(QStringLiteral("background: %1; color: %2; %3 border-radius: %4px; padding: 3px 9px; font-size: 11px; font-weight: 700;")
                         .arg(fill, ink, border)
                         .arg(radius));
    l->setAlignment(Qt::AlignCenter);
    l->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return l;
}

ChipRow::ChipRow(const QList<QPair<QString, QString>> &chips, const QString &namePrefix, QWidget *parent, const QString &heading)
    : QWidget(parent) {
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    for (const auto &c : chips) {
        auto *b = new QPushButton(c.second, this);
        b->setObjectName(namePrefix + c.first);
        b->setAccessibleName(heading.isEmpty() ? c.second : heading + QStringLiteral(": ") + c.second);
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        const QString key = c.first;
        connect(b, &QPushButton::clicked, this, [this, key] {
            if (key == m_selected) {
                setSelected(key); // stays chosen
                return;
            }
            setSelected(key);
            if (onChoose) {
                auto f = onChoose;
                f(key);
            }
        });
        l->addWidget(b);
        m_chips.append({c.first, b});
    }
    l->addStretch();
}

void ChipRow::setSelected(const QString &key) {
    m_selected = key;
    for (const auto &c : m_chips) {
        const bool on = c.first == key;
        c.second->setChecked(on);
        if (const QVariant icon = c.second->property("chipIcon"); icon.isValid())
            c.second->setIcon(MaterialIcons::icon(char16_t(icon.toUInt()), on ? QColor(Qt::white) : QColor(0xFF212121), 16));
        c.second->setStyleSheet(on ? QStringLiteral("QPushButton { background: #3279B6; color: white; border-radius: 14px; padding: 6px 14px; }")
                                   : QStringLiteral("QPushButton { background: #EEEEEE; color: #212121; border-radius: 14px; padding: 6px 14px; }"));
    }
}

void ChipRow::setIcon(const QString &key, char16_t codepoint) {
    if (QPushButton *b = chip(key)) {
        b->setProperty("chipIcon", uint(codepoint));
        setSelected(m_selected);
    }
}

QPushButton *ChipRow::chip(const QString &key) const {
    for (const auto &c : m_chips)
        if (c.first == key)
            return c.second;
    return nullptr;
}

QVBoxLayout *pageColumn(QWidget *content) {
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(16, 12, 16, 24);
    col->setSpacing(12);
    return col;
}

QVBoxLayout *cardList(QVBoxLayout *col, const QString &objectName) {
    auto *list = new QWidget;
    list->setObjectName(objectName);
    auto *l = new QVBoxLayout(list);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(10);
    col->addWidget(list);
    col->addStretch();
    return l;
}

void addBusy(QVBoxLayout *list, const QString &objectName) {
    auto *busy = AccountingUi::busy();
    busy->setObjectName(objectName);
    busy->setMinimumHeight(120);
    list->addWidget(busy);
}

FeeTapCard *tapCard(const QString &accessibleName, const QString &objectName, int spacing, std::function<void()> onTap,
                    QVBoxLayout **layout) {
    auto *card = new FeeTapCard(accessibleName);
    card->setObjectName(objectName);
    card->setElevated(true);
    card->onTap = std::move(onTap);
    *layout = new QVBoxLayout(card);
    (*layout)->setContentsMargins(16, 12, 16, 12);
    (*layout)->setSpacing(spacing);
    return card;
}

QWidget *dialogScroll(QWidget *body, int maxHeight) {
    auto *scroll = new collections_ui_detail::DialogScroll(maxHeight);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    return scroll;
}

void showDialog(QWidget *dialog, const QString &what) {
    KitModal::Options o;
    o.maxWidth = 560;
    fireAndForget(KitModal::show(dialog, o), what);
}

QString figureName(const QString &caption, const QString &figure) {
    const QString f = figure.trimmed();
    const bool unread = f.isEmpty() || f == QLatin1String("-") || f == QStringLiteral("\u2014");
    return caption + (unread ? QStringLiteral(" not loaded") : QLatin1Char(' ') + f);
}

void setFigure(QLabel *value, const QString &caption, const QString &figure) {
    value->setText(figure);
    value->setAccessibleName(figureName(caption, figure));
}

QVBoxLayout *counter(QWidget *w, QLabel **value, const QColor &color, const QString &caption, const QString &name) {
    auto *l = new QVBoxLayout(w);
    *value = AccountingUi::text(QString(), 28, 700, ink(color));
    (*value)->setObjectName(name);
    setFigure(*value, caption, QStringLiteral("0"));
    (*value)->setAlignment(Qt::AlignCenter);
    l->addWidget(*value);
    QLabel *c = AccountingUi::text(caption, 13, 400, KitColors::mutedText);
    c->setAlignment(Qt::AlignCenter);
    l->addWidget(c);
    return l;
}

QWidget *refreshRow(QWidget *page, const QString &objectName, std::function<void()> onRefresh) {
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->addStretch();
    // The kit's button, outlined in the brand blue: the system's grey push button stood beside the
    // kit's cards and filled buttons ("Create Plan") of these pages.
    KButtonOptions o;
    o.color = Qt::white;
    o.textColor = KitColors::primaryText;
    o.borderColor = KitColors::primary;
    o.icon = 0xe5d5; // refresh
    o.width = 130;
    o.height = 36;
    o.onTap = onRefresh;
    auto *b = new KButton(QStringLiteral("Refresh"), o);
    b->setObjectName(objectName);
    b->setAccessibleName(QStringLiteral("Refresh"));
    l->addWidget(b);
    auto *f5 = new QShortcut(QKeySequence::Refresh, page);
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(f5, &QShortcut::activated, page, [onRefresh] { onRefresh(); });
    return row;
}

QWidget *emptyState(char16_t icon, quint32 iconArgb, const QString &title, const QString &line, const QString &objectName) {
    auto *w = new QWidget;
    w->setObjectName(objectName);
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(16, 32, 16, 32);
    l->addWidget(AccountingUi::icon(icon, 56, color(iconArgb)), 0, Qt::AlignHCenter);
    QLabel *t = AccountingUi::text(title, 16, 700);
    t->setAlignment(Qt::AlignCenter);
    l->addWidget(t);
    if (!line.isEmpty()) {
        // On the page's own background, where the lighter grey of the cards reads at under 3:1.
        QLabel *g = AccountingUi::text(line, 13, 400, KitColors::mutedText);
        g->setAlignment(Qt::AlignCenter);
        g->setWordWrap(true);
        l->addWidget(g);
    }
    return w;
}

QWidget *detailRow(const QString &label, const QString &value, int labelWidth) {
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 4, 0, 4);
    QLabel *k = AccountingUi::text(label + QStringLiteral(":"), 13, 700, QColor(0xFF616161));
    k->setFixedWidth(labelWidth);
    k->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->addWidget(k);
    QLabel *v = AccountingUi::text(QString(), 13);
    KitText::setSelectableText(v, value); // a long reference breaks over lines, copied as written
    l->addWidget(v, 1);
    return w;
}

QLabel *linesLabel(const QString &text, int maxLines, int px, const QColor &color) {
    QLabel *l = AccountingUi::text(QString(), px, 400, color);
    // The label takes the width it is given: its lines are fitted to it, never the other way.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    l->setMinimumWidth(0);
    l->setAccessibleName(text);
    new collections_ui_detail::LinesFit(l, text, maxLines);
    return l;
}

void setButtonBusy(QPushButton *button, bool on, const QString &text, const QColor &ring) {
    button->setAccessibleName(text);
    if (!on) {
        ButtonRing::setTurning(button, false, QColor());
        button->setText(text);
        return;
    }
    // As large as with its text: the row's buttons do not move while the request is out.
    if (!button->text().isEmpty())
        button->setMinimumSize(button->minimumSize().expandedTo(button->sizeHint()));
    // The ring turns in the icon's place, alone in the button: in its middle.
    button->setText(QString());
    ButtonRing::setTurning(button, true, ring.isValid() ? ring : KitColors::primary);
}

DialogFoot dialogFoot(QVBoxLayout *into, const QString &namePrefix, const QString &confirmText, const QString &fill,
                      const QString &disabledFill) {
    DialogFoot f;
    f.error = AccountingUi::text(QString(), 12, 400, KitColors::red);
    f.error->setObjectName(namePrefix + QStringLiteral("Error"));
    f.error->setWordWrap(true);
    f.error->hide();
    into->addWidget(f.error);
    auto *row = new QHBoxLayout;
    row->addStretch();
    f.cancel = new QPushButton(QStringLiteral("Cancel"));
    f.cancel->setObjectName(namePrefix + QStringLiteral("Cancel"));
    f.cancel->setAccessibleName(QStringLiteral("Cancel"));
    f.confirm = new QPushButton(confirmText);
    f.confirm->setObjectName(namePrefix + QStringLiteral("Confirm"));
    f.confirm->setAccessibleName(confirmText);
    // The fill in a shade its white words read on (the register's red and green carried them at
    // 3.7 and 2.8:1); its ring turns on that fill too: white on the pale fill of an off button read
    // at 2:1 or less.
    f.confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; padding: 8px 14px; }"
                                            "QPushButton:disabled { background: %2; }"
                                            "QPushButton[ringTurning=\"true\"]:disabled { background: %1; }")
                                 .arg(ink(QColor(fill)).name(), disabledFill));
    f.confirm->setDefault(true);
    row->addWidget(f.cancel);
    row->addWidget(f.confirm);
    into->addLayout(row);
    return f;
}
int cardRow(const QString &objectName, const QString &prefix) {
    if (!objectName.startsWith(prefix))
        return -1;
    bool ok = false;
    const int row = QStringView(objectName).mid(prefix.size()).toInt(&ok);
    return ok && row >= 0 ? row : -1;
}

} // namespace CollectionsUi
