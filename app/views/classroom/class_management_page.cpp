/*
 * Shows the classes as summary cards above a roster of learners, in one scrolled page with a
 * filter bar fixed below it. ClassRoster holds the state and the page draws it: clicks on cards
 * and tabs go to the roster, and its change signal, like those of ClassController, leads back to
 * refreshGrid(), refreshTexts() and rebuildCards(). Further learners are asked for as the view
 * nears the end of the content, on a scroll or through a timer started when the size or the data
 * changes.
 */
#include "views/classroom/class_management_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "controllers/classroom/class_roster.h"
#include "controllers/classroom/learner_actions.h"
#include "controllers/identity/user_controller.h"
#include "controllers/learners/class_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "ui/navigator.h"
#include "views/chat/chat_view_page.h"
#include "views/classroom/class_menu_popup.h"
#include "views/classroom/class_summary_card.h"
#include "views/classroom/classroom_ui.h"
#include "views/classroom/learner_dialog.h"
#include "views/classroom/learner_grid.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"
#include "widgets/safe_image.h"

namespace class_management_page_detail {
// Constructing this object is what registers the route; the constant itself is not used
// afterwards.
const PageRegistry::Add page(QStringLiteral("/ClassManagementPage"), [](const RouteCtx &) { return new ClassManagementPage(); });

// May be null, so callers check the result before using it.
ClassController *classes() { return Di::tryFind<ClassController>(); }

// False while there is no user controller; otherwise the session user's own setting decides.
bool showRows() {
    auto *users = Di::tryFind<UserController>();
    return users && users->sessionUser.get().upShowTilesLearners;
}

QPushButton *roundButton(char16_t icon, const QString &name, const QString &tip) {
    auto *b = new QPushButton;
    MaterialIcons::setButtonIcon(b, icon, Qt::white, 22);
    b->setObjectName(name);
    b->setToolTip(tip);
    // The button has an icon and no text, so the tip is also what a screen reader says.
    b->setAccessibleName(tip);
    b->setFocusPolicy(Qt::StrongFocus);
    // With autoDefault a focused QPushButton is clicked by Enter too, not only by Space; outside a
    // dialog it is off unless set.
    b->setAutoDefault(true);
    b->setFixedSize(40, 40);
    // A radius of 20 is half the fixed size of 40, which makes the button a circle.
    b->setStyleSheet(QStringLiteral("QPushButton{border-radius:20px;background:rgba(255,255,255,0.18);color:white;font-size:16px;}"
                                    "QPushButton:focus{border:2px solid white;}"));
    return b;
}
} // namespace class_management_page_detail

// The order of the steps matters: all widgets are made first, then the signals that refresh them
// are connected, and only then is the roster opened. The roster is a child of the page, so the
// lambdas below can reach it for as long as the page stands.
ClassManagementPage::ClassManagementPage(QWidget *parent) : QWidget(parent), m_roster(new ClassRoster(this)) {
    using namespace class_management_page_detail;
    setObjectName(QStringLiteral("classManagementPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    // Lets the content follow the width of the view, which in turn decides between one and two
    // columns of cards.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(m_scroll);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("classPageContent"));
    content->setStyleSheet(QStringLiteral("#classPageContent{background:#F5F7FB;}"));
    m_scroll->setWidget(content);
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(16, 0, 16, 0);

    // Hero.
    auto *hero = new QWidget;
    hero->setObjectName(QStringLiteral("classHero"));
    // The first rule matches only the hero itself, the second every label inside it.
    hero->setStyleSheet(QStringLiteral("#classHero{background:#1E3A8A;border-radius:16px;} QLabel{color:white;}"));
    SafeImage::guard(hero); // its deep blue with white words in dark mode too (inverted: black on gold)
    auto *hl = new QVBoxLayout(hero);
    auto *top = new QHBoxLayout;
    QPushButton *back = roundButton(MaterialIcons::arrowBack, QStringLiteral("backButton"), QStringLiteral("Back"));
    connect(back, &QPushButton::clicked, this, [this] { goBack(); });
    top->addWidget(back);
    top->addWidget(ClassroomUi::label(QStringLiteral("MY CLASSES"), 10, Qt::white, 600));
    top->addStretch(1);
    m_pill = ClassroomUi::label(QString(), 10, Qt::white);
    m_pill->setFont(AppFonts::withEmoji(m_pill->font())); // it starts with an emoji
    m_pill->setObjectName(QStringLiteral("termPill"));
    top->addWidget(m_pill);
    QPushButton *options = roundButton(MaterialIcons::byName(QStringLiteral("more_horiz")), QStringLiteral("optionsButton"), QStringLiteral("Options"));
    connect(options, &QPushButton::clicked, this, [this] { openMenu(); });
    top->addWidget(options);
    hl->addLayout(top);
    // The title, like the other labels made with an empty text here, is filled by refreshTexts()
    // at the end of the constructor.
    m_title = ClassroomUi::label(QString(), 22, Qt::white, 700);
    m_title->setObjectName(QStringLiteral("heroTitle"));
    hl->addWidget(m_title);
    m_caption = ClassroomUi::label(QString(), 12, Qt::white);
    m_caption->setObjectName(QStringLiteral("teacherCaption"));
    hl->addWidget(m_caption);
    col->addSpacing(12);
    col->addWidget(hero);

    // The cards have a box of their own: its width decides the number of columns, and cards()
    // searches only its children.
    m_cardsBox = new QWidget;
    m_cardsGrid = new QGridLayout(m_cardsBox);
    m_cardsGrid->setContentsMargins(0, 12, 0, 12);
    m_cardsGrid->setSpacing(12);
    col->addWidget(m_cardsBox);

    auto *rosterHead = new QHBoxLayout;
    auto *rosterTitles = new QVBoxLayout;
    m_rosterHeading = ClassroomUi::label(QString(), 16, QColor(0x0F, 0x17, 0x2A), 700);
    m_rosterHeading->setObjectName(QStringLiteral("rosterHeading"));
    m_rosterSub = ClassroomUi::label(QString(), 11, QColor(0x47, 0x55, 0x69));
    rosterTitles->addWidget(m_rosterHeading);
    rosterTitles->addWidget(m_rosterSub);
    rosterHead->addLayout(rosterTitles, 1);
    m_rosterCount = ClassroomUi::label(QString(), 12, QColor(0x47, 0x55, 0x69), 600);
    m_rosterCount->setObjectName(QStringLiteral("rosterCount"));
    rosterHead->addWidget(m_rosterCount);
    col->addLayout(rosterHead);

    // Stands in for the grid while the roster loads: refreshGrid() shows exactly one of the two.
    // The minimum height keeps the content from shrinking to a single line of text meanwhile.
    m_busy = ClassroomUi::label(QStringLiteral("Loading..."), 13, QColor(0x47, 0x55, 0x69));
    m_busy->setObjectName(QStringLiteral("rosterBusy"));
    m_busy->setAlignment(Qt::AlignCenter);
    m_busy->setMinimumHeight(260);
    col->addWidget(m_busy);
    m_grid = new LearnerGridView;
    m_grid->setObjectName(QStringLiteral("learnerGrid"));
    m_grid->setFitContent(true);
    m_grid->setCentred(true); // no empty strip at the right of a wide window
    m_grid->setRows(showRows());
    // The model is handed the roster's test rather than a list of selected rows, so a changed
    // selection needs refreshSelection() and not a new set of learners.
    m_grid->gridModel()->setSelectedCheck([](const LearnersModal &l) { return ClassRoster::isLearnerSelected(l); });
    col->addWidget(m_grid);
    m_footer = ClassroomUi::label(QString(), 12, QColor(0x47, 0x55, 0x69));
    m_footer->setObjectName(QStringLiteral("rosterFooter"));
    m_footer->setAlignment(Qt::AlignCenter);
    col->addWidget(m_footer);
    LoadFailedOptions failed;
    failed.form = LoadFailedOptions::Form::Inline;
    failed.objectName = QStringLiteral("rosterFailed");
    failed.messageName = QStringLiteral("rosterFailedText");
    failed.retryName = QStringLiteral("rosterRetry");
    failed.retryAccessibleName = QStringLiteral("Retry loading learners");
    // The callback holds the plain page pointer because the view that calls it belongs to the
    // page's own widget tree.
    failed.onRetry = [this] { fireAndForget(m_roster->firstLoad(true), QStringLiteral("class first load")); };
    m_rosterFailed = new LoadFailedView(QString(), failed);
    // Hidden until refreshTexts() finds a failure; it then takes the footer's place, so the two
    // are not shown together.
    m_rosterFailed->hide();
    col->addWidget(m_rosterFailed, 0, Qt::AlignHCenter);
    col->addSpacing(16);
    col->addStretch(1);

    connect(m_grid, &LearnerGridView::tapped, this, [this](int row) {
        const LearnerGridModel *grid = m_grid->gridModel();
        // The row counts in the learners loaded now; a negative row or one past the end is
        // ignored.
        if (row >= 0 && row < grid->rowCount())
            ClassRoster::toggleSelection(grid->at(row));
    });
    connect(m_grid, &LearnerGridView::longPressed, this, [this](int row) { showDialogFor(row); });
    // The next page is asked for when less than 300 px of content is left below the view: on a
    // scroll, and also when the loaded cards do not fill the view, where no scroll can happen
    // (checked once the change that may have grown or shrunk the content has been handled).
    m_fillCheck = new QTimer(this);
    // A single shot at interval 0 fires once when the event loop is reached again. Starting it
    // again before then only restarts it, so a resize, a new scroll range and a roster change
    // handled together cost one check.
    m_fillCheck->setSingleShot(true);
    m_fillCheck->setInterval(0);
    connect(m_fillCheck, &QTimer::timeout, this, [this] { loadMoreIfNearEnd(); });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { loadMoreIfNearEnd(); });
    // Picks start() without arguments: QTimer::start is overloaded, and the form taking an int
    // would read the range's minimum as an interval.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, m_fillCheck, qOverload<>(&QTimer::start));

    // The filter bar, in a strip of its own below the scrolled content: floating over the content
    // it covered the first learners of the roster at 800x600.
    auto *filterStrip = new QWidget;
    filterStrip->setObjectName(QStringLiteral("filterStrip"));
    filterStrip->setAttribute(Qt::WA_StyledBackground, true);
    filterStrip->setStyleSheet(QStringLiteral("#filterStrip{background:#F5F7FB;}"));
    auto *strip = new QHBoxLayout(filterStrip);
    strip->setContentsMargins(16, 8, 16, 18);
    outer->addWidget(filterStrip);
    m_filterBar = new QWidget;
    m_filterBar->setObjectName(QStringLiteral("filterBar"));
    m_filterBar->setStyleSheet(QStringLiteral("#filterBar{background:white;border-radius:22px;border:1px solid #E2E8F0;}"));
    m_filterBar->setFixedHeight(48);
    m_filterBar->setMinimumWidth(260);
    // The equal stretches on both sides keep the bar in the middle of the strip.
    strip->addStretch(1);
    strip->addWidget(m_filterBar);
    strip->addStretch(1);
    auto *fl = new QHBoxLayout(m_filterBar);
    fl->setContentsMargins(6, 4, 6, 4);
    // Keep this order in step with the enum's values: refreshTexts() finds the current tab by its
    // index in m_filterTabs.
    for (ClassFilter f : {ClassFilter::All, ClassFilter::Active, ClassFilter::Mine}) {
        auto *tab = new QPushButton(ClassCardRules::filterTitle(f));
        tab->setObjectName(QStringLiteral("filter") + ClassCardRules::filterTitle(f));
        tab->setAccessibleName(ClassCardRules::filterTitle(f));
        tab->setFocusPolicy(Qt::StrongFocus);
        tab->setAutoDefault(true);
        tab->setCheckable(true);
        connect(tab, &QPushButton::clicked, this, [this, f] { m_roster->setFilter(f); });
        fl->addWidget(tab);
        m_filterTabs << tab;
    }

    // Without a class controller these connections are left out and the page follows the roster
    // alone.
    if (auto *c = classes()) {
        // One change may be told by several of these signals. The repeats do not remake the cards,
        // because rebuildCards() returns when they would show the same.
        connect(c, &Notifier::changed, this, [this] { refreshGrid(); refreshTexts(); rebuildCards(); });
        connect(&c->gLearnesList, &Notifier::changed, this, [this] { refreshGrid(); refreshTexts(); rebuildCards(); });
        connect(&c->selectedLearners, &Notifier::changed, this, [this] { m_grid->gridModel()->refreshSelection(); });
        // The list of classes and the chosen class alter the texts and cards but not the learners
        // already in the grid, so the grid is left alone here.
        connect(&c->classesList, &Notifier::changed, this, [this] { refreshTexts(); rebuildCards(); });
        connect(&c->selectedClass, &Notifier::changed, this, [this] { refreshTexts(); rebuildCards(); });
    }
    // Rows or tiles is a setting of the session user, so a new value there switches the grid while
    // the page is open.
    if (auto *users = Di::tryFind<UserController>())
        connect(&users->sessionUser, &Notifier::changed, this, [this] { m_grid->setRows(showRows()); });
    connect(m_roster, &Notifier::changed, this, [this] {
        refreshGrid();
        refreshTexts();
        rebuildCards();
        // A reload asked for while the page was busy is served once it is idle.
        QTimer::singleShot(0, m_roster, [r = m_roster] { r->serveReloadRequest(); });
        // The change may be the end of a load that made loadMoreIfNearEnd() return early, with no
        // scroll or new range to follow it, so the check is asked for again.
        m_fillCheck->start();
    });
    // Opened after the connections are made, so that a change it reports finds its listeners. The
    // three calls below draw the present state even if it reports none.
    m_roster->open();
    refreshGrid();
    refreshTexts();
    // The box may not have its final width yet; resizeEvent() builds the cards again if another
    // number of columns fits.
    rebuildCards();
}

// Collected from the widget tree at each call, so a rebuild has no list of card pointers to renew.
QList<ClassSummaryCard *> ClassManagementPage::cards() const { return m_cardsBox->findChildren<ClassSummaryCard *>(); }
QString ClassManagementPage::footerText() const { return m_footer->text(); }
QString ClassManagementPage::titleText() const { return m_title->text(); }
QString ClassManagementPage::rosterCountText() const { return m_rosterCount->text(); }

// Works out what each card would show, compares that with what was last built, and remakes all the
// cards only when the content or the number of columns differs. This lets every signal call it
// without the cards being replaced each time.
void ClassManagementPage::rebuildCards() {
    // A box 640 wide gets two columns, one 639 wide a single column. resizeEvent() applies the
    // same rule to decide whether to rebuild, so the two must change together.
    const int columns = m_cardsBox->width() >= 640 ? 2 : 1;
    // The timetable controller holds the one day last opened, no whole week: the cards show no
    // next lesson rather than one worked out from that day.
    const QList<ClassesModel> list = m_roster->filteredCards();
    QList<CardShown> shown;
    shown.reserve(list.size());
    // Whatever a card displays has to go into CardShown: a value left out of it could change
    // without the comparison below noticing, and the card would stay as it was.
    for (const ClassesModel &cls : list)
        shown.append({cls, m_roster->previewFor(cls), m_roster->countFor(cls), m_roster->isSelectedClass(cls),
                      ClassCardRules::nextLesson(cls, nullptr, Clock::now())});
    // m_cardsMade tells cards never built from a list built with no classes in it; m_cardsShown is
    // empty in both cases.
    if (m_cardsMade && columns == m_columns && shown == m_cardsShown)
        return;
    // The cards are made anew when what they show changes (choosing a class does): the keyboard stays on
    // the card of the class it was on, rather than falling off the deleted card. The window's own
    // keyboard place is asked, not hasFocus(): that is false while another window is active, and
    // an answer coming in then (the roster's, a class list's) would leave the keyboard off the card.
    QString focusedClass;
    bool hadFocus = false;
    const QWidget *focus = m_cardsBox->window()->focusWidget();
    // The keyboard may be on the card itself or on a widget inside it. This has to be found out
    // before the layout is cleared, while the old cards can still be asked.
    for (ClassSummaryCard *card : cards())
        if (focus && (card == focus || card->isAncestorOf(focus))) {
            focusedClass = card->property("classId").toString();
            hadFocus = true;
        }
    LayoutReset::clear(m_cardsGrid);
    m_columns = columns;
    m_cardsShown = shown;
    m_cardsMade = true;
    QList<QWidget *> made;
    for (int i = 0; i < shown.size(); ++i) {
        const CardShown &in = shown[i];
        // A copy, because the click handler below keeps the class after this function has
        // returned.
        const ClassesModel cls = in.cls;
        auto *card = new ClassSummaryCard(cls, in.preview, in.count, in.selected, in.nextLesson);
        // Read back at the next rebuild to learn whose card had the keyboard.
        card->setProperty("classId", cls.id);
        connect(card, &QAbstractButton::clicked, this, [this, cls] { m_roster->selectClass(cls); });
        // Filled row by row: with two columns the card at index 3 goes to row 1, column 1; with
        // one column it goes to row 3, column 0.
        m_cardsGrid->addWidget(card, i / columns, i % columns);
        made << card;
        if (hadFocus && cls.id == focusedClass) {
            card->show(); // a hidden widget takes no focus, and the layout shows it only later
            card->setFocus(Qt::OtherFocusReason);
            // Only the first card of that class takes the keyboard. If the class is no longer
            // listed, no card does.
            hadFocus = false;
        }
    }
    // Where they are drawn in the Tab order, before the roster, not after the filter bar.
    LayoutReset::tabBefore(made, m_grid);
}

void ClassManagementPage::refreshGrid() {
    // The model gets the whole list loaded so far, not just the newest page; tapped and pressed
    // rows are looked up in that same model.
    m_grid->gridModel()->setLearners(m_roster->loadedLearners());
    m_busy->setVisible(m_roster->loading());
    m_grid->setVisible(!m_roster->loading());
}

// Writes every text again from the roster, whichever part of it changed, and settles which of the
// footer and the failure line is visible.
void ClassManagementPage::refreshTexts() {
    m_title->setText(m_roster->title());
    m_pill->setText(QStringLiteral("📅 ") + m_roster->termPill());
    m_caption->setText(m_roster->teacherCaption());
    m_rosterHeading->setText(m_roster->rosterHeading());
    m_rosterSub->setText(m_roster->pageTitle() + QStringLiteral(" roster"));
    // A class whose learners could not be read has no count to show ("0 learners" would say none).
    const bool unread = m_roster->failed() && m_roster->loadedLearners().isEmpty();
    // Counts the learners loaded so far, so the number grows as further pages arrive.
    m_rosterCount->setText(unread ? QString() : QString::number(m_roster->loadedLearners().size()) + QStringLiteral(" learners"));
    m_footer->setText(m_roster->loadingMore() ? QStringLiteral("Loading more...") : m_roster->footerText());
    // A failure is shown only once nothing is loading: a retry under way takes the line with its
    // button away and brings the footer back.
    const bool failed = m_roster->failed() && !m_roster->loading() && !m_roster->loadingMore();
    // The roster gives its failure message as the footer text, so it is moved to this line while
    // the footer is hidden, rather than read twice.
    m_rosterFailed->setMessage(failed ? m_roster->footerText() : QString());
    m_rosterFailed->setVisible(failed);
    m_footer->setVisible(!failed);
    for (int i = 0; i < m_filterTabs.size(); ++i) {
        // Holds while the enum counts from 0 in the order the tabs were added: the filter with
        // value 1 checks the second tab.
        const bool on = int(m_roster->filter()) == i;
        // setChecked() does not emit clicked, so this does not call setFilter() again.
        m_filterTabs[i]->setChecked(on);
        m_filterTabs[i]->setStyleSheet(on ? QStringLiteral("QPushButton{background:#0F172A;color:white;border-radius:16px;padding:6px 16px;}")
                                          : QStringLiteral("QPushButton{background:transparent;color:#64748B;border:none;padding:6px 16px;}"
                                                           "QPushButton:focus{border:2px solid #222;border-radius:16px;}"));
    }
}

void ClassManagementPage::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // Dragging a window edge brings many resize events; the cards are remade only when the width
    // crosses the limit between one and two columns.
    if ((m_cardsBox->width() >= 640 ? 2 : 1) != m_columns)
        rebuildCards();
    // A taller view may now reach the end of the loaded learners without any scroll.
    m_fillCheck->start();
}

void ClassManagementPage::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // The check returns early while the page is hidden, so it is made up for here once the page is
    // shown.
    m_fillCheck->start();
}

void ClassManagementPage::loadMoreIfNearEnd() {
    // Every step of a scroll arrives here, so a load already running ends the call; otherwise one
    // scroll to the end could ask for further learners several times over.
    if (!isVisible() || !m_roster->hasMore() || m_roster->loading() || m_roster->loadingMore() || m_roster->reloading())
        return;
    // The content's height from its layout: a page just added counts before the scroll area has
    // caught up with it.
    const int view = m_scroll->viewport()->height();
    // Content shorter than the view counts as equal to it, so the distance left below comes out as
    // 0 and not as a negative number.
    const int content = qMax(m_scroll->widget()->minimumSizeHint().height(), view);
    // With content of 2000, a view of 600 and a scroll position of 1150, 250 px are left and the
    // next page is asked for; at 1100 exactly 300 are left and it is not. Content that fits the
    // view leaves 0 and so asks at once.
    if (content - view - m_scroll->verticalScrollBar()->value() < 300)
        fireAndForget(m_roster->loadMore(), QStringLiteral("next page"));
}

void ClassManagementPage::openMenu() {
    auto *c = class_management_page_detail::classes();
    // Taken once as the menu opens, and empty without a class controller; learners selected later
    // do not alter this list.
    const QList<LearnersModal> selected = c ? c->selectedLearners.get() : QList<LearnersModal>();
    QPointer<ClassManagementPage> self(this);
    KClassMenuPopUp::open(QStringLiteral("Options"), selected,
                          [self] {
                              // The menu may outlast the page, so both callbacks hold a guarded
                              // pointer and test it before using the page.
                              if (!self)
                                  return;
                              self->m_roster->selectAll();
                              KPopup::closeTop();
                          },
                          [self] {
                              // The menu is closed before the chat is opened, so closeTop() meets
                              // the menu and not something the chat put above it. It closes even
                              // if the page has gone.
                              KPopup::closeTop();
                              if (self)
                                  fireAndForget(self->openClassChat(), QStringLiteral("class chat"));
                          });
}

QCoro::Task<> ClassManagementPage::openClassChat() {
    QPointer<ClassManagementPage> alive(this);
    const std::optional<ChatRoomModel> room = co_await LearnerActions::openClassChat();
    // The page may have been deleted during the wait, and an empty result means there is no room
    // to show; either way nothing is pushed.
    if (!alive || !room)
        co_return;
    // The lambda takes its own copy of the room, so building the chat page needs nothing from this
    // page.
    const ChatRoomModel r = *room;
    std::function<QWidget *()> build = [r] { return new ChatViewPage(r); };
    co_await Navigator::instance().push(build);
}

void ClassManagementPage::showDialogFor(int row) {
    const LearnerGridModel *grid = m_grid->gridModel();
    // A press on a row the model does not hold opens no dialog.
    if (row >= 0 && row < grid->rowCount())
        LearnerDialog::showLearnerDialog(grid->at(row));
}

void ClassManagementPage::goBack() {
    // Cleared before leaving, as back() may take this page away.
    ClassRoster::clearSelectedClass();
    Navigator::instance().back();
}
