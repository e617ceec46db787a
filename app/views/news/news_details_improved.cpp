/*
 * Shows the school's news as a scrolling list of cards, with a calendar in its place on request.
 * The widget keeps the user's choice (archived, followed or one category) and the controller holds
 * the articles: a choice starts a fetch, and the controller's change signals make rebuildBody pick
 * the page to show. rebuildRows stands one tall filler in for the articles, and materializeVisible
 * turns the stretch near the viewport into slots and cards as the list scrolls. Waiting work runs
 * in coroutines, which test a QPointer before touching the widget again.
 */
#include "news_details_improved.h"

#include <QCheckBox>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QPointer>
#include <QVBoxLayout>
#include <exception>

#include "controllers/channels/channel_controller.h"
#include "controllers/news/news_controller.h"
#include "core/async.h"
#include <qcoro/qcorotimer.h>
#include "core/console.h"
#include "core/di.h"
#include "core/toaster.h"
#include "plugins/i_audio_player.h"
#include "routes/not_available_page.h"
#include "services/app_navigation.h"
#include "views/activities/tabbed_calendar_view.h"
#include "services/dashboard/dashboard_service.h"
#include "services/news/news_service.h"
#include "services/resources/school_resources_service.h"
#include "ui/after_frame.h"
#include "ui/navigator.h"
#include "utils/gateway/sent_for.h"
#include "utils/news/news_rich_text.h"
#include "utils/platform_utils.h"
#include "utils/top_snack_bar.h"
#include "widgets/utils/relabel_on_language.h"
#include "views/home/home.h"
#include "controllers/identity/user_controller.h"
#include "views/news/news_card.h"
#include "views/news/news_notification_settings.h"
#include "views/news/news_viewer_pages.h"
#include "widgets/builders/k_tab_controller.h"
#include "widgets/buttons/k_button.h"
#include "widgets/buttons/safe_floating_action_button.h"
#include "widgets/input/k_small_spinner.h"
#include "widgets/kit_env.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/kit_keyboard.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"

namespace news_details_improved_detail {
const QColor kBlue(0x32, 0x79, 0xB6);

// One row of the feed: a placeholder of fixed height until its card is built, then the card
// filling the row. The feed's layout asks every row for its height at each pass, at two widths
// (the list's and its size hint's); a card's wrapped texts take a text layout to answer, so the
// row keeps the answers until the card's own layout changes.
class NewsRowSlot : public QWidget {
public:
    // The slot has no layout of its own: setCard and resizeEvent place the card by hand, and
    // questions about size are passed on to it.
    explicit NewsRowSlot(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("newsRowPlaceholder"));
        setFixedHeight(NewsDetailsImproved::kPlaceholderHeight);
    }
    // The card must already be a child of the slot, since the slot keeps a plain pointer and does
    // not reparent it. The new object name matters: materializeVisible reads it to tell which
    // slots still lack a card.
    void setCard(QWidget *card) {
        m_card = card;
        setObjectName(QStringLiteral("newsRow"));
        // setFixedHeight in the constructor set both limits, so both are lifted here; otherwise
        // the card would stay squeezed into the placeholder's height.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        card->setGeometry(rect());
        card->show();
        forget();
    }
    bool hasHeightForWidth() const override { return m_card && m_card->hasHeightForWidth(); }
    int heightForWidth(int w) const override {
        if (!m_card)
            return QWidget::heightForWidth(w);
        for (const auto &[width, height] : m_heights)
            if (width == w)
                return height;
        const int h = m_card->heightForWidth(w);
        // Four widths are kept and the oldest goes first. Two widths are asked for in a pass, so
        // the answers for the width before a resize can still be there after it.
        if (m_heights.size() >= 4)
            m_heights.removeFirst();
        m_heights.append({w, h});
        return h;
    }
    QSize sizeHint() const override {
        if (!m_card)
            return QWidget::sizeHint();
        // An invalid size means "not asked since the last change"; forget() puts it back to that.
        if (!m_hint.isValid())
            m_hint = m_card->sizeHint();
        return m_hint;
    }
    QSize minimumSizeHint() const override {
        if (!m_card)
            return QWidget::minimumSizeHint();
        if (!m_minimum.isValid())
            m_minimum = m_card->minimumSizeHint();
        return m_minimum;
    }

protected:
    bool event(QEvent *e) override {
        // The card's layout changed (a picture arrived, the header form switched): ask again.
        if (e->type() == QEvent::LayoutRequest && m_card) {
            // Without a layout in the slot, a change in the card's size hint ends here as a
            // LayoutRequest. updateGeometry() carries it on to the list's layout, and the kept
            // answers are dropped before that, or the list would be laid out with the old height.
            forget();
            updateGeometry();
        }
        return QWidget::event(e);
    }
    void resizeEvent(QResizeEvent *e) override {
        QWidget::resizeEvent(e);
        if (m_card)
            m_card->setGeometry(rect());
    }

private:
    void forget() {
        m_heights.clear();
        m_hint = QSize();
        m_minimum = QSize();
    }
    QWidget *m_card = nullptr;
    mutable QList<QPair<int, int>> m_heights; // width -> height, the last few asked
    mutable QSize m_hint;
    mutable QSize m_minimum;
};

char16_t glyph(const char *name) { return MaterialIcons::byName(QString::fromLatin1(name)); }

// The chip naming what the feed shows. A category's name may be long: held whole on one line it
// made the feed wider than the window, pushing the category menu and the options out of it. The
// chip asks for the whole name's width and, given less, shows it cut with an ellipsis; a screen
// reader and its tool tip have it whole.
class ModeChip : public QLabel {
public:
    ModeChip() {
        setTextFormat(Qt::PlainText); // category names
        setObjectName(QStringLiteral("newsModeChip"));
        setStyleSheet(QStringLiteral("background: #E8F0F8; border-radius: 10px; padding: 2px 10px;"));
    }
    // The label is first given the whole name and fit() then shortens it to the room there is.
    // updateGeometry() is needed besides, because the hints depend on m_name and the shown text
    // may come out the same as before.
    void setName(const QString &name) {
        m_name = name;
        setAccessibleName(name);
        KitText::setPlainToolTip(this, name);
        setText(name);
        fit();
        updateGeometry();
    }
    // Built from m_name and not from the shown text: a chip that has been cut would otherwise ask
    // for its cut width and could not grow back when the window widens.
    QSize sizeHint() const override { return {around() + fontMetrics().horizontalAdvance(m_name), QLabel::sizeHint().height()}; }
    // Three letters and an ellipsis are the least a layout may leave. A QLabel without word wrap
    // gives its full text as its minimum, which would hold the header wide.
    QSize minimumSizeHint() const override {
        return {around() + fontMetrics().horizontalAdvance(m_name.left(3) + QStringLiteral("…")), QLabel::minimumSizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent *e) override {
        QLabel::resizeEvent(e);
        fit();
    }
    void showEvent(QShowEvent *e) override {
        QLabel::showEvent(e);
        fit();
    }

private:
    // What the label adds around its text (its padding and margins).
    int around() const { return QLabel::sizeHint().width() - fontMetrics().horizontalAdvance(text()); }
    // Does nothing while the chip is hidden, as its width is not settled until it is laid out;
    // showEvent runs it again. With 20 pixels around the text, a name 150 wide in a chip 120 wide
    // has room for 100 and is cut, and in a chip 170 wide it is shown whole.
    void fit() {
        if (!isVisible())
            return;
        // Measured as the size asked for was: the ellipsis' own measure cuts a name given just its width.
        const int room = width() - around();
        const QString shown =
            fontMetrics().horizontalAdvance(m_name) <= room ? m_name : fontMetrics().elidedText(m_name, Qt::ElideRight, room);
        // setText makes the label ask for a new layout, so it is skipped when the text stays as it
        // is; this runs from resizeEvent, inside a layout pass.
        if (shown != text())
            setText(shown);
    }
    QString m_name;
};

// Returns a button that belongs to `parent`, or with a null parent to the layout's widget once the
// caller adds it. Strong focus is set because a tool button by default takes the keyboard by Tab
// but not by a click.
QToolButton *toolButton(const char *icon, const QString &name, const char *objectName, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setAccessibleName(name);
    b->setToolTip(name);
    b->setIcon(MaterialIcons::icon(glyph(icon), QColor(0x42, 0x42, 0x42)));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

// One row of a sheet: icon, title over subtitle, an optional control at the end.
QPushButton *sheetRow(const char *icon, const QColor &color, const QString &title, const QString &subtitle,
                      const char *objectName, QWidget *trailing = nullptr) {
    // Made without a parent: the sheet's layout takes it over when the caller adds it. The
    // trailing control is taken over by the row in the same way and handles its own clicks, so a
    // caller that passes one has to connect both it and the row.
    auto *row = new QPushButton;
    row->setObjectName(QString::fromLatin1(objectName));
    row->setAccessibleName(title);
    row->setFlat(true);
    row->setMinimumHeight(56);
    row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; } QPushButton:focus { background: #EEF4FA; }"));
    auto *l = new QHBoxLayout(row);
    l->addWidget(MaterialIcons::label(glyph(icon), 24, color));
    auto *texts = new QVBoxLayout;
    auto *t = new QLabel(title, row);
    t->setStyleSheet(QStringLiteral("font-weight: 600;"));
    texts->addWidget(t);
    texts->addWidget(new QLabel(subtitle, row));
    l->addLayout(texts, 1);
    if (trailing)
        l->addWidget(trailing);
    return row;
}

QWidget *sheetTitle(const QString &text, bool closeButton) {
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    auto *t = new QLabel(text, w);
    t->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 18px;"));
    l->addWidget(t, 1);
    if (closeButton) {
        auto *close = toolButton("close", QStringLiteral("Close"), "newsSheetClose", w);
        QObject::connect(close, &QToolButton::clicked, [] { Navigator::instance().back(); });
        l->addWidget(close);
    }
    return w;
}

// The home screen that holds the feed, when it does.
Home *homeOf(QWidget *w) {
    // The search starts at the widget itself and goes up through its parents; the result is null
    // when the feed stands on a page of its own, and callers have to allow for that.
    for (QWidget *p = w; p; p = p->parentWidget())
        if (auto *home = qobject_cast<Home *>(p))
            return home;
    return nullptr;
}
// What became of an article's delete (sent without the gateway's pop-up).
void tellDeleted(const NewsWrite &outcome) {
    // The unknown outcome is tested before `ok`, so that a reply that did not come is not reported
    // as a refusal. The user is told to look first, as the article may be gone already.
    if (outcome.outcomeUnknown)
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("No reply came in time: the article may have been deleted. "
                                                                   "Please check the news feed before deleting it again."));
    else if (!outcome.ok) // a refusal shows the backend's own words
        TopSnackBar::error(QStringLiteral("Error"), outcome.message.isEmpty() ? QStringLiteral("Failed to delete news article") : outcome.message);
    else
        TopSnackBar::success(QStringLiteral("Success"), QStringLiteral("News article deleted successfully"));
}
} // namespace news_details_improved_detail

// `selectedNewsCategory` is a category's id written as text, compared in initializeNews. The order
// of the steps below counts: the overlays must exist before placeOverlays can run, and the pages
// of both stacks are addressed later by the order in which they are added.
NewsDetailsImproved::NewsDetailsImproved(std::optional<QString> selectedNewsCategory, QWidget *parent)
    : QWidget(parent), m_routeCategory(std::move(selectedNewsCategory)) {
    using namespace news_details_improved_detail;
    setObjectName(QStringLiteral("newsFeed"));
    // The background is painted, not styled: a style sheet here would style every card below it.
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(8, 8, 8, 0);
    col->setSpacing(8);
    buildHeader();
    col->addWidget(m_headerBox);

    // Page 0 is the list area and page 1 the calendar's slot; setShowCalendar relies on these
    // numbers.
    m_area = new QStackedWidget(this);
    auto *listArea = new QWidget(m_area);
    auto *ll = new QVBoxLayout(listArea);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->setSpacing(0);
    m_refreshLine = new QProgressBar(listArea);
    m_refreshLine->setObjectName(QStringLiteral("newsRefreshLine"));
    // An empty range makes the bar run as a busy indicator, since there is no progress to measure.
    m_refreshLine->setRange(0, 0);
    m_refreshLine->setFixedHeight(2);
    m_refreshLine->setTextVisible(false);
    m_refreshLine->setVisible(DashboardService::isRefreshing().get());
    ll->addWidget(m_refreshLine);
    connect(&DashboardService::isRefreshing(), &Notifier::changed, this,
            [this] { m_refreshLine->setVisible(DashboardService::isRefreshing().get()); });
    // Why the list is what it is when it did not come from the backend just now (offline, an old
    // kept copy, none kept): an empty feed must not read as "no news" when it could not be loaded.
    m_notice = new QLabel(listArea);
    m_notice->setObjectName(QStringLiteral("newsNotice"));
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setWordWrap(true);
    m_notice->setStyleSheet(QStringLiteral("QLabel#newsNotice { background: #FFF3E0; color: #8D4B00; border-radius: 8px; padding: 6px 10px; }"));
    m_notice->hide();
    ll->addWidget(m_notice);

    // The pages are added as 0 loading, 1 list, 2 empty and 3 load failed. rebuildBody selects
    // them by number, so a page put in between has to be matched there.
    m_body = new QStackedWidget(listArea);
    auto *loading = new QWidget(m_body);
    auto *lo = new QVBoxLayout(loading);
    lo->addStretch(1);
    auto *spinner = new KSmallSpinner(32, QColor(), loading); // the progress circle, said "Loading"
    spinner->setObjectName(QStringLiteral("newsLoadingSpinner"));
    lo->addWidget(spinner, 0, Qt::AlignHCenter);
    m_loadingText = new QLabel(loading);
    m_loadingText->setObjectName(QStringLiteral("newsLoadingText"));
    m_loadingText->setAlignment(Qt::AlignCenter);
    lo->addWidget(m_loadingText);
    m_loadingDetail = new QLabel(loading);
    m_loadingDetail->setObjectName(QStringLiteral("newsLoadingDetail"));
    m_loadingDetail->setAlignment(Qt::AlignCenter);
    m_loadingDetail->setStyleSheet(QStringLiteral("font-size: 12px; color: #757575;"));
    lo->addWidget(m_loadingDetail);
    lo->addStretch(1);
    m_body->addWidget(loading);

    m_list = new QScrollArea(m_body);
    m_list->setObjectName(QStringLiteral("newsList"));
    m_list->setAccessibleName(QStringLiteral("News articles"));
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    auto *rows = new QWidget(m_list);
    rows->setObjectName(QStringLiteral("newsRows"));
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(4, 4, 4, 80);
    m_rowsLayout->setSpacing(12);
    // The stretch stays last because rows are inserted by index in front of it. It takes up spare
    // height, so a short feed sits at the top and its rows are not pulled apart.
    m_rowsLayout->addStretch(1);
    m_list->setWidget(rows);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) { onScroll(v); });
    // Rows made while the feed was hidden (another home tab, the loading view) get their cards
    // once the list is shown.
    m_list->installEventFilter(this);
    m_body->addWidget(m_list);

    auto *empty = new QWidget(m_body);
    empty->setObjectName(QStringLiteral("newsEmpty"));
    auto *eo = new QVBoxLayout(empty);
    eo->addStretch(1);
    auto *bigIcon = MaterialIcons::label(glyph("article"), 64, QColor(0xBD, 0xBD, 0xBD));
    bigIcon->setAlignment(Qt::AlignCenter);
    eo->addWidget(bigIcon, 0, Qt::AlignHCenter);
    auto *none = new QLabel(empty);
    textInLanguage(none, [] {
        return KitEnv::localized(QStringLiteral("No news available"), QStringLiteral("Geen nuus beskikbaar nie"),
                                 QStringLiteral("Azikho izindaba ezitholakalayo"));
    });
    none->setAlignment(Qt::AlignCenter);
    none->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    eo->addWidget(none);
    auto *later = new QLabel(QStringLiteral("Check back later for updates"), empty);
    later->setAlignment(Qt::AlignCenter);
    eo->addWidget(later);
    eo->addStretch(1);
    m_body->addWidget(empty);
    // No articles and a notice saying why (no kept copy, a failed read): that one message, with
    // Retry, in place of "No news available" under it.
    LoadFailedOptions failed;
    failed.objectName = QStringLiteral("newsLoadFailed");
    failed.messageName = QStringLiteral("newsLoadFailedText");
    failed.retryName = QStringLiteral("newsRetry");
    failed.retryText = KitEnv::localized(QStringLiteral("Retry"), QStringLiteral("Probeer Weer"), QStringLiteral("Zama Futhi"));
    failed.retryAccessibleName = KitEnv::localized(QStringLiteral("Retry loading the news"), QStringLiteral("Probeer weer om die nuus te laai"),
                                                   QStringLiteral("Zama futhi ukulayisha izindaba"));
    failed.icon = true;
    failed.fill = true;
    failed.onRetry = [this] { fireAndForget(refreshNews(), QStringLiteral("Refresh news")); };
    m_failed = new LoadFailedView(QString(), failed, m_body);
    m_body->addWidget(m_failed);
    ll->addWidget(m_body, 1);
    m_area->addWidget(listArea);

    // The school calendar is made the first time calendar mode is shown.
    auto *calendar = new QWidget(m_area);
    calendar->setObjectName(QStringLiteral("newsCalendarSlot"));
    m_area->addWidget(calendar);
    col->addWidget(m_area, 1);

    // Overlays: the compact bar, the sports hub and the add-news button.
    m_miniBar = new QWidget(this);
    m_miniBar->setObjectName(QStringLiteral("newsMiniBar"));
    m_miniBar->setAutoFillBackground(true);
    m_miniBar->setStyleSheet(QStringLiteral("QWidget#newsMiniBar { background: white; border-radius: 12px; }"));
    auto *mb = new QHBoxLayout(m_miniBar);
    mb->setContentsMargins(12, 4, 4, 4);
    // modeChip() hands back a ModeChip as a plain QWidget. refreshMiniBarChip casts this pointer
    // down again without a check, so nothing but a chip from modeChip() may be stored in it.
    m_miniChip = static_cast<QLabel *>(modeChip());
    mb->addWidget(m_miniChip);
    mb->addStretch(1);
    mb->addWidget(categoryMenuButton(true));
    mb->addWidget(optionsButton());
    m_miniBar->hide();

    auto *sports = toolButton("sports_rugby", QStringLiteral("Sports Hub"), "newsSportsHub", this);
    sports->setIconSize(QSize(28, 28));
    sports->setStyleSheet(QStringLiteral("QToolButton { background: white; border-radius: 22px; } QToolButton:focus { border: 2px solid #3279B6; }"));
    sports->setFixedSize(44, 44);
    // Lifted off the white cards it floats over, as the add button is.
    auto *lift = new QGraphicsDropShadowEffect(sports);
    lift->setBlurRadius(10);
    lift->setOffset(0, 2);
    lift->setColor(QColor(0, 0, 0, 90));
    sports->setGraphicsEffect(lift);
    connect(sports, &QToolButton::clicked, this,
            [] { fireAndForget(AppNavigation::toNamed(QStringLiteral("/sports-hub")), QStringLiteral("/sports-hub")); });
    // Set before updateAddButton(), which places the overlays when it makes the add button and
    // takes a non-null sports button as the sign that they can be placed.
    m_sportsButton = sports;
    updateAddButton();
    // The teacher's record (and with it the news-editor right) often arrives after the feed is built.
    if (auto *users = Di::tryFind<UserController>())
        connect(&users->teacherRecord, &Notifier::changed, this, &NewsDetailsImproved::updateAddButton);

    if (auto *c = news()) {
        // One controller signal covers the loading state and the articles; rebuildBody compares
        // what it finds with what is shown, so a signal that changes nothing leaves the built
        // cards alone.
        connect(c, &Notifier::changed, this, [this] { rebuildBody(); });
        connect(&c->newsNotice, &Notifier::changed, this, [this] { rebuildBody(); });
        // New categories can change the chosen category's name and the header's form, so the
        // header is redone. Cards already built are handed the new list; cards built later read it
        // from the controller in materializeVisible.
        connect(&c->newsCategories, &Notifier::changed, this, [this] {
            rebuildHeaderContent();
            if (auto *now = news())
                for (NewsCard *card : builtCards())
                    card->setCategories(now->newsCategories.get());
        });
    }
    // The header's toggle follows a language switch made while the list is open (its cards relabel
    // themselves).
    relabelOnLanguageChange(this, [this] { rebuildHeaderContent(); });
    // The signals connected above report later changes and say nothing of the present state, so
    // header and body are filled once by hand.
    rebuildHeaderContent();
    rebuildBody();
    afterFrame(this, [this] {
        fireAndForget(initializeNews(), QStringLiteral("News start-up"));
        fireAndForget(loadSchoolDocumentsUrl(), QStringLiteral("School documents link"));
    });
}

// m_player is null until a voice note has started. stop() is itself asynchronous and is left to
// finish after the widget has gone.
NewsDetailsImproved::~NewsDetailsImproved() {
    // The screen's one player stops with it.
    if (m_player)
        fireAndForget(m_player->stop(), QStringLiteral("Stop voice note"));
}

// The controller is looked up at each use and may be null. Code that resumes after a co_await
// calls this again and does not go on with the pointer it had before.
NewsController *NewsDetailsImproved::news() const { return Di::tryFind<NewsController>(); }

// An empty string stands for "no channel controller"; loadSchoolDocumentsUrl also takes it as the
// sign that there is nothing to ask for.
QString NewsDetailsImproved::schoolId() {
    auto *channels = Di::tryFind<ChannelController>();
    return channels ? channels->selectedChannel.get().ChannelID : QString();
}

// The followed mode is tested first because m_selectedCategory can hold a category while it is on:
// applyDefaultCategory fills it in whatever the mode.
QString NewsDetailsImproved::modeLabel() const {
    if (m_showAllFollowed)
        return allFollowed();
    return m_selectedCategory ? m_selectedCategory->name : QStringLiteral("News");
}

// ---- header ------------------------------------------------------------------------------

void NewsDetailsImproved::buildHeader() {
    m_headerBox = new QWidget(this);
    m_headerBox->setObjectName(QStringLiteral("newsHeader"));
    m_headerBox->setAutoFillBackground(true);
    m_headerBox->setStyleSheet(QStringLiteral("QWidget#newsHeader { background: white; border-radius: 12px; }"));
    auto *l = new QHBoxLayout(m_headerBox);
    l->setContentsMargins(8, 4, 8, 4);
}

// Makes the choice fit the present list of categories. A chosen category that is no longer listed,
// or no choice at all, gives the controller's default. It does not touch the followed mode, so
// methods that read the choice have to test that flag before the category.
void NewsDetailsImproved::applyDefaultCategory() {
    auto *c = news();
    if (!c)
        return;
    const QList<NewsCategory> &cats = c->newsCategories.get();
    // The same category by its id, under its current name (a renamed category stays chosen).
    if (m_selectedCategory)
        for (const NewsCategory &cat : cats)
            if (cat.id == m_selectedCategory->id) {
                m_selectedCategory = cat;
                return;
            }
    m_selectedCategory = NewsController::defaultCategoryOf(cats);
}

// Shows the header for the present state. It first settles the category, since the chip, the label
// in the key and the later fetch read it, and then either keeps the old content or builds new
// content and hands the keyboard over. Without categories there is no content, just an empty
// strip.
void NewsDetailsImproved::rebuildHeaderContent() {
    using namespace news_details_improved_detail;
    auto *l = static_cast<QHBoxLayout *>(m_headerBox->layout());
    auto *c = news();
    const bool shown = c && !c->newsCategories.get().isEmpty();
    if (shown)
        applyDefaultCategory();
    refreshMiniBarChip();
    const bool narrow = isNarrow();
    // Built anew (style sheets, icons, polish: about a millisecond) only when what it shows changed.
    const QString key = QStringList{QString::number(int(narrow)), QString::number(int(m_showCalendar)),
                                    QString::number(int(!m_docsUrl.isEmpty())), modeLabel(),
                                    QString::number(int(KitEnv::language()))}
                            .join(QLatin1Char('\n'));
    if (shown && m_headerContent && key == m_headerKey) {
        // A click on the toggle already selected unchecks it: the selection is put back.
        if (auto *news = m_headerContent->findChild<QPushButton *>(QStringLiteral("newsToggleNews")))
            news->setChecked(!m_showCalendar);
        if (auto *calendar = m_headerContent->findChild<QPushButton *>(QStringLiteral("newsToggleCalendar")))
            calendar->setChecked(m_showCalendar);
        return;
    }
    // The control with the keyboard goes with the old content: its new self takes the keyboard over.
    QString keyboardOn;
    // The focus is read by object name before the old content leaves, because the new controls
    // carry the same names.
    if (m_headerContent) {
        if (QWidget *focused = window()->focusWidget(); focused && m_headerContent->isAncestorOf(focused))
            keyboardOn = focused->objectName();
        l->removeWidget(m_headerContent);
        // deleteLater and not delete: this method can run inside the click of one of these
        // buttons, by way of setShowCalendar, and the button has to outlive its own signal.
        m_headerContent->deleteLater();
        m_headerContent = nullptr;
    }
    m_headerKey.clear();
    if (!shown) {
        // The minimum height keeps a thin strip where the header will be once the categories
        // arrive.
        m_headerBox->setMinimumHeight(16);
        return;
    }
    m_headerKey = key;
    m_headerContent = new QWidget(m_headerBox);
    auto *h = new QHBoxLayout(m_headerContent);
    h->setContentsMargins(0, 0, 0, 0);

    auto *toggle = new QWidget(m_headerContent);
    toggle->setObjectName(QStringLiteral("newsToggle"));
    toggle->setStyleSheet(QStringLiteral("QWidget#newsToggle { background: #EEEEEE; border-radius: 10px; }"));
    auto *tl = new QHBoxLayout(toggle);
    tl->setContentsMargins(2, 2, 2, 2);
    // The lambda may capture by reference because it is called just below and not kept. The click
    // handler inside it lives as long as the button, so it copies `calendar`.
    auto toggleButton = [&](const char *icon, const QString &label, bool selected, const char *name, bool calendar) {
        auto *b = new QPushButton(label, toggle);
        b->setObjectName(QString::fromLatin1(name));
        b->setAccessibleName(label);
        if (!narrow)
            b->setIcon(MaterialIcons::icon(glyph(icon), selected ? Qt::white : QColor(0x42, 0x42, 0x42), 18));
        b->setCheckable(true);
        b->setChecked(selected);
        b->setStyleSheet(selected ? QStringLiteral("QPushButton { background: #3279B6; color: white; border-radius: 8px; padding: 4px 10px; }")
                                  : QStringLiteral("QPushButton { background: transparent; border-radius: 8px; padding: 4px 10px; }"
                                                   "QPushButton:focus { border: 1px solid #3279B6; }"));
        connect(b, &QPushButton::clicked, this, [this, calendar] { setShowCalendar(calendar); });
        tl->addWidget(b);
    };
    toggleButton("article", KitEnv::localized(QStringLiteral("News"), QStringLiteral("Nuus"), QStringLiteral("Izindaba")),
                 !m_showCalendar, "newsToggleNews", false);
    toggleButton("calendar_today",
                 KitEnv::localized(QStringLiteral("Calendar"), QStringLiteral("Kalender"), QStringLiteral("Ikhalenda")),
                 m_showCalendar, "newsToggleCalendar", true);
    h->addWidget(toggle);
    if (!m_docsUrl.isEmpty()) {
        auto *docs = new QPushButton(MaterialIcons::icon(glyph("folder"), kBlue, 18), QStringLiteral("Documents"), m_headerContent);
        docs->setObjectName(QStringLiteral("newsDocuments"));
        docs->setAccessibleName(QStringLiteral("Documents"));
        docs->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: #3279B6; border: 1px solid #3279B6; "
                                           "border-radius: 10px; padding: 4px 10px; }"
                                           "QPushButton:focus { border: 2px solid #3279B6; }"));
        connect(docs, &QPushButton::clicked, this, [this] { openSchoolDocuments(); });
        h->addWidget(docs);
    }
    // The chip names the news choice, so calendar mode leaves it out; a narrow header leaves it
    // out too and saves further room by dropping the toggle's icons.
    if (!m_showCalendar && !narrow)
        h->addWidget(modeChip());
    h->addStretch(1);
    if (!m_showCalendar)
        h->addWidget(categoryMenuButton(false));
    h->addWidget(optionsButton());
    l->addWidget(m_headerContent);
    if (!keyboardOn.isEmpty()) {
        // A control the new content has not (the chip's menu in calendar mode) leaves it on the
        // options button, which every form of the header has.
        QWidget *to = m_headerContent->findChild<QWidget *>(keyboardOn);
        if (!to || to->isHidden())
            to = m_headerContent->findChild<QWidget *>(QStringLiteral("newsOptions"));
        if (to)
            to->setFocus(Qt::OtherFocusReason);
    }
}

// The chip has no parent yet; adding it to a layout gives it one.
QWidget *NewsDetailsImproved::modeChip() {
    auto *chip = new news_details_improved_detail::ModeChip; // the mini bar's chip is one too
    chip->setName(modeLabel());
    return chip;
}

void NewsDetailsImproved::refreshMiniBarChip() {
    if (m_miniChip)
        static_cast<news_details_improved_detail::ModeChip *>(m_miniChip)->setName(modeLabel());
}

QWidget *NewsDetailsImproved::optionsButton() {
    auto *b = news_details_improved_detail::toolButton("more_vert", QStringLiteral("News Options"), "newsOptions", nullptr);
    connect(b, &QToolButton::clicked, this, [this] { showOptionsMenu(); });
    return b;
}

// The header's menu and the compact bar's menu differ in the entry for all followed categories and
// in their object names, which have to differ for the header's search by name.
QWidget *NewsDetailsImproved::categoryMenuButton(bool withAllFollowed) {
    using namespace news_details_improved_detail;
    auto *b = toolButton("arrow_drop_down", QStringLiteral("Select Category"),
                         withAllFollowed ? "newsMiniCategoryMenu" : "newsCategoryMenu", nullptr);
    b->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(b);
    // The entries are made each time the menu opens, so they show the categories and the choice of
    // that moment and nothing has to keep the menu up to date. clear() also deletes the entries of
    // the last time, as the menu owns them.
    connect(menu, &QMenu::aboutToShow, this, [this, menu, withAllFollowed] {
        menu->clear();
        auto mark = [](QAction *a, bool on) {
            a->setCheckable(true);
            a->setChecked(on);
        };
        if (withAllFollowed) {
            QAction *all = menu->addAction(MaterialIcons::icon(MaterialIcons::byName(QStringLiteral("favorite")), kBlue), allFollowed());
            mark(all, m_showAllFollowed);
            connect(all, &QAction::triggered, this, [this] { chooseCategory(allFollowed()); });
            menu->addSeparator();
        }
        if (auto *c = news())
            for (const NewsCategory &cat : c->newsCategories.get()) {
                if (cat.name.isEmpty())
                    continue;
                QAction *a = menu->addAction(KitKeyboard::shownAsWritten(cat.name)); // an "&" is no shortcut
                // By id: two categories of one name are still two choices.
                mark(a, m_selectedCategory && m_selectedCategory->id == cat.id);
                // The id is copied because `cat` refers into the controller's list, which may have
                // been replaced by the time the entry is picked.
                const int id = cat.id;
                connect(a, &QAction::triggered, this, [this, id] { chooseCategoryId(id); });
            }
    });
    b->setMenu(menu);
    return b;
}

// Takes a name, with the label of the followed mode standing for that mode, and leaves the rest to
// chooseCategoryId. A name that is not listed clears the choice, and applyDefaultCategory then
// fills in the default when showChoice rebuilds the header.
void NewsDetailsImproved::chooseCategory(const QString &value) {
    if (value == allFollowed()) {
        m_selectedCategory.reset();
        m_showAllFollowed = true;
        showChoice();
        return;
    }
    if (auto *c = news())
        for (const NewsCategory &cat : c->newsCategories.get())
            if (cat.name == value)
                return chooseCategoryId(cat.id);
    m_selectedCategory.reset();
    m_showAllFollowed = false;
    showChoice();
}

// An id that is not found leaves the choice empty until showChoice has the header fill in the
// default. Choosing a category ends the followed mode but leaves the archived setting as it is.
void NewsDetailsImproved::chooseCategoryId(int id) {
    m_selectedCategory.reset();
    if (auto *c = news())
        for (const NewsCategory &cat : c->newsCategories.get())
            if (cat.id == id) {
                m_selectedCategory = cat;
                break;
            }
    m_showAllFollowed = false;
    showChoice();
}

// The header goes first because rebuilding it settles m_selectedCategory, which startLoadForChoice
// reads. In the other order a cleared choice would load nothing.
void NewsDetailsImproved::showChoice() {
    rebuildHeaderContent();
    startLoadForChoice();
    if (auto *c = news())
        c->update();
}

// Archived comes before followed, and followed before the single category. reloadCurrentView keeps
// the same order, and the two have to agree, or a refresh would show another list than the choice
// did.
void NewsDetailsImproved::startLoadForChoice() {
    auto *c = news();
    if (!c)
        return;
    // The archive is read for one category, so without a category there is nothing to ask for.
    if (m_showArchived) {
        if (m_selectedCategory)
            fireAndForget(c->fetchNewsArchived(m_selectedCategory), QStringLiteral("Archived news"));
    } else if (m_showAllFollowed) {
        fireAndForget(c->fetchNewsFromFollowedCategories(schoolId()), QStringLiteral("Followed news"));
    } else if (m_selectedCategory) {
        fireAndForget(c->fetchNews(schoolId(), m_selectedCategory), QStringLiteral("Category news"));
    }
}

// Switches between the list and the calendar. The list page stays alive behind the calendar, so
// its rows and scroll position are there on the way back.
void NewsDetailsImproved::setShowCalendar(bool on) {
    m_showCalendar = on;
    // Finding no calendar view in the slot means that this is the first time. Later calls find it
    // and just switch pages, so the calendar is made once and keeps its state.
    if (on && !m_area->widget(1)->findChild<TabbedCalendarView *>()) {
        QWidget *slot = m_area->widget(1);
        auto *sl = new QVBoxLayout(slot);
        sl->setContentsMargins(0, 0, 0, 0);
        // The calendar keeps this callback, so it holds a guarded pointer to the feed and does
        // nothing once the feed has gone.
        QPointer<NewsDetailsImproved> self(this);
        sl->addWidget(new TabbedCalendarView([self] {
            if (self)
                self->setShowCalendar(false);
        }, slot));
    }
    m_area->setCurrentIndex(on ? 1 : 0);
    rebuildHeaderContent();
}

// ---- start-up --------------------------------------------------------------------------

QCoro::Task<> NewsDetailsImproved::initializeNews() {
    // The widget can be destroyed while a coroutine waits. Its frame lives on with a dangling
    // `this`, so `alive` is tested after a wait and before a member is used.
    QPointer alive(this);
    // A second call while the first is waiting would send the same requests again.
    if (m_isInitializing) {
        Console::line(QStringLiteral("⚠️ _initializeNews already running, skipping duplicate call"));
        co_return;
    }
    m_isInitializing = true;
    // A wait of zero gives the event loop a turn before the state is read, so the tests below see
    // what other start-up work has set by then.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!alive)
        co_return;
    auto *c = news();
    if (DashboardService::aggregatedFetchInProgress) {
        Console::line(QStringLiteral("📦 Aggregated dashboard load in progress, the feed loads nothing itself"));
    } else if (c && !c->newsCategories.get().isEmpty()) {
        Console::line(QStringLiteral("📱 News categories already loaded: ") + QString::number(c->newsCategories.get().size()));
        if (!c->gNewsChannels.get().isEmpty())
            c->isLoading.set(false);
    } else if (c) {
        // The loading page is asked for when there is nothing to show; articles already present
        // stay on screen during the read.
        if (c->gNewsChannels.get().isEmpty())
            c->isLoading.set(true);
        const QString sid = schoolId();
        co_await c->fetchNewsCategory(sid);
        if (!alive)
            co_return;
        c = news();
        if (c && !c->newsCategories.get().isEmpty()) {
            // Without a category from the route the feed opens on all followed categories.
            if (!m_routeCategory) {
                m_selectedCategory.reset();
                m_showAllFollowed = true;
                if (!c->gNewsChannels.get().isEmpty()) {
                    Console::line(QStringLiteral("🔔 News already loaded, preserving existing state (All Followed mode)"));
                    // This return skips the end of the method, so the flag is cleared here too;
                    // left set, it would turn later calls away.
                    m_isInitializing = false;
                    co_return;
                }
                co_await c->fetchNewsFromFollowedCategories(sid);
            } else {
                // The default is set first and the loop replaces it when the route's id is listed.
                // A route of "12" picks the category whose id is 12; an unknown or non-numeric
                // text keeps the default.
                m_selectedCategory = NewsController::defaultCategoryOf(c->newsCategories.get());
                for (const NewsCategory &cat : c->newsCategories.get())
                    if (QString::number(cat.id) == *m_routeCategory) {
                        m_selectedCategory = cat;
                        break;
                    }
                m_showAllFollowed = false;
                co_await c->fetchNews(sid, m_selectedCategory);
            }
            if (!alive)
                co_return;
            if (auto *now = news())
                Console::line(QStringLiteral("📱 News fetch complete - gNewsChannels: ") +
                              QString::number(now->gNewsChannels.get().size()) + QStringLiteral(" items"));
        } else {
            Console::line(QStringLiteral("📱 No news categories for this school"));
        }
    }
    m_isInitializing = false;
    rebuildHeaderContent();
}

// ---- list --------------------------------------------------------------------------------

void NewsDetailsImproved::rebuildBody() {
    // Chooses one page from the controller's state. Loading wins over everything; articles come
    // next; then a notice leads to the failure page, and no notice to the plain empty page.
    // Without a controller the page stays as it was.
    auto *c = news();
    if (!c)
        return;
    const QString notice = c->newsNotice.get().value_or(QString());
    m_notice->setText(notice);
    // This strip is for articles that are shown with a reservation. When there are none, the
    // failure page below carries the same words, and the strip stays hidden so that they do not
    // appear twice.
    m_notice->setVisible(!c->isLoading.get() && !notice.isEmpty() && !c->gNewsChannels.get().isEmpty());
    if (c->isLoading.get()) {
        m_loadingText->setText(m_showAllFollowed ? QStringLiteral("Loading news from all followed categories...")
                                                 : QStringLiteral("Loading news..."));
        const bool detail = m_showAllFollowed && !c->newsCategories.get().isEmpty();
        m_loadingDetail->setVisible(detail);
        if (detail)
            m_loadingDetail->setText(QStringLiteral("Fetching from ") + QString::number(c->followedCategories().size()) +
                                     QStringLiteral(" categories"));
        m_body->setCurrentIndex(0);
        return;
    }
    if (!c->gNewsChannels.get().isEmpty()) {
        // The list is shown first, so the rows in view get their cards in this same pass.
        m_body->setCurrentIndex(1);
        // Rows are rebuilt when the articles differ from those last laid out or the width has
        // moved into another class, which the cards are built for. Other signals keep the cards,
        // and with them the keyboard focus and the scroll position.
        if (m_rowArticles != c->gNewsChannels.get() || m_layoutNarrow != isNarrow() || m_layoutMedium != isMedium())
            rebuildRows();
        return;
    }
    if (!notice.isEmpty())
        m_failed->setMessage(notice);
    m_body->setCurrentIndex(notice.isEmpty() ? 2 : 3);
    // A school with categories but no articles keeps the empty page. With neither, the feed
    // prepares to move to another tab.
    if (!c->newsCategories.get().isEmpty()) {
        Console::line(QStringLiteral("📱 News empty but ") + QString::number(c->newsCategories.get().size()) +
                      QStringLiteral(" categories available - showing empty state"));
    } else if (!m_emptyNavigationScheduled) {
        // Signals can come several times in a row; the flag has the move scheduled once for them.
        m_emptyNavigationScheduled = true;
        afterFrame(this, [this] {
            auto *now = news();
            // The state is read again because a load may have started or ended since this was
            // scheduled.
            if (now && now->gNewsChannels.get().isEmpty() && now->newsCategories.get().isEmpty() && !now->isLoading.get()) {
                Console::line(QStringLiteral("📱 No news or categories available - navigating away"));
                handleEmptyNews();
            } else {
                Console::line(QStringLiteral("📱 News loaded during frame, cancelling navigation"));
            }
        });
    }
}

// Takes down the present rows and sets up new ones without building an article's row yet. The
// layout's order from the top is: the teacher's legend, the article slots, the filler m_rest, the
// one-pixel last row, the stretch. Indexes elsewhere count on this order.
void NewsDetailsImproved::rebuildRows() {
    auto *c = news();
    QWidget *rows = m_list->widget();
    // The rows are made and shown while their parent is hidden: a child shown inside a visible
    // parent lays out that parent's whole list there and then.
    const bool rowsShown = !rows->isHidden();
    rows->hide();
    QList<QWidget *> old = m_rows;
    // m_rest and m_lastRow may be null (before the first build, or for a teacher), hence the test
    // in the loop.
    old << m_rest << m_lastRow;
    for (QWidget *row : std::as_const(old)) {
        if (!row)
            continue;
        m_rowsLayout->removeWidget(row);
        row->hide();
        // The row may be handling the event that led here, so it is hidden now and deleted once
        // control is back in the event loop.
        row->deleteLater();
    }
    m_rows.clear();
    m_rest = nullptr;
    m_lastRow = nullptr;
    // The rows work from this copy: article row i shows m_rowArticles[i], whatever happens to the
    // controller's list before the next rebuild. rebuildBody also compares against it.
    m_rowArticles = c ? c->gNewsChannels.get() : QList<NewsModel>{};
    m_layoutNarrow = isNarrow();
    m_layoutMedium = isMedium();
    int at = 0;
    // m_rows holds the legend as well when there is one, so article i is found at
    // m_firstArticleRow + i.
    m_firstArticleRow = 0;
    if (Home::isTeacher) {
        QWidget *legend = NewsCard::statusIndicator(rows);
        m_rowsLayout->insertWidget(at++, legend);
        m_rows.append(legend);
        m_firstArticleRow = 1;
    }
    // The articles' rows are made as they come into view; until then one widget holds the height
    // their placeholders would, so the list's length and scroll range are the whole feed's.
    m_rest = new QWidget(rows);
    m_rest->setObjectName(QStringLiteral("newsRowsAhead"));
    m_rowsLayout->insertWidget(at++, m_rest);
    // At this point the whole list is ahead. The call sets the filler's height, or hides it for an
    // empty list.
    setRowsAhead(int(m_rowArticles.size()));
    if (!Home::isTeacher) {
        m_lastRow = new QWidget(rows);
        m_lastRow->setFixedHeight(1);
        m_rowsLayout->insertWidget(at++, m_lastRow);
    }
    for (QWidget *row : std::as_const(m_rows))
        row->show();
    m_rest->setVisible(!m_rowArticles.isEmpty());
    if (m_lastRow)
        m_lastRow->show();
    rows->setVisible(rowsShown);
    // Called now for the rows whose place is already known, and again through afterFrame for the
    // case that the list is not yet shown or not at its final size.
    afterFrame(this, [this] { materializeVisible(); });
    materializeVisible();
}

// Counts the rows the feed stands for, made or not. Five articles give 1 + 5 + 0 = 6 for a
// teacher, with the legend, and 0 + 5 + 1 = 6 for others, with the last row. Before the first
// build it is 0.
int NewsDetailsImproved::rowCount() const {
    if (!m_rest)
        return 0;
    return m_firstArticleRow + int(m_rowArticles.size()) + (m_lastRow ? 1 : 0);
}

// Slots are made from the top without gaps, so this number is also the index of the first article
// that has no slot yet.
int NewsDetailsImproved::madeArticleRows() const { return int(m_rows.size()) - m_firstArticleRow; }

// For 10 articles ahead the filler is 10 placeholders and 9 gaps tall. Making 3 slots leaves 7
// placeholders and 6 gaps, and the slots bring 3 placeholders and 3 gaps, so the list's total
// height does not move. With none ahead the filler is hidden and takes no room.
void NewsDetailsImproved::setRowsAhead(int count) {
    // As tall as `count` placeholders with the list's spacing between them.
    if (count > 0)
        m_rest->setFixedHeight(count * kPlaceholderHeight + (count - 1) * m_rowsLayout->spacing());
    else
        m_rest->hide();
}

// Turns the top part of the filler into empty slots, down to `bottom` in the rows widget's
// coordinates. The caller must have brought the layout up to date, since m_rest's position says
// where the next slot would start.
void NewsDetailsImproved::makeRowsUpTo(int bottom) {
    const int made = madeArticleRows();
    const int total = int(m_rowArticles.size());
    if (made >= total || m_rest->isHidden() || m_rest->y() > bottom)
        return;
    // Every row whose placeholder would start above `bottom`.
    const int step = kPlaceholderHeight + m_rowsLayout->spacing();
    // With 2.5 steps between the filler's top and `bottom`, slots start at 0, 1 and 2 steps, so 2
    // + 1 = 3 are made. The minimum keeps the number within the articles left.
    const int more = std::min(total - made, (bottom - m_rest->y()) / step + 1);
    // Shown with the layout off, then laid out once: each row shown inside the visible list would
    // lay the whole list out.
    m_rowsLayout->setEnabled(false);
    const int at = m_rowsLayout->indexOf(m_rest);
    QWidget *rows = m_list->widget();
    for (int i = 0; i < more; ++i) {
        auto *slot = new news_details_improved_detail::NewsRowSlot(rows);
        // `at` is where the filler stood before the loop; adding i keeps the slots in the
        // articles' order and pushes the filler down behind them.
        m_rowsLayout->insertWidget(at + i, slot);
        m_rows.append(slot);
        slot->show();
    }
    // The filler is shortened before the layout is switched on again; otherwise one pass would
    // show the list too tall by the new slots.
    setRowsAhead(total - made - more);
    m_rowsLayout->setEnabled(true);
    m_rowsLayout->activate();
}

// Builds the cards in and near the viewport. It can be called at any time and as often as wanted:
// slots that have their card are passed over. Scrolling, resizing, showing the list and a rebuild
// of the rows all lead here.
void NewsDetailsImproved::materializeVisible() {
    // Positions are known only once the list is shown and laid out.
    if (!m_list->isVisible() || !m_rest)
        return;
    QWidget *rows = m_list->widget();
    // A pending layout is carried out now, because the positions read below would otherwise be
    // those from before the last change.
    rows->layout()->activate();
    // Rows just made: the list sizes its rows widget now rather than at its next event, so the
    // row positions read below are the ones that will be shown.
    if (rows->height() < rows->minimumSizeHint().height()) {
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(m_list, &request);
        rows->layout()->activate();
    }
    const int top = m_list->verticalScrollBar()->value();
    // The reach is the viewport and one placeholder more, so a card is ready shortly before it
    // scrolls in. A viewport lower than 400 counts as 400: with top at 1000 and a viewport 300
    // high, the reach ends one placeholder below 1400.
    const int bottom = top + qMax(m_list->viewport()->height(), 400) + kPlaceholderHeight;
    makeRowsUpTo(bottom);
    auto *c = news();
    const QList<NewsCategory> categories = c ? c->newsCategories.get() : QList<NewsCategory>{};
    NewsMediaActions actions;
    // The cards keep these callbacks, which therefore test that the feed still exists.
    QPointer<NewsDetailsImproved> self(this);
    actions.openImage = [self](const QString &url) {
        if (self)
            self->openMedia(url, false);
    };
    actions.openPdf = [self](const QString &url) {
        if (self)
            self->openMedia(url, true);
    };
    actions.playVoiceNote = [self](const QString &url) {
        if (self)
            fireAndForget(self->playVoiceNote(url), QStringLiteral("Voice note"));
    };
    // Positions are those of the last layout pass: a card built here pushes the rows below it down
    // by its height beyond the placeholder's, before the next pass shows it.
    int pushed = 0;
    for (qsizetype i = 0; i < madeArticleRows(); ++i) {
        QWidget *slot = m_rows.value(m_firstArticleRow + i);
        // The object name tells a slot without a card from one that setCard has filled.
        if (!slot || slot->objectName() != QLatin1String("newsRowPlaceholder"))
            continue;
        // `pushed` corrects the slot's old position for the cards built earlier in this loop, so
        // that rows about to move out of reach are not built for nothing.
        const int y = slot->y() + pushed;
        if (y > bottom)
            break;
        // Slots well above the viewport are left as placeholders. After a jump far down the list,
        // the cards skipped on the way are built if the user scrolls back to them.
        if (y + slot->height() < top - kPlaceholderHeight)
            continue;
        // The slot is the card's parent, so deleting the slot in rebuildRows takes the card with
        // it. The width classes passed are those recorded by rebuildRows, which keeps the cards of
        // one build alike.
        auto *card = new NewsCard(m_rowArticles[i], categories, Home::isTeacher, m_layoutNarrow, m_layoutMedium, actions, slot);
        connect(card, &NewsCard::longPressed, this, [this](const NewsModel &a) { handleLongPress(a); });
        static_cast<news_details_improved_detail::NewsRowSlot *>(slot)->setCard(card);
        // A card 150 pixels taller than its slot moves the rows below by 150. A shorter card
        // counts as 0, which at worst leaves a row for the next pass.
        pushed += qMax(0, slot->heightForWidth(slot->width()) - slot->height());
    }
}

// Looks at the direct children of the rows, where materializeVisible puts the cards; slots still
// waiting for one add nothing.
QList<NewsCard *> NewsDetailsImproved::builtCards() const {
    QList<NewsCard *> out;
    for (QWidget *row : m_rows)
        if (auto *card = row->findChild<NewsCard *>(QString(), Qt::FindDirectChildrenOnly))
            out.append(card);
    return out;
}

// Crossing the threshold swaps the header for the compact bar or back. Between crossings just the
// cards are seen to, as hiding or showing the header lays out the whole feed again.
void NewsDetailsImproved::onScroll(int value) {
    const bool scrolled = value > kScrolledAfter;
    if (scrolled != m_isScrolled) {
        m_isScrolled = m_showMiniBar = scrolled;
        m_headerBox->setVisible(!scrolled);
        m_miniBar->setVisible(scrolled);
        placeOverlays();
    }
    materializeVisible();
}

// Moves the home screen from the news tab to the next one when there is nothing to read. The tests
// below are the cases in which the feed stays: a guest, a home screen still choosing, news that
// came after all, or a last tab other than the first.
void NewsDetailsImproved::handleEmptyNews() {
    afterFrame(this, [this] {
        if (!Home::isParent && !Home::isTeacher && !Home::isLearner) {
            Console::line(QStringLiteral("📱 Guest user: the feed stays"));
            return;
        }
        Home *home = news_details_improved_detail::homeOf(this);
        // Built before the school's news was asked for, the feed is empty; the home screen moves
        // to the role panel itself when the news turns out empty, and stays here when it is not.
        if (home && home->choosingInitialTab()) {
            Console::line(QStringLiteral("📱 The home screen is still choosing its first tab: the feed stays"));
            return;
        }
        // The news may have come in the frame since the feed found none (the home screen then
        // chose this tab for it): the feed stays.
        if (auto *now = news(); now && (!now->gNewsChannels.get().isEmpty() || !now->newsCategories.get().isEmpty())) {
            Console::line(QStringLiteral("📱 News loaded during frame, cancelling navigation"));
            return;
        }
        if (Home::lastSelectedTabIndex != 0) {
            Console::line(QStringLiteral("❌ lastSelectedTabIndex is not 0, it is: ") + QString::number(Home::lastSelectedTabIndex));
            return;
        }
        // Recorded before the home screen is looked for, so the choice stands even when the feed
        // is not on it and no tab can be switched here.
        Home::lastSelectedTabIndex = 1;
        if (!home || !home->tabController()) {
            Console::line(QStringLiteral("❌ Error finding TabController: the feed is not on the home screen"));
            return;
        }
        home->tabController()->setIndex(1);
    });
}

// Reads the present choice again, with the order of startLoadForChoice, but can be awaited:
// callers use it when something has to follow the new list.
QCoro::Task<> NewsDetailsImproved::reloadCurrentView(bool overrideCategory) {
    QPointer alive(this);
    // The choice is copied before the fetch, so one made while the reply is out does not change
    // what this call asks for.
    const bool archived = m_showArchived;
    const bool all = m_showAllFollowed;
    const auto category = m_selectedCategory;
    const QString sid = schoolId();
    auto *c = news();
    if (!c)
        co_return;
    if (archived) {
        if (category)
            co_await c->fetchNewsArchived(category);
    } else if (all) {
        co_await c->fetchNewsFromFollowedCategories(sid, overrideCategory);
    } else if (category) {
        co_await c->fetchNews(sid, category, overrideCategory);
    }
    if (!alive)
        co_return;
}

// Empties the list and reads it again. Because the list is emptied first, the rows and their cards
// are built anew, so a caller that wants the keyboard back on an article must note its row before
// calling.
QCoro::Task<> NewsDetailsImproved::refreshNews() {
    QPointer alive(this);
    try {
        if (auto *c = news()) {
            c->gNewsChannels.mutate([](QList<NewsModel> &l) { l.clear(); });
            c->update();
            // One failed read left the default category standing in for the school's: read them again.
            if (c->categoriesStandIn) {
                // This comes before the reload, which needs the school's real categories to fetch
                // by.
                co_await c->fetchNewsCategory(schoolId());
                if (!alive)
                    co_return;
            }
        }
        co_await reloadCurrentView(true);
        if (!alive)
            co_return;
        if (auto *c = news())
            c->update();
    } catch (const std::exception &) {
        // The error is told on this screen, so nothing is said once the screen has gone.
        if (!alive)
            co_return;
        TopSnackBar::error(KitEnv::localized(QStringLiteral("Error"), QStringLiteral("Fout"), QStringLiteral("Iphutha")),
                           KitEnv::localized(QStringLiteral("Failed to refresh news. Please try again."),
                                             QStringLiteral("Kon nie nuus verfris nie. Probeer asseblief weer."),
                                             QStringLiteral("Kwehluleka ukuvuselela izindaba. Sicela uzame futhi.")));
    }
}

// Notes the article with the keyboard before the refresh and finds it again by its id. If it was
// in row 3 and one newer article arrived above it, it is found in row 4; if it is gone, row 3 is
// used.
QCoro::Task<> NewsDetailsImproved::refreshKeepingKeyboard() {
    QPointer alive(this);
    const int keyboardRow = articleRowWithKeyboard();
    const QString id = keyboardRow >= 0 ? m_rowArticles.value(keyboardRow).id : QString();
    co_await refreshNews();
    if (!alive || keyboardRow < 0)
        co_return;
    int row = keyboardRow;
    for (int i = 0; i < m_rowArticles.size(); ++i)
        if (m_rowArticles[i].id == id)
            row = i;
    returnKeyboardToRow(row);
}

// An empty article is selected before the page opens, where editNews selects the one to change; an
// article left from an earlier edit would otherwise still be selected. The list is read again when
// the page closes, whether or not something was added.
QCoro::Task<> NewsDetailsImproved::addNews() {
    QPointer alive(this);
    if (auto *c = news())
        c->gNewsSelected.set(NewsModel{});
    co_await AppNavigation::toNamed(QStringLiteral("/AddNewsPage"));
    if (!alive)
        co_return;
    co_await refreshNews();
}

// ---- options, documents, article actions -------------------------------------------------

QWidget *NewsDetailsImproved::showOptionsMenu() {
    using namespace news_details_improved_detail;
    // The sheet is built anew at each opening, so its switch and icon show the present archived
    // setting. It has no parent until the navigator shows it.
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("newsOptionsSheet"));
    auto *l = new QVBoxLayout(sheet);
    l->addWidget(sheetTitle(KitEnv::localized(QStringLiteral("News Options"), QStringLiteral("Nuus Opsies"),
                                              QStringLiteral("Izinketho Zezindaba")), true));
    auto *toggle = new QCheckBox(sheet);
    toggle->setObjectName(QStringLiteral("newsArchivedSwitch"));
    toggle->setChecked(m_showArchived);
    const QString archivedTitle =
        KitEnv::localized(QStringLiteral("Show Archived"), QStringLiteral("Wys Geargiveer"), QStringLiteral("Bonisa Okugciniwe"));
    toggle->setAccessibleName(archivedTitle);
    auto *archived = sheetRow(m_showArchived ? "archive" : "unarchive", kBlue, archivedTitle,
                              QStringLiteral("View archived news articles"), "newsArchivedRow", toggle);
    QPointer<NewsDetailsImproved> self(this);
    // The switch and the row around it are connected separately. A click on the switch stays with
    // the switch, and a click on the row calls toggleArchived directly without moving the switch,
    // so one click makes one change.
    connect(toggle, &QCheckBox::toggled, sheet, [self](bool on) {
        if (self)
            self->toggleArchived(on);
    });
    connect(archived, &QPushButton::clicked, sheet, [self] {
        if (self)
            self->toggleArchived(!self->m_showArchived);
    });
    l->addWidget(archived);
    auto *line = kitDivider(sheet);
    l->addWidget(line);
    auto *notifications = sheetRow("notifications_active", kBlue,
                                   KitEnv::localized(QStringLiteral("Notification Settings"),
                                                     QStringLiteral("Kennisgewings Instellings"),
                                                     QStringLiteral("Izilungiselelo Zezaziso")),
                                   QStringLiteral("Manage your news notifications"), "newsNotificationsRow");
    connect(notifications, &QPushButton::clicked, sheet, [self] {
        // The sheet is closed before the page is pushed; back() afterwards would act on the new
        // page.
        Navigator::instance().back();
        if (self)
            fireAndForget(self->openNotificationSettings(), QStringLiteral("News notification settings"));
    });
    l->addWidget(notifications);
    m_optionsSheet = sheet;
    fireAndForget(Navigator::instance().showBottomSheet(sheet), QStringLiteral("News options"));
    return sheet;
}

// Opens the settings and waits for them to close. The list is read again just when it shows the
// followed categories and their ids have changed; the comparison goes by order too, so the same
// ids in another order count as a change.
QCoro::Task<> NewsDetailsImproved::openNotificationSettings() {
    QPointer alive(this);
    auto *c = news();
    const QStringList before = c ? c->followedCategoryIds() : QStringList{};
    co_await Navigator::instance().push([] { return new NewsNotificationSettings(); });
    if (!alive)
        co_return;
    c = news();
    if (c && m_showAllFollowed && !m_showArchived && c->followedCategoryIds() != before)
        co_await reloadCurrentView(true);
}

// Switches the setting, starts the matching load and closes the sheet without waiting for the
// reply. The followed mode and the chosen category are kept while the archive is shown, so
// switching it off returns to the same list.
void NewsDetailsImproved::toggleArchived(bool archived) {
    m_showArchived = archived;
    auto *c = news();
    if (c) {
        if (archived)
            fireAndForget(c->fetchNewsArchived(m_selectedCategory), QStringLiteral("Archived news"));
        else if (m_showAllFollowed)
            fireAndForget(c->fetchNewsFromFollowedCategories(schoolId()), QStringLiteral("Followed news"));
        else if (m_selectedCategory)
            fireAndForget(c->fetchNews(schoolId(), m_selectedCategory, true), QStringLiteral("Category news"));
    }
    // Only the options sheet closes (it may be closed already, waiting to be deleted).
    Navigator::instance().backFrom(m_optionsSheet);
}

// Asks for the school's documents link once at start-up. The header shows its Documents button
// when m_docsUrl is not empty, so a missing or blank link leaves the header as it is.
QCoro::Task<> NewsDetailsImproved::loadSchoolDocumentsUrl() {
    QPointer alive(this);
    const QString sid = schoolId();
    if (sid.isEmpty())
        co_return;
    const auto url = co_await SchoolResourcesService::getDriveUrl(sid);
    if (!alive)
        co_return;
    if (url && !url->trimmed().isEmpty()) {
        m_docsUrl = url->trimmed();
        rebuildHeaderContent();
    }
}

void NewsDetailsImproved::openSchoolDocuments() {
    if (m_docsUrl.isEmpty())
        return;
    const QUrl url(m_docsUrl);
    // The link comes from the school's stored settings, so it passes the same test as links in an
    // article before it is handed to the desktop.
    if (!NewsRichText::isOpenableLink(url)) {
        Console::line(QStringLiteral("School documents link not opened: only web addresses open"));
        return;
    }
    fireAndForget(PlatformUtils::openUrl(m_docsUrl), QStringLiteral("School documents"));
}

// For other users a long press does nothing; the sheet with Edit and Delete is for teachers with
// the news-editor right.
void NewsDetailsImproved::handleLongPress(const NewsModel &article) {
    if (Home::isTeacher && NewsController::isNewsEditor())
        showNewsOptions(article);
}

QWidget *NewsDetailsImproved::showNewsOptions(const NewsModel &article) {
    using namespace news_details_improved_detail;
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("newsActionsSheet"));
    auto *l = new QVBoxLayout(sheet);
    auto *handle = new QFrame(sheet);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background: #BDBDBD; border-radius: 2px;"));
    l->addWidget(handle, 0, Qt::AlignHCenter);
    l->addWidget(sheetTitle(QStringLiteral("News Options"), false));
    QPointer<NewsDetailsImproved> self(this);
    auto *edit = sheetRow("edit", kBlue, QStringLiteral("Edit News"), QStringLiteral("Make changes to this article"), "newsEditRow");
    // The handlers hold their own copy of the article, since the reference passed in may belong to
    // a card that a refresh deletes while the sheet is open.
    connect(edit, &QPushButton::clicked, sheet, [self, article] {
        Navigator::instance().back();
        if (self)
            fireAndForget(self->editNews(article), QStringLiteral("Edit news"));
    });
    l->addWidget(edit);
    auto *line = kitDivider(sheet);
    l->addWidget(line);
    auto *del = sheetRow("delete", QColor(0xD3, 0x2F, 0x2F), QStringLiteral("Delete News"),
                         QStringLiteral("Remove this article permanently"), "newsDeleteRow");
    connect(del, &QPushButton::clicked, sheet, [self, article] {
        Navigator::instance().back();
        if (self)
            self->deleteNews(article);
    });
    l->addWidget(del);
    fireAndForget(Navigator::instance().showBottomSheet(sheet), QStringLiteral("News actions"));
    return sheet;
}

// The article is taken by value: the coroutine goes on after its caller has returned, and a
// reference would no longer be valid after the first wait.
QCoro::Task<> NewsDetailsImproved::editNews(NewsModel article) {
    QPointer alive(this);
    Console::line(QStringLiteral("DEBUG EditNews: Setting gNewsSelected to news with id = ") + article.id +
                  QStringLiteral(", title = ") + article.title);
    if (auto *c = news())
        c->gNewsSelected.set(article);
    // The refresh below builds the cards anew: the keyboard on the article's card comes back to it.
    const int keyboardRow = articleRowWithKeyboard();
    co_await AppNavigation::toNamed(QStringLiteral("/AddNewsPage"));
    if (!alive)
        co_return;
    Console::line(QStringLiteral("DEBUG: Returned from edit page, refreshing news"));
    co_await refreshNews();
    if (!alive || keyboardRow < 0)
        co_return;
    int row = keyboardRow;
    // The article is looked for by id because the new list may have another order or length. When
    // it is not there, the row it had is used.
    for (int i = 0; i < m_rowArticles.size(); ++i)
        if (m_rowArticles[i].id == article.id)
            row = i;
    returnKeyboardToRow(row);
}

// Only asks the question; confirmDelete sends the request. The dialog is returned and also kept in
// m_deleteDialog, so that confirmDelete can close exactly this one.
QWidget *NewsDetailsImproved::deleteNews(const NewsModel &article) {
    auto *dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("newsDeleteDialog"));
    auto *l = new QVBoxLayout(dialog);
    auto *title = new QLabel(QStringLiteral("Delete News"), dialog);
    title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 18px;"));
    l->addWidget(title);
    // When no language is set the question falls back to a fuller English wording.
    const QString question = KitEnv::language() != KitEnv::Language::None
                                 ? KitEnv::localized(QStringLiteral("Do you want to delete this news article"),
                                                     QStringLiteral("Wil jy hierdie nuus artikel skrap"),
                                                     QStringLiteral("Ufuna ukususa lesi sihloko sezindaba"))
                                 : QStringLiteral("Are you sure you want to delete this news article? This action cannot be undone.");
    auto *text = new QLabel(question, dialog);
    text->setWordWrap(true);
    l->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // The kit's buttons: Cancel outlined, Delete in red.
    KButtonOptions co = KButtonOptions::outlined(KitColors::blue800);
    co.onTap = [] { Navigator::instance().back(); };
    auto *cancel = new KButton(QStringLiteral("Cancel"), co, dialog);
    cancel->setObjectName(QStringLiteral("newsDeleteCancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    buttons->addWidget(cancel);
    QPointer<NewsDetailsImproved> self(this);
    KButtonOptions del;
    del.color = QColor(0xD3, 0x2F, 0x2F);
    // Delete does not close the dialog itself, as Cancel does; confirmDelete closes it as its
    // first step.
    del.onTap = [self, article] {
        if (self)
            fireAndForget(self->confirmDelete(article), QStringLiteral("Delete news"));
    };
    auto *confirm = new KButton(QStringLiteral("Delete"), del, dialog);
    confirm->setObjectName(QStringLiteral("newsDeleteConfirm"));
    confirm->setAccessibleName(QStringLiteral("Delete"));
    buttons->addWidget(confirm);
    l->addLayout(buttons);
    m_deleteDialog = dialog;
    fireAndForget(Navigator::instance().showDialog(dialog), QStringLiteral("Delete news"));
    return dialog;
}

// Returns the article's index, not the index in m_rows, or -1 when the keyboard is not in an
// article's row. The window's focus widget is asked for, which is still known while another window
// is active.
int NewsDetailsImproved::articleRowWithKeyboard() const {
    QWidget *focused = window()->focusWidget();
    for (int i = 0; focused && i < madeArticleRows(); ++i)
        if (QWidget *slot = m_rows.value(m_firstArticleRow + i); slot && (slot == focused || slot->isAncestorOf(focused)))
            return i;
    return -1;
}

// Puts the keyboard on the card at this article row and scrolls it into view. A row past the end
// means the last one: after deleting row 4 of five articles, four are left and min(4, 3) gives row
// 3. A negative row or an empty list does nothing.
void NewsDetailsImproved::returnKeyboardToRow(int row) {
    // Not when the keyboard has gone on to a control outside the feed meanwhile.
    QWidget *focused = window()->focusWidget();
    if (row < 0 || m_rowArticles.isEmpty() || (focused && focused->isVisible() && focused != this && !isAncestorOf(focused)))
        return;
    // value() gives null for a slot that has not been made yet, which ends in the same branch as a
    // slot without a card.
    QWidget *slot = m_rows.value(m_firstArticleRow + std::min(row, int(m_rowArticles.size()) - 1));
    auto *card = slot ? slot->findChild<NewsCard *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!card) {
        m_list->setFocus(Qt::OtherFocusReason); // its row is not built yet: the keyboard stays on the list
        return;
    }
    card->setFocus(Qt::OtherFocusReason);
    m_list->ensureWidgetVisible(card);
}

// Sends the delete and then reports what became of it. The article is a copy, as the dialog and
// the handler that held it may be gone before the reply.
QCoro::Task<> NewsDetailsImproved::confirmDelete(NewsModel article) {
    QPointer alive(this);
    Navigator::instance().backFrom(m_deleteDialog); // only the question closes, never what is on top of it
    // The list read again below builds its cards anew: the keyboard on the article's card comes
    // to the card taking its place.
    const int keyboardRow = articleRowWithKeyboard();
    // The feed left or destroyed while the delete (or the list read after it) is out: what became
    // of it is still said, but only to the user and school it was sent for (not after a sign-out).
    const SentFor sentFor = SentFor::now();
    try {
        // An article without an id takes the way of a failed delete: it is logged and the user is
        // told, and no request goes out.
        if (article.id.isEmpty())
            throw std::runtime_error("the article has no id");
        const NewsWrite outcome = co_await NewsService::deleteNews(article.id);
        // The keyboard is returned after the reload has built the new rows; before it, the old
        // card would still be there to take it.
        if (alive && (outcome.ok || outcome.outcomeUnknown)) {
            // Gone, or it may be: the list is read again, so what is stored shows. A refusal reloads nothing.
            co_await reloadCurrentView(true);
            if (alive)
                returnKeyboardToRow(keyboardRow);
        }
        // The message comes after the reload, so the list already shows the outcome when it
        // appears.
        if (alive || sentFor.stillHere())
            news_details_improved_detail::tellDeleted(outcome);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Delete news failed: ") + QString::fromUtf8(e.what()));
        if (alive || sentFor.stillHere())
            TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Failed to delete news article"));
    }
}

// ---- media -------------------------------------------------------------------------------

void NewsDetailsImproved::openMedia(const QString &url, bool pdf) {
    // The url is copied into the function that makes the page, since the navigator may call it
    // after this method has returned. An exception thrown here is logged and told to the user, and
    // does not reach the card's click handler.
    try {
        if (pdf)
            fireAndForget(Navigator::instance().push([url] { return new NewsPdfViewerPage(url); }), QStringLiteral("PDF"));
        else
            fireAndForget(Navigator::instance().push([url] { return new NewsImageViewerPage(url); }), QStringLiteral("Picture"));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("DEBUG: Error opening media ") + url + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Failed to open media file"));
    }
}

// Starts a note and keeps its player. The url is taken by value because the coroutine outlives the
// call. A failure can come from two places: at the start, with no player, or later through onEnd.
QCoro::Task<> NewsDetailsImproved::playVoiceNote(QString url) {
    QPointer alive(this);
    Console::line(QStringLiteral("Voice note: ") + url);
    // A note that breaks off partway says so while the screen is shown.
    PlaybackEndHandler onEnd = [alive](const PlaybackEnd &end) {
        if (!end.failed || !alive)
            return;
        Console::line(QStringLiteral("Error playing voice note: ") + end.reason);
        alive->voiceNoteFailed(end.reason);
    };
    const PlatformUtils::AudioStart started = co_await PlatformUtils::startAudioUrl(QUrl(url), std::move(onEnd));
    const std::shared_ptr<IAudioPlayer> &player = started.player;
    if (!started.error.isEmpty())
        Console::line(QStringLiteral("Error playing voice note: ") + started.error);
    // The screen was left while the note was starting. Its destructor has run without knowing this
    // player, so the player is stopped here.
    if (!alive) {
        if (player)
            fireAndForget(player->stop(), QStringLiteral("Stop voice note"));
        co_return;
    }
    // No player means that nothing is playing, whatever the error text says.
    if (!player) {
        voiceNoteFailed(started.error);
        co_return;
    }
    m_player = player;
    Toaster::post({.title = QStringLiteral("Voice Note"), .message = QStringLiteral("Playing voice note..."),
                   .argb = 0xFF3279B6, .position = ToastRequest::Position::Bottom, .durationMs = 2000,
                   .textArgb = 0xFFFFFFFF});
}

// Shared by a failed start and a note that breaks off. A reason is added after a colon, as in
// "Failed to play voice note: no connection"; without one the plain sentence stands.
void NewsDetailsImproved::voiceNoteFailed(const QString &reason) {
    ToastRequest t;
    t.position = ToastRequest::Position::Bottom;
    t.textArgb = 0xFFFFFFFF;
    t.title = QStringLiteral("Error");
    t.message = QStringLiteral("Failed to play voice note");
    if (!reason.isEmpty())
        t.message += QStringLiteral(": ") + reason;
    t.argb = 0xFFD32F2F;
    t.durationMs = 3000;
    Toaster::post(t);
}

// ---- layout ------------------------------------------------------------------------------

void NewsDetailsImproved::updateAddButton() {
    const bool wanted = Home::isTeacher && NewsController::isNewsEditor();
    if (wanted && !m_addButton) {
        auto *add = new SafeFloatingActionButton(
            MaterialIcons::add, [this] { fireAndForget(addNews(), QStringLiteral("Add news")); }, news_details_improved_detail::kBlue, this);
        add->setObjectName(QStringLiteral("newsAdd"));
        add->setAccessibleName(QStringLiteral("Add news"));
        m_addButton = add;
        add->show();
        // A new child lies on top of its siblings but has not been placed with them, so the
        // overlays are arranged again.
        if (m_sportsButton)
            placeOverlays();
    } else if (!wanted && m_addButton) {
        delete m_addButton;
        m_addButton = nullptr;
    }
}

// Needs the compact bar and the sports button to exist; the add button may be missing. raise() is
// called at each placing to keep them above the list and the header.
void NewsDetailsImproved::placeOverlays() {
    m_miniBar->setGeometry(8, 4, width() - 16, 44);
    m_miniBar->raise();
    const int right = width() - 20;
    // In a feed 600 wide and 800 high the 44-pixel button goes to x = 580 - 44 - 6 = 530 and y =
    // 800 - 20 - 56 - 12 - 44 = 668, which leaves 88 pixels free beneath it for the add button.
    m_sportsButton->move(right - m_sportsButton->width() - 6, height() - 20 - 56 - 12 - m_sportsButton->height());
    m_sportsButton->raise();
    if (m_addButton)
        m_addButton->raise();
}

void NewsDetailsImproved::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    placeOverlays();
    const bool narrowChanged = (e->oldSize().width() < kNarrowBelow) != (e->size().width() < kNarrowBelow);
    // The first resize has an old width of -1, which counts as narrow. A feed that starts out
    // narrow would then show no change, so this case is tested for separately.
    if (narrowChanged || e->oldSize().width() < 0)
        rebuildHeaderContent();
    // A new width class needs other cards. Within the same class the cards just stretch, but a
    // taller viewport may bring more rows into reach.
    if (!m_rowArticles.isEmpty() && (m_layoutNarrow != isNarrow() || m_layoutMedium != isMedium()))
        rebuildRows();
    else
        materializeVisible();
}

// The event is looked at and passed on, so the list handles its own showing as usual. The cards
// are built through afterFrame because the list is not laid out yet at this moment.
bool NewsDetailsImproved::eventFilter(QObject *watched, QEvent *e) {
    if (watched == m_list && e->type() == QEvent::Show)
        afterFrame(this, [this] { materializeVisible(); });
    return QWidget::eventFilter(watched, e);
}

// Fills the whole widget in one colour; the header, the cards and the overlays are child widgets
// and paint themselves over it.
void NewsDetailsImproved::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xF2, 0xF3, 0xF5));
}

void NewsDetailsImproved::keyPressEvent(QKeyEvent *e) {
    // F5 ends here and is not offered to the parent; other keys go on to the base class.
    if (e->key() == Qt::Key_F5) {
        fireAndForget(refreshKeepingKeyboard(), QStringLiteral("Refresh news"));
        return;
    }
    QWidget::keyPressEvent(e);
}
