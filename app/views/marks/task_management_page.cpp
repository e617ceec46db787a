#include "views/marks/task_management_page.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

#include "controllers/marks/marks_controller.h"
#include "core/async.h"
#include "models/marks/mark_rules.h"
#include "utils/gateway/sent_for.h"
#include "utils/top_snack_bar.h"
#include "views/marks/marks_dialog.h"
#include "views/marks/marks_texts.h"
#include "views/marks/marks_ui.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/kit_keyboard.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/checked_label_room.h"
#include "widgets/utils/layout_reset.h"

namespace task_management_page_detail {
QString subtitle(const SubjectCriterionModel &t) {
    return QStringLiteral("Weight: ") + (t.weighting ? QString::number(*t.weighting, 'f', 1) : QStringLiteral("-")) +
           QStringLiteral("%  |  Max: ") + (t.criterionScore ? QString::number(*t.criterionScore) : QStringLiteral("-"));
}
// A weighting is a number from 0 to 100 ("12,5" read as 12.5) or left empty; "forty" or "40%"
// would be stored as some other weighting, or none, without a word.
std::optional<QString> weightingProblem(const QString &typed) { return MarkRules::weightingProblem(typed); }
// The task dialog's fields (description, weighting, max score) that keep it open: a description
// cleared (or of blanks) would leave the task without a name, and one without a maximum limits no
// mark (an empty problem: nothing said); else a weighting or maximum out of range, said.
std::optional<MarksRefusal> taskProblem(const QStringList &v) {
    if (v[0].trimmed().isEmpty() || v[2].trimmed().isEmpty())
        return MarksRefusal();
    if (auto problem = weightingProblem(v[1]))
        return MarksRefusal(*problem, 1);
    if (auto problem = MarkRules::maxScoreProblem(v[2], true))
        return MarksRefusal(*problem, 2);
    return std::nullopt;
}
QString weightingSent(const QString &typed) { return MarkRules::realText(typed).value_or(typed.trimmed()); }
// Which task's control had the keyboard, among the cards' alike ones.
QVariant cardKey(const SubjectCriterionModel &t) {
    return t.criterionId ? QVariant(*t.criterionId) : QVariant(t.description.value_or(QStringLiteral("Untitled")));
}
} // namespace task_management_page_detail

TaskManagementPage::TaskManagementPage(SubjectModal subject, QString gradeLabel, SentFor openedFor, QWidget *parent)
    : QWidget(parent), m_subject(std::move(subject)), m_grade(std::move(gradeLabel)), m_dataYear(MarksController::currentYear()),
      m_openedFor(std::move(openedFor)) {
    using namespace task_management_page_detail;
    setObjectName(QStringLiteral("taskManagementPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new PlainAppBar(m_subject.name.isEmpty() ? QStringLiteral("Tasks") : m_subject.name, true, {}, this));
    // The add button floats over the list's bottom right corner (placed on every resize); made
    // here, it comes right after Back in the Tab order, before the terms and the tasks.
    auto *add = new QToolButton(this);
    add->setObjectName(QStringLiteral("taskAdd"));
    add->setAccessibleName(QStringLiteral("Add Assessment Task"));
    add->setToolTip(QStringLiteral("Add Assessment Task"));
    add->setIcon(MaterialIcons::icon(0xe145, Qt::white, 26));
    add->setIconSize(QSize(26, 26));
    add->setFixedSize(kAddSize, kAddSize);
    add->setCursor(Qt::PointingHandCursor);
    add->setStyleSheet(QStringLiteral("QToolButton { background: #3279B6; border: none; border-radius: %1px; }"
                                      "QToolButton:focus { border: 2px solid #212121; }")
                           .arg(kAddSize / 2));
    auto *shadow = new QGraphicsDropShadowEffect(add);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 90));
    add->setGraphicsEffect(shadow);
    connect(add, &QToolButton::clicked, this, [this] { fireAndForget(showAddTaskDialog(), QStringLiteral("add task")); });
    m_add = add;
    auto *body = new QWidget();
    m_keyboard = KeyboardKeeper(body);
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(16, 12, 16, 12);
    col->setSpacing(10);
    col->addWidget(MarksUi::infoBanner(QStringLiteral("You can add, edit, and delete assessment tasks."), "taskInfo"));
    m_terms = new QWidget();
    col->addWidget(m_terms);
    auto *scroll = new QScrollArea();
    m_scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->installEventFilter(this); // its scroll bar comes and goes: the add button moves with it
    auto *list = new QWidget();
    m_listLayout = new QVBoxLayout(list);
    // Room under the last card for the add button floating over the list.
    m_listLayout->setContentsMargins(0, 0, 0, kAddSize + 2 * kAddMargin);
    scroll->setWidget(list);
    col->addWidget(scroll, 1);
    outer->addWidget(body, 1);
    render();
    add->raise();
    fireAndForget(loadCriteria(), QStringLiteral("tasks"));
}

void TaskManagementPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeAdd();
}

bool TaskManagementPage::eventFilter(QObject *watched, QEvent *event) {
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        placeAdd();
    return QWidget::eventFilter(watched, event);
}

void TaskManagementPage::placeAdd() {
    QWidget *view = m_scroll->viewport();
    const QPoint corner = view->mapTo(this, QPoint(view->width(), view->height()));
    m_add->move(corner.x() - kAddSize - kAddMargin, corner.y() - kAddSize - kAddMargin);
    m_add->raise();
}

QString TaskManagementPage::gradeNum() const { return MarkRules::gradeNumber(m_grade); }

QStringList TaskManagementPage::termLabels() const {
    QStringList out;
    for (int i = 0; i < MarksController::termCount(); ++i)
        out << MarksController::getTermDisplayName(i);
    return out;
}

void TaskManagementPage::selectTerm(int index) {
    m_term = index;
    fireAndForget(loadCriteria(), QStringLiteral("tasks"));
}

QCoro::Task<> TaskManagementPage::loadCriteria() {
    QPointer<TaskManagementPage> alive(this);
    const int generation = ++m_generation;
    m_loading = true;
    render();
    const QString subjectId = m_subject.subjectId ? QString::number(*m_subject.subjectId) : QString();
    const QString grade = gradeNum(), term = termNumber(), year = m_dataYear;
    const auto tasks = co_await MarksController::ensure().findSubjectCriteria(grade, subjectId, term, year);
    if (!alive || generation != m_generation)
        co_return;
    m_failed = !tasks;
    // A task with sub-tasks comes as one row per sub-task: it is one task, one card (two cards
    // read as its weighting counted twice).
    m_tasks.clear();
    QSet<int> seen;
    for (const SubjectCriterionModel &t : tasks.value_or(QList<SubjectCriterionModel>{})) {
        if (t.criterionId && seen.contains(*t.criterionId))
            continue;
        if (t.criterionId)
            seen.insert(*t.criterionId);
        m_tasks << t;
    }
    m_loading = false;
    render();
}

QStringList TaskManagementPage::cardTexts() const {
    QStringList out;
    for (const SubjectCriterionModel &t : m_tasks)
        out << t.description.value_or(QStringLiteral("Untitled")) + QStringLiteral(" | ") + task_management_page_detail::subtitle(t);
    return out;
}

void TaskManagementPage::render() {
    using namespace task_management_page_detail;
    m_keyboard.note();
    const auto drawn = qScopeGuard([this] { m_keyboard.restore(); });
    if (QLayout *old = m_terms->layout()) {
        LayoutReset::clear(old); // the old chips go at once: none is taken for its new self
        delete old;
    }
    auto *row = new QHBoxLayout(m_terms);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(MarksUi::wrapLabel(QStringLiteral("Term: "), QStringLiteral("font-weight: 600;")));
    // One segmented control: the segments touch, the outer ends rounded.
    auto *segments = new QHBoxLayout();
    segments->setSpacing(0);
    row->addLayout(segments);
    const QStringList labels = termLabels();
    for (int i = 0; i < labels.size(); ++i) {
        auto *b = new QPushButton(KitKeyboard::shownAsWritten(labels[i]));
        b->setObjectName(QStringLiteral("taskTerm%1").arg(i));
        b->setAccessibleName(labels[i]);
        b->setCheckable(true);
        b->setChecked(i == m_term);
        const QString left = i == 0 ? QStringLiteral("10px") : QStringLiteral("0");
        const QString right = i == labels.size() - 1 ? QStringLiteral("10px") : QStringLiteral("0");
        b->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #90A4AE; padding: 4px 12px; background: white;"
                                        " border-top-left-radius: %1; border-bottom-left-radius: %1;"
                                        " border-top-right-radius: %2; border-bottom-right-radius: %2; }"
                                        "QPushButton:checked { background: #BBDEFB; font-weight: 600; }"
                                        "QPushButton:focus { border: 2px solid #424242; }")
                             .arg(left, right));
        CheckedLabelRoom::keep(b); // its label turns bold when checked
        connect(b, &QPushButton::clicked, this, [this, i] { selectTerm(i); });
        segments->addWidget(b);
    }
    row->addStretch(1);

    LayoutReset::clear(m_listLayout);
    if (m_loading) {
        m_listLayout->addWidget(new LoadingIndicator(32), 0, Qt::AlignHCenter);
    } else if (m_failed) {
        // Not "no tasks": one added then could be a second copy. Retry reads them again, as a tap
        // on the term does.
        QPointer<TaskManagementPage> self(this);
        LoadFailedOptions o;
        o.objectName = QStringLiteral("taskLoadFailed");
        o.messageName = QStringLiteral("taskLoadFailedText");
        o.retryName = QStringLiteral("taskRetry");
        o.retryAccessibleName = QStringLiteral("Retry loading the tasks");
        o.icon = true;
        o.onRetry = [self] {
            if (self)
                fireAndForget(self->loadCriteria(), QStringLiteral("tasks retry"));
        };
        m_listLayout->addWidget(new LoadFailedView(QStringLiteral("The tasks could not be loaded."), o));
    } else if (m_tasks.isEmpty()) {
        m_listLayout->addWidget(MaterialIcons::label(0xe85d, 48, QColor(0xBD, 0xBD, 0xBD)), 0, Qt::AlignHCenter);
        m_listLayout->addWidget(MarksUi::wrapLabel(QStringLiteral("No tasks for ") + MarksController::getTermDisplayName(m_term),
                                     QStringLiteral("font-weight: 600;"), "taskEmpty"),
                                0, Qt::AlignHCenter);
        m_listLayout->addWidget(MarksUi::wrapLabel(QStringLiteral("Tap + to add an assessment task"), QStringLiteral("color: #757575;")), 0,
                                Qt::AlignHCenter);
    } else {
        for (const SubjectCriterionModel &t : m_tasks) {
            const QString name = t.description.value_or(QStringLiteral("Untitled"));
            auto *card = new QPushButton();
            card->setObjectName(QStringLiteral("taskCard"));
            const QVariant key = cardKey(t);
            card->setProperty(KeyboardKeeper::kKey, key);
            card->setAccessibleName(name);
            card->setMinimumHeight(56);
            card->setStyleSheet(QStringLiteral("QPushButton { background: white; border: 1px solid #E0E0E0; border-radius: 8px; text-align: left; }"
                                               "QPushButton:focus { border: 2px solid #424242; }"));
            auto *h = new QHBoxLayout(card);
            auto *names = new QVBoxLayout();
            names->addWidget(MarksUi::wrapLabel(name, QStringLiteral("font-weight: 600;")));
            names->addWidget(MarksUi::wrapLabel(subtitle(t), QStringLiteral("color: #616161; font-size: 12px;")));
            h->addLayout(names, 1);
            auto *edit = new QToolButton();
            edit->setObjectName(QStringLiteral("taskEdit"));
            edit->setAccessibleName(QStringLiteral("Edit ") + name); // which task, among the cards' alike buttons
            edit->setIcon(MaterialIcons::icon(0xe3c9, QColor(0x32, 0x79, 0xB6), 20));
            edit->setAutoRaise(true);
            edit->setProperty(KeyboardKeeper::kKey, key);
            auto *del = new QToolButton();
            del->setObjectName(QStringLiteral("taskDelete"));
            del->setAccessibleName(QStringLiteral("Delete ") + name);
            del->setIcon(MaterialIcons::icon(0xe872, QColor(0xD3, 0x2F, 0x2F), 20));
            del->setAutoRaise(true);
            del->setProperty(KeyboardKeeper::kKey, key);
            h->addWidget(edit);
            h->addWidget(del);
            connect(card, &QPushButton::clicked, this, [this, t] { fireAndForget(showEditTaskDialog(t), QStringLiteral("edit task")); });
            connect(edit, &QToolButton::clicked, this, [this, t] { fireAndForget(showEditTaskDialog(t), QStringLiteral("edit task")); });
            connect(del, &QToolButton::clicked, this, [this, t] { fireAndForget(confirmDeleteTask(t), QStringLiteral("delete task")); });
            m_listLayout->addWidget(card);
        }
    }
    m_listLayout->addStretch(1);
}

QCoro::Task<> TaskManagementPage::showAddTaskDialog() {
    QPointer<TaskManagementPage> alive(this);
    QList<MarksDialogField> fields{
        {QStringLiteral("Description"), QStringLiteral("e.g. Test 1, Assignment, Project"), {}, false, QStringLiteral("taskDescription"), true},
        {QStringLiteral("Weighting %"), QStringLiteral("e.g. 40 for 40%"), {}, true, QStringLiteral("taskWeighting")},
        {QStringLiteral("Max Score"), QStringLiteral("e.g. 100"), QStringLiteral("100"), true, QStringLiteral("taskScore"), true}};
    MarksDialogButton add{QStringLiteral("Add"), QStringLiteral("marksDialogConfirm"), false, true};
    add.accept = task_management_page_detail::taskProblem;
    add.confirmWrite = [alive](QStringList v) { return addTask(alive, std::move(v)); };
    co_await askTaskDialog(QStringLiteral("Add Assessment Task"), fields, add, QStringLiteral("Task added"));
}

QCoro::Task<> TaskManagementPage::askTaskDialog(QString title, QList<MarksDialogField> fields, MarksDialogButton confirm, QString done) {
    QPointer<TaskManagementPage> alive(this);
    QList<MarksDialogButton> buttons{{QStringLiteral("Cancel"), QStringLiteral("marksDialogCancel")}, confirm};
    const QString subtitleText = QString();
    const MarksDialogAnswer a = co_await MarksDialog::ask(title, subtitleText, fields, buttons);
    if (!alive || a.button != 1)
        co_return;
    if (m_keptOffline) {
        // The school does not have it yet, and the term's tasks cannot be read again offline.
        MarksTexts::tellSavedOffline();
        co_return;
    }
    TopSnackBar::success(QStringLiteral("Success"), done);
    co_await loadCriteria();
}

QCoro::Task<bool> TaskManagementPage::addTask(QPointer<TaskManagementPage> page, QStringList values) {
    if (!page)
        co_return false;
    const QString subjectId = page->m_subject.subjectId ? QString::number(*page->m_subject.subjectId) : QString();
    const QString score = values[2].trimmed(), description = values[0].trimmed(), weighting = task_management_page_detail::weightingSent(values[1]);
    const QString grade = page->gradeNum(), term = QStringLiteral("Term") + page->termNumber(), year = page->m_dataYear;
    if (!MarksTexts::changeStillHere(page->m_openedFor))
        co_return false; // the dialog stays, with what was typed
    const MarksWrite o =
        co_await MarksController::ensure().addSubjectCriterion(score, year, description, grade, subjectId, term, weighting);
    if (page)
        page->m_keptOffline = o.ok && o.queued;
    if (page)
        MarksTexts::tellFailed(o, QStringLiteral("Failed to add task"));
    if (page && o.outcomeUnknown) // it may have been done: the list behind the dialog is read again
        fireAndForget(page->loadCriteria(), QStringLiteral("tasks after no reply"));
    co_return o.ok;
}

QCoro::Task<> TaskManagementPage::showEditTaskDialog(SubjectCriterionModel task) {
    QPointer<TaskManagementPage> alive(this);
    QList<MarksDialogField> fields{
        {QStringLiteral("Description"), {}, task.description.value_or(QString()), false, QStringLiteral("taskDescription"), true},
        {QStringLiteral("Weighting %"), {}, task.weighting ? MarkRules::weightingText(*task.weighting) : QString(), true,
         QStringLiteral("taskWeighting")},
        {QStringLiteral("Max Score"), {}, task.criterionScore ? QString::number(*task.criterionScore) : QStringLiteral("100"), true,
         QStringLiteral("taskScore"), true}};
    MarksDialogButton save{QStringLiteral("Save"), QStringLiteral("marksDialogConfirm"), false, true};
    save.accept = task_management_page_detail::taskProblem;
    save.confirmWrite = [alive, task](QStringList v) { return updateTask(alive, task, std::move(v)); };
    co_await askTaskDialog(QStringLiteral("Edit Assessment Task"), fields, save, QStringLiteral("Task updated"));
}

QCoro::Task<bool> TaskManagementPage::updateTask(QPointer<TaskManagementPage> page, SubjectCriterionModel task, QStringList values) {
    if (!page)
        co_return false;
    const QString score = values[2].trimmed(), description = values[0].trimmed(), weighting = task_management_page_detail::weightingSent(values[1]);
    const QString id = task.id ? QString::number(*task.id) : QString();
    if (!MarksTexts::changeStillHere(page->m_openedFor))
        co_return false;
    const MarksWrite o = co_await MarksController::ensure().updateSubjectCriterion(score, description, id, weighting);
    if (page)
        page->m_keptOffline = o.ok && o.queued;
    if (page)
        MarksTexts::tellFailed(o, QStringLiteral("Failed to update task"));
    if (page && o.outcomeUnknown) // it may have been done: the list behind the dialog is read again
        fireAndForget(page->loadCriteria(), QStringLiteral("tasks after no reply"));
    co_return o.ok;
}

QCoro::Task<> TaskManagementPage::confirmDeleteTask(SubjectCriterionModel task) {
    QPointer<TaskManagementPage> alive(this);
    // Its delete is already out: a second one would be sent for the same task.
    if (task.id && m_deleting.contains(*task.id))
        co_return;
    const QString deleteTitle = QStringLiteral("Delete Task");
    const QString deleteText = QStringLiteral("Are you sure you want to delete \"") + task.description.value_or(QString()) + QStringLiteral("\"?");
    const QString deleteLabel = QStringLiteral("Delete");
    const bool yes = co_await MarksDialog::confirmDelete(deleteTitle, deleteText, deleteLabel);
    if (!alive || !yes)
        co_return;
    std::optional<KeysInFlight<int>::Run> deleting;
    if (task.id && !(deleting = m_deleting.start(*task.id)))
        co_return; // confirmed in a second dialog while the first delete was out
    const QString id = task.id ? QString::number(*task.id) : QString();
    if (!MarksTexts::changeStillHere(m_openedFor))
        co_return;
    const SentFor sentFor = SentFor::now();
    const MarksWrite o = co_await MarksController::ensure().deleteSubjectCriterion(id);
    if (!alive) {
        // Left (Back) while the delete was out, it went on: a failure or a missing reply is still
        // said, else the teacher would take the task as deleted. Not to the next user, nor at
        // another school.
        if (sentFor.stillHere())
            MarksTexts::tellUndone(o, QStringLiteral("Failed to delete task"));
        co_return;
    }
    deleting.reset();
    if (o.ok && o.queued) {
        // Kept offline: the school still has the task, so its card stays; the list cannot be read
        // again offline.
        MarksTexts::tellSavedOffline();
    } else if (o.ok) {
        keyboardFromDeleted(task); // while its card is still there
        TopSnackBar::success(QStringLiteral("Success"), QStringLiteral("Task deleted"));
        co_await loadCriteria();
    } else {
        MarksTexts::tellFailed(o, QStringLiteral("Failed to delete task"));
        if (o.outcomeUnknown)
            co_await loadCriteria();
    }
}

// The keyboard on a deleted task's control goes to the card of the task taking its place (the one
// before it when it was the last, the add button when none is left): left to the list read again,
// it landed on the first task's Delete, and the next Space asked to delete that one.
void TaskManagementPage::keyboardFromDeleted(const SubjectCriterionModel &deleted) {
    using namespace task_management_page_detail;
    QList<QVariant> keys;
    for (const SubjectCriterionModel &t : m_tasks)
        keys << cardKey(t);
    KeyboardKeeper::toNeighbour(this, keys, cardKey(deleted), QStringLiteral("taskCard"), m_add);
}
