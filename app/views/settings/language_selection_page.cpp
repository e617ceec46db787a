/*
 * Shows the languages with a search field and passes each choice to LocalizationController, which
 * holds the query, the filtered list and the locale. Typing goes to the controller, its notifiers
 * call renderList, and that builds the whole list again from the controller's state; nothing is
 * filtered here. A change of the applied locale goes through renderTexts, which renews the fixed
 * texts and then the list. The query lives in the controller and outlasts the page, so it is
 * cleared both on opening and on destruction. Without a controller all supported languages are
 * listed, English is marked, and searching changes nothing.
 */
#include "views/settings/language_selection_page.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "controllers/settings/localization_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/di.h"
#include "l10n/app_localizations.h"
#include "ui/navigator.h"
#include "widgets/input/k_text_field.h"
#include "widgets/settings/language_row.h"
#include "widgets/settings/settings_ui.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"

LanguageSelectionPage::LanguageSelectionPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("languageSelectionPage"));
    setAutoFillBackground(true);
    m_controller = Di::tryFind<LocalizationController>();
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // App bar: back, language icon, title.
    QWidget *bar = SettingsUi::pageBar("language", false, &m_title, this);
    page->addWidget(bar);

    auto *body = new QWidget(this);
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(12);

    // The kit's text field, a search icon in its tile and a clear button at its end while searching.
    auto *clearBox = new QWidget;
    auto *clearRow = new QHBoxLayout(clearBox);
    clearRow->setContentsMargins(0, 0, 0, 0);
    m_clear = new QToolButton(clearBox);
    m_clear->setObjectName(QStringLiteral("languageSearchClear"));
    m_clear->setAccessibleName(QStringLiteral("Clear search"));
    m_clear->setIcon(MaterialIcons::icon(MaterialIcons::close, QColor(0x75, 0x75, 0x75), 18));
    m_clear->setAutoRaise(true);
    m_clear->setCursor(Qt::PointingHandCursor);
    clearRow->addWidget(m_clear);
    KTextFieldOptions so;
    so.keyboardType = KInputKind::Text;
    so.hintText = AppLocalizations::of().searchLanguages();
    so.prefixIcon = MaterialIcons::search;
    so.suffixIcon = clearBox; // the box, not the button: the field keeps its own box's clicks
    m_searchBox = new KTextField(QString(), so, body);
    m_searchBox->setObjectName(QStringLiteral("languageSearch"));
    // The kit field has to give a QLineEdit for this kind of input: the cast yields null for any
    // other editor, and m_search is used from here on without a check.
    m_search = qobject_cast<QLineEdit *>(m_searchBox->editor());
    m_search->setAccessibleName(QStringLiteral("Search languages"));
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (m_controller)
            m_controller->filterLanguages(t);
    });
    connect(m_clear, &QToolButton::clicked, this, [this] {
        // The button goes with the search text: the keyboard stays in the field, to type anew.
        if (m_clear->hasFocus())
            m_search->setFocus(Qt::OtherFocusReason);
        // Clearing a field that holds text emits textChanged, so the controller first receives an
        // empty filter through the connection above. The clearSearch that follows also covers a
        // field that was already empty.
        m_search->clear();
        if (m_controller)
            m_controller->clearSearch();
    });
    m_search->installEventFilter(this); // Down goes on to the list
    col->addWidget(m_searchBox);

    m_count = SettingsUi::label(QString(), 13, KitColors::mutedText);
    m_count->setObjectName(QStringLiteral("languageCount"));
    col->addWidget(m_count);

    auto *scroll = new QScrollArea(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The list gets its layout before it is handed to the scroll area, which Qt asks for. With
    // setWidgetResizable the list follows the area's width, so the rows fill it and only scroll
    // when they are too tall.
    m_list = new QWidget();
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(8);
    scroll->setWidget(m_list);
    col->addWidget(scroll, 1);

    auto *infoBox = new QFrame(body);
    infoBox->setObjectName(QStringLiteral("languageInfoBox"));
    infoBox->setStyleSheet(QStringLiteral("#languageInfoBox { background: #E3F2FD; border-radius: 12px; }"));
    auto *infoRow = new QHBoxLayout(infoBox);
    infoRow->addWidget(SettingsUi::icon("info", 20, QColor(0x15, 0x65, 0xC0)));
    m_info = SettingsUi::label(QString(), 13, QColor(0x15, 0x65, 0xC0));
    m_info->setObjectName(QStringLiteral("languageInfo"));
    infoRow->addWidget(m_info, 1);
    col->addWidget(infoBox);
    page->addWidget(body, 1);

    if (m_controller) {
        // The new field is empty, so a query left in the controller would shorten the list for no
        // visible reason. It is cleared before the connections are made, so it sets off no drawing
        // of a half-built page.
        m_controller->clearSearch();
        // The casts give the list one element type, as the notifiers are members of their own
        // types. If one keystroke changes both the query and the filtered list, renderList runs
        // twice; that does no harm, because each run starts from an emptied layout and the state
        // at that moment.
        for (Notifier *n : {static_cast<Notifier *>(&m_controller->searchQuery), static_cast<Notifier *>(&m_controller->filteredLanguages),
                            static_cast<Notifier *>(&m_controller->currentLocale),
                            static_cast<Notifier *>(&m_controller->isChangingLanguage)})
            connect(n, &Notifier::changed, this, &LanguageSelectionPage::renderList);
        connect(&m_controller->appliedLocale, &Notifier::changed, this, &LanguageSelectionPage::renderTexts);
    }
    // The first drawing, needed with or without a controller: the count, the info text and the
    // rows are empty until now.
    renderTexts();
    // Focus given to the page lands in the search field, so typing can start at once.
    setFocusProxy(m_search);
}

// In this body the connections and child widgets still exist, as QWidget's and QObject's
// destructors run later. A renderList set off by the reset therefore still finds its widgets.
LanguageSelectionPage::~LanguageSelectionPage() {
    if (m_controller)
        m_controller->clearSearch();
}

bool LanguageSelectionPage::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Arrow keys may carry the keypad modifier, on macOS for instance, so it is masked out.
        // Down with Shift, Ctrl or Alt stays with the text field.
        if (key->key() == Qt::Key_Down && !(key->modifiers() & ~Qt::KeypadModifier)) {
            const QList<LanguageRow *> shown = m_list->findChildren<LanguageRow *>(Qt::FindDirectChildrenOnly);
            if (!shown.isEmpty()) {
                LanguageRow::focusRow(shown.first());
                // Stops the key here, since the focus has moved on. With an empty list the key
                // goes its usual way and the focus stays in the field.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

QList<LanguageRow *> LanguageSelectionPage::rows() const { return m_list->findChildren<LanguageRow *>(); }

void LanguageSelectionPage::renderTexts() {
    const AppLocalizations loc = AppLocalizations::of();
    m_title->setText(loc.selectLanguage());
    // The field's hint, in the language in force (a choice closes the page a moment later).
    m_search->setPlaceholderText(loc.searchLanguages());
    m_info->setText(loc.someLanguagesNeedDownload());
    // The count line and the empty-list message are translated as well, so new texts always mean a
    // new list.
    renderList();
}

void LanguageSelectionPage::renderList() {
    const AppLocalizations loc = AppLocalizations::of();
    const QList<LocaleInfo> all = LocalizationController::supportedLanguages();
    const QList<LocaleInfo> shown = m_controller ? m_controller->filteredLanguages.get() : all;
    const QString query = m_controller ? m_controller->searchQuery.get() : QString();
    m_clear->setVisible(!query.isEmpty());
    // With 12 supported languages and no query this begins "12", followed by the translated words;
    // a query that leaves 3 of them gives "3 of 12".
    m_count->setText(query.isEmpty() ? QStringLiteral("%1 %2").arg(all.size()).arg(loc.languagesAvailable())
                                     : QStringLiteral("%1 of %2 %3").arg(shown.size()).arg(all.size()).arg(loc.languagesFound()));

    QWidget *focused = focusWidget();
    const bool rowHadFocus = focused && qobject_cast<LanguageRow *>(focused);
    // The rows are about to be replaced, so the focused one is remembered by its object name and
    // has to be read before the clear. The new row of that name takes the focus below; if the
    // filter has dropped it, no row does.
    const QString focusedName = rowHadFocus ? focused->objectName() : QString();
    LayoutReset::clear(m_listLayout);
    // The old message goes with the clear, so the pointer must not outlast it. After this method
    // m_empty is set exactly when no language is shown.
    m_empty = nullptr;
    if (shown.isEmpty()) {
        m_empty = new QWidget(m_list);
        m_empty->setObjectName(QStringLiteral("languageEmpty"));
        auto *e = new QVBoxLayout(m_empty);
        e->setAlignment(Qt::AlignCenter);
        e->addWidget(SettingsUi::icon("search_off", 48, QColor(0x9E, 0x9E, 0x9E)), 0, Qt::AlignHCenter);
        auto *none = SettingsUi::label(loc.noLanguagesFound(), 16, QColor(0x61, 0x61, 0x61), 600);
        none->setAlignment(Qt::AlignCenter);
        e->addWidget(none);
        auto *hint = SettingsUi::label(loc.tryDifferentSearchTerm(), 13, KitColors::mutedText);
        hint->setAlignment(Qt::AlignCenter);
        e->addWidget(hint);
        // The message takes the full height so that it stands centred; the return skips the
        // closing stretch, which would otherwise take half of that space.
        m_listLayout->addWidget(m_empty, 1);
        return;
    }
    const QString current = m_controller ? m_controller->currentLanguageCode() : QStringLiteral("en");
    const bool changing = m_controller && m_controller->isChangingLanguage.get();
    for (const LocaleInfo &info : shown) {
        const bool selected = info.languageCode() == current;
        // At most the row of the current language is busy, and only while the controller reports a
        // change under way.
        const bool busy = selected && changing;
        const QString code = info.languageCode();
        // The code is captured as a copy because info refers into the local list, which is gone
        // when the row is tapped. The change is started but not awaited: the page asks to go back
        // 100 ms after the tap, whether or not the change has finished by then.
        auto *row = new LanguageRow(info, selected, busy, busy, LanguageRow::EndMark::Radio, [this, code] {
            if (m_controller)
                fireAndForget(m_controller->changeLanguage(code), QStringLiteral("Change language"));
            // Only this page, and only while it is on top: a dialog opened meanwhile stays.
            Clock::singleShot(100, this, [this] { Navigator::instance().backFrom(this); });
        });
        m_listLayout->addWidget(row);
        if (row->objectName() == focusedName)
            row->setFocus();
    }
    // Takes up the spare height, so a few rows stay at the top at their own size and do not spread
    // over the area.
    m_listLayout->addStretch(1);
}
