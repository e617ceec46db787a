/*
 * Searches learners as the user types and closes its dialog with the one clicked. Edits restart a
 * debounce timer; when it fires, runSearch awaits the search and then shows a list or a message in
 * a stack of three pages. m_results backs the rows on screen and turns a clicked index into a
 * learner, while m_lastQuery marks which reply still counts. pick() wraps this in a modal, turns
 * its result into an optional and has the picker follow the size of its window.
 */
#include "widgets/dialogs/k_learner_search_picker.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/async.h"
#include "core/clock.h"
#include "utils/gateway/sent_for.h"
#include "widgets/input/k_small_spinner.h"
#include "controllers/forms/k_text_controller.h"
#include "widgets/input/k_text_field.h"
#include "widgets/input/person_list_view.h"
#include "widgets/input/person_rows.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/kit_modal.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/cell_press.h"

KLearnerSearchPicker::KLearnerSearchPicker(KLearnerSearchPickerOptions options, QWidget *parent)
    : QWidget(parent), m_o(std::move(options)) {
    setObjectName(QStringLiteral("kLearnerSearchPicker"));
    // A QWidget subclass does not paint a style sheet background without this attribute; the
    // selector by object name keeps the white box off the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#kLearnerSearchPicker { background: white; border-radius: 16px; }"));
    // Filled in once here, so runSearch can call m_o.search without testing it.
    if (!m_o.search)
        m_o.search = [](QString q) { return SchoolDirectory::fetchLearnersForAutocomplete(std::move(q)); };
    m_query = new KTextController({}, this);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(16, 12, 16, 16);
    root->setSpacing(10);
    auto *header = new QHBoxLayout;
    m_title = KitText::plainLabel(m_o.title, this);
    m_title->setObjectName(QStringLiteral("pickerTitle"));
    kHeadingStyle().withSize(18).applyTo(m_title);
    header->addWidget(m_title, 1);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("pickerClose"));
    m_close->setToolTip(QStringLiteral("Cancel"));
    m_close->setAccessibleName(QStringLiteral("Cancel"));
    m_close->setIcon(MaterialIcons::icon(MaterialIcons::close, QColor(0x61, 0x61, 0x61), 24));
    m_close->setIconSize(QSize(24, 24));
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    // The invalid QVariant, sent on Escape too, is what pick() turns into nullopt.
    connect(m_close, &QToolButton::clicked, this, [this] { KitModal::close(this, QVariant()); });
    header->addWidget(m_close);
    root->addLayout(header);

    KTextFieldOptions fo;
    fo.controller = m_query;
    fo.keyboardType = KInputKind::Text;
    fo.prefixIcon = MaterialIcons::search;
    m_field = new KTextField(QStringLiteral("Search by name or admission no."), fo, this);
    m_field->setObjectName(QStringLiteral("pickerQuery"));
    root->addWidget(m_field);

    // Needs m_field, whose editor it reads, and must come before the first runSearch, which uses
    // the pages.
    buildBody();
    root->addWidget(m_body, 1);

    m_debounce = Clock::createTimer(this, m_o.debounceMs, true);
    // The text is read when the wait ends, not when it began, so the search gets the latest
    // wording without its outer spaces.
    connect(m_debounce, &ClockTimer::timeout, this,
            [this] { fireAndForget(runSearch(m_query->text().trimmed()), QStringLiteral("learner picker search")); });
    // Text, cursor and selection changes all restart the wait.
    connect(m_query, &KTextController::textChanged, this, &KLearnerSearchPicker::onQueryChanged);
    if (auto *line = qobject_cast<QLineEdit *>(m_field->editor())) {
        connect(line, &QLineEdit::cursorPositionChanged, this, &KLearnerSearchPicker::onQueryChanged);
        connect(line, &QLineEdit::selectionChanged, this, &KLearnerSearchPicker::onQueryChanged);
    }
    // The empty query is searched at once, without the wait, so learners can be offered before
    // anything is typed.
    fireAndForget(runSearch(QString()), QStringLiteral("learner picker search"));
}

// Closing during the wait must not start another search.
KLearnerSearchPicker::~KLearnerSearchPicker() { m_debounce->stop(); }

// The order in which pages are added is their index: 0 spinner, 1 message, 2 list. runSearch,
// bodyState, cornerSpinnerShown and resizeEvent rely on these numbers.
void KLearnerSearchPicker::buildBody() {
    m_body = new QStackedWidget(this);
    auto *spinnerPage = new QWidget(m_body);
    auto *sl = new QVBoxLayout(spinnerPage);
    sl->addWidget(new KSmallSpinner(20, KitColors::primary, spinnerPage), 0, Qt::AlignCenter);
    m_body->addWidget(spinnerPage);

    auto *messagePage = new QWidget(m_body);
    auto *ml = new QVBoxLayout(messagePage);
    m_message = KitText::plainLabel(QString(), messagePage);
    m_message->setObjectName(QStringLiteral("pickerMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    KTextStyle{QString(), QColor(0x75, 0x75, 0x75), 14, 400}.applyTo(m_message);
    ml->addWidget(m_message, 0, Qt::AlignCenter);
    m_body->addWidget(messagePage);

    auto *listPage = new QWidget(m_body);
    auto *ll = new QVBoxLayout(listPage);
    ll->setContentsMargins(0, 0, 0, 0);
    m_list = new PersonListView(listPage);
    m_list->setObjectName(QStringLiteral("pickerList"));
    ll->addWidget(m_list);
    // In no layout, so it floats over the list; resizeEvent places it.
    m_cornerSpinner = new KSmallSpinner(16, KitColors::withAlpha(KitColors::primary, 0.6), listPage);
    m_cornerSpinner->hide();
    m_body->addWidget(listPage);
    connect(m_list, &PersonListView::rowClicked, this, [this](int i) {
        // Row i is m_results[i]. Old results stay in place while a new search runs, so a click
        // then still returns the learner shown.
        if (i >= 0 && i < m_results.size())
            KitModal::close(this, QVariant::fromValue(m_results.at(i)));
    });
    if (QWidget *editor = m_field->editor())
        CellPress::steerFrom(editor, m_list);
}

// A 1000 x 800 window gives 480 x 600. At 400 x 700 the width is min(380, 368) = 368 and the
// height 525: in narrow windows the 32 px margin, not the 95 %, decides.
QSize KLearnerSearchPicker::maxSizeFor(const QSize &screen) {
    const int w = KitLayout::isNarrow(screen.width()) ? int(screen.width() * 0.95) : 480;
    const int h = int(screen.height() * 0.75);
    return {qMin(w, screen.width() - 32), qMin(h, screen.height() - 32)};
}

bool KLearnerSearchPicker::event(QEvent *e) {
    // The window it is shown in, followed from then on: kept at the size it opened at, a picker
    // opened in a larger window stood past the edges of the window made smaller (its top and
    // left cut off, as a dialog is centred at its own size).
    QWidget *w = window();
    // Without a parent, window() is the picker itself, which must not be followed. The last test
    // keeps a repeated Show from installing the filter again.
    if (m_fitsWindow && (e->type() == QEvent::ParentChange || e->type() == QEvent::Show) && w != this && w != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = w;
        m_window->installEventFilter(this);
        setFixedSize(maxSizeFor(m_window->size()));
    }
    return QWidget::event(e);
}

bool KLearnerSearchPicker::eventFilter(QObject *o, QEvent *e) {
    // Only watches: the event still goes on to the window.
    if (o == m_window && e->type() == QEvent::Resize)
        setFixedSize(maxSizeFor(m_window->size()));
    return QWidget::eventFilter(o, e);
}

QCoro::Task<std::optional<LearnersModal>> KLearnerSearchPicker::pick(KLearnerSearchPickerOptions options) {
    auto *picker = new KLearnerSearchPicker(std::move(options));
    // Sized to the window it opens in, not the active one: a picker opened while another window is
    // active (or none yet) took that window's size and could stand taller than its own.
    picker->m_fitsWindow = true;
    // A first size only, from the host window, the active one or 1000 x 800; event() corrects it
    // once the picker is in its real window.
    picker->setFixedSize(maxSizeFor(KPopup::screenSize()));
    const QVariant result = co_await KitModal::show(picker, {});
    if (!result.isValid() || !result.canConvert<LearnersModal>())
        co_return std::nullopt;
    co_return result.value<LearnersModal>();
}

QString KLearnerSearchPicker::titleText() const { return m_title->text(); }
QString KLearnerSearchPicker::messageText() const { return m_message->text(); }
// Asks relative to the list page, so the answer holds even when the dialog itself is not on
// screen.
bool KLearnerSearchPicker::cornerSpinnerShown() const { return m_cornerSpinner->isVisibleTo(m_body->widget(2)); }

QString KLearnerSearchPicker::bodyState() const {
    switch (m_body->currentIndex()) {
    case 0:
        return QStringLiteral("loading");
    case 1:
        return QStringLiteral("message");
    default:
        return QStringLiteral("list");
    }
}

// With a 300 ms wait, three letters typed 100 ms apart lead to one search, 300 ms after the last.
void KLearnerSearchPicker::onQueryChanged() { m_debounce->start(); }

// The query is taken by value because the coroutine outlives the caller's string.
QCoro::Task<> KLearnerSearchPicker::runSearch(QString query) {
    QPointer<KLearnerSearchPicker> alive(this);
    m_loading = true;
    m_lastQuery = query;
    // With earlier results the list stays usable under the small corner spinner; with none the
    // full spinner page is shown.
    m_cornerSpinner->setVisible(!m_results.isEmpty());
    m_cornerSpinner->raise();
    if (m_results.isEmpty())
        m_body->setCurrentIndex(0);
    // Stays null when the search fails, whereas an empty list means it found nobody; the messages
    // below depend on the difference.
    std::optional<QList<LearnersModal>> reply;
    const SentFor sent = SentFor::now();
    try {
        const auto search = m_o.search; // a copy: the picker may close while the search runs
        reply = co_await search(query);
    } catch (...) {
        // a search that throws counts as failed
    }
    // alive is tested first, as m_lastQuery belongs to the picker. If "an" is answered after "ann"
    // was sent, that reply is dropped and the loading state is left to the newer search.
    if (!alive || m_lastQuery != query)
        co_return; // closed, or the reply (or failure) of an older query
    if (!sent.unchanged())
        reply.reset(); // the last school's (or user's) learners: not offered here
    // A failure empties the results too, so no old row stays behind the message and the next
    // search starts on the full spinner.
    m_results = reply.value_or(QList<LearnersModal>());
    m_loading = false;
    m_cornerSpinner->hide();
    if (m_results.isEmpty()) {
        m_message->setText(!reply                 ? QStringLiteral("Failed to load learners")
                           : m_lastQuery.isEmpty() ? QStringLiteral("No learners available")
                                                   : QStringLiteral("No learners match \"") + m_lastQuery + QLatin1Char('"'));
        m_body->setCurrentIndex(1);
        co_return;
    }
    // Built in the order of m_results, which the click handler's index depends on.
    QList<KPersonRow> rows;
    rows.reserve(m_results.size());
    for (const auto &l : m_results)
        rows.append(PersonRows::learnerPickerRow(l));
    m_list->setRows(rows);
    m_body->setCurrentIndex(2);
}

void KLearnerSearchPicker::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        KitModal::close(this, QVariant());
        return;
    }
    QWidget::keyPressEvent(e);
}

void KLearnerSearchPicker::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // In a page 448 px wide, a 16 px spinner goes to x = 448 - 16 - 8 = 424, 8 px from the top.
    if (QWidget *page = m_body->widget(2))
        m_cornerSpinner->move(page->width() - m_cornerSpinner->width() - 8, 8);
}
