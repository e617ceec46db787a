#include "daily_activities_view.h"

#include <QDate>
#include <QEvent>
#include <algorithm>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "controllers/learners/class_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/di.h"
#include "core/toaster.h"
#include "routes/page_registry.h"
#include "utils/formatters.h"
#include "utils/gateway/sent_for.h"
#include "utils/type_util.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/input/k_text_field.h"
#include "widgets/settings/settings_ui.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/layout_reset.h"

namespace daily_activities_view_detail {
constexpr int kTopSpace = 32; // above the page's view
const PageRegistry::Add view(QStringLiteral("dailyActivities_VIEW"),
                             [](const RouteCtx &c) { return new DailyActivitiesView(c.argInt(QStringLiteral("learnerId"))); });
const PageRegistry::Add rangeView(QStringLiteral("dailyActivitiesRange_VIEW"),
                                  [](const RouteCtx &c) { return new DailyActivitiesView(c.argInt(QStringLiteral("learnerId"))); });
const PageRegistry::Add page(QStringLiteral("/dailyActivitiesPage"), [](const RouteCtx &) { return new DailyActivitiesPage(); });

ClassController &classes() {
    if (auto *c = Di::tryFind<ClassController>())
        return *c;
    return Di::put<ClassController>();
}
QFrame *card(QWidget *parent) {
    auto *f = new QFrame(parent);
    f->setObjectName(QStringLiteral("activitiesCard"));
    f->setStyleSheet(QStringLiteral("#activitiesCard { background: white; border-radius: 10px; border: 1px solid #E0E0E0; }"));
    return f;
}
QLabel *cardTitle(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("font-size: 18pt; font-weight: bold;"));
    return l;
}
} // namespace daily_activities_view_detail

QString DailyActivitiesView::defaultStart(QDate today) { return QDate(today.year(), 1, 1).toString(QStringLiteral("yyyy-MM-dd")); }

QString DailyActivitiesView::defaultEnd(QDate today) { return today.toString(QStringLiteral("yyyy-MM-dd")); }

DailyActivitiesView::DailyActivitiesView(qint64 learnerId, QWidget *parent, Learner learner)
    : QWidget(parent), m_learnerId(learnerId), m_noneChosen(learner == Learner::NoneChosen) {
    using namespace daily_activities_view_detail;
    setObjectName(QStringLiteral("dailyActivitiesView"));
    ClassController &c = classes();
    // One reading of the date: read twice across New Year's midnight, the range would start on
    // 1 January of the new year and end on 31 December of the old.
    const QDate today = Clock::now().date();
    c.rangeStartController.setText(defaultStart(today));
    c.rangeEndController.setText(defaultEnd(today));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(8, 8, 8, 8);
    l->setSpacing(12);

    auto *range = card(this);
    auto *rl = new QVBoxLayout(range);
    rl->addWidget(cardTitle(QStringLiteral("Date Range"), range));
    QPointer<DailyActivitiesView> self(this);
    KTextFieldOptions start;
    start.controller = &c.rangeStartController;
    start.removePrefix = true;
    start.disbaleEditing = true;
    start.keyboardType = KInputKind::Text;
    start.suffixIcon = MaterialIcons::label(MaterialIcons::byName(QStringLiteral("calendar_today")), 20, QColor(0x75, 0x75, 0x75));
    start.suffixIcon->setAccessibleName(QStringLiteral("Pick the start date"));
    start.onSuffixTap = [self] {
        if (self)
            fireAndForget(self->pickStart(), QStringLiteral("Start date"));
    };
    start.onClick = start.onSuffixTap;
    auto *startField = new KTextField(QStringLiteral("Start Date"), start, range);
    startField->setObjectName(QStringLiteral("startDate"));
    rl->addWidget(startField);
    rl->addSpacing(16);
    KTextFieldOptions end = start;
    end.controller = &c.rangeEndController;
    end.suffixIcon = MaterialIcons::label(MaterialIcons::byName(QStringLiteral("calendar_today")), 20, QColor(0x75, 0x75, 0x75));
    end.suffixIcon->setAccessibleName(QStringLiteral("Pick the end date"));
    end.onSuffixTap = [self] {
        if (self)
            fireAndForget(self->pickEnd(), QStringLiteral("End date"));
    };
    end.onClick = end.onSuffixTap;
    auto *endField = new KTextField(QStringLiteral("End Date"), end, range);
    endField->setObjectName(QStringLiteral("endDate"));
    rl->addWidget(endField);
    l->addWidget(range);

    auto *activities = card(this);
    auto *al = new QVBoxLayout(activities);
    al->addWidget(cardTitle(QStringLiteral("Activities"), activities));
    auto *scroll = new QScrollArea(activities);
    scroll->setObjectName(QStringLiteral("activitiesList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The bar shows while there is more to scroll to: no empty track beside "No activities found".
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { width: 8px; } QScrollBar::handle:vertical { border-radius: 4px; background: #BDBDBD; }"));
    auto *inner = new QWidget;
    m_list = new QVBoxLayout(inner);
    scroll->setWidget(inner);
    // The activities are no controls: while they run past the card the list is a Tab stop of its
    // own, so the arrow and page keys reach the ones below.
    SettingsUi::readableByKeyboard(scroll, QStringLiteral("Activities"));
    scroll->setFocusPolicy(Qt::NoFocus);
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, scroll,
            [scroll](int, int max) { scroll->setFocusPolicy(max > 0 ? Qt::StrongFocus : Qt::NoFocus); });
    al->addWidget(scroll, 1);
    l->addWidget(activities, 1);
    setMinimumHeight(kMinimumHeight);

    connect(&c.dailyActivitiesList, &Notifier::changed, this, &DailyActivitiesView::renderList);
    request();
}

void DailyActivitiesView::request() { fireAndForget(load(), QStringLiteral("Daily activities")); }

QCoro::Task<> DailyActivitiesView::load() {
    QPointer alive(this);
    const int generation = ++m_generation;
    if (m_learnerId <= 0) { // no learner chosen, or an id that is not a number: nobody to read for
        m_loading = false;
        m_failed = false;
        renderList();
        co_return;
    }
    m_loading = true;
    renderList();
    ClassController &c = daily_activities_view_detail::classes();
    const QString from = c.rangeStartController.text();
    const QString to = c.rangeEndController.text();
    const SentFor askedFor = SentFor::now();
    const std::optional<QList<DailyActivitiesModel>> reply =
        co_await daily_activities_view_detail::classes().loadDailyActivitiesRange(QString::number(m_learnerId), from, to);
    if (!alive || generation != m_generation)
        co_return;
    // Answered once another school was chosen or someone else signed in: neither the last
    // school's learner's activities nor "No activities found" are this school's answer.
    m_failed = !reply || !askedFor.stillHere();
    m_loading = false;
    renderList();
}

void DailyActivitiesView::renderList() {
    LayoutReset::clear(m_list);
    if (m_loading) {
        auto *spinner = new QProgressBar;
        spinner->setObjectName(QStringLiteral("activitiesSpinner"));
        spinner->setAccessibleName(QStringLiteral("Loading…"));
        spinner->setRange(0, 0);
        spinner->setMaximumWidth(200);
        m_list->addWidget(spinner, 0, Qt::AlignCenter);
        return;
    }
    if (m_noneChosen) {
        // Opened from the menu with no learner chosen: not a broken learner record. A parent has
        // no classes to choose from; their children are on the Parents Panel.
        const auto *channels = Di::tryFind<ChannelController>();
        const bool parent = channels && channels->selectedChannel.get().roleId.trimmed() == QLatin1String("3");
        QLabel *none = KitText::plainLabel(
            parent ? QStringLiteral("No child chosen. Choose one of your children on the Parents Panel to see their daily activities.")
                   : QStringLiteral("No learner chosen. Choose a learner in one of your classes to see the learner's daily activities."));
        none->setObjectName(QStringLiteral("noLearnerChosen"));
        none->setWordWrap(true);
        none->setAlignment(Qt::AlignCenter);
        m_list->addWidget(none, 1);
        return;
    }
    if (m_learnerId <= 0) {
        m_list->addWidget(KitText::plainLabel(QStringLiteral("This learner's record has no valid learner id.")), 1, Qt::AlignCenter);
        return;
    }
    const QList<DailyActivitiesModel> records = daily_activities_view_detail::classes().dailyActivitiesList.get();
    if (m_failed) {
        // Not an empty range: the activities could not be had, and Retry asks for the range again.
        LoadFailedOptions o;
        o.objectName = QStringLiteral("activitiesLoadFailed");
        o.messageName = QStringLiteral("noActivities");
        o.retryName = QStringLiteral("activitiesRetry");
        o.retryAccessibleName = QStringLiteral("Retry loading activities");
        o.icon = true;
        o.fill = true;
        QPointer<DailyActivitiesView> self(this);
        o.onRetry = [self] {
            if (self)
                self->request();
        };
        m_list->addWidget(new LoadFailedView(QStringLiteral("Activities could not be loaded"), o), 1);
        return;
    }
    if (records.isEmpty()) {
        auto *none = new QLabel(QStringLiteral("No activities found"));
        none->setObjectName(QStringLiteral("noActivities"));
        none->setAlignment(Qt::AlignCenter);
        none->setStyleSheet(QStringLiteral("color: %1;").arg(KitColors::mutedText.name()));
        m_list->addWidget(none, 1);
        return;
    }
    for (const DailyActivitiesModel &a : records) {
        auto *entry = new QFrame;
        entry->setObjectName(QStringLiteral("activityEntry"));
        entry->setStyleSheet(QStringLiteral("#activityEntry { background: #FAFAFA; border-radius: 8px; border: 1px solid #EEEEEE; }"));
        auto *el = new QVBoxLayout(entry);
        QLabel *title = KitText::plainLabel(a.description, entry);
        title->setStyleSheet(QStringLiteral("font-weight: 500; font-size: 15px;"));
        title->setWordWrap(true);
        el->addWidget(title);
        QLabel *teacher = KitText::plainLabel(QStringLiteral("Teacher: ") + a.teacherName + QLatin1Char(' ') + a.teacherSurname, entry);
        teacher->setWordWrap(true);
        el->addWidget(teacher);
        QStringList grey;
        grey << QStringLiteral("Start: ") + (a.startTime ? Formatters::formatDateTime(*a.startTime) : QString());
        if (a.endTime)
            grey << QStringLiteral("End: ") + Formatters::formatDateTime(*a.endTime);
        grey << QStringLiteral("Duration: ") + a.duration;
        // Wrapped: one long word in the duration held the entry, and the list, wider than the window.
        QLabel *lines = KitText::plainLabel(grey.join(QLatin1Char('\n')), entry);
        lines->setWordWrap(true);
        lines->setObjectName(QStringLiteral("activityTimes"));
        lines->setStyleSheet(QStringLiteral("color: %1;").arg(KitColors::mutedText.name()));
        el->addWidget(lines);
        m_list->addWidget(entry);
    }
    m_list->addStretch(1);
}

QCoro::Task<> DailyActivitiesView::pickStart() {
    QPointer alive(this);
    const QDate today = Clock::now().date();
    QDate initial = QDate::fromString(daily_activities_view_detail::classes().rangeStartController.text(), QStringLiteral("yyyy-MM-dd"));
    if (!initial.isValid())
        initial = today;
    const std::optional<QDate> picked = co_await KTextField::pickDate(QDate(2020, 1, 1), initial, today);
    if (!alive || !picked)
        co_return;
    ClassController &c = daily_activities_view_detail::classes();
    c.rangeStartController.setText(picked->toString(QStringLiteral("yyyy-MM-dd")));
    // A start after the end moves the end with it, so no backwards range is asked for.
    const QDate end = QDate::fromString(c.rangeEndController.text(), QStringLiteral("yyyy-MM-dd"));
    if (end.isValid() && end < *picked)
        c.rangeEndController.setText(picked->toString(QStringLiteral("yyyy-MM-dd")));
    request();
}

QCoro::Task<> DailyActivitiesView::pickEnd() {
    QPointer alive(this);
    const QString startText = daily_activities_view_detail::classes().rangeStartController.text();
    if (startText.isEmpty()) {
        // Under the date fields it is about: at the bottom, white on the kit's red.
        Toaster::post({.title = QStringLiteral("Error"), .message = QStringLiteral("Please select a start date first"),
                       .argb = 0xFFA51A10, .position = ToastRequest::Position::Bottom, .durationMs = 3000,
                       .textArgb = 0xFFFFFFFF});
        co_return;
    }
    const QDate today = Clock::now().date();
    QDate first = QDate::fromString(startText, QStringLiteral("yyyy-MM-dd"));
    if (!first.isValid())
        first = QDate(2020, 1, 1);
    if (first > today)
        first = today;
    QDate initial = QDate::fromString(daily_activities_view_detail::classes().rangeEndController.text(), QStringLiteral("yyyy-MM-dd"));
    // A start after the end: the picker opens on the start date.
    if (!initial.isValid() || initial < first || initial > today)
        initial = first;
    const std::optional<QDate> picked = co_await KTextField::pickDate(first, initial, today);
    if (!alive || !picked)
        co_return;
    daily_activities_view_detail::classes().rangeEndController.setText(picked->toString(QStringLiteral("yyyy-MM-dd")));
    request();
}

DailyActivitiesPage::DailyActivitiesPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dailyActivitiesPage"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget;
    auto *bl = new QVBoxLayout(body);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addSpacing(daily_activities_view_detail::kTopSpace);
    m_slot = new QVBoxLayout;
    bl->addLayout(m_slot);
    CustomAppBarOptions o;
    o.children = QList<QWidget *>{body};
    auto *frame = new CustomAppBar(QStringLiteral("Daily Activities"), std::move(o), this);
    l->addWidget(frame);
    // The list grows with the window: in a large one it kept the height of a small one, two
    // activities in a narrow box over an empty page.
    if (auto *scroll = frame->findChild<QScrollArea *>(QStringLiteral("appBarBody"))) {
        m_viewport = scroll->viewport();
        m_viewport->installEventFilter(this);
    }
    rebuild();
    connect(&daily_activities_view_detail::classes(), &Notifier::changed, this, &DailyActivitiesPage::rebuild);
    if (auto *users = Di::tryFind<UserController>())
        connect(&users->learnerRecord, &Notifier::changed, this, &DailyActivitiesPage::rebuild);
}

void DailyActivitiesPage::rebuild() {
    QString id = daily_activities_view_detail::classes().selectedLearner.get().id;
    // Opened from a learner's own menu no class has a learner chosen: the learner's own record is
    // the one meant (it said the record had no valid learner id).
    if (id.isEmpty())
        if (auto *users = Di::tryFind<UserController>())
            id = users->learnerRecord.get().id.trimmed();
    const qint64 learnerId = id.isEmpty() ? 0 : TypeUtil::toInt(Json(id));
    const bool chosen = !id.isEmpty();
    // The class controller changes for much else (a reload, a selection cleared): the view is made
    // again only for another learner, keeping the range picked and the keyboard in it.
    if (m_view && m_view->learnerId() == learnerId && m_view->learnerChosen() == chosen)
        return;
    if (m_view)
        m_view->deleteLater();
    m_view = new DailyActivitiesView(learnerId, nullptr,
                                     chosen ? DailyActivitiesView::Learner::Chosen : DailyActivitiesView::Learner::NoneChosen);
    m_slot->addWidget(m_view);
    fitView();
}

bool DailyActivitiesPage::eventFilter(QObject *watched, QEvent *e) {
    if (watched == m_viewport && e->type() == QEvent::Resize)
        fitView();
    return QWidget::eventFilter(watched, e);
}

// The view fills the room the frame's list has under the top space and above its end space,
// never less than the height it needs in a small window.
void DailyActivitiesPage::fitView() {
    if (!m_view || !m_viewport)
        return;
    m_view->setMinimumHeight(std::max(DailyActivitiesView::kMinimumHeight,
                                      m_viewport->height() - daily_activities_view_detail::kTopSpace - CustomAppBar::kListEndSpace));
}
