#include "widgets/builders/k_pagination_with_custom_app_bar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/clock.h"
#include "core/console.h"
#include "core/rx.h"
#include "widgets/builders/column_builder.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/builders/page_frame_env.h"
#include "widgets/kit_nav.h"
#include "ui/navigator.h"
#include "widgets/buttons/k_small_button.h"
#include "widgets/input/k_switch.h"
#include "controllers/forms/k_text_controller.h"
#include "widgets/input/k_text_field.h"
#include "widgets/static/k_loading_icon.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/k_info_text.h"

namespace k_pagination_detail {
int &lastChosen() {
    static int v = 0;
    return v;
}

// The paged page last shown: the shared search field is its own. A page under it (covered by
// another paged page) neither searches for what is typed there nor has its search shown there.
QPointer<KPagiantionWithCustomAppBar> &searchOwner() {
    static QPointer<KPagiantionWithCustomAppBar> p;
    return p;
}

// The words a loader is asked to find in the search typed: blanks around them are none and a run of
// them inside is one, as names are written ("Lerato  Nkosi" finds Lerato Nkosi).
QString searchedWords(const QString &typed) { return typed.simplified(); }

QWidget *endBand(const QString &text, QWidget *parent) {
    auto *band = new QLabel(text, parent);
    band->setObjectName(QStringLiteral("paginationEndNotice"));
    band->setAlignment(Qt::AlignCenter);
    kTextFieldStyle().applyTo(band);
    band->setAutoFillBackground(true);
    QPalette p = band->palette();
    p.setColor(QPalette::Window, KitColors::amber);
    band->setPalette(p);
    band->setContentsMargins(8, 30, 8, 40);
    return band;
}
} // namespace k_pagination_detail

KTextController &KPagiantionWithCustomAppBar::onSearchEditing() {
    static KTextController *c = new KTextController; // shared by every paged page, for the run
    return *c;
}

int KPagiantionWithCustomAppBar::listLastChosen() { return k_pagination_detail::lastChosen(); }

KPagiantionWithCustomAppBar::KPagiantionWithCustomAppBar(QList<KPageLoader> loaders, QList<KPageItemBuilder> itemBuilders,
                                                         const QString &title, KPaginationOptions options, QWidget *parent)
    : QWidget(parent), m_loaders(std::move(loaders)), m_builders(std::move(itemBuilders)), m_title(title),
      m_o(std::move(options)) {
    setObjectName(QStringLiteral("kPagination"));
    // The records area: the rows and the busy and end states (see render()).
    m_recordsArea = new QWidget;
    m_recordsArea->setObjectName(QStringLiteral("paginationRecords"));
    m_recordsLayout = new QVBoxLayout(m_recordsArea);
    m_recordsLayout->setContentsMargins(0, 0, 0, 0);
    m_recordsLayout->setSpacing(0);

    QWidget *recordsPart = m_recordsArea;
    if (m_o.addFirst) {
        recordsPart = new QWidget;
        auto *rl = new QVBoxLayout(recordsPart);
        rl->setContentsMargins(0, 16, 0, 0);
        rl->setSpacing(0);
        rl->addWidget(m_o.addFirst);
        rl->addWidget(m_recordsArea);
    }

    const bool hasTabs = m_o.topTabs && !m_o.topTabs->isEmpty();
    CustomAppBarOptions fo;
    fo.optionMenu = m_o.optionMenu;
    m_fixedBlock = buildFixedBlock();
    if (m_fixedBlock)
        fo.childrenFixed = {{m_fixedBlock}};
    if (hasTabs) {
        QList<KTabEntry> tabs;
        if (!m_o.removeSearchInsert) {
            m_listTabScroll = new QScrollArea;
            m_listTabScroll->setWidgetResizable(true);
            m_listTabScroll->setFrameShape(QFrame::NoFrame);
            m_listTabScroll->setWidget(recordsPart);
            tabs.append({m_o.renameSearch, m_listTabScroll});
            connect(m_listTabScroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
                    &KPagiantionWithCustomAppBar::onScrolled);
        }
        tabs.append(*m_o.topTabs);
        m_tabCtrl = new KTabController(int(tabs.size()), 0, this);
        fo.topTabs = tabs;
        fo.topTabController = m_tabCtrl;
        connect(m_tabCtrl, &KTabController::indexChanged, this, [this](int i) {
            // The fixed block shows on the list tab, or on every tab with underNeathAll.
            if (m_fixedBlock)
                m_fixedBlock->setVisible(i == 0 || (m_o.underNeathAll && !m_o.underNeathAll->parts.isEmpty()));
            QPointer<KPagiantionWithCustomAppBar> alive(this);
            Clock::singleShot(0, this, [alive, i] {
                if (alive && alive->m_o.onTabChanges)
                    alive->m_o.onTabChanges(i);
            });
        });
    } else {
        fo.children = QList<QWidget *>{recordsPart};
    }
    m_frame = new CustomAppBar(m_title, std::move(fo), this);
    // Top tabs without the list tab show no records, but the records still load into their part:
    // the page owns it (hidden), so it goes with the page.
    if (!recordsPart->parent()) {
        recordsPart->setParent(this);
        recordsPart->hide();
    }
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(m_frame);
    if (m_frame->scrollArea())
        connect(m_frame->scrollArea()->verticalScrollBar(), &QScrollBar::valueChanged, this,
                &KPagiantionWithCustomAppBar::onScrolled);

    KTextController &shared = onSearchEditing();
    connect(&shared, &KTextController::textChanged, this, [this](const QString &t) {
        const QPointer<KPagiantionWithCustomAppBar> &owner = k_pagination_detail::searchOwner();
        if (!t.isEmpty() && (!owner || owner == this))
            onSearchChanged(t);
    });
    if (auto *req = PageFrameEnv::hooks().refreshRequests)
        connect(req, &Notifier::changed, this, &KPagiantionWithCustomAppBar::checkReloadRequests);
    // The row control the keyboard was last on: kept while a page or dialog covers this one (a
    // record opened from its row), forgotten once another control of this page takes the keyboard.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (!now || now == m_recordsArea)
            return;
        if (m_items && m_items->isAncestorOf(now)) {
            const auto [row, control] = rowOf(now);
            m_lastRowKey = {m_itemsList, row, control};
        } else if (isAncestorOf(now)) {
            m_lastRowKey = {};
        }
    });

    // The first page is asked for one second after the page opens; until then the busy animation.
    m_timer = Clock::createTimer(this, searchDelayMs, true);
    connect(m_timer, &ClockTimer::timeout, this, &KPagiantionWithCustomAppBar::onTimer);
    m_timer->start();
    render();
}

KPagiantionWithCustomAppBar::~KPagiantionWithCustomAppBar() {
    m_timer->stop();
    // The field is emptied unless another paged page, shown again already, has made it its own.
    QPointer<KPagiantionWithCustomAppBar> &owner = k_pagination_detail::searchOwner();
    if (!owner || owner == this) {
        onSearchEditing().blockSignals(true);
        onSearchEditing().clear();
        onSearchEditing().blockSignals(false);
    }
    k_pagination_detail::lastChosen() = 0;
}

QWidget *KPagiantionWithCustomAppBar::buildFixedBlock() {
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("paginationFixed"));
    auto *lay = new QVBoxLayout(block);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    bool any = false;
    const std::optional<KUnderneathBlock> &under = m_o.underNeathAll ? m_o.underNeathAll : m_o.underNeathSearch;

    if (!m_o.removeSearch) {
        any = true;
        auto *row = new QWidget(block);
        auto *rl = new QHBoxLayout(row);
        rl->setContentsMargins(20, 0, 20, 0);
        KTextFieldOptions to;
        to.controller = &onSearchEditing();
        to.keyboardType = KInputKind::Text;
        to.onChange = [this](const QString &t) { onSearchChanged(t); };
        if (!m_o.removeSuffixIcon) {
            to.suffixIcon = MaterialIcons::label(MaterialIcons::qrCode, 24, KitColors::primary);
            to.suffixIcon->setAccessibleName(QStringLiteral("Scan QR code"));
            to.onSuffixTap = [] {
                if (auto scan = PageFrameEnv::hooks().scanLearner)
                    scan([](const QString &text) { onSearchEditing().setText(text); });
            };
        }
        auto *field = new KTextField(QStringLiteral("Search..."), to, row);
        field->setObjectName(QStringLiteral("paginationSearch"));
        rl->addWidget(field, 7);
        if (m_o.underNeathSearch && m_o.underNeathSearch->maxHeight != -1) {
            // The Details switch shows or hides the block under the search row.
            auto *sw = new QWidget(row);
            auto *sl = new QVBoxLayout(sw);
            sl->setContentsMargins(0, 0, 0, 0);
            sl->addWidget(new KInfoText(QStringLiteral("Details"), {.color = Qt::white, .alignment = Qt::AlignCenter}));
            auto self = std::make_shared<QPointer<KSwitch>>();
            auto *toggle = new KSwitch(true, [this, self](bool on) {
                if (*self)
                    (*self)->setValue(on);
                if (m_details)
                    m_details->setVisible(on);
            }, {}, sw);
            *self = toggle;
            toggle->setObjectName(QStringLiteral("paginationDetails"));
            toggle->knob()->setAccessibleName(QStringLiteral("Details"));
            toggle->setColors({.onThumb = KitColors::chosenGreen, .onTrack = KitColors::green, .offThumb = KitColors::red,
                               .offTrack = KitColors::grey300});
            sl->addWidget(toggle, 0, Qt::AlignHCenter);
            rl->addWidget(sw, 1);
        }
        lay->addWidget(row);
    }
    if (!m_o.tabsUnderSearch.isEmpty()) {
        any = true;
        auto *scroll = new QScrollArea(block);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *row = new QWidget;
        auto *rl = new QHBoxLayout(row);
        for (int i = 0; i < m_o.tabsUnderSearch.size(); ++i) {
            auto *b = new KSmallButton(m_o.tabsUnderSearch[i], [this, i] { switchList(i); }, i == 0, row);
            m_tabButtons.append(b);
            rl->addStretch(1);
            rl->addWidget(b);
        }
        rl->addStretch(1);
        scroll->setWidget(row);
        // The tabs lie on the app bar's gradient: nothing behind them is painted.
        scroll->viewport()->setAutoFillBackground(false);
        row->setAutoFillBackground(false);
        scroll->setFixedHeight(row->sizeHint().height() + 4);
        lay->addWidget(scroll);
    }
    if (under && !under->parts.isEmpty()) {
        any = true;
        auto *scroll = new QScrollArea(block);
        scroll->setObjectName(QStringLiteral("paginationUnderneath"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        // On the app bar's gradient, as the search row is: not a grey band across the header.
        scroll->setStyleSheet(KitColors::transparentScrollAreaCss());
        auto *inner = new QWidget;
        auto *il = new QVBoxLayout(inner);
        il->setContentsMargins(0, 8, 0, 0);
        for (QWidget *w : under->parts)
            if (w)
                il->addWidget(w);
        scroll->setWidget(inner);
        int maxH = under->maxHeight >= 0 ? under->maxHeight : (m_o.removeSearch ? 0 : 80);
        if (maxH > 0)
            scroll->setMaximumHeight(maxH);
        lay->addWidget(scroll);
        m_details = scroll;
    }
    if (!any) {
        delete block;
        return nullptr;
    }
    return block;
}

QScrollArea *KPagiantionWithCustomAppBar::recordsScrollArea() const {
    return m_listTabScroll ? m_listTabScroll : m_frame->scrollArea();
}

LoadFailedView *KPagiantionWithCustomAppBar::loadFailedView() const { return m_failedView; }

bool KPagiantionWithCustomAppBar::isSearchWaiting() const { return m_pageIndex < 0 && m_failedPage < 0 && !m_firstLoad; }

QString KPagiantionWithCustomAppBar::endNotice() const {
    // Nothing is said of a list still on its way: a search waiting for the pause or its first page,
    // or a further page being read.
    if (m_firstLoad || m_failedPage >= 0 || isSearchWaiting() || m_nextLoading)
        return {};
    if (m_records.isEmpty())
        return QStringLiteral("No content found");
    if (!m_hasMore)
        return QStringLiteral("You have fetched all of the content");
    return {};
}

void KPagiantionWithCustomAppBar::showEvent(QShowEvent *) {
    // Shown (first, or again after a paged page over it closed): the shared field is this page's
    // and shows this page's search, not the one typed on another page.
    k_pagination_detail::searchOwner() = this;
    if (onSearchEditing().text() != m_search)
        onSearchEditing().setText(m_search);
    checkReloadRequests();
    fillView();
}

void KPagiantionWithCustomAppBar::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    if (e->size().height() > e->oldSize().height())
        fillView(); // a taller window may show the end of the rows
}

void KPagiantionWithCustomAppBar::fillView() { fillViewIn(8); }

void KPagiantionWithCustomAppBar::fillViewIn(int tries) {
    // Only after a full page: a short one most likely was the last (the next is asked for when the
    // user scrolls to the end). A page out of sight asks for nothing; shown again, it looks again.
    if (!isVisible() || !m_lastPageFull)
        return;
    // Judged on the range the bar ends with once the rows are shown and laid out (a row added to a
    // shown list is shown from the event loop, and each layout asks its parent's again from there);
    // nextPage() keeps its own guards.
    QPointer<KPagiantionWithCustomAppBar> alive(this);
    QMetaObject::invokeMethod(
        this,
        [alive, tries] {
            if (!alive || !alive->isVisible())
                return;
            if (alive->m_items && !alive->m_items->isVisible() && tries > 0) {
                alive->fillViewIn(tries - 1);
                return;
            }
            for (int i = 0; i < 16 && alive; ++i)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            if (alive && alive->isVisible())
                alive->nextPage(false, true);
        },
        Qt::QueuedConnection);
}

void KPagiantionWithCustomAppBar::checkReloadRequests() {
    const auto &h = PageFrameEnv::hooks();
    bool reload = false;
    if (h.takeRefreshList && h.takeRefreshList())
        reload = true;
    if (h.takePageRefresh && h.takePageRefresh(m_title))
        reload = true;
    // The list this page shows: the one last chosen on any paged page may be another page's (a
    // list this page does not have), or reset to the first by a paged page closed over this one.
    if (reload)
        switchList(m_list, true);
}

void KPagiantionWithCustomAppBar::switchList(int i) { switchList(i, false); }

void KPagiantionWithCustomAppBar::switchList(int i, bool force) {
    if (i == m_list && !force)
        return;
    // The field shows the emptied search too (its listeners here take no empty text as a search).
    onSearchEditing().clear();
    m_search.clear();
    m_searchPending = false;
    m_hasMore = true;
    m_failedPage = -1;
    m_list = i;
    m_pageIndex = 0;
    for (int b = 0; b < m_tabButtons.size(); ++b)
        if (auto *btn = qobject_cast<KSmallButton *>(m_tabButtons[b].data()))
            btn->setSelected(b == i);
    k_pagination_detail::lastChosen() = i;
    firstLoad();
}

void KPagiantionWithCustomAppBar::onTimer() {
    if (m_firstLoad)
        firstLoad();
    else
        nextPage(m_searchPending);
}

QCoro::Task<> KPagiantionWithCustomAppBar::firstLoad() {
    QPointer<KPagiantionWithCustomAppBar> alive(this);
    const quint64 generation = ++m_generation;
    m_firstLoad = true;
    m_pageIndex = 0;       // this load is page 0 (a search typed meanwhile may have left -1)
    m_nextLoading = false; // a page of the list before still on its way no longer counts
    m_failedPage = -1;
    render();
    const int list = m_list;
    bool read = false;
    try {
        if (list < 0 || list >= m_loaders.size() || !m_loaders[list])
            throw std::runtime_error("no loader for list " + std::to_string(list));
        const KPageLoader load = m_loaders[list]; // a copy: the widget may go while the page loads
        std::optional<QVariantList> page = co_await load(pageSize, 0, k_pagination_detail::searchedWords(m_search), list);
        if (!alive)
            co_return;
        if (generation != m_generation)
            co_return; // restarted meanwhile: the newer load decides, and ends the busy state
        if (page) {
            m_hasMore = !page->isEmpty(); // an empty page ends the list, the first one too
            m_lastPageFull = page->size() >= pageSize;
            m_records = std::move(*page);
            m_recordsList = list;
            ++m_recordsVersion;
            read = true;
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Something went wrong pagination : ") + QString::fromUtf8(e.what()));
    } catch (...) {
        Console::line(QStringLiteral("Something went wrong pagination : unknown error"));
    }
    if (!alive || generation != m_generation)
        co_return;
    if (!read) {
        // Not "No content found". A reload keeps the rows of this list shown before; rows of
        // another list are not this one's.
        if (m_recordsList != list && !m_records.isEmpty()) {
            m_records.clear();
            ++m_recordsVersion;
        }
        m_failedPage = 0;
    }
    m_firstLoad = false;
    render();
    if (read)
        fillView();
}

void KPagiantionWithCustomAppBar::onScrolled() { nextPage(false); }

QCoro::Task<> KPagiantionWithCustomAppBar::nextPage(bool override, bool filling) {
    if (!override) {
        if (m_firstLoad || m_nextLoading || !m_hasMore || m_failedPage >= 0)
            co_return; // a page that could not be read is asked for again by its Retry only
        // A search's first page is the pause timer's to ask for: the scroll bar moving as its
        // rows are emptied must not ask for it early (and the timer's page then after it).
        if (m_pageIndex < 0)
            co_return;
        QScrollArea *area = recordsScrollArea();
        if (!area)
            co_return;
        const QScrollBar *bar = area->verticalScrollBar();
        const int remaining = std::max(0, bar->maximum() - bar->value());
        if (remaining >= loadAheadPx)
            co_return;
    }
    QPointer<KPagiantionWithCustomAppBar> alive(this);
    const quint64 generation = m_generation;
    m_nextLoading = true;
    m_failedPage = -1;
    m_pageIndex += 1;
    const int list = m_list;
    const int index = m_pageIndex;
    render();
    bool read = false;
    try {
        if (list < 0 || list >= m_loaders.size() || !m_loaders[list])
            throw std::runtime_error("no loader for list " + std::to_string(list));
        const KPageLoader load = m_loaders[list];
        std::optional<QVariantList> page = co_await load(pageSize, index, k_pagination_detail::searchedWords(m_search), list);
        if (!alive)
            co_return;
        if (generation != m_generation)
            co_return; // a page of an earlier search or list: not added, and it does not end the list
        // Only an empty page ends the list; a short page does not.
        if (page) {
            read = true;
            if (page->isEmpty())
                m_hasMore = false;
            else
                m_records.append(*page);
            m_lastPageFull = page->size() >= pageSize;
            m_recordsList = list;
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Something went wrong pagination : ") + QString::fromUtf8(e.what()));
    } catch (...) {
        Console::line(QStringLiteral("Something went wrong pagination : unknown error"));
    }
    if (!alive || generation != m_generation)
        co_return;
    if (!read) {
        // The rows shown stay; Retry asks for this same page again.
        m_failedPage = index;
        m_pageIndex = index - 1;
    }
    m_nextLoading = false;
    render();
    // Read on while the rows still stop short: after a page asked for to fill the view, and after
    // a search's first page (its start, as a first load is the list's).
    if (read && m_hasMore && (filling || (override && index == 0)))
        fillView();
}

void KPagiantionWithCustomAppBar::retryFailed() {
    if (m_failedPage < 0 || m_firstLoad || m_nextLoading)
        return;
    if (m_failedPage == 0)
        firstLoad();
    else
        nextPage(true);
}

void KPagiantionWithCustomAppBar::onSearchChanged(const QString &text) {
    if (text == m_search)
        return;
    ++m_generation; // the pages asked for the text before are no longer wanted
    m_hasMore = true;
    m_failedPage = -1;
    m_timer->start(searchDelayMs);
    if (text.isEmpty()) {
        m_pageIndex = 0;
        onSearchEditing().clear();
        m_search.clear();
        m_searchPending = false;
        m_firstLoad = true;
    } else {
        // The timer's expiry asks for page 0 of the results (next page from -1) into emptied records.
        m_pageIndex = -1;
        m_records.clear();
        ++m_recordsVersion;
        m_search = text;
        m_searchPending = true;
    }
    render();
}

std::pair<int, int> KPagiantionWithCustomAppBar::rowOf(const QWidget *focus) const {
    const QList<QWidget *> rows = m_items ? m_items->items() : QList<QWidget *>();
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i] == focus)
            return {i, -1};
        if (rows[i]->isAncestorOf(focus)) {
            const QList<QWidget *> inside = rows[i]->findChildren<QWidget *>();
            return {i, int(inside.indexOf(const_cast<QWidget *>(focus)))};
        }
    }
    return {-1, -1};
}

namespace k_pagination_with_custom_app_bar_detail {
// The keyboard is on no control that can use it: none, or one hidden with the page it was on.
bool keyboardNowhere(const QWidget *focus) { return !focus || !focus->isVisible(); }

bool underNavigator(QWidget *w) { return Navigator::instance().topWidget() && !KitNav::pageOnTop(w); }
} // namespace k_pagination_with_custom_app_bar_detail

void KPagiantionWithCustomAppBar::noteRowKeyboard() {
    if (!m_items)
        return;
    QWidget *focus = window()->focusWidget();
    if (focus && m_items->isAncestorOf(focus)) {
        const auto [row, control] = rowOf(focus);
        m_rowKey = {m_itemsList, row, control};
        // Parked on the records while the rows go: hidden or deleted, the focused control would
        // hand the keyboard on to whatever control Qt finds next, or to nothing.
        m_recordsArea->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (m_lastRowKey.row < 0 || (focus && focus->isVisible() && isAncestorOf(focus)))
        return;
    // A dialog or page over this one, opened from a row, asked for the reload or is closing: the
    // navigator would give the keyboard back to the old row's control, which goes now.
    m_rowKey = m_lastRowKey;
    m_rowKey.covered = true;
    auto park = [this] {
        // Just uncovered (the user has not acted yet): the keyboard waits on the records for the rows.
        if (m_rowKey.row >= 0) {
            QWidget *now = window()->focusWidget();
            if (k_pagination_with_custom_app_bar_detail::keyboardNowhere(now) || isAncestorOf(now))
                m_recordsArea->setFocus(Qt::OtherFocusReason);
        }
    };
    if (k_pagination_with_custom_app_bar_detail::underNavigator(this))
        KitNav::whenOnTop(this, park);
    else if (k_pagination_with_custom_app_bar_detail::keyboardNowhere(focus))
        park();
}

void KPagiantionWithCustomAppBar::restoreRowKeyboard() {
    if (m_rowKey.row < 0 || m_firstLoad || !m_items)
        return; // still loading: the rows come with the next render
    const RowKey key = std::exchange(m_rowKey, RowKey());
    if (key.list != m_itemsList || m_items->items().isEmpty())
        return;
    // Given once the new rows are shown (the layout shows them from the event loop), to a keyboard
    // still parked or left nowhere, with this page on top. Given as the page is uncovered, it also
    // takes the keyboard from where the navigator put it on this page.
    auto give = [this, key](bool uncovered) {
        QWidget *focus = window()->focusWidget();
        const bool free = k_pagination_with_custom_app_bar_detail::keyboardNowhere(focus) || focus == m_recordsArea ||
                          (uncovered && isAncestorOf(focus));
        if (!free || !m_items)
            return;
        const QList<QWidget *> rows = m_items->items();
        if (rows.isEmpty())
            return;
        QWidget *row = rows.value(std::min(key.row, int(rows.size()) - 1));
        QWidget *target = key.control < 0 ? row : row->findChildren<QWidget *>().value(key.control, nullptr);
        if (!target || !target->isVisible() || !target->isEnabled() || !(target->focusPolicy() & Qt::TabFocus)) {
            // Not the same shape of row: its first control that takes the keyboard.
            target = nullptr;
            for (QWidget *w : row->findChildren<QWidget *>())
                if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                    target = w;
                    break;
                }
        }
        if (target)
            target->setFocus(Qt::OtherFocusReason);
    };
    QPointer<KPagiantionWithCustomAppBar> alive(this);
    QMetaObject::invokeMethod(
        this,
        [alive, give, covered = key.covered] {
            if (!alive)
                return;
            if (k_pagination_with_custom_app_bar_detail::underNavigator(alive))
                KitNav::whenOnTop(alive, [give, covered] { give(covered); });
            else
                give(false);
        },
        Qt::QueuedConnection);
}

void KPagiantionWithCustomAppBar::render() {
    // The records area holds the top spacing, the busy icon or the rows, then the tail (the next
    // page's spinner, the end band, the bottom spacing). While the rows shown are the start of the
    // records (pages were only added since), only the new rows are built and the tail replaced.
    const bool keepRows = !m_firstLoad && m_items && m_itemsList == m_list && m_itemsVersion == m_recordsVersion &&
                          m_items->itemCount() <= m_records.size();
    if (!keepRows)
        noteRowKeyboard();
    const int keep = keepRows ? 2 : 0;
    while (m_recordsLayout->count() > keep) {
        QLayoutItem *item = m_recordsLayout->takeAt(keep);
        if (QWidget *w = item->widget()) {
            if (!keepRows && w == m_items)
                w->hide(); // out of the navigator's reach as it gives the keyboard back
            w->deleteLater();
        }
        delete item;
    }
    if (keepRows) {
        m_items->grow(int(m_records.size()));
    } else {
        m_items = nullptr;
        m_recordsLayout->addSpacing(16);
        if (m_firstLoad) {
            m_recordsLayout->addWidget(new KLoadingIcon(m_recordsArea));
        } else {
            const KPageItemBuilder builder = m_list < m_builders.size() ? m_builders[m_list] : KPageItemBuilder();
            // Rows are built only from render(), while this page (their ancestor) is alive.
            auto *items = new ColumnBuilder(
                [this, builder](QWidget *, int i) -> QWidget * {
                    if (!builder)
                        return new QLabel(QStringLiteral("Something went wrong"));
                    if (i >= m_records.size())
                        return new QWidget;
                    return builder(i, m_records);
                },
                int(m_records.size()), m_o.displayRows, m_recordsArea);
            items->setObjectName(QStringLiteral("paginationItems"));
            m_recordsLayout->addWidget(items);
            m_items = items;
            m_itemsList = m_list;
            m_itemsVersion = m_recordsVersion;
            restoreRowKeyboard();
        }
    }
    if (m_nextLoading || isSearchWaiting()) {
        m_recordsLayout->addSpacing(10);
        m_recordsLayout->addWidget(new LoadingIndicator(24, m_recordsArea), 0, Qt::AlignHCenter);
        m_recordsLayout->addSpacing(40);
    }
    if (m_failedPage >= 0) {
        // A failed first page in place of the rows; a failed later page (or reload) under the
        // rows kept, on one line.
        const bool first = m_failedPage == 0 && m_records.isEmpty();
        LoadFailedOptions o;
        o.objectName = QStringLiteral("paginationLoadFailed");
        o.retryName = QStringLiteral("paginationRetry");
        o.form = first ? LoadFailedOptions::Form::Column : LoadFailedOptions::Form::Inline;
        o.icon = first;
        o.onRetry = [this] { retryFailed(); };
        auto *failed = new LoadFailedView(m_failedPage == 0 ? QStringLiteral("The list could not be loaded.")
                                                            : QStringLiteral("The next page could not be loaded."),
                                          o, m_recordsArea);
        m_recordsLayout->addWidget(failed);
        m_failedView = failed;
    }
    const QString notice = endNotice();
    if (!notice.isEmpty())
        m_recordsLayout->addWidget(k_pagination_detail::endBand(notice, m_recordsArea));
    m_recordsLayout->addSpacing(16);
}
