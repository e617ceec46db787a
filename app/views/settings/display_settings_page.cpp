/*
 * Builds the theme choices and registers the page under its route while the program starts. The
 * constructor makes one row per entry of kChoices; a click hands that row's mode to
 * ThemeController, and a change of the controller's themeMode comes back through sync, which
 * checks the matching radio. The radios are wired by clicked, which setChecked does not emit, so
 * sync never writes the mode back. Without a controller the page still opens, with Light checked,
 * and a click moves the radio without storing anything.
 */
#include "views/settings/display_settings_page.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QVBoxLayout>

#include "controllers/settings/theme_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/settings/settings_ui.h"
#include "widgets/style/app_style.h"

namespace display_settings_page_detail {
// Registers through its constructor, before any page is asked for. Nothing refers to this object
// by name, so the file itself has to be linked in for the route to exist.
const PageRegistry::Add page(QStringLiteral("/settings/display"), [](const RouteCtx &) { return new DisplaySettingsPage(); });

struct Choice {
    ThemeController::Mode mode;
    const char *icon;
    const char *label;
    const char *description;
};
// The order here is the order on screen. A mode without an entry gets no radio, and sync would
// then leave the earlier choice checked.
const Choice kChoices[] = {
    {ThemeController::Mode::System, "brightness_auto", "System", "Match your device setting"},
    {ThemeController::Mode::Light, "light_mode", "Light", "Always use the light theme"},
    {ThemeController::Mode::Dark, "dark_mode", "Dark (beta)",
     "Flips light backgrounds to dark while keeping brand colours and hues recognisable. Photos and logos stay original."},
};

// A choice's whole row chooses it, its label and description included, not only the radio.
class ChoiceRow : public QWidget {
public:
    using QWidget::QWidget;
    // Set by the page once the radio exists; while it is null the row only passes the release on.
    QRadioButton *radio = nullptr;

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        // The release must end inside the row, so dragging out of it before letting go cancels the
        // choice. A checked radio is left alone because click() emits clicked even when nothing
        // changes, which would set the same mode again. click() is used and not setChecked since
        // the page listens to clicked.
        if (radio && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && !radio->isChecked())
            radio->click();
        QWidget::mouseReleaseEvent(e);
    }
};
} // namespace display_settings_page_detail

DisplaySettingsPage::DisplaySettingsPage(QWidget *parent) : QWidget(parent) {
    using namespace display_settings_page_detail;
    setObjectName(QStringLiteral("displaySettingsPage"));
    m_theme = Di::tryFind<ThemeController>();
    auto *content = new QWidget();
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 8, 0, 8);
    col->setSpacing(8);
    auto *heading = SettingsUi::label(QStringLiteral("Theme").toUpper(), 12, KitColors::mutedText, 600);
    heading->setObjectName(QStringLiteral("displayThemeHeading"));
    col->addWidget(heading);
    auto *card = new QFrame(content);
    card->setObjectName(QStringLiteral("displayCard"));
    card->setStyleSheet(QStringLiteral("#displayCard { background: white; border-radius: 12px; }"));
    auto *cardCol = new QVBoxLayout(card);
    cardCol->setContentsMargins(0, 0, 0, 0);
    cardCol->setSpacing(0);
    // Needed for the radios to exclude one another: Qt does that by itself only among radios with
    // the same parent, and here each one sits in its own row.
    auto *group = new QButtonGroup(this);
    // Keeps the dividing line off the top of the card: three choices get two lines, above the
    // second and the third.
    bool first = true;
    for (const Choice &c : kChoices) {
        if (!first) {
            auto *line = new QFrame(card);
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background: #EEEEEE;"));
            cardCol->addWidget(line);
        }
        first = false;
        auto *row = new ChoiceRow(card); // a larger target for its radio, which the keyboard uses
        auto *r = new QHBoxLayout(row);
        r->setContentsMargins(16, 12, 16, 12);
        r->setSpacing(12);
        r->addWidget(SettingsUi::icon(c.icon, 24, QColor(0x42, 0x42, 0x42)), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout();
        texts->addWidget(SettingsUi::label(QString::fromUtf8(c.label), 15, Qt::black, 700));
        texts->addWidget(SettingsUi::label(QString::fromUtf8(c.description), 12, QColor(0x75, 0x75, 0x75)));
        r->addLayout(texts, 1);
        auto *radio = new QRadioButton(row);
        // choice() finds the radio by this name, so both must build it from the same prefix and
        // textOf value.
        radio->setObjectName(QStringLiteral("displayChoice_") + ThemeController::textOf(c.mode));
        radio->setAccessibleName(QString::fromUtf8(c.label));
        // The keyboard is on the radio alone: a screen reader says what the choice does from it.
        radio->setAccessibleDescription(QString::fromUtf8(c.description));
        row->radio = radio;
        group->addButton(radio);
        r->addWidget(radio);
        const ThemeController::Mode mode = c.mode;
        // Holds its own copy of the mode, since it runs long after the loop has ended. m_theme is
        // a QPointer and is tested at each click, so a controller destroyed meanwhile is passed
        // over.
        connect(radio, &QRadioButton::clicked, this, [this, mode] {
            if (m_theme)
                fireAndForget(m_theme->setMode(mode), QStringLiteral("Display mode"));
        });
        cardCol->addWidget(row);
    }
    col->addWidget(card);
    auto *tip = SettingsUi::label(
        QStringLiteral("Tip: choose System and dark mode will follow your phone's appearance setting automatically."), 12,
        KitColors::mutedText);
    tip->setObjectName(QStringLiteral("displayTip"));
    col->addWidget(tip);

    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    CustomAppBarOptions o;
    o.children = QList<QWidget *>{content};
    l->addWidget(new CustomAppBar(QStringLiteral("Display"), o, this));
    if (m_theme)
        connect(&m_theme->themeMode, &Notifier::changed, this, &DisplaySettingsPage::sync);
    // Shows the present mode at once, as the connection above only reports later changes. It has
    // to come after the app bar has been given the content: until then the rows hang under a
    // widget without a parent, and choice(), which searches the page's descendants, would not find
    // them.
    sync();
}

// Searches at every depth below the page and returns null for a mode that has no radio, so callers
// must test the result.
QRadioButton *DisplaySettingsPage::choice(const QString &mode) const {
    return findChild<QRadioButton *>(QStringLiteral("displayChoice_") + mode);
}

// Checking one radio unchecks the others through the button group.
void DisplaySettingsPage::sync() {
    const ThemeController::Mode mode = m_theme ? m_theme->themeMode.get() : ThemeController::Mode::Light;
    if (auto *r = choice(ThemeController::textOf(mode)))
        r->setChecked(true);
}
