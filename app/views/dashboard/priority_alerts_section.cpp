/*
 * Turns a JSON object of alert counts into cards of rows, one card for each group that
 * PriorityAlerts::groups() gives. setData stores the counts and calls rebuild, which throws the
 * old cards away and makes new ones, so no card is ever updated in place. The group order ties
 * together m_groups, m_levels and the icon names, which are all read by the same index. Presses
 * leave through the two callbacks given at construction; the section itself opens and loads
 * nothing. The width alone decides the direction of the card layout, both after a rebuild and on a
 * resize.
 */
#include "priority_alerts_section.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>

#include "models/dashboard/priority_alerts.h"
#include "views/dashboard/dashboard_parts.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"

namespace priority_alerts_section_detail {
// The index is the group's place in PriorityAlerts::groups() and must be 0 to 2, as it is not
// checked here. A further group there needs its icon name in this list too.
char16_t groupIcon(int index) {
    static const char *names[] = {"schedule", "warning", "location_on"};
    return MaterialIcons::byName(QString::fromLatin1(names[index]));
}
// A label lying on a button would otherwise take the mouse press itself. With this attribute the
// press reaches the row below it. The same pointer comes back, so a label can be wrapped where it
// is created.
QLabel *passive(QLabel *l) {
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}
} // namespace priority_alerts_section_detail

PriorityAlertsSection::PriorityAlertsSection(std::function<void()> onRefresh,
                                             std::function<void(const QString &, const QString &)> onAlert, QWidget *parent)
    : QFrame(parent), m_onRefresh(std::move(onRefresh)), m_onAlert(std::move(onAlert)) {
    setObjectName(QStringLiteral("priorityAlerts"));
    // The name selector keeps the border and background on this frame. A plain rule would pass to
    // the child labels as well, and each would get its own border.
    setStyleSheet(QStringLiteral("#priorityAlerts { background: white; border-radius: 12px; border: 1px solid #E0E0E0; }"));
    auto *column = new QVBoxLayout(this);
    auto *header = new QHBoxLayout;
    header->addWidget(MaterialIcons::label(MaterialIcons::warning, 24, QColor(0xF57C00), this));
    auto *title = new QLabel(QStringLiteral("Priority Alerts"), this);
    QFont f = title->font();
    f.setBold(true);
    f.setPixelSize(18);
    title->setFont(f);
    header->addWidget(title, 1);
    auto *refresh = new QToolButton(this);
    refresh->setObjectName(QStringLiteral("alertsRefresh"));
    refresh->setIcon(MaterialIcons::icon(MaterialIcons::refresh, QColor(0x616161)));
    refresh->setToolTip(QStringLiteral("Refresh Alerts"));
    refresh->setAccessibleName(QStringLiteral("Refresh Alerts"));
    refresh->setAutoRaise(true);
    refresh->setFocusPolicy(Qt::StrongFocus);
    connect(refresh, &QToolButton::clicked, this, [this] {
        // The call runs on a local copy, so the function object stays alive to its end even if the
        // refresh leads to this section being destroyed. The row handler in rebuild does the same.
        const auto r = m_onRefresh;
        if (r)
            r();
    });
    header->addWidget(refresh);
    column->addLayout(header);
    auto *sub = new QLabel(QStringLiteral("Critical issues requiring immediate attention"), this);
    sub->setStyleSheet(QStringLiteral("color: #757575;"));
    column->addWidget(sub);
    m_cards = new QBoxLayout(QBoxLayout::TopToBottom);
    m_cards->setSpacing(12);
    column->addLayout(m_cards);
    // Comes last because rebuild adds to m_cards. The groups are thus on screen from the start,
    // drawn from the empty object until the first setData.
    rebuild();
}

void PriorityAlertsSection::setData(const Json &alertData) {
    // Anything that is not an object, such as null or an array, counts as an object without keys,
    // so the later lookups always get an object.
    const Json data = alertData.is_object() ? alertData : Json::object();
    // Equal counts leave the rows as they are, which spares the rebuild and keeps the keyboard
    // focus untouched.
    if (data == m_data)
        return;
    m_data = data;
    rebuild();
}

void PriorityAlertsSection::rebuild() {
    using namespace priority_alerts_section_detail;
    // New counts (a reload, F5) build the rows anew: the row that had the keyboard went with its
    // old self and left the keyboard nowhere. It waits on the card and goes to the row's new self.
    const QWidget *focus = window()->focusWidget();
    for (const QWidget *g : std::as_const(m_groups))
        if (focus && g->isAncestorOf(focus))
            m_keyboard.note();
    for (QWidget *g : m_groups) {
        g->hide();
        g->setParent(nullptr); // out of the card at once, so only the new rows are found again
        // Deletion waits for the event loop because a rebuild can be set off from a row's own
        // click, and that button must outlive its signal.
        g->deleteLater();
    }
    m_groups.clear();
    m_levels.clear();
    const auto &groups = PriorityAlerts::groups();
    for (int gi = 0; gi < groups.size(); ++gi) {
        const PriorityAlerts::Group &group = groups[gi];
        // Missing data is told apart from a sum of zero: such a group gets a grey "NO DATA"
        // instead of a level that would read as all quiet.
        const bool groupNoData = PriorityAlerts::groupWithoutData(group, m_data);
        const PriorityAlerts::Level level = groupNoData ? PriorityAlerts::Level{QStringLiteral("NO DATA"), QColor(0x9E9E9E)}
                                                        : PriorityAlerts::levelOf(PriorityAlerts::groupSum(group, m_data));
        m_levels << level.text;
        auto *card = new QFrame(this);
        card->setObjectName(QStringLiteral("alertGroup"));
        card->setStyleSheet(QStringLiteral("#alertGroup { background: %1; border: 2px solid %2; border-radius: 10px; }")
                                .arg(KitColors::css(KitColors::withAlpha(level.color, 0.06)),
                                     KitColors::css(KitColors::withAlpha(level.color, 0.3))));
        auto *cardColumn = new QVBoxLayout(card);
        auto *head = new QHBoxLayout;
        auto *icon = MaterialIcons::label(groupIcon(gi), 22, level.color, card);
        icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px; padding: 4px;")
                                .arg(KitColors::css(KitColors::withAlpha(level.color, 0.15))));
        // The glyph of 22 plus 4 of padding on each side gives a square of 30.
        icon->setFixedSize(22 + 2 * 4, 22 + 2 * 4); // the glyph inside its padding, not cut by it
        head->addWidget(icon);
        auto *titles = new QVBoxLayout;
        auto *title = new QLabel(QString::fromUtf8(group.title), card);
        QFont f = title->font();
        f.setBold(true);
        title->setFont(f);
        titles->addWidget(title);
        auto *badge = new QLabel(level.text, card);
        badge->setObjectName(QStringLiteral("alertLevel"));
        // The level's colour in a shade its white words read on (orange gave 2.2:1, grey 2.7:1).
        badge->setStyleSheet(QStringLiteral("background: %1; color: white; font-weight: 700; border-radius: 6px; padding: 1px 6px;")
                                 .arg(DashboardParts::ink(level.color).name()));
        titles->addWidget(badge, 0, Qt::AlignLeft);
        head->addLayout(titles, 1);
        cardColumn->addLayout(head);

        for (const PriorityAlerts::Row &r : group.rows) {
            const bool noData = PriorityAlerts::rowWithoutData(m_data, r.key);
            const qint64 count = PriorityAlerts::countOf(m_data, r.key);
            // A count of 0 and a row without data both stay visible but disabled, which also takes
            // them out of the Tab order. For example, a count of 3 gives an enabled row with the
            // badge "3" and an arrow.
            const bool active = count >= 1;
            auto *row = new QPushButton(card);
            row->setObjectName(QStringLiteral("alert_") + QString::fromLatin1(r.key));
            row->setFlat(true);
            // A button's size hint counts its own text and icon, not a layout placed in it. The
            // fixed minimum makes the room: the badge needs 34 plus margins of 2 and 2, so 38 of
            // the 48.
            row->setMinimumHeight(48);
            row->setEnabled(active);
            row->setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
            const QString label = QString::fromUtf8(r.label);
            // The button has no text of its own, only child labels, so a screen reader depends on
            // this name. It says "no data" where the badge shows a dash.
            row->setAccessibleName(label + QStringLiteral(": ") + (noData ? QStringLiteral("no data") : QString::number(count)));
            auto *rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(4, 2, 4, 2);
            QColor fill(0xEEEEEE), ink(0x616161); // a zero: #757575 read at 4.0:1 on the grey
            if (active && r.information) {
                fill = QColor(0xBBDEFB);
                ink = QColor(0x0D47A1);
            } else if (active) {
                fill = QColor(0xFFCDD2);
                ink = QColor(0xB71C1C);
            }
            auto *countBadge = passive(new QLabel(noData ? QStringLiteral("–") : QString::number(count), row));
            countBadge->setObjectName(QStringLiteral("alertCount"));
            countBadge->setAlignment(Qt::AlignCenter);
            // Half of 34 is the radius of 17 below, which makes the badge a circle; changing one
            // means changing the other.
            countBadge->setFixedSize(34, 34);
            countBadge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 17px; font-weight: 700;")
                                          .arg(fill.name(), ink.name()));
            rowLayout->addWidget(countBadge);
            auto *texts = new QVBoxLayout;
            auto *name = passive(new QLabel(label, row));
            name->setStyleSheet(QStringLiteral("font-weight: 600; color: #212121;"));
            texts->addWidget(name);
            // The subtitle must not be a null pointer, since its first character is read here. An
            // empty string means no second line.
            if (*r.subtitle) {
                auto *subtitle = passive(new QLabel(QString::fromUtf8(r.subtitle), row));
                subtitle->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(KitColors::mutedText.name()));
                texts->addWidget(subtitle);
            }
            rowLayout->addLayout(texts, 1);
            if (active)
                rowLayout->addWidget(passive(MaterialIcons::label(MaterialIcons::chevronRight, 20, QColor(0x9E9E9E), row)));
            const QString category = QString::fromLatin1(r.category);
            const QString code = QString::fromLatin1(r.code);
            // The handler holds its own copies of both strings, as it runs long after this loop
            // has ended.
            connect(row, &QPushButton::clicked, this, [this, category, code] {
                const auto tap = m_onAlert;
                if (tap)
                    tap(category, code);
            });
            cardColumn->addWidget(row);
        }
        // Equal stretch gives the groups the same share of the width when they stand side by side.
        m_cards->addWidget(card, 1);
        m_groups << card;
    }
    m_cards->setDirection(sideBySide() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Only now are the new rows in the layout, so the noted keyboard focus has somewhere to go.
    m_keyboard.restore();
}

// Searches below each group for the object name that rebuild gave the row. The pointer holds only
// until the next rebuild, and an unknown key gives null.
QPushButton *PriorityAlertsSection::row(const QString &key) const {
    for (QWidget *g : m_groups)
        if (auto *b = g->findChild<QPushButton *>(QStringLiteral("alert_") + key))
            return b;
    return nullptr;
}

// An index outside the list gives an empty string.
QString PriorityAlertsSection::levelText(int group) const { return m_levels.value(group); }

// The limit itself still stacks: 900 gives one column, 901 gives a row.
bool PriorityAlertsSection::sideBySide() const { return width() > 900; }

void PriorityAlertsSection::resizeEvent(QResizeEvent *e) {
    QFrame::resizeEvent(e);
    m_cards->setDirection(sideBySide() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}
