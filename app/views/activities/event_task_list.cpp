#include "views/activities/event_task_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <QVariant>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "controllers/activities/activities_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "widgets/kit_accessibility.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/layout_reset.h"

namespace event_task_list_detail {
constexpr char16_t kTaskDoneIcon = 0xe86c; // check_circle
constexpr char16_t kTaskOpenIcon = 0xe5c9; // cancel
const QColor kTaskDone = QColor(0x2E, 0x7D, 0x32);
const QColor kTaskOpen = QColor(0xD3, 0x2F, 0x2F);

QString titleOf(const ActivitiesTaskModel &t) { return t.title.isEmpty() ? QStringLiteral("Untitled Task") : t.title; }
} // namespace event_task_list_detail

EventTaskList::EventTaskList(QString actId, std::function<void(const QString &, const QString &)> onToggle, QWidget *parent)
    : QWidget(parent), m_actId(std::move(actId)), m_onToggle(std::move(onToggle)) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    refresh();
    if (auto *c = Di::tryFind<ActivitiesController>())
        connect(c, &Notifier::changed, this, &EventTaskList::refresh);
}

void EventTaskList::refresh() {
    auto *c = Di::tryFind<ActivitiesController>();
    const QList<ActivitiesTaskModel> tasks = c ? c->activityTasks.get() : QList<ActivitiesTaskModel>{};
    keyboardOffGoneTasks(tasks);
    if (tasks.isEmpty() && c && c->tasksReadFailed && c->tasksEventId() == m_actId) {
        if (m_shown == Shown::Failed)
            return;
        // Not "no tasks": the event's tasks could not be had, and Retry asks for them again.
        LoadFailedOptions o;
        o.form = LoadFailedOptions::Form::Inline;
        o.objectName = QStringLiteral("tasksLoadFailed");
        o.messageName = QStringLiteral("tasksLoadFailedText");
        o.retryName = QStringLiteral("tasksRetry");
        o.retryAccessibleName = QStringLiteral("Retry loading tasks");
        o.onRetry = [actId = m_actId] {
            if (auto *events = Di::tryFind<ActivitiesController>())
                fireAndForget(events->fetchActivitiesTask(actId), QStringLiteral("event tasks"));
        };
        showOnly(new LoadFailedView(QStringLiteral("The tasks could not be loaded."), o), Shown::Failed);
        return;
    }
    if (tasks.isEmpty()) {
        if (m_shown == Shown::NoTasks)
            return;
        auto *none = new QLabel(QStringLiteral("No tasks available."));
        none->setObjectName(QStringLiteral("noTasks"));
        showOnly(none, Shown::NoTasks);
        return;
    }
    showTasks(tasks, c->completedTaskCount);
}

void EventTaskList::keyboardOffGoneTasks(const QList<ActivitiesTaskModel> &tasks) {
    QWidget *focus = window()->focusWidget();
    if (!focus || !isAncestorOf(focus))
        return;
    const QVariant gone = focus->property(KeyboardKeeper::kKey);
    const auto listed = [&tasks](const QString &id) {
        return std::any_of(tasks.cbegin(), tasks.cend(), [&id](const ActivitiesTaskModel &t) { return t.ID == id; });
    };
    if (!gone.isValid() || listed(gone.toString()))
        return;
    // The tasks still listed, in the order shown, with the gone one in its place: the keyboard goes
    // to the next of them (the one before when it was the last), "Add Subtask" when none is left.
    QList<QVariant> keys;
    for (const ActivitiesTaskModel &t : std::as_const(m_tasks))
        if (t.ID == gone.toString() || listed(t.ID))
            keys << QVariant(t.ID);
    KeyboardKeeper::toNeighbour(this, keys, gone, QStringLiteral("taskToggle"), m_tabBefore);
}

void EventTaskList::showOnly(QWidget *state, Shown shown) {
    m_keyboard.note();
    LayoutReset::clear(m_layout);
    m_bar = nullptr;
    m_rows.clear();
    m_tasks.clear();
    m_layout->addWidget(state);
    m_shown = shown;
    m_keyboard.restore();
}

void EventTaskList::showTasks(const QList<ActivitiesTaskModel> &tasks, int done) {
    bool noted = false;
    const auto note = [this, &noted] {
        if (!noted)
            m_keyboard.note();
        noted = true;
    };
    if (m_shown != Shown::Tasks) {
        note();
        LayoutReset::clear(m_layout);
        m_rows.clear();
        m_tasks.clear();
        m_bar = new QProgressBar;
        m_bar->setObjectName(QStringLiteral("taskProgress"));
        m_bar->setAccessibleName(QStringLiteral("Completed tasks"));
        m_layout->addWidget(m_bar);
        m_shown = Shown::Tasks;
    }
    m_bar->setRange(0, int(tasks.size()));
    m_bar->setValue(done);
    // Row i stands at i + 1 in the layout, under the bar. Only a row whose task changed is built
    // again; rows past the end of the tasks go, new tasks get rows.
    QList<int> built;
    const qsizetype kept = std::min(m_rows.size(), tasks.size());
    for (qsizetype i = 0; i < kept; ++i) {
        if (m_tasks.at(i) == tasks.at(i))
            continue;
        note();
        QWidget *old = m_rows.at(i);
        QWidget *row = buildRow(tasks.at(i));
        delete m_layout->replaceWidget(old, row);
        LayoutReset::discard(old);
        m_rows[i] = row;
        m_tasks[i] = tasks.at(i);
        built << int(i);
    }
    while (m_rows.size() > tasks.size()) {
        note();
        QWidget *old = m_rows.takeLast();
        m_tasks.removeLast();
        m_layout->removeWidget(old);
        LayoutReset::discard(old);
    }
    for (qsizetype i = m_rows.size(); i < tasks.size(); ++i) {
        note();
        QWidget *row = buildRow(tasks.at(i));
        m_layout->addWidget(row);
        m_rows << row;
        m_tasks << tasks.at(i);
        built << int(i);
    }
    // Last first, so that each row's anchor (the next row's toggle) already stands in its place.
    for (auto it = built.crbegin(); it != built.crend(); ++it)
        placeInTabOrder(*it);
    if (noted)
        m_keyboard.restore();
}

void EventTaskList::placeInTabOrder(int row) {
    const auto toggleOf = [this](int at) { return m_rows.at(at)->findChild<QToolButton *>(QStringLiteral("taskToggle")); };
    QWidget *before = row + 1 < m_rows.size() ? static_cast<QWidget *>(toggleOf(row + 1)) : m_tabBefore.data();
    LayoutReset::tabBefore({toggleOf(row)}, before);
}

QWidget *EventTaskList::buildRow(const ActivitiesTaskModel &t) {
    using namespace event_task_list_detail;
    ++m_rowBuilds;
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("taskRow"));
    auto *rl = new QHBoxLayout(row);
    auto *texts = new QVBoxLayout;
    auto *title = KitText::plainLabel(titleOf(t));
    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    texts->addWidget(title);
    texts->addWidget(KitText::plainLabel(t.description.isEmpty() ? QStringLiteral("No description") : t.description));
    rl->addLayout(texts, 1);
    auto *toggle = new QToolButton;
    toggle->setObjectName(QStringLiteral("taskToggle"));
    // A done task shows a green filled check circle, an open one a red cancel mark.
    MaterialIcons::setButtonIcon(toggle, t.isDone() ? kTaskDoneIcon : kTaskOpenIcon, t.isDone() ? kTaskDone : kTaskOpen, 26);
    toggle->setAutoRaise(true);
    toggle->setAccessibleName(t.isDone() ? QStringLiteral("Mark task open") : QStringLiteral("Mark task done"));
    // Said with its task: moving by Tab, alike toggles would not say which task each turns.
    KitAccessibility::nameAfter(toggle, titleOf(t));
    toggle->setEnabled(!t.ID.isEmpty());
    if (t.ID.isEmpty()) // nothing to press: no hand over it
        toggle->unsetCursor();
    toggle->setProperty(KeyboardKeeper::kKey, t.ID);
    const QString taskId = t.ID, next = t.isDone() ? QStringLiteral("0") : QStringLiteral("1");
    connect(toggle, &QToolButton::clicked, this, [this, taskId, next] {
        const auto onToggle = m_onToggle; // the toggle may build this row again
        if (onToggle)
            onToggle(taskId, next);
    });
    rl->addWidget(toggle);
    return row;
}
