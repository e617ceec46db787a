/*
 * Shows sample translations and the details of the locale in force, and rebuilds both when the
 * locale changes. The constructor lays out the lasting frame: the bar, the selector card and two
 * empty containers, m_sections and m_info. renderTexts then fills the containers, once at the end
 * of construction and again whenever the controller reports a change of appliedLocale or
 * currentLocale. sampleLines and infoLines read the labels back by object name, so the names set
 * in renderTexts and the names searched for must stay the same.
 */
#include "views/settings/localization_demo_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "controllers/settings/localization_controller.h"
#include "core/di.h"
#include "l10n/app_localizations.h"
#include "routes/page_registry.h"
#include "ui/navigator.h"
#include "widgets/settings/language_selector_widget.h"
#include "widgets/settings/settings_ui.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"

namespace localization_demo_page_detail {
const PageRegistry::Add page(QStringLiteral("/localization-demo"), [](const RouteCtx &) { return new LocalizationDemoPage(); });

using T = AppLocalizations::Text;
// The title is a fixed Latin-1 literal shown untranslated; the texts are keys, looked up at render
// time, so one table serves whichever language is in force.
struct Section {
    const char *title;
    QList<T> texts;
};
const QList<Section> &sections() {
    // Built on the first call and shared afterwards. The keys come to 4 + 5 + 5 + 4 = 18, so
    // sampleLines returns 18 lines.
    static const QList<Section> list{
        {"Navigation", {T::home, T::profile, T::settings, T::logout}},
        {"Common Actions", {T::save, T::cancel, T::deleteText, T::edit, T::add}},
        {"Yard Duty Management", {T::yardDuty, T::teacher, T::selectTeacher, T::monday, T::conflictDetected}},
        {"Marketplace", {T::marketplace, T::addToCart, T::checkout, T::yourCartIsEmpty}},
    };
    return list;
}
} // namespace localization_demo_page_detail

LocalizationDemoPage::LocalizationDemoPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("localizationDemoPage"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xF5, 0xF5, 0xF5));
    setPalette(p);
    // May be null. The page then shows the fallback values chosen in renderTexts and connects to
    // no locale changes.
    m_controller = Di::tryFind<LocalizationController>();
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // Fills m_title through the pointer. This has to happen before renderTexts, which uses m_title
    // without a null check.
    QWidget *bar = SettingsUi::pageBar(nullptr, true, &m_title, this);
    page->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Below the language rows is text alone: the keyboard reaches it by scrolling the page.
    SettingsUi::readableByKeyboard(scroll, QStringLiteral("Translation Demo"));
    auto *body = new QWidget();
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(16);
    col->addWidget(new LanguageSelectorWidget(body));
    auto *card = new QFrame(body);
    card->setObjectName(QStringLiteral("demoCard"));
    card->setStyleSheet(QStringLiteral("#demoCard { background: white; border-radius: 12px; }"));
    auto *cardCol = new QVBoxLayout(card);
    cardCol->setContentsMargins(16, 16, 16, 16);
    cardCol->addWidget(SettingsUi::label(QStringLiteral("Translation Demo"), 18, Qt::black, 700));
    m_sections = new QWidget(card);
    // The layout installs itself on its parent, so no pointer is kept and renderTexts reaches it
    // through layout().
    new QVBoxLayout(m_sections);
    m_sections->layout()->setContentsMargins(0, 0, 0, 0);
    cardCol->addWidget(m_sections);
    m_info = new QFrame(card);
    m_info->setObjectName(QStringLiteral("demoInfo"));
    m_info->setStyleSheet(QStringLiteral("#demoInfo { background: #E3F2FD; border-radius: 8px; }"));
    new QVBoxLayout(m_info);
    cardCol->addWidget(m_info);
    col->addWidget(card);
    col->addStretch(1);
    scroll->setWidget(body);
    page->addWidget(scroll, 1);

    if (m_controller) {
        // Both signals lead to the same full rebuild. Running it twice for one change is harmless,
        // because it clears the containers first.
        connect(&m_controller->appliedLocale, &Notifier::changed, this, &LocalizationDemoPage::renderTexts);
        connect(&m_controller->currentLocale, &Notifier::changed, this, &LocalizationDemoPage::renderTexts);
    }
    renderTexts();
}

void LocalizationDemoPage::renderTexts() {
    using namespace localization_demo_page_detail;
    const AppLocalizations loc = AppLocalizations::of();
    m_title->setText(loc.settings());
    // Direct children alone are listed, because deleting a block destroys the labels inside it; a
    // recursive list would go on to delete those again. Deleting at once, not later, also keeps
    // sampleLines from finding old labels.
    for (QWidget *w : m_sections->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        delete w;
    for (const Section &s : sections()) {
        auto *block = new QWidget(m_sections);
        auto *bl = new QVBoxLayout(block);
        bl->setContentsMargins(0, 8, 0, 8);
        bl->addWidget(SettingsUi::label(QString::fromLatin1(s.title), 15, KitColors::primary, 600));
        auto *box = new QFrame(block);
        box->setObjectName(QStringLiteral("demoBox"));
        box->setStyleSheet(QStringLiteral("#demoBox { background: #F5F5F5; border-radius: 8px; }"));
        auto *boxCol = new QVBoxLayout(box);
        for (T t : s.texts) {
            auto *line = SettingsUi::label(QStringLiteral("• ") + loc.text(t), 14, QColor(0x21, 0x21, 0x21));
            line->setObjectName(QStringLiteral("demoLine"));
            boxCol->addWidget(line);
        }
        bl->addWidget(box);
        m_sections->layout()->addWidget(block);
    }
    for (QWidget *w : m_info->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        delete w;
    // Without a controller the first supported language stands in, so that list must not be empty.
    // The lines below then read "Code: en" and "Text Direction: LTR".
    const LocaleInfo info = m_controller ? m_controller->currentLocaleInfo() : LocalizationController::supportedLanguages().first();
    const QColor darkBlue(0x0D, 0x47, 0xA1);
    const QStringList lines{QStringLiteral("Current Language Info:"), info.toString(),
                            QStringLiteral("Code: ") + (m_controller ? m_controller->currentLanguageCode() : QStringLiteral("en")),
                            QStringLiteral("Text Direction: ") +
                                (m_controller && m_controller->isRTL() ? QStringLiteral("RTL") : QStringLiteral("LTR"))};
    for (int i = 0; i < lines.size(); ++i) {
        auto *l = SettingsUi::label(lines[i], 14, darkBlue, i == 0 ? 600 : 400);
        l->setObjectName(QStringLiteral("demoInfoLine"));
        m_info->layout()->addWidget(l);
    }
}

QStringList LocalizationDemoPage::sampleLines() const {
    QStringList out;
    // Searches recursively, since the labels sit two levels down, in a box inside a block. The
    // texts keep their "• " prefix.
    for (QLabel *l : m_sections->findChildren<QLabel *>(QStringLiteral("demoLine")))
        out << l->text();
    return out;
}

QStringList LocalizationDemoPage::infoLines() const {
    QStringList out;
    // The heading carries the same object name as the details, so it comes back as one of the four
    // lines.
    for (QLabel *l : m_info->findChildren<QLabel *>(QStringLiteral("demoInfoLine")))
        out << l->text();
    return out;
}
