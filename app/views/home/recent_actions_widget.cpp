/*
 * Shows one panel's recently used actions as a horizontally scrolling strip of chips, and hides
 * itself when there are none. The frame is built once in the constructor; after that only the chip
 * row changes, and rebuild() is the single place that fills it. The constructor, the controller's
 * change signal and setOffered() all lead there. The controller is looked up again at each
 * rebuild, and without one the strip stays empty and hidden. A click goes the other way, passing a
 * copy of the action to the callback given at construction.
 */
#include "recent_actions_widget.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "controllers/home/menu_access.h"
#include "controllers/home/recent_actions_controller.h"
#include "core/di.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/layout_reset.h"

namespace recent_actions_widget_detail {
// One row of the table: `type` is compared whole and case-sensitively with an action's icon name,
// `glyph` is a name for MaterialIcons::byName(), and both colours are 0xAARRGGBB.
struct ItemLook {
    const char *type;
    const char *glyph;
    QRgb bg;
    QRgb icon;
};
// The first row doubles as the look for names not in the table, so putting another row on top
// changes what unknown names show.
const ItemLook kLooks[] = {
    {"BooksOut", "book", 0xffefebe9, 0xff6d4c41},          {"DailyActivities", "list_alt", 0xffe0f7fa, 0xff00acc1},
    {"TimeTable", "calendar_today", 0xffe8f5e9, 0xff43a047}, {"LearnerNotes", "note", 0xffe0f2f1, 0xff00897b},
    {"Merits", "star", 0xfffff8e1, 0xffffa000},             {"SportTimeTable", "sports", 0xfffff3e0, 0xfffb8c00},
    {"Marks", "grade", 0xfff3e5f5, 0xff8e24aa},             {"Raport", "assessment", 0xffe8eaf6, 0xff3949ab},
    {"ActivityScan", "qr_code_scanner", 0xffe3f2fd, 0xff1e88e5}, {"KoshuisEtes", "restaurant", 0xffffebee, 0xffe53935},
    {"GoingHome", "home", 0xffe8f5e9, 0xff43a047},          {"Absent", "person_off", 0xfffafafa, 0xff757575},
    {"Calendar", "event", 0xffede7f6, 0xff5e35b1},          {"Attendance", "fact_check", 0xffe3f2fd, 0xff1e88e5},
    {"Classes", "class", 0xffe0f2f1, 0xff00897b},           {"ChatMessages", "chat_bubble", 0xffe1f5fe, 0xff0288d1},
    {"MyForms", "description", 0xfffce4ec, 0xffd81b60},     {"Elections", "how_to_vote", 0xffe8eaf6, 0xff3949ab},
    {"BusTrips", "directions_bus", 0xfffbe9e7, 0xfff4511e}, {"TrackBus", "map", 0xffe3f2fd, 0xff1e88e5},
    {"SignedOutToday", "exit_to_app", 0xfffbe9e7, 0xfff4511e}, {"PayFees", "payment", 0xffe8f5e9, 0xff43a047},
    {"Bookings", "storefront", 0xffede7f6, 0xff5e35b1},
};

} // namespace recent_actions_widget_detail

// A name that parses as an int is taken as an icon code and gets fixed blue colours; other names
// go through the table. "Marks" gives the "grade" glyph in 0xff8e24aa on 0xfff3e5f5.
RecentActionsWidget::Look RecentActionsWidget::lookFor(const QString &iconName) {
    using namespace recent_actions_widget_detail;
    // The flag is tested rather than the number because toInt() also returns 0 on failure, while
    // "0" is a valid number. A number too big for int fails as well and ends on the table's first
    // row.
    bool isNumber = false;
    const int code = iconName.toInt(&isNumber);
    // A number outside the icon face shows the folder, as the menu entry's tile does.
    if (isNumber)
        return Look{MenuAccess::iconCodePoint(code), 0xFFE3F2FD, 0xFF1976D2};
    const ItemLook *look = &kLooks[0];
    for (const ItemLook &l : kLooks)
        if (iconName == QLatin1String(l.type))
            look = &l;
    return Look{MaterialIcons::byName(QString::fromLatin1(look->glyph)), look->bg, look->icon};
}

RecentActionsWidget::RecentActionsWidget(const QString &panelSource, std::function<void(const RecentActionModel &)> onTap,
                                         QWidget *parent)
    : QWidget(parent), m_panel(panelSource), m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("recentActions"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("recentActionsBox"));
    // The id selector keeps the background and rounding on the box itself; a bare rule would pass
    // to the labels inside it too.
    m_box->setStyleSheet(QStringLiteral("#recentActionsBox { background: #F5F5F5; border-radius: 12px; }"));
    auto *bl = new QVBoxLayout(m_box);
    auto *header = new QHBoxLayout;
    // The history sign in the app blue on a faint blue square.
    QLabel *mark = MaterialIcons::label(MaterialIcons::byName(QStringLiteral("history")), 20, QColor::fromRgba(0xFF3279B6), m_box);
    mark->setObjectName(QStringLiteral("recentActionsMark"));
    mark->setFixedSize(32, 32);
    mark->setAlignment(Qt::AlignCenter);
    // Alpha here runs from 0 to 255, so 26 is about a tenth.
    mark->setStyleSheet(QStringLiteral("background: rgba(50,121,182,26); border-radius: 8px;"));
    header->addWidget(mark);
    auto *title = new QLabel(QStringLiteral("Recently Used"), m_box);
    title->setStyleSheet(QStringLiteral("font-weight: bold;"));
    header->addWidget(title);
    header->addStretch(1);
    bl->addLayout(header);
    auto *scroll = new QScrollArea(m_box);
    scroll->setFrameShape(QFrame::NoFrame);
    // 95 is the chips' fixed height; the other 20 leaves room for the horizontal scroll bar, as
    // there is no vertical bar to reach anything cut off.
    scroll->setFixedHeight(95 + 20);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *rowWidget = new QWidget;
    m_keyboard = KeyboardKeeper(rowWidget);
    m_row = new QHBoxLayout(rowWidget);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(16);
    // The scroll area takes ownership of the row widget here. The layout has to be on the widget
    // before this call, or the widget would not show.
    scroll->setWidget(rowWidget);
    bl->addWidget(scroll);
    outer->addWidget(m_box);
    // With `this` as context the connection ends with the widget, so a later change cannot call
    // into a destroyed strip.
    if (auto *c = Di::tryFind<RecentActionsController>())
        connect(&c->recentActions, &Notifier::changed, this, [this] { rebuild(); });
    rebuild();
}

void RecentActionsWidget::rebuild() {
    // A chip pressed records its action again, which builds the chips anew: the keyboard goes to
    // the new chip of the same action rather than out of the strip (also once the page or dialog
    // the chip opened is closed).
    m_keyboard.note();
    // note() has to run before this, while the old chips are still in the row, and restore() after
    // the new ones have been added.
    LayoutReset::clear(m_row);
    auto *c = Di::tryFind<RecentActionsController>();
    QList<RecentActionModel> actions;
    // The filter runs before the cap: if two of the ten newest are not offered, the next two move
    // up instead of leaving eight chips.
    if (c && m_offered) {
        // The newest of those still offered, up to the strip's ten.
        for (const RecentActionModel &a : c->recentActions.get())
            if (a.panelSource == m_panel && m_offered(a) && actions.size() < RecentActionsController::kMaxPerPanel)
                actions.append(a);
    } else if (c) {
        actions = c->getRecentForPanel(m_panel);
    }
    m_box->setVisible(!actions.isEmpty());
    // Hiding the whole widget, not just the box, lets a parent layout close the gap.
    setVisible(!actions.isEmpty());
    for (const RecentActionModel &a : actions) {
        const Look look = lookFor(a.iconName);
        auto *chip = new QPushButton;
        chip->setObjectName(QStringLiteral("recentChip"));
        // The button is replaced at each rebuild, so the action id is what ties a new chip to the
        // old one.
        chip->setProperty(KeyboardKeeper::kKey, a.actionId);
        // The button has no text of its own, since the label is a child widget. The full name kept
        // here is also what chipLabels() reads.
        chip->setAccessibleName(a.label);
        KitText::setPlainToolTip(chip, a.label);
        chip->setMinimumWidth(80);
        chip->setMaximumWidth(100);
        chip->setFixedHeight(95);
        chip->setFlat(true);
        auto *cl = new QVBoxLayout(chip);
        cl->setContentsMargins(0, 0, 0, 0);
        cl->setSpacing(4); // the square and two lines of label within the chip's 95
        auto *square = MaterialIcons::label(look.icon, 28, QColor::fromRgba(look.iconColor), chip);
        square->setFixedSize(56, 56);
        square->setAlignment(Qt::AlignCenter);
        // The glyph's colour is said in the sheet too: a sheet on the label drew it black.
        square->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2; border-radius: 12px; color: %2;")
                                  .arg(QColor::fromRgba(look.background).name(), QColor::fromRgba(look.iconColor).name()));
        // A soft shadow in the icon colour under the square.
        auto *shadow = new QGraphicsDropShadowEffect(square);
        // The same colour at 64 of 255, about a quarter opaque.
        QColor shade = QColor::fromRgba(look.iconColor);
        shade.setAlpha(64);
        shadow->setColor(shade);
        shadow->setBlurRadius(8);
        shadow->setOffset(0, 2);
        square->setGraphicsEffect(shadow);
        cl->addWidget(square, 0, Qt::AlignHCenter);
        // Created empty because the text is fitted with the label's own font, which needs the
        // label first. The fixed width and the width given to linesWithin() must stay equal, both
        // 80, or the lines break in the wrong places.
        auto *label = KitText::plainLabel(QString(), chip);
        label->setObjectName(QStringLiteral("recentChipLabel"));
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setFixedWidth(80);
        // Wrapped by the label itself, a long name ran to a third line, cut in half by the chip.
        label->setText(KitText::linesWithin(a.label, label->font(), 80, 2).join(QLatin1Char('\n')));
        cl->addWidget(label, 0, Qt::AlignHCenter);
        // `a` refers into the local list, which is gone by the time of a click, so the handler
        // keeps its own copy.
        const RecentActionModel action = a;
        connect(chip, &QPushButton::clicked, this, [this, action, chip] {
            m_keyboard.opening(chip);
            // Copied first: the tap may rebuild the strip.
            const std::function<void(const RecentActionModel &)> onTap = m_onTap;
            // Calling an empty std::function throws, so without a callback a tap opens nothing.
            if (onTap)
                onTap(action);
        });
        m_row->addWidget(chip);
    }
    // Takes up the spare width so that a few chips stay together at the left.
    m_row->addStretch(1);
    m_keyboard.restore();
}

// Sets which actions may show; an empty function removes the filter. The predicate is kept and
// asked again at each rebuild, so whatever it captures must live as long as the strip uses it. If
// its answers change without the recorded actions changing, the strip shows that only after
// another call here.
void RecentActionsWidget::setOffered(std::function<bool(const RecentActionModel &)> offered) {
    m_offered = std::move(offered);
    rebuild();
}

// Returns the full names in row order, not the shortened text drawn on the chips. The trailing
// stretch has no widget and is skipped; a chip with an empty label is left out too, so the list
// can be shorter than the row.
QStringList RecentActionsWidget::chipLabels() const {
    QStringList out;
    for (int i = 0; i < m_row->count(); ++i)
        if (auto *w = m_row->itemAt(i)->widget(); w && !w->accessibleName().isEmpty())
            out.append(w->accessibleName());
    return out;
}
