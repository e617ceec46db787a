/*
 * Keeps a search field, a status line and a list in step through render(), which draws from
 * m_rows, m_loading and m_failed. With a loader, an edit starts a countdown or, when the field is
 * emptied, a fetch at once; fetch() awaits the answer and stores it only while its query is still
 * m_newest. With a fixed list, each edit runs filter() directly. build() creates the widgets, so
 * both constructors call it before anything draws or fetches. A press on a row closes the modal
 * with that row's text, the close button closes it with no value.
 */
#include "widgets/input/search_sheet.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "ui/after_frame.h"
#include "widgets/buttons/sheet_close_button.h"
#include "widgets/kit_env.h"
#include "widgets/kit_modal.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/cell_press.h"

namespace search_sheet_detail {
// Taken off the text's width both in sizeHint() and in paint(): if the two differed, a long entry
// would be measured for one wrap and painted with another.
constexpr int kMarkRoom = 32;  // the mark at the row's end
// One past Qt::UserRole, which holds the row's text, so that neither value overwrites the other.
constexpr int kCurrentRole = Qt::UserRole + 1;

// Rows 48 high, or as high as the lines a long entry wraps to: set to 48, a third line was cut
// off. At each row's end a mark: a blue check on the current row, a grey chevron on the others.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QStyleOptionViewItem o(option);
        // The text is measured at the width it is painted in: a rect 300 wide measures at 268. A
        // rect with no width yet would give -32, hence the floor at 0.
        o.rect.setWidth(std::max(0, o.rect.width() - kMarkRoom));
        QSize s = QStyledItemDelegate::sizeHint(o, index);
        // A hint of 36 becomes 44 and is raised to 48; a wrapped one of 60 becomes 68 and stays.
        s.setHeight(std::max(48, s.height() + 8));
        s.setWidth(s.width() + kMarkRoom);
        return s;
    }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        const QWidget *w = option.widget;
        QStyle *style = w ? w->style() : QApplication::style();
        // The base paint below gets a narrowed rect, so its background would stop short of the
        // mark; this one is drawn from the full rect first.
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &o, p, w); // the whole row, the mark's room too
        QStyleOptionViewItem text(option);
        // Built from the untouched option, not from o, as the base paint fills in the index's data
        // itself.
        text.rect.setRight(option.rect.right() - kMarkRoom);
        QStyledItemDelegate::paint(p, text, index);
        const bool current = index.data(kCurrentRole).toBool();
        // In a row from x = 0 with width 300, right() is 299: the text ends at 267, the mark takes
        // 268 to 291, and 8 pixels stay free at the end.
        const QRect mark(option.rect.right() - kMarkRoom + 1, option.rect.top(), kMarkRoom - 8, option.rect.height());
        // The view goes on with the same painter for the next rows, so the font and pen set here
        // must not outlast this one.
        p->save();
        p->setFont(MaterialIcons::font(current ? 22 : 20));
        p->setPen(current ? KitColors::primary : KitColors::grey400);
        p->drawText(mark, Qt::AlignCenter, MaterialIcons::glyph(current ? MaterialIcons::check : MaterialIcons::chevronRight));
        p->restore();
    }
};

// The round light-blue badge with a person icon before each row of a loader's answer.
QIcon personBadge() {
    constexpr int size = 32;
    // 64 x 64 real pixels for a 32 x 32 badge, sharp on dense screens. The ratio has to be set
    // before the painter opens; from then on the drawing below counts in the 32-unit size.
    QPixmap pm(size * 2, size * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xFFE3F2FD));
    p.drawEllipse(QRectF(0, 0, size, size));
    p.setFont(MaterialIcons::font(18));
    p.setPen(KitColors::primary);
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, MaterialIcons::glyph(MaterialIcons::person));
    return QIcon(pm);
}

// A coroutine with its parameters by value, so its frame owns the loader and the query until the
// awaited task ends. The list turns into a filled optional even when it is empty, so an empty
// answer reads as "nothing matches"; an exception passes on to the awaiting caller.
QCoro::Task<std::optional<QStringList>> askFound(KSuggestionsLoader load, QString query) {
    co_return co_await load(std::move(query));
}
} // namespace search_sheet_detail

KSearchLoader KSuggestions::asSearch(KSuggestionsLoader loader) {
    // An empty loader must give an empty result: wrapped in the lambda it would look callable, and
    // a test such as !m_loader could no longer see that there is none.
    if (!loader)
        return {};
    // The lambda only starts askFound() and is no coroutine itself. A coroutine lambda would read
    // its captures from the closure object, which may be gone when it resumes.
    return [loader](QString query) { return search_sheet_detail::askFound(loader, std::move(query)); };
}

SearchSheet::SearchSheet(const QString &label, const QString &initialText, KSuggestionsLoader loader, int debounceMs,
                         QWidget *parent)
    : SearchSheet(label, initialText, KSuggestions::asSearch(std::move(loader)), debounceMs, parent) {}

SearchSheet::SearchSheet(const QString &label, const QString &initialText, KSearchLoader loader, int debounceMs,
                         QWidget *parent)
    : QWidget(parent), m_label(label), m_initial(initialText), m_loader(std::move(loader)), m_debounceMs(debounceMs) {
    build(label);
    m_timer = Clock::createTimer(this, debounceMs, true);
    // Reads the field when the time is up, not when the countdown began, so the query is the text
    // as it then stands.
    connect(m_timer, &ClockTimer::timeout, this, [this] { fireAndForget(fetch(m_search->text()), "SearchSheet fetch"); });
    // The task runs at once up to its first wait, so "Searching..." is already set when the
    // constructor returns. The initial text is not the query here; it decides which row is marked
    // as current.
    fireAndForget(fetch(QString()), "SearchSheet fetch");
}

SearchSheet::SearchSheet(const QString &label, const QString &initialText, const QStringList &options, QWidget *parent)
    : QWidget(parent), m_label(label), m_initial(initialText), m_options(options) {
    build(label);
    m_rows = filter(m_options, initialText);
    render();
}

void SearchSheet::build(const QString &label) {
    setObjectName("searchSheet");
    // A plain QWidget subclass paints a style sheet's background only with this attribute. The
    // #searchSheet selector keeps the rounded white look off the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet("#searchSheet { background: white; border-top-left-radius: 20px; border-top-right-radius: 20px; }");
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(16, 8, 16, 8);
    auto *handle = new QFrame(this);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet("background: #BDBDBD; border-radius: 2px;");
    lay->addWidget(handle, 0, Qt::AlignHCenter);

    auto *header = new QHBoxLayout;
    auto *badge = new QLabel(QString(QChar(char16_t(0xe8b6))), this);
    badge->setFont(KitIcons::font(20));
    badge->setFixedSize(36, 36);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet("background: " + KitColors::css(KitColors::withAlpha(KitColors::primary, 0.1)) +
                         "; color: #3279B6; border-radius: 10px;");
    header->addWidget(badge);
    auto *title = KitText::plainLabel(this->title(), this);
    title->setObjectName("title");
    title->setStyleSheet("font-size: 18px; font-weight: bold;");
    header->addWidget(title, 1);
    QToolButton *close = SheetCloseButton::make(this);
    connect(close, &QToolButton::clicked, this, &SearchSheet::closeWithoutChoice);
    header->addWidget(close);
    lay->addLayout(header);

    // The initial text goes in before textChanged is connected, so it does not reach onEdited(),
    // which would use m_timer while it is still null.
    m_search = new QLineEdit(m_initial, this);
    KitText::keepOneLine(m_search);
    m_search->setObjectName("search");
    m_search->setPlaceholderText("Type to search...");
    m_search->setAccessibleName(m_label.isEmpty() ? QStringLiteral("Search") : m_label); // read by what it searches
    m_search->setClearButtonEnabled(true);
    m_search->setStyleSheet("QLineEdit { background: #F5F5F5; border: none; border-radius: 12px; padding: 10px; font-size: 15px; }");
    connect(m_search, &QLineEdit::textChanged, this, &SearchSheet::onEdited);
    lay->addWidget(m_search);

    // The status line: a small turning ring before "Searching..." while a search runs.
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(8);
    m_statusRing = new LoadingIndicator(14, this);
    m_statusRing->setObjectName("statusRing");
    m_statusRing->setStroke(2);
    m_statusRing->hide();
    statusRow->addWidget(m_statusRing);
    m_status = new QLabel(this);
    m_status->setObjectName("status");
    m_status->setStyleSheet("color: #757575; font-size: 13px;");
    statusRow->addWidget(m_status, 1);
    lay->addLayout(statusRow);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet("color: #EEEEEE;");
    lay->addWidget(divider);

    // render() picks the pages by number, so the order of the addWidget() calls is fixed: 0 the
    // list, 1 no results, 2 searching, 3 failed.
    m_body = new QStackedWidget(this);
    m_list = new QListWidget(m_body);
    m_list->setAccessibleName(QStringLiteral("Results"));
    m_list->setObjectName("rows");
    m_list->setFrameShape(QFrame::NoFrame);
    KitText::wrapRows(m_list);
    // The view does not take ownership of a delegate; the list as its parent deletes it.
    m_list->setItemDelegate(new search_sheet_detail::RowDelegate(m_list));
    m_list->setIconSize(QSize(32, 32));
    CellPress::connect(m_list, [this](const QModelIndex &i) { choose(i.data(Qt::UserRole).toString()); });
    CellPress::steerFrom(m_search, m_list);
    m_body->addWidget(m_list);
    auto *empty = new QWidget(m_body);
    auto *el = new QVBoxLayout(empty);
    el->addStretch();
    auto *icon = new QLabel(QString(QChar(char16_t(0xea76))), empty);
    icon->setFont(KitIcons::font(64));
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet("color: #BDBDBD;");
    el->addWidget(icon);
    auto *none = new QLabel("No results found", empty);
    none->setObjectName("noResults");
    none->setAlignment(Qt::AlignCenter);
    none->setStyleSheet("font-size: 16px; color: #616161;");
    el->addWidget(none);
    m_emptyHint = new QLabel("Try a different search term", empty);
    m_emptyHint->setAlignment(Qt::AlignCenter);
    m_emptyHint->setStyleSheet("color: #9E9E9E;");
    // m_loader is set in the initialiser list, before build() runs, and is not changed later, so
    // this is decided once.
    m_emptyHint->setVisible(bool(m_loader));
    el->addWidget(m_emptyHint);
    el->addStretch();
    m_body->addWidget(empty);
    // While searching, a turning ring in the middle of the body (the status line says so in words).
    auto *searching = new QWidget(m_body);
    searching->setObjectName("searching");
    auto *sl = new QVBoxLayout(searching);
    auto *ring = new LoadingIndicator(32, searching);
    ring->setStroke(3);
    ring->setAccessibleName(QStringLiteral("Searching"));
    sl->addWidget(ring, 0, Qt::AlignCenter);
    m_body->addWidget(searching);
    // The search could not be made: said as such, not as "No results found".
    auto *failed = new QWidget(m_body);
    auto *fl = new QVBoxLayout(failed);
    fl->addStretch();
    auto *failedText = new QLabel("Could not search. Check the connection and try again.", failed);
    failedText->setObjectName("searchFailed");
    failedText->setAlignment(Qt::AlignCenter);
    failedText->setWordWrap(true);
    failedText->setStyleSheet("font-size: 16px; color: #C62828;");
    fl->addWidget(failedText);
    auto *retry = new QPushButton("Try again", failed);
    retry->setObjectName("searchRetry");
    retry->setAccessibleName("Try again");
    retry->setCursor(Qt::PointingHandCursor);
    connect(retry, &QPushButton::clicked, this, &SearchSheet::retry);
    fl->addWidget(retry, 0, Qt::AlignHCenter);
    fl->addStretch();
    m_body->addWidget(failed);
    lay->addWidget(m_body, 1);
    afterFrame(m_search, [s = m_search] { s->setFocus(); });
}

QString SearchSheet::title() const { return "Select " + (m_label.isEmpty() ? QStringLiteral("Search") : m_label); }

// Loading is tested before failure because m_failed keeps its old value while a retry runs.
// Otherwise the count is given: "0 results", "1 result", "2 results".
QString SearchSheet::statusText() const {
    if (m_loading && m_loader)
        return QStringLiteral("Searching...");
    if (m_failed)
        return QStringLiteral("Could not search");
    const auto n = m_rows.size();
    return QString::number(n) + " result" + (n == 1 ? "" : "s");
}

bool SearchSheet::showsEmptyState() const { return !m_loading && !m_failed && m_rows.isEmpty(); }

// Compares whole texts with their case, as render() does when it marks a row. The answer depends
// on the rows now held: when a search leaves the initial text out, it is empty.
QString SearchSheet::currentRow() const { return m_rows.contains(m_initial) ? m_initial : QString(); }

// Keeps duplicates. For "an", the options "Anna", "Bob" and "Jan" give "Anna" and "Jan"; an empty
// text gives the options unchanged.
QStringList SearchSheet::filter(const QStringList &options, const QString &text) {
    if (text.isEmpty())
        return options;
    const QString needle = text.toLower();
    QStringList out;
    for (const QString &o : options)
        if (o.toLower().contains(needle))
            out.append(o);
    return out;
}

void SearchSheet::onEdited(const QString &text) {
    if (!m_loader) {
        m_rows = filter(m_options, text);
        render();
        return;
    }
    // The timer has to stop first: a countdown left from an earlier key would read the now empty
    // field and ask the same again.
    if (text.isEmpty()) {
        // The clear button: search for everything at once.
        m_timer->stop();
        fireAndForget(fetch(QString()), "SearchSheet fetch");
        return;
    }
    // Each further key starts the wait anew: with a delay of 300, keys at 0, 100 and 200 ms lead
    // to one fetch at 500 ms.
    m_timer->start(m_debounceMs);
}

// Works through textChanged and so through onEdited(). With the field already empty the signal
// does not come and nothing is fetched.
void SearchSheet::clearSearch() { m_search->clear(); }

// Without a loader there is nothing to ask again. The focus is moved before fetch() starts, since
// the first render() in there already hides the button that holds it.
void SearchSheet::retry() {
    if (!m_loader)
        return;
    // Pressed from the keyboard, Try again goes with the failure while the search runs: the
    // keyboard goes back to the search box, from where the results are chosen.
    if (QWidget *f = window()->focusWidget(); f && f != m_search && isAncestorOf(f))
        m_search->setFocus(Qt::OtherFocusReason);
    // A countdown still running would soon fetch this same text a second time.
    m_timer->stop();
    fireAndForget(fetch(m_search->text()), "SearchSheet fetch");
}

// Several of these can wait at once, as the callers do not await them. If "a" is asked, then "ab",
// and the answer to "a" comes last, m_newest is "ab" and that answer is dropped.
QCoro::Task<> SearchSheet::fetch(QString query) {
    QPointer<SearchSheet> alive(this);
    m_loading = true;
    m_newest = query;
    // Shows the searching page at once; m_rows still holds the previous answer, listed behind it.
    render();
    // Stays nullopt when the loader throws, so an exception and a loader's own nullopt end in the
    // same failure page.
    std::optional<QStringList> answer;
    try {
        const KSearchLoader load = m_loader; // a copy: the sheet may close while it loads
        answer = co_await load(query);
    } catch (const std::exception &e) {
        answer.reset();
        Console::line(QStringLiteral("Error fetching suggestions: ") + QString::fromUtf8(e.what()));
    }
    // The sheet may have been deleted during the wait, so no member is touched between the
    // co_await and this test, and alive is checked before m_newest is read.
    if (!alive || m_newest != query)
        co_return; // an older query's answer or failure: the newest one settles the list
    // nullopt sets m_failed; an empty list leaves it false. Both empty m_rows, so this flag alone
    // tells "could not search" from "no results".
    m_failed = !answer;
    m_rows = answer.value_or(QStringList{});
    m_loading = false;
    render();
}

// Has to be called after each change to m_rows, m_loading or m_failed; nothing else updates the
// status line, the list or the page.
void SearchSheet::render() {
    m_status->setText(statusText());
    m_statusRing->setVisible(m_loading && m_loader);
    m_list->clear();
    for (const QString &r : m_rows) {
        const bool current = r == m_initial;
        // Given the list as its parent, the item is appended to it and owned by it; the clear()
        // above deletes the items of the last round.
        auto *it = new QListWidgetItem(r, m_list);
        if (m_loader)
            it->setIcon(search_sheet_detail::personBadge());
        it->setData(Qt::UserRole, r);
        it->setData(search_sheet_detail::kCurrentRole, current);
        // Read by the entry, the tick drawn after the current one said in words.
        it->setData(Qt::AccessibleTextRole, r);
        if (current)
            it->setData(Qt::AccessibleDescriptionRole, QStringLiteral("Selected"));
        QFont f = m_list->font();
        f.setPixelSize(15);
        f.setBold(current);
        it->setFont(f);
        it->setForeground(current ? KitColors::primary : QColor(0x21, 0x21, 0x21));
    }
    // The order counts. A retry has m_loading and m_failed both set and must show 2; a failure
    // also leaves m_rows empty, so 3 is tested before 1.
    m_body->setCurrentIndex(m_loading && m_loader ? 2 : m_failed ? 3 : m_rows.isEmpty() ? 1 : 0);
}

void SearchSheet::choose(const QString &row) { KitModal::close(this, row); }

void SearchSheet::closeWithoutChoice() { KitModal::close(this); }
