/*
 * Builds what a panel item shows: a learner's issued books, views that other areas register under
 * a builder key, and the calendar page. BooksOutView starts its read from the constructor and
 * refills its one layout at each stage: a spinner, then a failure with Retry, an empty notice or
 * the cards. Views of other areas are looked up in PageRegistry, and a key without a builder gives
 * the not-available label instead.
 */
#include "panel_item_views.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "core/async.h"
#include "nav/route.h"
#include "routes/not_available_page.h"
#include "routes/page_registry.h"
#include "services/resources/books_service.h"
#include "ui/navigator.h"
#include "utils/gateway/sent_for.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/cards/more_info_cards.h"
#include "widgets/input/k_small_spinner.h"
#include "widgets/static/content_not_found.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/layout_reset.h"

namespace panel_item_views_detail {
// Constructing this static object registers the page, so it can be opened by name without the
// caller knowing the class.
const PageRegistry::Add calendarPage(QStringLiteral("CalendarPage"), [](const RouteCtx &) { return new CalendarPage(); });
} // namespace panel_item_views_detail

BooksOutView::BooksOutView(qint64 learnerId, QWidget *parent) : QWidget(parent), m_learnerId(learnerId) {
    setObjectName(QStringLiteral("booksOutView"));
    m_layout = new QVBoxLayout(this);
    // load() uses m_layout at once, so the layout has to exist before this call; the read then
    // goes on after the constructor has returned.
    fireAndForget(load(), QStringLiteral("Books Out"));
}

QCoro::Task<> BooksOutView::load() {
    // The view can be deleted while the read is out, so this guard is tested after the co_await
    // before any member is touched.
    QPointer alive(this);
    LayoutReset::clear(m_layout);
    if (m_learnerId <= 0) { // no learner chosen, or an id that is not a number: nobody to read for
        m_loading = false;
        m_layout->addWidget(KitText::plainLabel(QStringLiteral("This learner's record has no valid learner id."), this), 0,
                            Qt::AlignHCenter);
        co_return;
    }
    m_loading = true;
    auto *spinner = new KSmallSpinner(28, QColor(0x32, 0x79, 0xB6), this);
    spinner->setObjectName(QStringLiteral("booksOutSpinner"));
    m_layout->addWidget(spinner, 0, Qt::AlignHCenter);
    // Taken before the request, so that stillHere() below compares with the moment of asking and
    // not with the moment of the answer.
    const SentFor askedFor = SentFor::now();
    HeldBooks held = co_await BooksService::fetchSpecificUserBooksKept(100, 0, QString::number(m_learnerId));
    if (!alive)
        co_return;
    std::optional<QList<BooksModel>> &read = held.books;
    if (!askedFor.stillHere())
        read.reset(); // the last school's learner's books: not listed at the school chosen since
    // Cleared before Retry can appear, because its handler ignores presses while m_loading is
    // true.
    m_loading = false;
    LayoutReset::clear(m_layout);
    if (!read) {
        // Not "no books issued": the list could not be had, and Retry asks for it again.
        LoadFailedOptions o;
        o.objectName = QStringLiteral("booksOutLoadFailed");
        o.messageName = QStringLiteral("booksOutLoadFailedText");
        o.retryName = QStringLiteral("booksOutRetry");
        o.retryAccessibleName = QStringLiteral("Retry loading books");
        QPointer<BooksOutView> self(this);
        // The m_loading test keeps a second press from starting another load() that would clear
        // and fill the same layout.
        o.onRetry = [self] {
            if (self && !self->m_loading)
                fireAndForget(self->load(), QStringLiteral("Books Out"));
        };
        m_layout->addWidget(new LoadFailedView(QStringLiteral("The books issued could not be loaded."), o));
        co_return;
    }
    if (held.notice) {
        // The offline copy: said above the list, so it does not pass for the books just read.
        auto *notice = new QLabel(*held.notice, this);
        notice->setObjectName(QStringLiteral("booksOutNotice"));
        notice->setWordWrap(true);
        notice->setStyleSheet(QStringLiteral("QLabel#booksOutNotice { background: #FFF3E0; color: #8D4B00; border-radius: 8px; padding: 6px 10px; }"));
        m_layout->addWidget(notice);
    }
    const QList<BooksModel> &books = *read;
    if (books.isEmpty()) {
        m_layout->addWidget(contentNotFound(this));
        co_return;
    }
    // The count is of the books received, and at most 100 were asked for.
    auto *heading = new QLabel(QStringLiteral("Books Issued: <b>%1</b>").arg(books.size()), this);
    heading->setObjectName(QStringLiteral("booksIssued"));
    m_layout->addWidget(heading);
    for (const BooksModel &b : books) {
        const QList<QMap<QString, QString>> entries{
            {{"title", "Title"}, {"desc", b.Bname}},
            {{"title", "Subject"}, {"desc", b.Department}},
            {{"title", "Grade"}, {"desc", b.Grade}},
            {{"title", "ISBN Number"}, {"desc", b.ISBN}, {"newLine", "true"}},
        };
        auto *card = new MoreInfoCards(entries, {}, {}, {}, {}, this);
        card->setObjectName(QStringLiteral("bookCard"));
        m_layout->addWidget(card);
    }
    // Takes up the spare height, so that a short list stays at the top with its cards close
    // together.
    m_layout->addStretch(1);
}

QWidget *PanelItemViews::notAvailableNotice(QWidget *parent) {
    auto *label = new QLabel(NotAvailablePage::text, parent);
    label->setObjectName(QStringLiteral("notAvailableNotice"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setMinimumHeight(120);
    return label;
}

QWidget *PanelItemViews::areaView(const QString &builderKey, qint64 learnerId) {
    if (!PageRegistry::has(builderKey))
        return notAvailableNotice();
    RouteCtx ctx;
    ctx.name = builderKey;
    ctx.builderKey = builderKey;
    // The learner id travels as a number in the arguments, not as text as in the books request
    // above.
    ctx.arguments = Json{{"learnerId", learnerId}};
    return PageRegistry::build(builderKey, ctx);
}

QWidget *PanelItemViews::dailyActivitiesView(qint64 learnerId) {
    return areaView(QStringLiteral("dailyActivities_VIEW"), learnerId);
}

CalendarPage::CalendarPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("calendarPage"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    auto *bar = new PlainAppBar(QStringLiteral("Calendar"), true, {}, this);
    l->addWidget(bar);
    auto *area = new QWidget(this);
    area->setObjectName(QStringLiteral("calendarArea"));
    area->setAttribute(Qt::WA_StyledBackground, true);
    // The area's own background only: set on everything inside, it reached the calendar's scroll
    // bar, whose handle then drew white on white.
    area->setStyleSheet(QStringLiteral("#calendarArea { background: white; }"));
    auto *al = new QVBoxLayout(area);
    auto *box = new QWidget(area);
    box->setObjectName(QStringLiteral("calendarBox"));
    box->setAttribute(Qt::WA_StyledBackground, true);
    box->setStyleSheet(QStringLiteral("#calendarBox { background: white; border: 1px solid #E0E0E0; border-radius: 8px; }"));
    auto *bl = new QVBoxLayout(box);
    if (PageRegistry::has(QStringLiteral("CalendarComponent"))) {
        RouteCtx ctx;
        ctx.builderKey = QStringLiteral("CalendarComponent");
        // Without the has() test a missing calendar area would leave this box to a builder that
        // does not exist.
        bl->addWidget(PageRegistry::build(QStringLiteral("CalendarComponent"), ctx));
    } else {
        bl->addWidget(PanelItemViews::notAvailableNotice(box));
    }
    al->addWidget(box, 1);
    l->addWidget(area, 1);
}
