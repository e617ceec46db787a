/*
 * Shows the offered languages as rows in a card and rebuilds the card's content from the
 * controller's state. The constructor looks the controller up and connects three of its notifiers
 * to render(), which replaces the content widget with its rows. A tapped row asks the controller
 * for a change; the marks move when a notifier fires and render() runs again. Without a controller
 * the rows are still drawn, but a tap does nothing.
 */
#include "widgets/settings/language_selector_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "controllers/settings/localization_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "l10n/app_localizations.h"
#include "widgets/settings/language_row.h"
#include "widgets/settings/settings_ui.h"

LanguageSelectorWidget::LanguageSelectorWidget(QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("languageSelectorCard"));
    setStyleSheet(QStringLiteral("#languageSelectorCard { background: white; border-radius: 12px; }"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(16, 16, 16, 16);
    m_controller = Di::tryFind<LocalizationController>();
    if (m_controller) {
        connect(&m_controller->currentLocale, &Notifier::changed, this, &LanguageSelectorWidget::render);
        connect(&m_controller->isChangingLanguage, &Notifier::changed, this, &LanguageSelectorWidget::render);
        connect(&m_controller->appliedLocale, &Notifier::changed, this, &LanguageSelectorWidget::render);
    }
    render();
}

QList<LanguageRow *> LanguageSelectorWidget::rows() const {
    return m_content ? m_content->findChildren<LanguageRow *>() : QList<LanguageRow *>{};
}

void LanguageSelectorWidget::render() {
    // A tap on a row changes the language at once and so rebuilds the card from inside that row's
    // own click: the old rows go once the click has been handled, not under it. The row that had
    // the keyboard gets it back among the new rows (the window is asked: another may be active).
    QString focusedRow;
    if (m_content) {
        if (QWidget *f = window()->focusWidget(); f && m_content->isAncestorOf(f))
            focusedRow = f->objectName();
        // Hidden only after the focus was read, since hiding a widget takes the focus from it. It
        // also keeps the old content out of sight until deleteLater() takes effect.
        m_content->hide();
        layout()->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    layout()->addWidget(m_content);
    const AppLocalizations loc = AppLocalizations::of();
    auto *col = new QVBoxLayout(m_content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto *header = new QHBoxLayout();
    header->addWidget(SettingsUi::icon("language", 22, QColor(0x32, 0x79, 0xB6)));
    auto *title = SettingsUi::label(loc.language(), 18, Qt::black, 600);
    title->setObjectName(QStringLiteral("languageCardHeader"));
    header->addWidget(title, 1);
    col->addLayout(header);
    auto *sub = SettingsUi::label(loc.selectLanguage(), 13, QColor(0x75, 0x75, 0x75));
    sub->setObjectName(QStringLiteral("languageCardSubtitle"));
    col->addWidget(sub);
    const QString current = m_controller ? m_controller->currentLanguageCode() : QStringLiteral("en");
    const bool changing = m_controller && m_controller->isChangingLanguage.get();
    for (const LocaleInfo &info : LocalizationController::supportedLanguages()) {
        const bool selected = info.languageCode() == current;
        const QString code = info.languageCode();
        // With "en" current and a change running, the "en" row is selected, busy and inert, the
        // others inert alone. The code is captured by value because the row outlives this loop
        // pass.
        col->addWidget(new LanguageRow(info, selected, selected && changing, changing, LanguageRow::EndMark::None, [this, code] {
            if (m_controller)
                fireAndForget(m_controller->changeLanguage(code), QStringLiteral("Change language"));
        }));
    }
    // A row's object name comes from its language code, so the new row for the same language
    // answers to the old name.
    if (!focusedRow.isEmpty())
        if (auto *row = m_content->findChild<LanguageRow *>(focusedRow))
            row->setFocus();
}
