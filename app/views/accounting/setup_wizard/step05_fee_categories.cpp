/*
 * Offers six fixed fee categories as tiles that switch on and off, and publishes the choice to the
 * setup controller as a list. The working copy is m_categories: the constructor merges the
 * controller's list into it, and each edit changes it and then passes through edited(), which
 * marks the step, redraws the tiles and writes the list back. Categories that match no tile wait
 * in m_others and are written back with the rest. The grid is rebuilt whole each time, and
 * m_shownOn remembers what was last drawn so that only switched tiles fade.
 */
#include "views/accounting/setup_wizard/step05_fee_categories.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "views/accounting/accounting_ui.h"
#include "widgets/utils/layout_reset.h"

namespace step05_fee_categories_detail {
// The name is both the tile's caption and the key matched against the controller's list, so a
// changed spelling no longer matches entries stored under the old one.
struct Look {
    const char *name;
    char16_t icon;
    quint32 color;
};
// Position ties everything together: the same index picks the entry in kIconNames, kColorNames and
// m_categories and numbers the tile. A new category needs a row in all three tables and a higher
// loop bound in defaultCategories.
const Look kLooks[] = {
    {"School Fees", 0xe80c, 0xFF2196F3}, {"Transport", 0xe530, 0xFF4CAF50},        {"Stationery", 0xe865, 0xFFFF9800},
    {"Extra-curricular", 0xea2f, 0xFF9C27B0}, {"Uniform", 0xf19e, 0xFF009688}, {"Technology", 0xe30a, 0xFF3F51B5},
};
// An icon in `color` inside a tile: a label inside a button draws with the button's text role.
QLabel *tileIcon(char16_t glyph, int size, const QColor &color) {
    QLabel *l = AccountingUi::icon(glyph, size, color);
    QPalette p = l->palette();
    p.setColor(QPalette::ButtonText, color);
    p.setColor(QPalette::Text, color);
    l->setPalette(p);
    return l;
}
// A tile's look at t from off (0) to on (1): the light grey fill and grey 1-wide border turn into
// the category's colour at 15% over white and its full colour 2 wide.
QString tileCss(const QColor &c, qreal t) {
    // Blends each channel from a to b. The values are not negative, so adding 0.5 before the cut
    // to int rounds to the nearest: red going from 245 to 222 at t = 0.5 gives 234.
    const auto mix = [t](const QColor &a, const QColor &b) {
        return QColor(int(a.red() + (b.red() - a.red()) * t + 0.5), int(a.green() + (b.green() - a.green()) * t + 0.5),
                      int(a.blue() + (b.blue() - a.blue()) * t + 0.5));
    };
    // For the blue 0xFF2196F3, red is 255 + (33 - 255) * 0.15 = 221.7, rounded to 222, and the
    // whole tint is (222, 239, 253).
    const QColor tint(int(255 + (c.red() - 255) * 0.15 + 0.5), int(255 + (c.green() - 255) * 0.15 + 0.5),
                      int(255 + (c.blue() - 255) * 0.15 + 0.5));
    const QColor fill = mix(QColor(0xF5, 0xF5, 0xF5), tint);
    const QColor border = mix(QColor(0xBD, 0xBD, 0xBD), c);
    // The width jumps at the halfway point instead of being blended.
    const int width = t >= 0.5 ? 2 : 1;
    // Focus has to stand out from the border already there: a tile that is on has 2 pixels and
    // goes to 3 in its own colour, one that is off has 1 and gets 2 in blue.
    const QString focus = t >= 0.5 ? QStringLiteral("QPushButton:focus { border-width: 3px; }")
                                   : QStringLiteral("QPushButton:focus { border: 2px solid #3279B6; }");
    return QStringLiteral("QPushButton { background: %1; border: %2px solid %3; border-radius: 12px; }")
               .arg(fill.name())
               .arg(width)
               .arg(border.name()) +
           focus;
}
// Words stored in the default entries; the tiles are drawn from the glyphs and colours in kLooks.
const char *const kColorNames[] = {"blue", "green", "orange", "purple", "teal", "indigo"};
const char *const kIconNames[] = {"school", "bus", "book", "football", "clothes hanger", "computer"};
} // namespace step05_fee_categories_detail

// Gives a fresh list in table order with the first two, School Fees and Transport, switched on.
// The constructor keeps one as m_defaults, to which defaultsOnly returns.
Json Step05FeeCategories::defaultCategories() {
    namespace d = step05_fee_categories_detail;
    Json list = Json::array();
    for (int i = 0; i < 6; ++i)
        list.push_back(Json{{"name", d::kLooks[i].name}, {"icon", d::kIconNames[i]}, {"color", d::kColorNames[i]}, {"enabled", i < 2}});
    return list;
}

// The working entries start as a copy of m_defaults. Members are initialised in the order the
// class declares them, so m_defaults has to be declared before m_categories. The controller must
// not be null, since its list is read at once.
Step05FeeCategories::Step05FeeCategories(AccountingSetupController *controller, std::function<void(bool)> onValidationChanged,
                                         QWidget *parent)
    : SetupStep(controller, std::move(onValidationChanged), parent), m_defaults(defaultCategories()), m_categories(m_defaults) {
    setObjectName(QStringLiteral("Step05FeeCategories"));
    // The controller's list switches the working entries of the same name. A list that holds any
    // (the school's, or this step's own, which keeps only the enabled ones) speaks for every tile:
    // one it leaves out is off, never switched back on by the defaults. Names that are no tile are
    // kept and written back as they came. An empty list speaks too once the step holds the
    // school's choice (edited here, as with Disable All, or read back): every tile is off then.
    const Json &held = controller->setupFeeCategories.get();
    // With Uniform as the only entry held, all six go off here and the loop below switches Uniform
    // back on. With an empty list and no values for the step, School Fees and Transport stay on
    // from the defaults.
    if (held.is_array() && (!held.empty() || controller->stepHasValues(5)))
        for (Json &entry : m_categories)
            entry["enabled"] = false;
    for (const Json &record : held) {
        // An entry that is not an object has no name to match; it is left out and not written
        // back.
        if (!record.is_object())
            continue;
        bool matched = false;
        for (Json &entry : m_categories) {
            if (entry["name"] == record.value("name", Json())) {
                const auto it = record.find("enabled");
                // A missing or null flag counts as on, so being listed is enough to switch a tile
                // on. Only an explicit value that isSet denies leaves it off.
                entry["enabled"] = it == record.end() || it->is_null() ? true : SetupUi::isSet(*it);
                matched = true;
                break;
            }
        }
        if (!matched)
            m_others.push_back(record);
    }
    QPointer<Step05FeeCategories> self(this);
    column()->addWidget(SetupUi::notice(QStringLiteral("Select the fee categories you want to use. You can enable or disable these "
                                                       "later from Settings."),
                                        SetupUi::kLightBlue, AccountingUi::kBlue, 0xe88e));
    column()->addWidget(SetupUi::stack({AccountingUi::text(QStringLiteral("Fee Categories"), 18, 700),
                                        SetupUi::grey(QStringLiteral("Tap to enable/disable a category"), 14)},
                                       4));
    auto *grid = new QWidget();
    m_grid = new QGridLayout(grid);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(12);
    column()->addWidget(grid);
    m_count = AccountingUi::text(QString(), 15, 700, QColor(SetupUi::kDarkGreen));
    m_count->setObjectName(QStringLiteral("categoriesEnabled"));
    auto *countBox = SetupUi::row({AccountingUi::icon(0xe86c, 22, QColor(AccountingUi::kGreen)), m_count, nullptr});
    countBox->setObjectName(QStringLiteral("categoriesCountBox"));
    countBox->setAttribute(Qt::WA_StyledBackground);
    countBox->setStyleSheet(QStringLiteral("#categoriesCountBox { background: #E8F5E9; border-radius: 8px; }"));
    countBox->layout()->setContentsMargins(12, 12, 12, 12);
    column()->addWidget(countBox);
    column()->addWidget(SetupUi::row({SetupUi::chip(QStringLiteral("Enable All"), [self] { if (self) self->setAll(true); },
                                                    QStringLiteral("enableAllCategories"), false,
                                                    0xFF3279B6, 0xe162 /* select all */),
                                      SetupUi::chip(QStringLiteral("Disable All"), [self] { if (self) self->setAll(false); },
                                                    QStringLiteral("disableAllCategories"), false,
                                                    0xFF3279B6, 0xebb6 /* deselect */),
                                      SetupUi::chip(QStringLiteral("Defaults Only"), [self] { if (self) self->defaultsOnly(); },
                                                    QStringLiteral("defaultCategories"), false,
                                                    0xFF3279B6, 0xe8b3 /* restore */),
                                      nullptr}));
    column()->addStretch(1);
    // Needs m_grid and m_count, both made above, and gives the count label its first text.
    rebuild();
    // Publishes the starting choice even if no tile is touched. It calls _updateController and not
    // edited(), so merely opening the step does not mark it as edited.
    reportValidAfterFirstFrame([self] {
        if (self)
            self->_updateController();
    });
}

// Replaces the controller's whole list. Tiles that are on go in with name and flag only, without
// icon or colour, followed by m_others unchanged. Untouched defaults with no others give two
// entries; with all tiles off and no others the list is empty.
void Step05FeeCategories::_updateController() {
    if (!m_c)
        return;
    Json list = Json::array();
    for (const Json &entry : m_categories)
        if (entry.value("enabled", false) == true)
            list.push_back(Json{{"name", entry["name"]}, {"enabled", true}});
    for (const Json &other : m_others)
        list.push_back(other);
    m_c->setupFeeCategories.set(std::move(list));
}

// The common end of each change the user makes. The mark comes before the new list, so whatever
// reacts to the list finds the step already edited. That matters for an empty list, which the
// constructor takes as a choice only when the step has values.
void Step05FeeCategories::edited() {
    if (m_c)
        m_c->markStepEdited(5);
    rebuild();
    _updateController();
}

void Step05FeeCategories::_toggleCategory(int position) {
    // The position is the tile's index in m_categories; one outside the list changes nothing and
    // does not mark the step.
    if (position < 0 || position >= int(m_categories.size()))
        return;
    Json &entry = m_categories[size_t(position)];
    entry["enabled"] = !(entry.value("enabled", false) == true);
    edited();
}

// Switches the tiles only; entries in m_others stay as they are. edited() follows the loop, so the
// grid is rebuilt once and not for each tile.
void Step05FeeCategories::setAll(bool on) {
    for (Json &entry : m_categories)
        entry["enabled"] = on;
    edited();
}

void Step05FeeCategories::defaultsOnly() {
    // Pairs the two lists by index, which holds because entries are switched but never moved,
    // added or removed.
    for (size_t i = 0; i < m_categories.size(); ++i)
        m_categories[i]["enabled"] = m_defaults[i]["enabled"];
    edited();
}

// Replaces all tiles with new ones drawn from m_categories, carrying over the keyboard focus and
// the previous on/off states that the old tiles would take with them.
void Step05FeeCategories::rebuild() {
    namespace d = step05_fee_categories_detail;
    // Read before the grid is cleared. The focused tile itself is replaced, so its name is kept
    // and the new tile of that name takes the focus.
    QWidget *focused = focusWidget();
    const QString focusedName = focused ? focused->objectName() : QString();
    LayoutReset::clear(m_grid);
    QPointer<Step05FeeCategories> self(this);
    int enabled = 0;
    for (int i = 0; i < int(m_categories.size()); ++i) {
        const bool on = m_categories[size_t(i)].value("enabled", false) == true;
        enabled += on;
        const QColor c = QColor::fromRgba(d::kLooks[i].color);
        const QString name = QString::fromLatin1(d::kLooks[i].name);
        auto *tile = new QPushButton();
        tile->setObjectName(QStringLiteral("category_%1").arg(i));
        tile->setAccessibleName(name);
        tile->setCheckable(true);
        tile->setChecked(on);
        tile->setAutoDefault(true);
        tile->setMinimumHeight(96);
        // A tile switched since it was last shown passes from one look to the other over 200 ms.
        const bool changed = i < m_shownOn.size() && m_shownOn[i] != on;
        // On the first build m_shownOn is empty, so nothing counts as changed and the tiles appear
        // in their final look. A tile just switched on starts at 1.0 - 1.0 = 0, the off look,
        // which is also where its fade starts.
        const qreal look = on ? 1.0 : 0.0;
        tile->setStyleSheet(d::tileCss(c, changed ? 1.0 - look : look));
        if (changed) {
            // A child of the tile, so a rebuild that deletes the tile during the fade ends the
            // animation with it.
            auto *fade = new QVariantAnimation(tile);
            fade->setObjectName(QStringLiteral("categoryFade"));
            fade->setDuration(200);
            fade->setStartValue(on ? 0.0 : 1.0);
            fade->setEndValue(on ? 1.0 : 0.0);
            QPointer<QPushButton> shown(tile);
            connect(fade, &QVariantAnimation::valueChanged, tile, [shown, c](const QVariant &t) {
                if (shown)
                    shown->setStyleSheet(step05_fee_categories_detail::tileCss(c, t.toReal()));
            });
            fade->start(QAbstractAnimation::DeleteWhenStopped);
        }
        // The category's icon above its name, both in its colour while on, grey while off; a tile
        // switched on wears a check badge at its top right.
        const QColor ink = on ? c : QColor(0xFF757575);
        auto *icon = d::tileIcon(d::kLooks[i].icon, 36, ink);
        icon->setObjectName(QStringLiteral("categoryIcon_%1").arg(i));
        auto *label = AccountingUi::text(name, 14, on ? 700 : 400, ink);
        label->setObjectName(QStringLiteral("categoryName_%1").arg(i));
        label->setAlignment(Qt::AlignCenter);
        auto *face = SetupUi::stack({icon, label}, 4);
        auto *tl = new QGridLayout(tile);
        tl->setContentsMargins(6, 6, 6, 6);
        tl->addWidget(face, 0, 0, Qt::AlignCenter);
        // Badge and face share the grid's single cell, so the badge lies over the corner. It is
        // added second, which puts it on top.
        if (on) {
            auto *badge = d::tileIcon(0xe5ca, 14, Qt::white);
            badge->setObjectName(QStringLiteral("categoryCheck_%1").arg(i));
            badge->setFixedSize(20, 20);
            badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(c.name()));
            tl->addWidget(badge, 0, 0, Qt::AlignTop | Qt::AlignRight);
        }
        // Runs after the badge is in place and searches all levels, so the icon and name inside
        // the face are covered too.
        for (QWidget *part : tile->findChildren<QWidget *>())
            part->setAttribute(Qt::WA_TransparentForMouseEvents); // the tile takes the clicks
        connect(tile, &QPushButton::clicked, this, [self, i] {
            if (self)
                self->_toggleCategory(i);
        });
        // Two columns: tile 3 goes to row 1, column 1.
        m_grid->addWidget(tile, i / 2, i % 2);
        if (tile->objectName() == focusedName)
            tile->setFocus();
    }
    // Renewed only after the loop, which needed the old states to tell which tiles had switched.
    m_shownOn.clear();
    for (const Json &entry : m_categories)
        m_shownOn << (entry.value("enabled", false) == true);
    // Counts tiles only; entries kept in m_others are not included.
    m_count->setText(QString::number(enabled) + QStringLiteral(" categories enabled"));
}
