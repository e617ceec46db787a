#include "views/activities/tabbed_calendar_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QHash>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStaticText>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <stdexcept>
#include <utility>

#include "controllers/activities/activities_controller.h"
#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "controllers/news/news_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "services/app_navigation.h"
#include "ui/navigator.h"
#include "utils/top_snack_bar.h"
#include "views/home/home.h"
#include "views/notes/learner_notes_page.h"
#include "widgets/calendar/k_calendar_controller.h"
#include "widgets/calendar/k_calendar_view.h"
#include "widgets/style/app_style.h"
#include "widgets/static/loading_indicator.h"

namespace tabbed_calendar_view_detail {
struct TabInfo {
    SchoolCalendarSources::Tab tab;
    const char *label;
    const char *icon;
    quint32 argb;
    const char *name;
};
const TabInfo kTabs[] = {
    {SchoolCalendarSources::Tab::All, "All", "📅", 0xFF3279B6, "calendarTabAll"},
    {SchoolCalendarSources::Tab::Academic, "Academic", "🎓", 0xFF1976D2, "calendarTabAcademic"},
    {SchoolCalendarSources::Tab::Culture, "Culture", "📰", 0xFF7B1FA2, "calendarTabCulture"},
    {SchoolCalendarSources::Tab::Sport, "Sport", "⚽", 0xFF0D1B2A, "calendarTabSport"},
};
struct ModeInfo {
    CalendarViewMode mode;
    const char *label;
};
const ModeInfo kModes[] = {{CalendarViewMode::Day, "Day"}, {CalendarViewMode::Week, "Week"}, {CalendarViewMode::Month, "Month"},
                           {CalendarViewMode::Schedule, "Schedule"}};

bool isSport(const QString &id) {
    return id.startsWith(QLatin1String("sport_event_")) || id.startsWith(QLatin1String("sport_fixture_")) ||
           id.startsWith(QLatin1String("sport_game_"));
}

// An entry's line, laid out once: shaping it again at every repaint cost more than the rest of
// the month or week (the signs' colour glyphs above all).
struct EntryLabels {
    QHash<QString, QStaticText> laidOut;
    int made = 0;
};
EntryLabels &entryLabels() {
    static EntryLabels labels;
    return labels;
}

// `line` cut to `width` on one line (a month box), or wrapped at `width` (a time grid's box).
const QStaticText &entryLabel(const QString &line, qreal width, const QFont &font, bool wrapped) {
    EntryLabels &labels = entryLabels();
    const QString key = font.key() + QLatin1Char('\x1f') + QString::number(width) + (wrapped ? QLatin1Char('w') : QLatin1Char('e')) + line;
    auto it = labels.laidOut.find(key);
    if (it == labels.laidOut.end()) {
        if (labels.laidOut.size() >= 4000) // a few busy months' worth
            labels.laidOut.clear();
        QStaticText text(wrapped ? line : QFontMetrics(font).elidedText(line, Qt::ElideRight, int(width)));
        text.setTextFormat(Qt::PlainText);
        if (wrapped)
            text.setTextWidth(width);
        text.prepare(QTransform(), font);
        ++labels.made;
        it = labels.laidOut.insert(key, text);
    }
    return *it;
}

void paintEntry(QPainter &p, const QRectF &r, const CalendarEntry &e, const KCalendarView::EntryPaint &how) {
    const QString line = TabbedCalendarView::entryLine(e);
    const bool badge = !e.notes.isEmpty() && (e.id.startsWith(QLatin1String("note_")) || isSport(e.id));
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = p.font();
    if (how.view == CalendarViewMode::Month) {
        QColor border = e.color;
        border.setAlphaF(0.5);
        p.setPen(QPen(border, 1));
        p.setBrush(e.color);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        f.setWeight(QFont::DemiBold);
        f.setPointSizeF(qMax(7.0, f.pointSizeF() - 1));
        p.setFont(f);
        p.setPen(Qt::white);
        const QRectF text = r.adjusted(4, 0, -2, 0);
        const QStaticText &label = entryLabel(line, int(r.width() - 6), f, false);
        p.drawStaticText(QPointF(text.left(), text.top() + (text.height() - label.size().height()) / 2), label);
        return;
    }
    if (how.view == CalendarViewMode::Schedule) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(r, 6, 6);
        p.setBrush(e.color);
        p.drawRoundedRect(QRectF(r.left(), r.top(), 5, r.height()), 2, 2);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(0x21, 0x21, 0x21));
        const QRectF text = r.adjusted(12, 4, -6, -4);
        p.drawText(QRectF(text.left(), text.top(), text.width(), text.height() / 2), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                   p.fontMetrics().elidedText(line, Qt::ElideRight, int(text.width() * 2)));
        f.setBold(false);
        p.setFont(f);
        const QDateTime end = CalendarLayout::endOf(e);
        const QString when = e.start.secsTo(end) < 24 * 3600
                                 ? e.start.toString(QStringLiteral("MMM dd, yyyy"))
                                 : e.start.toString(QStringLiteral("MMM dd")) + QStringLiteral(" - ") + end.toString(QStringLiteral("MMM dd"));
        p.setPen(QColor(0x61, 0x61, 0x61));
        QString second = QStringLiteral("🕘 ") + when;
        if (badge)
            second += QStringLiteral("   ") + e.notes;
        p.drawText(QRectF(text.left(), text.center().y(), text.width(), text.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(second, Qt::ElideRight, int(text.width())));
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(e.color);
    p.drawRoundedRect(r, 4, 4);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    const QRectF text = r.adjusted(4, 2, -4, -2);
    const qreal lineH = p.fontMetrics().height();
    // At most the two lines the box has room for.
    p.save();
    p.setClipRect(QRectF(text.left(), text.top(), text.width(), qMin(text.height(), lineH * 2)), Qt::IntersectClip);
    p.drawStaticText(text.topLeft(), entryLabel(line, text.width(), f, true));
    p.restore();
    if (badge && text.height() > lineH * 3) {
        f.setBold(false);
        p.setFont(f);
        const QRectF chip(text.left(), text.top() + lineH * 2 + 2, qMin(text.width(), qreal(p.fontMetrics().horizontalAdvance(e.notes) + 10)),
                          lineH + 2);
        p.setBrush(QColor(255, 255, 255, 60));
        p.drawRoundedRect(chip, 4, 4);
        p.drawText(chip.adjusted(5, 0, -5, 0), Qt::AlignVCenter, p.fontMetrics().elidedText(e.notes, Qt::ElideRight, int(chip.width() - 10)));
    }
}
} // namespace tabbed_calendar_view_detail

int TabbedCalendarView::entryLabelsMade() { return tabbed_calendar_view_detail::entryLabels().made; }

TabbedCalendarView::TabbedCalendarView(std::function<void()> onNewsSelected, QWidget *parent)
    : QWidget(parent), m_onNewsSelected(std::move(onNewsSelected)) {
    using namespace tabbed_calendar_view_detail;
    setObjectName(QStringLiteral("tabbedCalendarView"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);

    // The view and the tab shown are the checked buttons, which a screen reader reads as such; they
    // are kept one at a time by refreshButtons. In exclusive groups Tab reached the checked button
    // of each row alone, the others only by the arrows, which nothing tells a screen reader's user.
    auto *bar = new QHBoxLayout;
    for (const ModeInfo &m : kModes) {
        auto *b = new QPushButton(QString::fromLatin1(m.label), this);
        b->setCheckable(true);
        b->setObjectName(QStringLiteral("calendarMode") + QString::fromLatin1(m.label));
        b->setAccessibleName(QString::fromLatin1(m.label) + QStringLiteral(" view"));
        const CalendarViewMode mode = m.mode;
        connect(b, &QPushButton::clicked, this, [this, mode] { setViewMode(mode); });
        bar->addWidget(b);
        m_modeButtons << b;
    }
    bar->addStretch(1);
    m_legend = new QPushButton(QStringLiteral("ⓘ"), this);
    m_legend->setObjectName(QStringLiteral("calendarLegend"));
    m_legend->setToolTip(QStringLiteral("Event Types"));
    m_legend->setAccessibleName(QStringLiteral("Event Types"));
    connect(m_legend, &QPushButton::clicked, this, &TabbedCalendarView::showLegend);
    bar->addWidget(m_legend);
    l->addLayout(bar);

    auto *tabs = new QHBoxLayout;
    for (const TabInfo &t : kTabs) {
        auto *b = new QPushButton(QString::fromUtf8(t.icon) + QLatin1Char(' ') + QString::fromLatin1(t.label), this);
        b->setCheckable(true);
        b->setObjectName(QString::fromLatin1(t.name));
        b->setAccessibleName(QString::fromLatin1(t.label));
        // One pill height for all: each sign's glyph sets its own line height, and a chip under
        // twice its 16-px corner is drawn square, off the others' line.
        b->setMinimumHeight(36);
        const Tab tab = t.tab;
        connect(b, &QPushButton::clicked, this, [this, tab] { selectTab(tab); });
        tabs->addWidget(b);
        m_tabButtons << b;
    }
    tabs->addStretch(1);
    l->addLayout(tabs);

    m_area = new QStackedWidget(this);
    // A turning ring in the middle of the area while the tab's entries are read.
    m_busy = new QWidget(m_area);
    auto *busyColumn = new QVBoxLayout(m_busy);
    busyColumn->addWidget(LoadingIndicator::forPage(QStringLiteral("calendarLoading")), 0, Qt::AlignCenter);
    m_error = new QLabel(m_area);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setObjectName(QStringLiteral("calendarError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_controller = new KCalendarController(this);
    m_controller->setView(CalendarViewMode::Month);
    m_controller->setDisplayDate(Clock::now().date());
    m_calendar = new KCalendarView(m_controller, m_area);
    m_calendar->setObjectName(QStringLiteral("schoolCalendar"));
    m_calendar->setEntryPainter(&tabbed_calendar_view_detail::paintEntry);
    connect(m_calendar, &KCalendarView::tapped, this, &TabbedCalendarView::onCalendarTap);
    m_area->addWidget(m_busy);
    m_area->addWidget(m_error);
    m_area->addWidget(m_calendar);
    l->addWidget(m_area, 1);

    // The tab loads are this view's child: they never call back after the view is gone.
    m_tabs = new SchoolCalendarTabs([this](Tab tab) { return loadTab(tab); }, this);
    // The tabs hold the last school's sport and the last learner's notes: after a switch they are
    // read again for the school chosen.
    const auto readAgain = [this] {
        ++m_school;
        m_tabs->forget();
        m_notesRangeOf.clear();
        m_notesUnread.clear();
        showLoad();
    };
    ChannelController::onSchoolChanged(this, [this, readAgain] {
        m_readAtSwitch = true;
        readAgain();
    });
    // A read made as the school changed took the news and the learner record still held then, the
    // last school's (the switch forgets them after): once the switch has ended, the tabs are read
    // again from the school entered's.
    ChannelController::onSchoolEntered(this, [this, readAgain] {
        if (std::exchange(m_readAtSwitch, false))
            readAgain();
    });
    connect(m_controller, &KCalendarController::displayDateChanged, this, &TabbedCalendarView::followDates);
    connect(m_controller, &KCalendarController::viewChanged, this, &TabbedCalendarView::followDates);
    refreshButtons();
    showLoad();
}

TabbedCalendarView::~TabbedCalendarView() = default;

QString TabbedCalendarView::kindSign(const QString &id) {
    if (id.startsWith(QLatin1String("note_")))
        return QStringLiteral("📝");
    if (id.startsWith(QLatin1String("sport_event_")))
        return QStringLiteral("🏆");
    if (id.startsWith(QLatin1String("sport_fixture_")))
        return QStringLiteral("🏟️");
    if (id.startsWith(QLatin1String("sport_game_")))
        return QString();
    return QStringLiteral("📰");
}

QString TabbedCalendarView::entryLine(const CalendarEntry &e) {
    // The readers already start most subjects with their sign: it is drawn once.
    const QString sign = kindSign(e.id);
    return sign.isEmpty() || e.subject.startsWith(sign) ? e.subject : sign + QLatin1Char(' ') + e.subject;
}

CalendarEntry TabbedCalendarView::toEntry(const SchoolCalendarEntry &e) {
    CalendarEntry c;
    c.id = e.id;
    c.start = e.start;
    c.end = e.end;
    c.subject = e.subject;
    c.color = QColor::fromRgba(e.argb);
    c.notes = e.notes;
    return c;
}

namespace tabbed_calendar_view_detail {
const char kNotesUnread[] = "The notes could not be loaded.";

SchoolCalendarSources::Range rangeFor(CalendarViewMode mode) {
    return mode == CalendarViewMode::Day    ? SchoolCalendarSources::Range::Day
           : mode == CalendarViewMode::Week ? SchoolCalendarSources::Range::Week
                                            : SchoolCalendarSources::Range::Month;
}
} // namespace tabbed_calendar_view_detail

std::pair<QString, QString> TabbedCalendarView::notesRange() const {
    const QDate anchor = m_controller->displayDate().isValid() ? m_controller->displayDate() : Clock::now().date();
    return SchoolCalendarSources::rangeOf(anchor, tabbed_calendar_view_detail::rangeFor(m_mode));
}

void TabbedCalendarView::followDates() {
    // Notes are read for the dates shown only: moved to other dates, the calendar would show them
    // without their notes, as if there were none. A load still out for the old dates is dropped,
    // so its late reply never lands on the dates shown now.
    const auto [from, to] = notesRange();
    bool shownTab = false;
    for (const Tab tab : {Tab::All, Tab::Academic}) {
        const auto kept = m_notesRangeOf.constFind(tab);
        if (kept == m_notesRangeOf.constEnd() || (kept->first <= from && to <= kept->second))
            continue;
        m_notesRangeOf.remove(tab);
        m_notesUnread.remove(tab);
        ++m_tabTurn[tab];
        m_tabs->forget(tab);
        shownTab = shownTab || tab == m_tab;
    }
    if (shownTab)
        showLoad(true);
}

QCoro::Task<QList<SchoolCalendarEntry>> TabbedCalendarView::loadTab(Tab tab) {
    QPointer<TabbedCalendarView> alive(this);
    // A closed view, one switched to another school, or a load dropped for other dates asks no
    // more of this school's sport.
    const int schoolTurn = m_school;
    const int tabTurn = m_tabTurn.value(tab);
    auto stillWanted = [alive, schoolTurn, tab, tabTurn] {
        return alive && alive->m_school == schoolTurn && alive->m_tabTurn.value(tab) == tabTurn;
    };
    const QString school = ActivitiesController::schoolId();
    auto *users = Di::tryFind<UserController>();
    const QString learner = users ? users->learnerRecord.get().id : QString();
    const bool parentOrLearner = Home::isParent || Home::isLearner;
    const QDate anchor = m_controller->displayDate().isValid() ? m_controller->displayDate() : Clock::now().date();
    const SchoolCalendarSources::Range range = tabbed_calendar_view_detail::rangeFor(m_mode);
    if (parentOrLearner && (tab == Tab::All || tab == Tab::Academic))
        m_notesRangeOf.insert(tab, SchoolCalendarSources::rangeOf(anchor, range));
    QList<SchoolCalendarEntry> news;
    if (tab == Tab::All || tab == Tab::Culture)
        if (auto *n = Di::tryFind<NewsController>())
            news = SchoolCalendarSources::cultureEntries(n->gNewsChannels.get(), n->newsCategories.get());
    if (tab == Tab::Culture)
        co_return news;
    // Notes that could not be read are not "no notes": the Academic tab says so in their place, the
    // All tab over its other entries.
    if (tab == Tab::Academic) {
        const std::optional<QList<SchoolCalendarEntry>> notes =
            co_await SchoolCalendarSources::readAcademicEntries(parentOrLearner, learner, anchor, range);
        if (!notes)
            throw std::runtime_error(tabbed_calendar_view_detail::kNotesUnread);
        co_return *notes;
    }
    if (tab == Tab::Sport)
        co_return co_await SchoolCalendarSources::sportEntries(school, stillWanted);
    // All: notes and sport load at the same time.
    QCoro::Task<std::optional<QList<SchoolCalendarEntry>>> notesLoad =
        SchoolCalendarSources::readAcademicEntries(parentOrLearner, learner, anchor, range);
    QCoro::Task<QList<SchoolCalendarEntry>> sportLoad = SchoolCalendarSources::sportEntries(school, stillWanted);
    const std::optional<QList<SchoolCalendarEntry>> notesRead = co_await std::move(notesLoad);
    if (!alive)
        co_return news;
    if (!notesRead && stillWanted()) {
        TopSnackBar::error(QStringLiteral("Error"), QString::fromLatin1(tabbed_calendar_view_detail::kNotesUnread));
        m_notesUnread.insert(tab); // the tab is read again when it is chosen again
    }
    const QList<SchoolCalendarEntry> notes = notesRead.value_or(QList<SchoolCalendarEntry>{});
    const QList<SchoolCalendarEntry> sport = co_await std::move(sportLoad);
    if (!alive)
        co_return news + notes;
    co_return news + notes + sport;
}

void TabbedCalendarView::selectTab(Tab tab) {
    if (tab == m_tab) {
        refreshButtons(); // pressed again, it stays the one checked
        return;
    }
    m_tab = tab;
    // A tab whose load failed is read again when it is chosen again, as is one shown without its
    // notes (they could not be read): kept, it showed the dates without them, as if there were none.
    if (SchoolCalendarLoad *kept = m_tabs->loadFor(tab); kept->done && (!kept->error.isEmpty() || m_notesUnread.contains(tab))) {
        m_notesRangeOf.remove(tab);
        m_notesUnread.remove(tab);
        ++m_tabTurn[tab];
        m_tabs->forget(tab);
    }
    refreshButtons();
    showLoad();
}

void TabbedCalendarView::setViewMode(CalendarViewMode mode) {
    m_mode = mode;
    m_controller->setView(mode);
    refreshButtons();
}

void TabbedCalendarView::showLoad(bool keepCalendar) {
    // One listener at a time: a tab chosen again while its load was out would have its reply
    // handled once for each time it was chosen. A load no longer the shown tab's is not waited for.
    disconnect(m_waitingFor);
    SchoolCalendarLoad *load = m_tabs->loadFor(m_tab);
    QPointer<SchoolCalendarLoad> guard(load);
    auto apply = [this, guard] {
        if (!guard || guard != m_tabs->loadFor(m_tab))
            return;
        if (!guard->error.isEmpty()) {
            m_error->setText(QStringLiteral("Error loading calendar: ") + guard->error);
            m_area->setCurrentWidget(m_error);
            return;
        }
        QList<CalendarEntry> entries;
        for (const SchoolCalendarEntry &e : guard->entries)
            entries << toEntry(e);
        m_calendar->setEntries(entries);
        m_area->setCurrentWidget(m_calendar);
    };
    if (load->done) {
        apply();
        return;
    }
    if (!keepCalendar || m_area->currentWidget() != m_calendar)
        m_area->setCurrentWidget(m_busy);
    m_waitingFor = connect(load, &SchoolCalendarLoad::finished, this, apply);
}

void TabbedCalendarView::refreshButtons() {
    using namespace tabbed_calendar_view_detail;
    // The views not chosen in a deep blue: the app blue reads at under 4.5:1 on light grounds.
    for (int i = 0; i < m_modeButtons.size(); ++i) {
        const bool on = kModes[i].mode == m_mode;
        m_modeButtons[i]->setChecked(on);
        m_modeButtons[i]->setStyleSheet(on ? QStringLiteral("QPushButton { background: #3279B6; color: white; border-radius: 14px; padding: 4px 12px; }")
                                           : QStringLiteral("QPushButton { background: transparent; color: #0D47A1; border-radius: 14px; padding: 4px 12px; }"));
    }
    for (int i = 0; i < m_tabButtons.size(); ++i) {
        const bool on = kTabs[i].tab == m_tab;
        m_tabButtons[i]->setChecked(on);
        const QString colour = QColor::fromRgba(kTabs[i].argb).name();
        m_tabButtons[i]->setStyleSheet(
            on ? QStringLiteral("QPushButton { background: %1; color: white; border-radius: 16px; padding: 6px 14px; }").arg(colour)
               : QStringLiteral("QPushButton { background: #F5F5F5; color: #616161; border: 1px solid #BDBDBD; border-radius: 16px; padding: 6px 14px; }"));
    }
}

void TabbedCalendarView::showLegend() {
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto *box = new QLabel;
    box->setObjectName(QStringLiteral("calendarLegendBox"));
    QString html = QStringLiteral("<b>Event Types</b><table>");
    const QList<QStringList> rows{{"📰", "News", "News articles and announcements"},
                                  {"📝", "Notes", "Homework, tests, assignments"},
                                  {"🏆", "Sport Events", "Tournaments, leagues, meets"},
                                  {"🏟️", "Fixtures", "Scheduled matches"},
                                  {"🔴", "Live Games", "Scoreboard games in progress"},
                                  {"✅", "Completed", "Past scoreboard games"}};
    // The small lines in the kit's muted grey: plain grey reads at under 4:1 on the menu.
    const QString muted = KitColors::mutedText.name();
    for (const QStringList &r : rows)
        html += QStringLiteral("<tr><td style='font-size:16px; padding-right:8px'>%1</td><td><b>%2</b><br><small style='color:%4'>%3</small></td></tr>")
                    .arg(r[0], r[1], r[2], muted);
    html += QStringLiteral("</table><hr><i><small style='color:%1'>Tap any event to view details</small></i>").arg(muted);
    box->setText(html);
    box->setContentsMargins(10, 8, 10, 8);
    auto *action = new QWidgetAction(menu);
    action->setDefaultWidget(box);
    action->setEnabled(false);
    menu->addAction(action);
    menu->popup(m_legend->mapToGlobal(QPoint(0, m_legend->height())));
}

void TabbedCalendarView::onCalendarTap(const CalendarTap &tap) {
    if (tap.target != CalendarTap::Target::Entry || tap.entries.isEmpty())
        return;
    const QString id = tap.entries.first().id;
    if (id.isEmpty())
        return;
    if (tabbed_calendar_view_detail::isSport(id)) {
        fireAndForget(AppNavigation::toNamed(QStringLiteral("/sports-hub")), QStringLiteral("/sports-hub"));
        return;
    }
    if (id.startsWith(QLatin1String("note_"))) {
        static const QRegularExpression lidPattern(QStringLiteral("_lid_(\\d+)"));
        QString learner = lidPattern.match(id).captured(1);
        if (learner.isEmpty() || learner == QLatin1String("0")) {
            auto *users = Di::tryFind<UserController>();
            learner = SchoolCalendarSources::firstId(users ? users->learnerRecord.get().id : QString());
        }
        if (learner.isEmpty() || learner == QLatin1String("0")) {
            TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Could not determine the learner ID"));
            return;
        }
        fireAndForget(Navigator::instance().push([learner] { return new LearnerNotesPage(learner); }), QStringLiteral("learner notes"));
        return;
    }
    auto *news = Di::tryFind<NewsController>();
    if (news)
        for (const NewsModel &a : news->gNewsChannels.get())
            if (a.id == id) {
                news->gNewsSelected.set(a);
                if (m_onNewsSelected) {
                    auto callback = m_onNewsSelected;
                    callback();
                }
                return;
            }
    TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Could not find the selected news item"));
}
