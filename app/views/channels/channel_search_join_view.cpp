#include "channel_search_join_view.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "controllers/channels/channel_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "models/channels/organisation_filters.h"
#include "views/channels/channel_roles_dialog.h"
#include "views/channels/k_channels_card.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/input/k_small_spinner.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_env.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"
#include "widgets/utils/list_end_fill.h"
#include "widgets/utils/relabel_on_language.h"

namespace channel_search_join_view_detail {
ChannelController *controller() { return Di::tryFind<ChannelController>(); }

// Joins and then, for a parent with incomplete details at the school joined, opens the profile.
// A join that did not enter that school (refused, no reply, a role still to choose on the picker)
// leaves the school selected before, whose parent role is not the one joined.
QCoro::Task<> join(QString id, QString name) {
    const bool mayLeave = co_await ChannelRolesDialog::mayLeaveOpenPages();
    if (!mayLeave)
        co_return;
    if (auto *c = controller())
        co_await c->addJoinChannel(id, name);
    if (auto *c = controller(); c && c->selectedChannel.get().ChannelID == id)
        co_await c->sendParentToProfileIfIncomplete();
}

QString hitTitle(const JoinChannelsModal &hit) {
    QString title = hit.SchoolName.isNull() ? QString() : hit.SchoolName;
    if (!hit.org_type.isEmpty() && hit.org_type != QLatin1String("school"))
        title += QStringLiteral(" (") + OrganisationFilters::typeLabel(hit.org_type) + QLatin1Char(')');
    return title;
}

const char *const kChipOn = "QPushButton { background: #3279B6; border: 1px solid #3279B6; color: white; border-radius: 16px;"
                            " padding: 4px 12px; font-weight: 600; } QPushButton:focus { border: 2px solid #222; }";
const char *const kChipOff = "QPushButton { background: #EEEEEE; border: 1px solid #BDBDBD; color: #424242; border-radius: 16px;"
                             " padding: 4px 12px; } QPushButton:focus { border: 2px solid #222; }";
QString joinText() { return KitEnv::localized(QStringLiteral("Join"), QStringLiteral("Sluit Aan"), QStringLiteral("Joyina")); }
} // namespace channel_search_join_view_detail

ChannelSearchJoinView::ChannelSearchJoinView(QWidget *parent) : QWidget(parent) {
    using namespace channel_search_join_view_detail;
    setObjectName(QStringLiteral("channelSearchJoin"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(8);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("searchPanel"));
    panel->setStyleSheet(QStringLiteral("#searchPanel { background: white; border-radius: 8px; }"));
    // A light shadow sets the filters apart from the results under them, as the cards are.
    auto *shadow = new QGraphicsDropShadowEffect(panel);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 40));
    panel->setGraphicsEffect(shadow);
    auto *pl = new QVBoxLayout(panel);
    pl->setContentsMargins(12, 12, 12, 12);
    // The kit's text field: the search icon in its tile, and at its end the spinner while a search
    // runs or the clear button while it holds text.
    auto *fieldEnd = new QWidget;
    auto *endRow = new QHBoxLayout(fieldEnd);
    endRow->setContentsMargins(0, 0, 0, 0);
    m_fieldSpinner = new KSmallSpinner(16, KitColors::primary, fieldEnd);
    endRow->addWidget(m_fieldSpinner);
    m_clear = new QToolButton(fieldEnd);
    m_clear->setObjectName(QStringLiteral("channelSearchClear"));
    m_clear->setAccessibleName(QStringLiteral("Clear the filter"));
    m_clear->setFont(MaterialIcons::font(18));
    m_clear->setText(QString(QChar(MaterialIcons::close)));
    m_clear->setAutoRaise(true);
    endRow->addWidget(m_clear);
    KTextFieldOptions so;
    so.keyboardType = KInputKind::Text;
    so.hintText = QStringLiteral("Filter by name...");
    so.prefixIcon = MaterialIcons::search;
    so.suffixIcon = fieldEnd; // the box, not the button: the field keeps its own box's clicks
    m_searchBox = new KTextField(QString(), so, panel);
    m_searchBox->setObjectName(QStringLiteral("channelSearchField"));
    m_search = qobject_cast<QLineEdit *>(m_searchBox->editor());
    m_search->setAccessibleName(QStringLiteral("Filter by name"));
    pl->addWidget(m_searchBox);

    auto *filterRow = new QHBoxLayout;
    // The kit's drop-down over the country table, each entry "code - name".
    QStringList countries;
    for (const SearchCountry &c : OrganisationFilters::countries())
        countries << c.code + QStringLiteral(" - ") + c.name;
    m_country = new KDropDown(countries, [this](const QString &entry) { chooseCountry(entry); }, QString(), QStringLiteral("Country"), panel);
    m_country->setObjectName(QStringLiteral("countryPicker"));
    m_country->setAccessibleName(QStringLiteral("Country"));
    m_country->setPlaceholderShown(false);
    filterRow->addWidget(m_country, 3);
    auto *chipScroll = new QScrollArea(panel);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setFixedHeight(44);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setWidgetResizable(true);
    auto *chipBox = new QWidget;
    chipBox->setObjectName(QStringLiteral("orgTypeChips"));
    auto *chipRow = new QHBoxLayout(chipBox);
    chipRow->setContentsMargins(0, 2, 0, 2);
    chipRow->setSpacing(6);
    for (const OrganisationType &t : OrganisationFilters::types()) {
        auto *chip = new QPushButton(QString(QChar(t.icon)) + QStringLiteral("  ") + t.label, chipBox);
        chip->setObjectName(QStringLiteral("orgTypeChip"));
        chip->setProperty("orgType", t.value);
        chip->setAccessibleName(t.label);
        // A filter that is on or off: said as a toggle, pressed while its type is chosen. Space
        // or a click toggles it; which type is on follows the search's state, not the click.
        chip->setCheckable(true);
        chip->setFixedHeight(36);
        chip->setAutoDefault(false);
        chip->setCursor(Qt::PointingHandCursor);
        const QString value = t.value;
        connect(chip, &QPushButton::clicked, this, [this, value] {
            auto *c = controller();
            if (c)
                c->searchOrgType.set(c->searchOrgType.get() == value ? QString(QStringLiteral("")) : value);
            updateChips(); // the chips show the type chosen, not the click's own toggle
            if (c)
                performSearch();
        });
        chipRow->addWidget(chip);
        m_chips << chip;
    }
    chipRow->addStretch(1);
    chipScroll->setWidget(chipBox);
    // The chips' line scrolls sideways on a narrow window: its bar then sits under the chips
    // rather than over their lower half.
    QScrollBar *chipBar = chipScroll->horizontalScrollBar();
    connect(chipBar, &QScrollBar::rangeChanged, chipScroll, [chipScroll, chipBar](int, int max) {
        chipScroll->setFixedHeight(44 + (max > 0 ? chipBar->sizeHint().height() : 0));
    });
    filterRow->addWidget(chipScroll, 5);
    pl->addLayout(filterRow);
    outer->addWidget(panel);

    auto *headerRow = new QHBoxLayout;
    m_header = new QLabel(this);
    m_header->setObjectName(QStringLiteral("searchHeader"));
    kInfoLabelStyle().applyTo(m_header);
    headerRow->addWidget(m_header);
    m_headerSpinner = new KSmallSpinner(14, KitColors::primary, this);
    headerRow->addWidget(m_headerSpinner);
    headerRow->addStretch(1);
    outer->addLayout(headerRow);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("searchResults"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(8, 4, 8, 8);
    m_listLayout->setSpacing(12);
    m_scroll->setWidget(m_list);
    outer->addWidget(m_scroll, 1);
    // One page at a time; none after a page that got no answer (Retry asks for it) or that added no
    // hits (a backend that keeps saying there are more would never stop).
    m_fill = new ListEndFill(
        m_scroll, ListEndFill::End::Bottom,
        {.asking =
             [] {
                 auto *c = channel_search_join_view_detail::controller();
                 return c && c->isSearching.get();
             },
         .canAskMore =
             [this] {
                 auto *c = channel_search_join_view_detail::controller();
                 return c && m_more && !m_more->isHidden() && !c->searchMoreFailed.get() && m_drawn.size() != m_filledAt;
             },
         .ask =
             [this] {
                 m_filledAt = m_drawn.size();
                 if (auto *c = channel_search_join_view_detail::controller())
                     fireAndForget(c->loadMoreSearchResults(), QStringLiteral("More schools"));
             }});
    // Where the hits end (the list itself is stretched to the view): near enough, as for a scroll.
    m_fill->measure(m_list, 200);

    m_debounce = new QTimer(this);
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(300);
    connect(m_debounce, &QTimer::timeout, this, &ChannelSearchJoinView::performSearch);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &t) {
        updateFieldEnd();
        onSearchChanged(t);
    });
    connect(m_clear, &QToolButton::clicked, this, [this] { m_search->clear(); });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &ChannelSearchJoinView::maybeLoadMore);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &ChannelSearchJoinView::maybeLoadMore);

    if (auto *c = controller()) {
        m_search->setText(c->searchText.get());
        showCountry(c->searchCountry.get());
        connect(&c->group(QStringLiteral("search_channels")), &Notifier::changed, this, &ChannelSearchJoinView::redraw);
        connect(&c->isSearching, &Notifier::changed, this, [this] {
            updateFieldEnd();
            // With cards shown the flag only shows or hides the spinners; the spinner or the
            // empty note in their place is drawn from the flag.
            if (m_cards.isEmpty())
                redraw();
            else
                showSearchState();
        });
    }
    updateChips();
    updateFieldEnd();
    redraw();
    // The cards' Join in the language in force; the search typed and the list stay.
    relabelOnLanguageChange(this, [this] {
        const QString joinText = channel_search_join_view_detail::joinText();
        for (KChannelsCard *card : std::as_const(m_cards))
            card->setActionText(joinText);
    });
}

void ChannelSearchJoinView::showCountry(const QString &code) {
    const QList<SearchCountry> &table = OrganisationFilters::countries();
    for (const SearchCountry &c : table)
        if (c.code == code) {
            m_country->setValue(c.code + QStringLiteral(" - ") + c.name);
            return;
        }
    m_country->setValue(QString()); // a code outside the table: the first entry shows, as before
}

void ChannelSearchJoinView::chooseCountry(const QString &entry) {
    auto *c = channel_search_join_view_detail::controller();
    if (!c)
        return;
    for (const SearchCountry &country : OrganisationFilters::countries())
        if (country.code + QStringLiteral(" - ") + country.name == entry) {
            c->searchCountry.set(country.code);
            performSearch();
            return;
        }
}

bool ChannelSearchJoinView::isDebouncing() const { return m_debounce->isActive(); }

void ChannelSearchJoinView::onSearchChanged(const QString &text) {
    m_debounce->stop();
    const int length = int(text.trimmed().size());
    if (length == 0 || length >= 2)
        m_debounce->start();
}

void ChannelSearchJoinView::performSearch() {
    m_debounce->stop();
    auto *c = channel_search_join_view_detail::controller();
    if (!c)
        return;
    c->searchText.set(m_search->text().trimmed());
    fireAndForget(c->searchChannels(), QStringLiteral("School search"));
}

void ChannelSearchJoinView::updateFieldEnd() {
    auto *c = channel_search_join_view_detail::controller();
    const bool searching = c && c->isSearching.get();
    m_fieldSpinner->setVisible(!m_search->text().isEmpty() && searching);
    m_clear->setVisible(!m_search->text().isEmpty() && !searching);
}

void ChannelSearchJoinView::updateChips() {
    auto *c = channel_search_join_view_detail::controller();
    const QString chosen = c ? c->searchOrgType.get() : QString();
    for (QPushButton *chip : m_chips) {
        const bool on = chip->property("orgType").toString() == chosen;
        chip->setChecked(on);
        chip->setStyleSheet(QLatin1String(on ? channel_search_join_view_detail::kChipOn : channel_search_join_view_detail::kChipOff));
        chip->setAccessibleDescription(on ? QStringLiteral("selected") : QString());
    }
}

void ChannelSearchJoinView::redraw() {
    auto *c = channel_search_join_view_detail::controller();
    if (!c)
        return;
    const QList<JoinChannelsModal> hits = c->searchResults.get();
    // A further page leaves the hits drawn so far at the front: only its own hits get cards. Any
    // other change (a new search, fewer hits) draws the list again.
    const bool extends = !m_drawn.isEmpty() && hits.size() >= m_drawn.size() &&
                         std::equal(m_drawn.cbegin(), m_drawn.cend(), hits.cbegin());
    if (extends)
        addCards(hits.mid(m_drawn.size()));
    else
        rebuild(hits);
    showSearchState();
    m_fill->queue();
}

void ChannelSearchJoinView::setFirstSearchAhead(bool ahead) {
    if (ahead == m_firstSearchAhead)
        return;
    m_firstSearchAhead = ahead;
    if (auto *c = channel_search_join_view_detail::controller(); c && c->searchResults.get().isEmpty())
        rebuild({});
}

void ChannelSearchJoinView::rebuild(const QList<JoinChannelsModal> &hits) {
    using namespace channel_search_join_view_detail;
    auto *c = controller();
    LayoutReset::clear(m_listLayout);
    m_drawn.clear();
    m_cards.clear();
    m_cardKeys.clear();
    m_filledAt = -1;
    m_more = nullptr;
    m_moreSpinner = nullptr;
    m_moreFailed = nullptr;
    if (hits.isEmpty()) {
        if (c && (c->isSearching.get() || (m_firstSearchAhead && !c->hasSearched.get()))) {
            m_listLayout->addStretch(1);
            m_listLayout->addWidget(new KSmallSpinner(32, KitColors::primary), 0, Qt::AlignCenter);
            m_listLayout->addStretch(1);
            return;
        }
        if (c && c->searchFailed.get()) {
            LoadFailedOptions o;
            o.objectName = QStringLiteral("searchLoadFailed");
            o.retryName = QStringLiteral("searchRetry");
            o.retryAccessibleName = QStringLiteral("Retry the search");
            o.icon = true;
            o.onRetry = [this] { performSearch(); };
            m_listLayout->addStretch(1);
            m_listLayout->addWidget(new LoadFailedView(QStringLiteral("Organizations could not be loaded."), o));
            m_listLayout->addStretch(2);
            return;
        }
        auto *empty = new QWidget;
        auto *el = new QVBoxLayout(empty);
        el->addWidget(MaterialIcons::label(0xe0c7, 48, KitColors::grey600), 0, Qt::AlignCenter); // location off
        auto *title = new QLabel(QStringLiteral("No organizations in ") +
                                 OrganisationFilters::countryName(c ? c->searchCountry.get() : QString()));
        title->setObjectName(QStringLiteral("searchEmptyTitle"));
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        kInfoLabelStyle().applyTo(title);
        el->addWidget(title);
        auto *hint = new QLabel(QStringLiteral("Try selecting a different country or search by name."));
        hint->setAlignment(Qt::AlignCenter);
        hint->setWordWrap(true);
        el->addWidget(hint);
        m_listLayout->addStretch(1);
        m_listLayout->addWidget(empty);
        m_listLayout->addStretch(2);
        return;
    }
    // Below the cards: a row that holds the spinner while a further page is fetched, or says that
    // it could not be, with Retry (the hits shown are not all there are).
    m_more = new QWidget;
    m_more->setObjectName(QStringLiteral("moreResultsRow"));
    auto *ml = new QHBoxLayout(m_more);
    m_moreSpinner = new KSmallSpinner(20, KitColors::primary, m_more);
    ml->addWidget(m_moreSpinner, 0, Qt::AlignCenter);
    LoadFailedOptions failed;
    failed.form = LoadFailedOptions::Form::Inline;
    failed.objectName = QStringLiteral("moreResultsFailed");
    failed.retryName = QStringLiteral("moreResultsRetry");
    failed.retryAccessibleName = QStringLiteral("Retry loading more organizations");
    failed.onRetry = [] {
        if (auto *ctrl = controller())
            fireAndForget(ctrl->loadMoreSearchResults(), QStringLiteral("More schools"));
    };
    m_moreFailed = new LoadFailedView(QStringLiteral("More organizations could not be loaded."), failed, m_more);
    m_moreFailed->hide();
    ml->addWidget(m_moreFailed, 0, Qt::AlignCenter);
    // One height for both: a list whose length changed would ask for the next page again at once.
    m_more->setFixedHeight(std::max(40, m_moreFailed->sizeHint().height() + 8));
    m_listLayout->addWidget(m_more);
    m_listLayout->addStretch(1);
    addCards(hits);
}

void ChannelSearchJoinView::addCards(const QList<JoinChannelsModal> &hits) {
    using namespace channel_search_join_view_detail;
    const QString joinText = channel_search_join_view_detail::joinText();
    for (const JoinChannelsModal &hit : hits) {
        KChannelsCardOptions o;
        o.color = KitColors::chosenGreen;
        o.actionText = joinText;
        o.textColor = Qt::white;
        o.logo = hit.Logo;
        const QString id = hit.ID, name = hit.SchoolName;
        if (id.trimmed().isEmpty()) {
            // A hit without an id names no school the backend could add: shown as found, with no
            // Join that can only fail.
            o.button = new QWidget;
            o.button->setObjectName(QStringLiteral("channelNoJoin"));
            o.button->setFixedSize(0, 0);
        } else {
            o.onTap = [id, name] { fireAndForget(join(id, name), QStringLiteral("Join school")); };
        }
        // Sorted by name; a name met before keeps the earlier hit first. The cards lead the layout.
        const QString key = hit.SchoolName.toLower();
        const int at = int(std::upper_bound(m_cardKeys.cbegin(), m_cardKeys.cend(), key) - m_cardKeys.cbegin());
        auto *card = new KChannelsCard(hitTitle(hit), o);
        m_cardKeys.insert(at, key);
        m_cards.insert(at, card);
        m_listLayout->insertWidget(at, card);
        m_drawn.append(hit);
    }
}

void ChannelSearchJoinView::showSearchState() {
    auto *c = channel_search_join_view_detail::controller();
    if (!c)
        return;
    const bool searching = c->isSearching.get();
    m_headerSpinner->setVisible(searching && !c->searchResults.get().isEmpty());
    if (m_cards.isEmpty()) {
        m_header->clear();
        return;
    }
    const int total = c->searchTotal.get();
    m_header->setText(QString::number(total) + QStringLiteral(" result") + (total == 1 ? QString() : QStringLiteral("s")));
    if (m_more) {
        m_more->setVisible(m_drawn.size() < total);
        m_moreSpinner->setVisible(searching);
        m_moreFailed->setVisible(!searching && c->searchMoreFailed.get());
    }
}

void ChannelSearchJoinView::maybeLoadMore() {
    QScrollBar *bar = m_scroll->verticalScrollBar();
    if (bar->maximum() <= 0 || bar->maximum() - bar->value() > 200)
        return;
    if (auto *c = channel_search_join_view_detail::controller())
        fireAndForget(c->loadMoreSearchResults(), QStringLiteral("More schools"));
}

