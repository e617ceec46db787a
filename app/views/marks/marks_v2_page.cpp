#include "views/marks/marks_v2_page.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantMap>
#include <algorithm>
#include <cmath>
#include <exception>

#include "controllers/learners/class_controller.h"
#include "controllers/marks/marks_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "l10n/app_localizations.h"
#include "routes/page_registry.h"
#include "ui/navigator.h"
#include "utils/bounded_calls.h"
#include "utils/gateway/sent_for.h"
#include "utils/top_snack_bar.h"
#include "utils/type_util.h"
#include "utils/documents/document_saver.h"
#include "views/marks/class_marks_pdf.h"
#include "views/marks/marks_export_runner.h"
#include "views/marks/marks_export_sheet.h"
#include "services/marks/marks_reports_service.h"
#include "models/marks/mark_rules.h"
#include "models/marks/marks_export.h"
#include "views/marks/marks_class.h"
#include "views/marks/marks_criteria_bar.h"
#include "views/marks/marks_dialog.h"
#include "views/marks/marks_grid.h"
#include "views/marks/marks_leave.h"
#include "views/marks/marks_texts.h"
#include "widgets/buttons/k_button.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/kit_keyboard.h"
#include "widgets/dialogs/wait_dialog.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/k_elided_label.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/unsaved_input.h"

namespace marks_v2_page_detail {
constexpr char16_t kAdd = 0xe145, kAddTask = 0xf23a, kDownload = 0xf090, kHistory = 0xe889, kCheck = 0xe86c,
                   kUnfold = 0xe5d7, kEdit = 0xe3c9;

// The weighting's warning in orange dark enough to read at 4.5:1 on its pale strip and the page.
const QColor kWarningInk(0xA8, 0x43, 0x00);
// The drill-down header's "complete" green: it stands on the page's grey, not on a green strip,
// so it is darker than the strip's to read at 4.5:1 or better.
const QColor kDoneOnPage(0x1B, 0x5E, 0x20);

QLabel *label(const QString &text, const QString &style, const char *name = nullptr) {
    auto *l = KitText::plainLabel(text);
    l->setStyleSheet(style);
    if (name)
        l->setObjectName(QString::fromLatin1(name));
    return l;
}
// A pill: `style` rounds it by `radius`, and it is as tall as that rounding is wide (a radius past
// half the height is dropped, and the chip was drawn as a square button).
QPushButton *chipButton(const QString &text, const QString &name, const QString &style, int radius) {
    auto *b = new QPushButton(KitKeyboard::shownAsWritten(text)); // a name's "&" makes no Alt shortcut
    b->setObjectName(name);
    b->setAccessibleName(text);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(style);
    b->setFixedHeight(2 * radius);
    return b;
}
QPushButton *iconButton(char16_t icon, const QColor &bg, const QString &name, const QString &accessible) {
    auto *b = new QPushButton();
    b->setObjectName(name);
    b->setAccessibleName(accessible);
    b->setToolTip(accessible);
    b->setIcon(MaterialIcons::icon(icon, Qt::white, 22));
    b->setFixedSize(36, 36);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 8px; }"
                                    "QPushButton:focus { border: 2px solid #212121; }")
                         .arg(bg.name()));
    return b;
}
QString chipStyle(bool selected) {
    // The light blue of the one chosen takes the darkest blue words: white on it read at 1.8:1.
    return selected ? QStringLiteral("QPushButton { background: #90CAF9; color: #0D47A1; border: 2px solid #1E88E5; border-radius: 16px;"
                                     " padding: 4px 14px; font-weight: 600; } QPushButton:focus { border-color: #0D47A1; }")
                    : QStringLiteral("QPushButton { background: white; color: black; border: 2px solid #E0E0E0; border-radius: 16px;"
                                     " padding: 4px 14px; } QPushButton:focus { border-color: #616161; }");
}
// Puts the controls made on a render into the Tab order right after `anchor`, in their order
// (new widgets would otherwise come after the Save button).
void chainAfter(QWidget *anchor, const QList<QPushButton *> &controls) {
    QWidget *prev = anchor;
    for (QPushButton *c : controls) {
        QWidget::setTabOrder(prev, c);
        prev = c;
    }
}
// A dialog's write that was refused or failed: the backend's text, else what failed; not the
// school's reason again when the gateway has shown it already.
void editFailed(const MarksWrite &outcome, const char *failedText) {
    if (outcome.refusalShown)
        return;
    TopSnackBar::error(QStringLiteral("Error"), outcome.message.isEmpty() ? QString::fromUtf8(failedText) : outcome.message);
}
// A sub-task's weight is optional: an empty field sends none.
std::optional<QString> weightProblem(const QString &typed) {
    if (typed.trimmed().isEmpty() || MarkRules::subTaskWeightText(typed))
        return std::nullopt;
    return MarkRules::subTaskWeightProblem();
}
std::optional<QString> weightSent(const QString &typed) {
    return typed.trimmed().isEmpty() ? std::nullopt : MarkRules::subTaskWeightText(typed);
}
// A delete answered after the page was left (Back): a failure or a missing reply is still said,
// else the teacher would take it as deleted. Not to the next user, nor at another school.
void tellLeftDelete(const SentFor &sentFor, const MarksWrite &outcome, const char *failedText) {
    if (!sentFor.stillHere())
        return;
    if (outcome.ok && outcome.queued)
        MarksTexts::tellSavedOffline();
    else if (!outcome.ok)
        editFailed(outcome, failedText);
}
// What became of a save of the marks: kept on this computer to be sent later (the school does not
// have them yet), saved, perhaps saved (no reply came in time), or not saved.
void tellSave(const MarksWrite &outcome) {
    if (outcome.ok && outcome.queued) {
        MarksTexts::tellSavedOffline();
    } else if (outcome.ok) {
        TopSnackBar::success(QStringLiteral("Success"), QStringLiteral("Marks saved successfully"));
    } else if (outcome.outcomeUnknown) {
        TopSnackBar::error(QStringLiteral("Error"), MarksService::marksNoReplyText());
    } else {
        QString text = QStringLiteral("Some marks may not have saved");
        // A reason the gateway has shown ("Error: Marks are locked") is not said a second time.
        if (!outcome.message.isEmpty() && !outcome.refusalShown)
            text += QStringLiteral(": ") + outcome.message;
        // A warning in orange, not a second red error: the marks stay pending for the next Save.
        TopSnackBar::warning(QStringLiteral("Warning"), text);
    }
}
} // namespace marks_v2_page_detail

// The grid and the criteria bar read the capture state, a member that dies before the base class
// deletes the children: they go first, so a mark editor that commits as it closes writes into a
// live state.
MarksV2Page::~MarksV2Page() {
    delete m_grid;
    delete m_criteria;
}

MarksV2Page::MarksV2Page(QWidget *parent) : QWidget(parent) {
    UnsavedInput::watch(this, [this] { return !m_saving && m_state.hasPending(); });

    setObjectName(QStringLiteral("marksV2Page"));
    if (auto *classes = Di::tryFind<ClassController>())
        m_state.setLearners(classes->gLearnesList.get());
    build();
    render();
    fireAndForget(loadConfig(), QStringLiteral("marks configuration"));
    fireAndForget(getSubjects(), QStringLiteral("marks subjects"));
}

void MarksV2Page::build() {
    using namespace marks_v2_page_detail;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *history = new QToolButton();
    history->setObjectName(QStringLiteral("marksHistory"));
    history->setAccessibleName(QStringLiteral("Mark History"));
    history->setToolTip(QStringLiteral("Mark History"));
    history->setIcon(MaterialIcons::icon(kHistory, Qt::white, 24));
    history->setAutoRaise(true);
    connect(history, &QToolButton::clicked, this, [this] { openHistory(); });
    m_history = history;
    m_bar = new PlainAppBar(MarksTexts::loading(), true, {history}, this);
    // Back (the arrow, or the keyboard's back, which presses it) asks before marks not saved go.
    QObject::disconnect(m_bar->backButton(), &QAbstractButton::clicked, m_bar, nullptr);
    connect(m_bar->backButton(), &QAbstractButton::clicked, this, [this] { fireAndForget(leave(), QStringLiteral("leave marks capture")); });
    outer->addWidget(m_bar);
    // Below the bar, a page column in a wide window, not the grid and the button across it.
    auto *column = new QWidget(this);
    column->setMaximumWidth(KitLayout::maxPageWidth);
    auto *centre = new QHBoxLayout();
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(column);
    outer->addLayout(centre, 1);
    auto *body = new QVBoxLayout(column);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("marksSubjectTabs"));
    m_tabs->setAccessibleName(QStringLiteral("Subjects"));
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(false);
    connect(m_tabs, &QTabBar::tabBarClicked, this, [this](int i) {
        if (i >= 0 && i != m_subject)
            fireAndForget(getSubjectCriteria(i), QStringLiteral("marks subject tab"));
    });
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int i) {
        if (i >= 0 && i != m_subject && !m_loading) // keyboard moves
            fireAndForget(getSubjectCriteria(i), QStringLiteral("marks subject tab"));
    });
    body->addWidget(m_tabs);

    m_loadingBox = new QWidget(this);
    auto *lb = new QVBoxLayout(m_loadingBox);
    lb->addStretch();
    lb->addWidget(new LoadingIndicator(36), 0, Qt::AlignCenter);
    lb->addStretch();
    body->addWidget(m_loadingBox, 1);

    m_content = new QWidget(this);
    auto *cl = new QVBoxLayout(m_content);
    cl->setContentsMargins(12, 6, 12, 0);
    cl->setSpacing(6);
    m_header = new QWidget(m_content);
    m_headerLayout = new QVBoxLayout(m_header);
    m_headerLayout->setContentsMargins(0, 0, 0, 0);
    m_headerLayout->setSpacing(6);
    cl->addWidget(m_header);
    buildHeader();
    m_empty = label(QString(), QStringLiteral("color: %1; font-size: 15px;").arg(KitColors::mutedText.name()), "marksEmpty");
    m_empty->setAlignment(Qt::AlignCenter);
    cl->addWidget(m_empty, 1);
    {
        QPointer<MarksV2Page> self(this);
        m_marksFailedView = new LoadFailedView(QStringLiteral("The marks could not be loaded."),
                                               {.objectName = QStringLiteral("marksLoadFailed"),
                                                .messageName = QStringLiteral("marksLoadFailedText"),
                                                .retryName = QStringLiteral("marksLoadRetry"),
                                                .retryAccessibleName = QStringLiteral("Retry loading the marks"),
                                                .onRetry = [self] {
                                                    if (self)
                                                        fireAndForget(self->getSubjectCriteria(), QStringLiteral("marks retry"));
                                                },
                                                .icon = true,
                                                .fill = true},
                                               m_content);
        m_marksFailedView->hide();
        cl->addWidget(m_marksFailedView, 1);
        // Tasks that did not load are not "no tasks": a criterion added then could be a second
        // copy. Retry reads them again, as a tap on the term does.
        m_tasksFailedView = new LoadFailedView(QStringLiteral("The tasks could not be loaded."),
                                               {.objectName = QStringLiteral("marksTasksLoadFailed"),
                                                .messageName = QStringLiteral("marksTasksLoadFailedText"),
                                                .retryName = QStringLiteral("marksTasksRetry"),
                                                .retryAccessibleName = QStringLiteral("Retry loading the tasks"),
                                                .onRetry = [self] {
                                                    if (self)
                                                        fireAndForget(self->getSubjectCriteria(), QStringLiteral("marks tasks retry"));
                                                },
                                                .icon = true,
                                                .fill = true},
                                               m_content);
        m_tasksFailedView->hide();
        cl->addWidget(m_tasksFailedView, 1);
    }
    m_model = new MarksGridModel(m_state, this);
    m_grid = new MarksGridView(m_content);
    m_grid->setGridModel(m_model);
    connect(m_model, &MarksGridModel::markEdited, this, [this] { updateSelectedCard(); });
    cl->addWidget(m_grid, 1);
    body->addWidget(m_content, 1);

    KButtonOptions o;
    o.onTap = [this] {
        if (!m_saving)
            fireAndForget(submitAllMarks(), QStringLiteral("marks save"));
    };
    o.ignoreBusy = true;
    o.mainAction = true;
    m_save = new KButton(MarksTexts::save(), o, this);
    m_save->setObjectName(QStringLiteral("marksSave"));
    m_save->setAccessibleName(MarksTexts::save());
    auto *bottom = new QHBoxLayout();
    bottom->setContentsMargins(12, 8, 12, 12);
    bottom->addWidget(m_save, 1);
    body->addLayout(bottom);
}

QString MarksV2Page::termLabel(int index) const {
    return MarkRules::termDisplayName(m_termNames.isEmpty() ? std::nullopt : std::optional<QStringList>(m_termNames), index,
                                      MarksTexts::termWord());
}

QStringList MarksV2Page::termLabels() const {
    QStringList out;
    const int count = m_customTerms ? m_termCount : 4;
    for (int i = 0; i < count; ++i)
        out << termLabel(i);
    return out;
}

QString MarksV2Page::titleText() const { return m_bar->titleLabel()->text(); }
QString MarksV2Page::weightingText() const { return m_weighting ? m_weighting->text() : QString(); }
QString MarksV2Page::emptyText() const { return m_empty->isHidden() ? QString() : m_empty->text(); }

int MarksV2Page::markRowCount() const { return m_model->rowCount(); }
QString MarksV2Page::markText(int learner) const {
    return m_model->index(learner, MarksGridModel::MarkColumn).data(Qt::EditRole).toString();
}
QString MarksV2Page::totalText(int learner) const {
    return m_model->index(learner, MarksGridModel::TotalColumn).data(Qt::DisplayRole).toString();
}
QString MarksV2Page::missingText(int learner) const {
    return m_model->index(learner, MarksGridModel::LearnerColumn).data(MarksGridModel::MissingRole).toString();
}
bool MarksV2Page::noteShown(int learner) const {
    return m_model->index(learner, MarksGridModel::LearnerColumn).data(MarksGridModel::NoteRole).toBool();
}
QLineEdit *MarksV2Page::markEditor(int learner) { return m_grid->isVisible() ? m_grid->openEditor(learner) : nullptr; }
QString MarksV2Page::completionText(int entry) const { return m_criteria->criteriaModel()->completionText(entry); }

const CriterionItem *MarksV2Page::selectedEntry() const {
    const auto &entries = m_state.entries();
    if (m_state.selectedCriterion < 0 || m_state.selectedCriterion >= entries.size())
        return nullptr;
    return &entries[m_state.selectedCriterion];
}

SubjectCriterionModel MarksV2Page::currentSubTaskRow() const {
    const CriterionItem *e = selectedEntry();
    if (!e || !e->grouped() || e->rows.isEmpty())
        return {};
    if (m_state.selectedSubTask)
        for (const SubjectCriterionModel &r : e->rows)
            if (MarksCaptureState::subTaskKey(r) == m_state.selectedSubTaskKey)
                return r;
    return e->rows.first();
}

void MarksV2Page::render() {
    m_bar->titleLabel()->setText(m_loading ? MarksTexts::loading() : MarksTexts::marks());
    QWidget *focus = window()->focusWidget();
    if (m_loading && focus && (focus == m_tabs || focus == m_save || focus == m_history || m_content->isAncestorOf(focus)))
        m_loadKeyboard.note(); // only a control about to hide: Back keeps it
    // The sub-task cards are made anew on every render, and hidden the one with the keyboard left
    // it nowhere: it waits on the page until the cards (or what took their place) are there.
    QString card;
    if (!m_loading && focus && m_subTaskStrip && m_subTaskStrip->isAncestorOf(focus)) {
        card = focus->objectName();
        setFocus(Qt::OtherFocusReason);
    }
    m_loadingBox->setVisible(m_loading);
    m_content->setVisible(!m_loading);
    m_tabs->setVisible(!m_loading && !m_subjects.isEmpty());
    // The loading frame is the title and the spinner alone: Save and the history of a subject
    // whose tasks are not shown yet come with them. Without subjects there is no subject's history
    // to open: the button would do nothing.
    m_history->setVisible(!m_loading && !m_subjects.isEmpty());
    m_save->setVisible(!m_loading);
    m_save->setText(m_saving ? QStringLiteral("Saving...") : MarksTexts::save());
    m_save->setDisabledState(m_saving);
    if (m_loading)
        return;
    if (m_state.selectedCriterion >= m_state.entries().size())
        m_state.selectedCriterion = 0;
    renderHeader();
    renderRows();
    m_loadKeyboard.restore();
    if (!card.isEmpty())
        keyboardAfterStrip(card);
}

// The same card drawn anew takes the keyboard back; once a card is chosen (the drill-down header
// in place of the cards) the learners' marks of the sub-task it chose take it.
void MarksV2Page::keyboardAfterStrip(const QString &card) {
    QWidget *to = m_subTaskStrip ? m_subTaskStrip->findChild<QWidget *>(card) : nullptr;
    if (!to && !m_grid->isHidden())
        to = m_grid;
    if (!to && !m_marksFailedView->isHidden())
        to = m_marksFailedView->findChild<QAbstractButton *>();
    if (!to)
        return;
    to->setFocus(Qt::OtherFocusReason);
    if (to->isVisible())
        return;
    // Not shown yet (a layout shows its new controls from the event loop): given again once shown,
    // unless the keyboard has gone elsewhere meanwhile.
    QPointer<QWidget> target(to);
    QMetaObject::invokeMethod(
        to,
        [this, target] {
            if (target && window()->focusWidget() == this)
                target->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

// The overview header's parts are made once, with the page, and updated on every render; only
// the sub-task cards and the drill-down header are made again.
void MarksV2Page::buildHeader() {
    using namespace marks_v2_page_detail;
    m_termRow = new QWidget(m_header);
    m_termLayout = new QHBoxLayout(m_termRow);
    m_termLayout->setContentsMargins(0, 4, 0, 0);
    auto *add = iconButton(kAdd, QColor(0x43, 0xA0, 0x47), QStringLiteral("marksAddCriterion"), QStringLiteral("Add Criterion"));
    connect(add, &QPushButton::clicked, this, [this] { fireAndForget(showAddCriterionDialog(), QStringLiteral("add criterion")); });
    m_termLayout->addWidget(add);
    m_termLayout->addStretch(1);
    auto *exp = iconButton(kDownload, QColor(0x32, 0x79, 0xB6), QStringLiteral("marksExport"), QStringLiteral("Export Marks"));
    connect(exp, &QPushButton::clicked, this, [this] { exportPdf(); });
    m_termLayout->addWidget(exp);
    m_headerLayout->addWidget(m_termRow);

    m_weightStrip = new QWidget(m_header);
    m_weightStrip->setObjectName(QStringLiteral("marksWeightingStrip"));
    m_weightStrip->setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(m_weightStrip);
    row->setContentsMargins(8, 4, 8, 4);
    m_weightIcon = MaterialIcons::label(MaterialIcons::warning, 18, marks_v2_page_detail::kWarningInk);
    row->addWidget(m_weightIcon);
    m_weightText = new QLabel();
    m_weightText->setObjectName(QStringLiteral("marksWeighting"));
    row->addWidget(m_weightText, 1);
    m_headerLayout->addWidget(m_weightStrip);

    m_criteria = new MarksCriteriaBar(m_state, m_header);
    connect(m_criteria, &MarksCriteriaBar::entryPressed, this,
            [this](int i) { fireAndForget(selectEntry(i), QStringLiteral("marks criterion")); });
    connect(m_criteria, &MarksCriteriaBar::optionsRequested, this, [this](int i) {
        const auto &all = m_state.entries();
        if (i >= 0 && i < all.size())
            fireAndForget(showCriterionOptions(all[i].head()), QStringLiteral("criterion options"));
    });
    m_headerLayout->addWidget(m_criteria);

    m_addSubtaskLink = new QPushButton(QStringLiteral("Add Subtask"), m_header);
    m_addSubtaskLink->setObjectName(QStringLiteral("marksAddSubtaskLink"));
    m_addSubtaskLink->setAccessibleName(QStringLiteral("Add Subtask"));
    // A darker blue than the icons': the link reads at 4.5:1 or better on the page's grey.
    m_addSubtaskLink->setIcon(MaterialIcons::icon(MaterialIcons::addCircle, KitColors::blue800, 20));
    m_addSubtaskLink->setCursor(Qt::PointingHandCursor);
    m_addSubtaskLink->setStyleSheet(QStringLiteral("QPushButton { border: none; color: #1565C0; text-align: left; padding: 2px; }"
                                                   "QPushButton:focus { border: 1px solid #424242; }"));
    connect(m_addSubtaskLink, &QPushButton::clicked, this, [this] {
        if (const CriterionItem *e = selectedEntry())
            fireAndForget(showAddActivityDialog(e->head()), QStringLiteral("add subtask"));
    });
    m_headerLayout->addWidget(m_addSubtaskLink, 0, Qt::AlignLeft);
}

void MarksV2Page::renderHeader() {
    const auto drop = [](QWidget *&w) {
        if (w) {
            w->hide();
            w->deleteLater();
            w = nullptr;
        }
    };
    drop(m_breadcrumb);
    drop(m_subTaskStrip);
    m_subCards.clear();
    const bool drill = m_state.drillDown;
    m_termRow->setVisible(!drill);
    // Tasks that did not load have no total weighting: "0.0% (should be 100%)" would be a guess.
    m_weightStrip->setVisible(!drill && !m_criteriaFailed);
    m_criteria->setVisible(!drill);
    m_addSubtaskLink->setVisible(!drill && !m_state.entries().isEmpty());
    m_criteria->reload();
    if (drill) {
        m_breadcrumb = breadcrumb(); // its badge becomes m_weighting
        m_headerLayout->insertWidget(0, m_breadcrumb);
        marks_v2_page_detail::chainAfter(m_tabs, m_breadcrumb->findChildren<QPushButton *>());
        return;
    }
    updateTermChips();
    updateWeightingSummary();
    const CriterionItem *e = selectedEntry();
    if (e && e->grouped()) {
        m_subTaskStrip = subTaskStrip();
        m_headerLayout->addWidget(m_subTaskStrip);
        marks_v2_page_detail::chainAfter(m_addSubtaskLink, m_subTaskStrip->findChildren<QPushButton *>());
    }
}

void MarksV2Page::updateTermChips() {
    using namespace marks_v2_page_detail;
    const QStringList labels = termLabels();
    if (labels != m_chipLabels) {
        for (QPushButton *chip : std::as_const(m_termChips)) {
            chip->hide();
            chip->deleteLater();
        }
        m_termChips.clear();
        for (int i = 0; i < labels.size(); ++i) {
            auto *chip = chipButton(labels[i], QStringLiteral("marksTerm%1").arg(i), chipStyle(i == m_state.selectedTerm), 16);
            // The term shown is told by more than its fill: a screen reader says it as checked.
            chip->setCheckable(true);
            chip->setChecked(i == m_state.selectedTerm);
            connect(chip, &QPushButton::clicked, this, [this, chip, i] {
                chip->setChecked(i == m_state.selectedTerm); // a press alone chooses no term: "No" to the question keeps it
                tapTerm(i);
            });
            m_termLayout->insertWidget(i, chip);
            m_termChips << chip;
        }
        chainAfter(m_tabs, m_termChips);
        m_chipLabels = labels;
        m_chipSelected = m_state.selectedTerm;
    }
    if (m_chipSelected != m_state.selectedTerm) {
        if (QPushButton *old = m_termChips.value(m_chipSelected)) {
            old->setStyleSheet(chipStyle(false));
            old->setChecked(false);
        }
        if (QPushButton *now = m_termChips.value(m_state.selectedTerm)) {
            now->setStyleSheet(chipStyle(true));
            now->setChecked(true);
        }
        m_chipSelected = m_state.selectedTerm;
    }
    // The chosen chip stands on a soft blue shadow, the others flat.
    for (int i = 0; i < m_termChips.size(); ++i) {
        QPushButton *chip = m_termChips[i];
        const bool chosen = i == m_state.selectedTerm;
        if (chosen && !chip->graphicsEffect()) {
            auto *shadow = new QGraphicsDropShadowEffect(chip);
            shadow->setColor(QColor(0x1E, 0x88, 0xE5, 110));
            shadow->setBlurRadius(10);
            shadow->setOffset(0, 2);
            chip->setGraphicsEffect(shadow);
        } else if (!chosen && chip->graphicsEffect()) {
            chip->setGraphicsEffect(nullptr);
        }
    }
}

void MarksV2Page::updateWeightingSummary() {
    const double total = m_state.totalWeighting();
    const bool ok = MarkRules::weightingComplete(total);
    QString text = QStringLiteral("Total weighting: ") + QString::number(total, 'f', 1) + QLatin1Char('%');
    if (!ok)
        text += QStringLiteral(" (should be 100%)");
    m_weightText->setText(text);
    m_weighting = m_weightText;
    if (m_weightOk == int(ok))
        return;
    m_weightOk = int(ok);
    m_weightStrip->setStyleSheet(ok ? QStringLiteral("#marksWeightingStrip { background: #E8F5E9; border-radius: 6px; }")
                                    : QStringLiteral("#marksWeightingStrip { background: #FFF3E0; border-radius: 6px; }"));
    const QColor c = ok ? QColor(0x2E, 0x7D, 0x32) : marks_v2_page_detail::kWarningInk;
    m_weightIcon->setText(MaterialIcons::glyph(ok ? marks_v2_page_detail::kCheck : MaterialIcons::warning));
    QPalette p = m_weightIcon->palette();
    p.setColor(QPalette::WindowText, c);
    m_weightIcon->setPalette(p);
    m_weightText->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(c.name()));
}

void MarksV2Page::updateSelectedCard() { m_criteria->criteriaModel()->refreshCompletion(m_state.selectedCriterion); }

QWidget *MarksV2Page::subTaskStrip() {
    using namespace marks_v2_page_detail;
    auto *scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("marksSubtaskStrip"));
    scroll->setFixedHeight(84);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *inner = new QWidget();
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    const CriterionItem *e = selectedEntry();
    const QList<SubjectCriterionModel> rows = e ? e->rows : QList<SubjectCriterionModel>{};
    for (int i = 0; i < rows.size(); ++i) {
        const SubjectCriterionModel &r = rows[i];
        const bool selected = MarksCaptureState::subTaskKey(r) == m_state.selectedSubTaskKey;
        const QString name = r.hasActivity() ? *r.activity : MarksTexts::noActivity();
        auto *card = new QPushButton();
        card->setObjectName(QStringLiteral("marksSubtask%1").arg(i));
        card->setAccessibleName(name);
        // The sub-task whose marks are listed is told by more than its fill, and its maximum and
        // weight, drawn inside the card, are said with it.
        card->setCheckable(true);
        card->setChecked(selected);
        card->setAccessibleDescription(MarksTexts::total() + QStringLiteral(": ") + r.rawMark.value_or(QString()) +
                                       QStringLiteral(", ") + MarksTexts::weight() + QStringLiteral(": ") + r.weight.value_or(QString()));
        // As wide as its name (a button's size leaves out what its layout holds), up to a card
        // that leaves room for others: a longer name ends in "…", whole in its tool tip.
        QFont bold = card->font();
        bold.setWeight(QFont::DemiBold);
        const int nameWidth = QFontMetrics(bold).horizontalAdvance(name) + 2 * 8 + 2 * 2 + 2; // margins, border, rounding
        card->setMinimumSize(std::clamp(nameWidth, 110, 240), 72);
        card->setCursor(Qt::PointingHandCursor);
        card->setContextMenuPolicy(Qt::CustomContextMenu);
        card->setStyleSheet(selected ? QStringLiteral("QPushButton { background: #90CAF9; border: 2px solid #1E88E5; border-radius: 8px; }"
                                                      "QPushButton:focus { border-color: #0D47A1; }")
                                     : QStringLiteral("QPushButton { background: white; border: 1px solid #BDBDBD; border-radius: 8px; }"
                                                      "QPushButton:focus { border: 2px solid #616161; }"));
        const QString ink = selected ? QStringLiteral("#0D47A1") : QStringLiteral("black"); // white read at 1.8:1 on the light blue
        auto *col = new QVBoxLayout(card);
        col->setContentsMargins(8, 4, 8, 4);
        col->setSpacing(1);
        auto *nameLabel = new KElidedLabel(name);
        nameLabel->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(ink));
        col->addWidget(nameLabel);
        col->addWidget(label(MarksTexts::total() + QStringLiteral(" : ") + r.rawMark.value_or(QString()),
                             QStringLiteral("color: %1; font-size: 11px;").arg(ink)));
        col->addWidget(label(MarksTexts::weight() + QStringLiteral(" : ") + r.weight.value_or(QString()),
                             QStringLiteral("color: %1; font-size: 11px;").arg(ink)));
        connect(card, &QPushButton::clicked, this, [this, card, selected, i] {
            card->setChecked(selected); // the one chosen stays checked when pressed again
            fireAndForget(selectSubTask(i), QStringLiteral("marks subtask"));
        });
        connect(card, &QPushButton::customContextMenuRequested, this, [this, r] {
            fireAndForget(showEditActivityDialog(r), QStringLiteral("edit subtask"));
        });
        row->addWidget(card);
        m_subCards << card;
    }
    auto *add = iconButton(kAdd, QColor(0x43, 0xA0, 0x47), QStringLiteral("marksAddSubtask"), QStringLiteral("Add Subtask"));
    connect(add, &QPushButton::clicked, this, [this] {
        if (const CriterionItem *e = selectedEntry())
            fireAndForget(showAddActivityDialog(e->head()), QStringLiteral("add subtask"));
    });
    row->addWidget(add);
    row->addStretch(1);
    scroll->setWidget(inner);
    return scroll;
}

QWidget *MarksV2Page::breadcrumb() {
    using namespace marks_v2_page_detail;
    auto *w = new QWidget();
    auto *outer = new QHBoxLayout(w);
    outer->setContentsMargins(0, 4, 0, 4);
    auto *scroll = new QScrollArea();
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(44);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *inner = new QWidget();
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    auto *toggle = new QPushButton();
    toggle->setObjectName(QStringLiteral("marksBreadcrumbToggle"));
    toggle->setAccessibleName(QStringLiteral("Show all criteria"));
    toggle->setIcon(MaterialIcons::icon(kUnfold, QColor(0x42, 0x42, 0x42), 20));
    toggle->setFixedSize(32, 32);
    toggle->setStyleSheet(QStringLiteral("QPushButton { background: white; border: 1px solid #E0E0E0; border-radius: 16px; }"
                                         "QPushButton:focus { border-color: #424242; }"));
    connect(toggle, &QPushButton::clicked, this, [this] { setDrillDown(false); });
    row->addWidget(toggle);
    const QString plain = QStringLiteral("QPushButton { background: white; color: #424242; border: 1px solid #E0E0E0; border-radius: 14px;"
                                         " padding: 3px 10px; font-size: 12px; } QPushButton:focus { border-color: #424242; }");
    auto *term = chipButton(termLabel(m_state.selectedTerm), QStringLiteral("marksBreadcrumbTerm"), plain, 14);
    connect(term, &QPushButton::clicked, this, [this] { setDrillDown(false); });
    row->addWidget(term);
    const CriterionItem *e = selectedEntry();
    const bool hasActivity = m_state.selectedSubTask && m_state.selectedSubTask->hasActivity();
    if (e && !e->description().isEmpty()) {
        row->addWidget(MaterialIcons::label(MaterialIcons::chevronRight, 18, QColor(0x9E, 0x9E, 0x9E)));
        QString text = e->description();
        if (e->weighting() > 0)
            text += QLatin1Char(' ') + MarkRules::weightingPercent(e->weighting());
        auto *task = chipButton(text, QStringLiteral("marksBreadcrumbTask"),
                                hasActivity ? plain
                                            : QStringLiteral("QPushButton { background: #3279B6; color: white; border: none; border-radius: 14px;"
                                                             " padding: 3px 10px; font-size: 12px; } QPushButton:focus { border: 2px solid #212121; }"),
                                14);
        connect(task, &QPushButton::clicked, this, [this] { setDrillDown(false); });
        row->addWidget(task);
    }
    if (hasActivity) {
        row->addWidget(MaterialIcons::label(MaterialIcons::chevronRight, 18, QColor(0x9E, 0x9E, 0x9E)));
        QString text = m_state.selectedSubTask->activity->toHtmlEscaped();
        if (m_state.selectedSubTask->rawMark)
            text += QStringLiteral(" <small>/") + m_state.selectedSubTask->rawMark->toHtmlEscaped() + QStringLiteral("</small>");
        auto *chip = label(text,
                           QStringLiteral("background: #90CAF9; color: #0D47A1; border: 1px solid #1E88E5; border-radius: 14px; padding: 0 10px;"),
                           "marksBreadcrumbActivity");
        chip->setTextFormat(Qt::RichText);
        chip->setFixedHeight(28); // a pill as tall as the chips before it, not the bar's height
        chip->setAlignment(Qt::AlignCenter);
        row->addWidget(chip);
    }
    row->addStretch(1);
    scroll->setWidget(inner);
    outer->addWidget(scroll, 1);
    const double total = m_state.totalWeighting();
    const bool ok = MarkRules::weightingComplete(total);
    const QColor c = ok ? marks_v2_page_detail::kDoneOnPage : marks_v2_page_detail::kWarningInk;
    // A badge: the icon and the total on a pill of the summary strip's green or orange.
    auto *badge = new QWidget();
    badge->setObjectName(QStringLiteral("marksWeightingBadgeBox"));
    badge->setAttribute(Qt::WA_StyledBackground);
    badge->setFixedHeight(28);
    badge->setStyleSheet(QStringLiteral("#marksWeightingBadgeBox { background: %1; border-radius: 14px; }")
                             .arg(ok ? QStringLiteral("#E8F5E9") : QStringLiteral("#FFF3E0")));
    auto *badgeRow = new QHBoxLayout(badge);
    badgeRow->setContentsMargins(8, 0, 10, 0);
    badgeRow->setSpacing(4);
    badgeRow->addWidget(MaterialIcons::label(ok ? kCheck : MaterialIcons::warning, 18, c));
    m_weighting = label(QString::number(qint64(std::llround(total))) + QLatin1Char('%'),
                        QStringLiteral("color: %1; font-weight: 600;").arg(c.name()), "marksWeightingBadge");
    badgeRow->addWidget(m_weighting);
    outer->addWidget(badge);
    return w;
}

void MarksV2Page::renderRows() {
    // A mark field being typed into is open again on its learner once the rows are shown anew (a
    // read landing meanwhile): the keyboard and the typing go on where they were.
    QWidget *focus = window()->focusWidget();
    const bool same = m_rowsCriterion == m_state.selectedCriterion && m_rowsSubTaskKey == m_state.selectedSubTaskKey;
    const int typing = same && focus && m_grid->isAncestorOf(focus) && qobject_cast<QLineEdit *>(focus) ? m_grid->currentIndex().row() : -1;
    m_rowsCriterion = m_state.selectedCriterion;
    m_rowsSubTaskKey = m_state.selectedSubTaskKey;
    const CriterionItem *e = selectedEntry();
    m_empty->setText(MarksTexts::noData());
    m_empty->setVisible(!e && !m_criteriaFailed);
    m_tasksFailedView->setVisible(!e && m_criteriaFailed);
    m_marksFailedView->setVisible(e && m_marksFailed);
    m_grid->setVisible(e && !m_marksFailed);
    if (!e)
        m_model->showNothing();
    else if (e->grouped()) {
        const SubjectCriterionModel row = currentSubTaskRow();
        m_model->showSubTask(e->rows, row);
        // Where its marks are typed, said if one of them is refused once another subject is shown.
        if (row.activityId && m_subject >= 0 && m_subject < m_subjects.size())
            m_subTaskPlaces.insert(QString::number(*row.activityId), m_subjects[m_subject].name + QStringLiteral(", ") + e->description() +
                                                                        QStringLiteral(": ") + (row.hasActivity() ? *row.activity : MarksTexts::noActivity()));
    }
    else
        m_model->showCriterion(e->row);
    m_grid->refreshLayout();
    if (typing >= 0 && m_grid->isVisible())
        if (QLineEdit *field = m_grid->openEditor(typing)) {
            field->setFocus();
            field->deselect();
            field->end(false);
        }
}

QCoro::Task<> MarksV2Page::loadConfig() {
    QPointer<MarksV2Page> alive(this);
    MarksController &marks = MarksController::ensure();
    co_await marks.loadSchoolMarksConfig();
    // Answered after a sign-out or a change of school: what the class controller holds then is not
    // this page's school's terms (the last school's until the switch forgets them).
    if (!alive || !m_openedFor.stillHere())
        co_return;
    if (auto *classes = Di::tryFind<ClassController>()) {
        m_customTerms = classes->customMarksEnabled.value_or(false);
        m_termCount = classes->marksTerms.value_or(4);
        m_termNames = classes->marksTermNames.value_or(QStringList());
    }
    if (!m_loading)
        renderHeader();
}

QCoro::Task<> MarksV2Page::getSubjects() {
    QPointer<MarksV2Page> alive(this);
    if (Di::tryFind<ClassController>() && Di::find<ClassController>().selectedClass.get().id.isEmpty()) {
        co_await MarksClass::ensureSelected();
        if (!alive)
            co_return;
        if (auto *classes = Di::tryFind<ClassController>())
            m_state.setLearners(classes->gLearnesList.get());
    }
    const QString classId = Di::tryFind<ClassController>() ? Di::find<ClassController>().selectedClass.get().id : QString();
    const auto subjects = co_await MarksController::ensure().findSubjectsFromKlas(classId);
    // Answered after a sign-out or a change of school: nothing more is read for this page there.
    if (!alive || !m_openedFor.stillHere())
        co_return;
    m_subjects = subjects.value_or(QList<SubjectModal>{});
    if (m_subjects.isEmpty()) {
        m_loading = false;
        render();
        // A read that failed is not a class without subjects: Mark Setup is no answer to it.
        m_empty->setText(subjects ? QStringLiteral("This class has no subjects yet. Choose them under Mark Setup.")
                                  : QStringLiteral("The subjects of this class could not be loaded. Please go back and try again."));
        co_return;
    }
    auto *classes = Di::tryFind<ClassController>();
    if (classes && classes->subjectsAutoDetected) {
        const QString grade = classes->subjectsGrade ? QString::number(*classes->subjectsGrade) : QStringLiteral("?");
        TopSnackBar::info(QStringLiteral("Info"), QStringLiteral("SASAMS subjects for Grade ") + grade +
                                                      QStringLiteral(" auto-linked to this class"));
    }
    const QSignalBlocker block(m_tabs);
    while (m_tabs->count())
        m_tabs->removeTab(0);
    for (const SubjectModal &s : m_subjects)
        m_tabs->addTab(KitKeyboard::shownAsWritten(s.name));
    m_tabs->setCurrentIndex(0);
    co_await getSubjectCriteria(0);
}

QCoro::Task<> MarksV2Page::getSubjectCriteria(std::optional<int> index) {
    QPointer<MarksV2Page> alive(this);
    if (m_subjects.isEmpty()) {
        m_loading = false;
        render();
        co_return;
    }
    // Another school (or user) than the page's: its subjects and tasks are not read there. A
    // subject chosen says so; a read after an edit or a retry is dropped unsaid.
    const bool chosen = index && *index != m_subject;
    if (chosen ? !MarksTexts::changeStillHere(m_openedFor) : !m_openedFor.stillHere()) {
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(m_subject);
        co_return;
    }
    const int generation = ++m_generation;
    m_loading = true;
    m_state.drillDown = false;
    if (index)
        m_subject = *index;
    if (m_subject < 0 || m_subject >= m_subjects.size())
        m_subject = 0;
    {
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(m_subject);
    }
    render();
    const SubjectModal subject = m_subjects[m_subject];
    const QString grade = subject.subjectGrade ? QString::number(*subject.subjectGrade) : QString();
    const QString subjectId = subject.subjectId ? QString::number(*subject.subjectId) : QString();
    const QString term = QString::number(m_state.selectedTerm + 1), year = MarksController::currentYear();
    const auto found = co_await MarksController::ensure().findSubjectCriteria(grade, subjectId, term, year);
    if (!alive || generation != m_generation)
        co_return;
    m_criteriaFailed = !found;
    m_marksFailed = false;
    const QList<SubjectCriterionModel> rows = found.value_or(QList<SubjectCriterionModel>{});
    m_state.setRows(rows);
    // One read per task, a few out at once; the marks are kept in the tasks' order.
    QList<LearnerCriterionData> all;
    const QList<SubjectCriterionModel> single = m_state.single();
    const QString learnerIds = m_state.joinedLearnerIds();
    QList<std::function<QCoro::Task<std::optional<QList<LearnerCriterionData>>>()>> reads;
    for (const SubjectCriterionModel &row : single) {
        if (!row.criterionId)
            continue;
        const QString criterionId = QString::number(*row.criterionId);
        reads.append([subjectId, learnerIds, criterionId] {
            return MarksController::ensure().findMarksFromCreteria(subjectId, learnerIds, criterionId);
        });
    }
    const auto read = co_await BoundedCalls::run(std::move(reads), BoundedCalls::kAtOnce, stillShown(alive, generation));
    if (!alive || generation != m_generation)
        co_return;
    for (const auto &marks : read) {
        if (marks && *marks)
            all += **marks;
        else
            m_marksFailed = true;
    }
    m_state.fillCriterionMarks(all);
    m_state.selectedCriterion = 0;
    m_state.selectedSubTask.reset();
    m_state.selectedSubTaskKey.clear();
    if (!m_state.entries().isEmpty() && m_state.entries().first().grouped() && !m_state.entries().first().rows.isEmpty()) {
        const QList<SubjectCriterionModel> groupRows = m_state.entries().first().rows;
        m_state.selectedSubTask = groupRows.first();
        m_state.selectedSubTaskKey = MarksCaptureState::subTaskKey(groupRows.first());
        co_await loadAllGroupedMarks(groupRows, generation);
        if (!alive || generation != m_generation)
            co_return;
        fireAndForget(getMarksSubAssignment(groupRows.first(), generation), QStringLiteral("subtask marks"));
    }
    m_loading = false;
    render();
}

void MarksV2Page::showLoaded(const QList<SubjectCriterionModel> &rows, const QList<LearnerCriterionData> &marks) {
    m_state.setRows(rows);
    m_state.fillCriterionMarks(marks);
    m_state.selectedCriterion = 0;
    m_state.drillDown = false;
    m_loading = false;
    render();
}

std::function<bool()> MarksV2Page::stillShown(QPointer<MarksV2Page> alive, int generation) const {
    return [alive, generation] { return alive && alive->m_generation == generation; };
}

QCoro::Task<> MarksV2Page::loadAllGroupedMarks(QList<SubjectCriterionModel> rows, int generation) {
    QPointer<MarksV2Page> alive(this);
    const QString keys = m_state.joinedMarkKeys();
    // One read per sub-task, a few out at once; each fills its own sub-task, in the rows' order.
    QList<SubjectCriterionModel> asked;
    QList<std::function<QCoro::Task<std::optional<QList<LearnerMarksAssignment>>>()>> reads;
    for (const SubjectCriterionModel &row : rows) {
        if (!row.activityId)
            continue;
        const QString activityId = QString::number(*row.activityId);
        asked.append(row);
        reads.append([activityId, keys] { return MarksController::ensure().findMarksPerAssignment(activityId, keys); });
    }
    const auto read = co_await BoundedCalls::run(std::move(reads), BoundedCalls::kAtOnce, stillShown(alive, generation));
    if (!alive || generation != m_generation)
        co_return;
    for (qsizetype i = 0; i < read.size(); ++i) {
        if (read[i] && *read[i])
            m_state.fillSubTaskMarks(asked[i], **read[i], true);
        else
            m_marksFailed = true;
    }
    if (!m_loading)
        render();
}

QCoro::Task<> MarksV2Page::getMarksSubAssignment(SubjectCriterionModel subTask, int generation) {
    QPointer<MarksV2Page> alive(this);
    if (!subTask.activityId)
        co_return;
    const QString activityId = QString::number(*subTask.activityId), keys = m_state.joinedMarkKeys();
    const auto marks = co_await MarksController::ensure().findMarksPerAssignment(activityId, keys);
    if (!alive || generation != m_generation)
        co_return;
    // The server's marks replace what was typed for this sub-task, except marks still pending.
    if (!marks)
        m_marksFailed = true;
    else if (!marks->isEmpty() || !m_state.hasPendingSubTaskMarks())
        m_state.fillSubTaskMarks(subTask, *marks, m_state.hasPendingSubTaskMarks());
    if (!m_loading)
        render();
}

QCoro::Task<> MarksV2Page::selectEntry(int index) {
    QPointer<MarksV2Page> alive(this);
    if (index < 0 || index >= m_state.entries().size())
        co_return;
    m_state.selectedCriterion = index;
    const CriterionItem entry = m_state.entries()[index];
    if (!entry.grouped()) {
        render();
        co_return;
    }
    m_state.drillDown = true;
    if (!entry.rows.isEmpty()) {
        m_state.selectedSubTask = entry.rows.first();
        m_state.selectedSubTaskKey = MarksCaptureState::subTaskKey(entry.rows.first());
    }
    render();
    const int generation = m_generation;
    co_await loadAllGroupedMarks(entry.rows, generation);
    if (!alive || generation != m_generation || entry.rows.isEmpty())
        co_return;
    fireAndForget(getMarksSubAssignment(entry.rows.first(), generation), QStringLiteral("subtask marks"));
}

QCoro::Task<> MarksV2Page::selectSubTask(int index) {
    const CriterionItem *e = selectedEntry();
    if (!e || !e->grouped() || index < 0 || index >= e->rows.size())
        co_return;
    const SubjectCriterionModel row = e->rows[index];
    m_state.selectedSubTaskKey = MarksCaptureState::subTaskKey(row);
    m_state.selectedSubTask = row;
    m_state.drillDown = true;
    render();
    co_await getMarksSubAssignment(row, m_generation);
}

QCoro::Task<> MarksV2Page::openSubTask(int entryIndex, int subTaskIndex) {
    QPointer<MarksV2Page> alive(this);
    if (entryIndex < 0 || entryIndex >= m_state.entries().size())
        co_return;
    const CriterionItem entry = m_state.entries()[entryIndex];
    if (!entry.grouped() || subTaskIndex < 0 || subTaskIndex >= entry.rows.size())
        co_return;
    const SubjectCriterionModel row = entry.rows[subTaskIndex];
    m_state.selectedCriterion = entryIndex;
    m_state.selectedSubTask = row;
    m_state.selectedSubTaskKey = MarksCaptureState::subTaskKey(row);
    m_state.drillDown = true;
    render();
    // Read in turn, and both awaited: a read landing later would show the rows anew under the
    // field given the keyboard.
    const int generation = m_generation;
    co_await loadAllGroupedMarks(entry.rows, generation);
    if (!alive || generation != m_generation)
        co_return;
    co_await getMarksSubAssignment(row, generation);
}

void MarksV2Page::setDrillDown(bool on) {
    m_state.drillDown = on;
    render();
}

void MarksV2Page::tapTerm(int index) {
    if (!m_state.hasPendingSubTaskMarks()) {
        changeTerm(index);
        return;
    }
    fireAndForget(askTermChange(index), QStringLiteral("marks term change"));
}

QCoro::Task<> MarksV2Page::leave() { return MarksLeave::askThenClose(QPointer<QWidget>(this), m_state.hasPending()); }

QCoro::Task<> MarksV2Page::askTermChange(int index) {
    QPointer<MarksV2Page> alive(this);
    QPointer<MarksV2Page> self(this);
    // Both values are named: GCC 12 destroys a closure made inside a co_await expression twice,
    // which releases the page's weak reference under the other coroutines' guards.
    std::function<void()> onYes = [self, index] {
        KPopup::closeTop();
        if (!self)
            return;
        self->m_state.clearPendingSubTaskMarks();
        self->changeTerm(index);
    };
    const QString question = MarksTexts::discardQuestion();
    co_await KPopup::popUpDecision(question, std::move(onYes));
}

void MarksV2Page::changeTerm(int index) {
    if (!MarksTexts::changeStillHere(m_openedFor)) {
        render(); // the term shown stays the one whose tasks are shown
        return;
    }
    m_state.selectedTerm = index;
    m_state.drillDown = false;
    render();
    fireAndForget(getSubjectCriteria(), QStringLiteral("marks term"));
}

QCoro::Task<> MarksV2Page::submitAllMarks() {
    QPointer<MarksV2Page> alive(this);
    if (m_saving)
        co_return;
    if (!m_state.hasPending()) {
        TopSnackBar::warning(QStringLiteral("Warning"), QStringLiteral("No marks to save"));
        co_return;
    }
    // A sub-task mark left half typed ("12..5", ".") would be stored as that text, a mark no
    // total or report can read: nothing is sent until it is a number (or "A").
    if (const auto bad = m_state.subTaskMarkNotANumber()) {
        const qsizetype at = m_state.markKeys().indexOf(bad->markKey);
        const QString who = at >= 0 ? m_state.learners().value(at).fullName : QString(); // coroutine-check: allow (an accessor, not a stored function)
        // The sub-task holding it, among the tasks of the subject shown.
        int entry = -1, subTask = -1;
        for (int i = 0; i < m_state.entries().size() && entry < 0; ++i) {
            const CriterionItem &item = m_state.entries()[i];
            for (int j = 0; item.grouped() && j < item.rows.size(); ++j)
                if (item.rows[j].activityId && QString::number(*item.rows[j].activityId) == bad->activity) {
                    entry = i;
                    subTask = j;
                    break;
                }
        }
        // Under another subject the mark cannot be opened here: the message says where it is.
        const QString place = entry < 0 ? m_subTaskPlaces.value(bad->activity) : QString();
        const QString problem = QStringLiteral("Not a number: the mark \"") + bad->text + QStringLiteral("\"") +
                                (who.isEmpty() ? QString() : QStringLiteral(" of ") + who) +
                                (place.isEmpty() ? QString() : QStringLiteral(" in ") + place) + QStringLiteral(". Please correct it before saving.");
        TopSnackBar::error(QStringLiteral("Error"), problem);
        if (at < 0 || entry < 0)
            co_return;
        // The learner's field takes the keyboard and says why, so the mark can be put right at
        // once; a sub-task not shown is opened first, its marks read as a press on it reads them
        // (what was typed in it kept).
        const SubjectCriterionModel row = m_state.entries()[entry].rows[subTask];
        if (!m_model->forSubTask() || m_state.selectedCriterion != entry || m_state.selectedSubTaskKey != MarksCaptureState::subTaskKey(row)) {
            co_await openSubTask(entry, subTask);
            // Another subject, task or sub-task chosen meanwhile: that one stays.
            if (!alive || m_loading || m_state.selectedCriterion != entry || m_state.selectedSubTaskKey != MarksCaptureState::subTaskKey(row))
                co_return;
        }
        if (m_model->forSubTask() && markText(int(at)) == bad->text)
            KitKeyboard::toRefusedField(markEditor(int(at)), problem);
        co_return;
    }
    // Another school chosen (or another user signed in) with the page still shown: its marks are
    // the first school's learners', and sent now they would be filed at the school selected.
    if (!m_openedFor.stillHere()) {
        TopSnackBar::error(QStringLiteral("Error"), MarksTexts::otherSchoolNotSaved());
        co_return;
    }
    m_saving = true;
    m_save->setText(QStringLiteral("Saving..."));
    m_save->setDisabledState(true);
    const QString criterionData = m_state.criterionDataString();
    const QString subTaskData = m_state.subTaskDataString();
    // What is sent: the fields stay editable while the save runs, and a mark typed meanwhile is
    // not part of it, so only these leave the queue when the save is confirmed.
    const Json sentCriterion = m_state.pendingCriterionMarks(), sentSubTask = m_state.pendingSubTaskMarks();
    const SentFor sentFor = SentFor::now();
    const MarksController::SaveOutcome saved = co_await MarksController::ensure().saveMarks(criterionData, subTaskData);
    const MarksWrite &outcome = saved.told;
    if (!alive) {
        // Left (Back) while the save was out, it went on: what became of it is still said, else
        // the teacher would take the marks as saved. Not to the next user, nor at another school.
        if (sentFor.stillHere())
            marks_v2_page_detail::tellSave(outcome);
        co_return;
    }
    // Kept offline: in the offline queue now, so they leave the page's. Not told as saved. No
    // reply: they may be stored, so they stay pending and on screen, and the subject is read again
    // (marks still pending stay over the server's). The one of the two writes the school took
    // leaves the queue also when the other failed: sent again with the next Save, it would put
    // those marks back over any change made to them since.
    m_state.forgetSaved(saved.criterionSaved ? sentCriterion : Json::object(), saved.subTaskSaved ? sentSubTask : Json::object());
    // Another school chosen meanwhile: the outcome is the first school's, not to be told there,
    // nor its marks read again through the other school.
    const bool here = sentFor.stillHere();
    if (here)
        marks_v2_page_detail::tellSave(outcome);
    m_saving = false;
    m_save->setText(MarksTexts::save());
    m_save->setDisabledState(false);
    if (here && !outcome.ok && outcome.outcomeUnknown)
        co_await readAgainKeepingPlace();
}

QCoro::Task<> MarksV2Page::readAgainKeepingPlace() {
    QPointer<MarksV2Page> alive(this);
    const CriterionItem *e = selectedEntry();
    const std::optional<CriterionItem> was = e ? std::optional<CriterionItem>(*e) : std::nullopt;
    const QString subTaskKey = m_state.selectedSubTaskKey;
    const bool drillDown = m_state.drillDown;
    const int subject = m_subject, term = m_state.selectedTerm;
    co_await getSubjectCriteria();
    // Another subject, term or load meanwhile: that one decides what is shown.
    if (!alive || !was || m_loading || subject != m_subject || term != m_state.selectedTerm)
        co_return;
    const QList<CriterionItem> entries = m_state.entries();
    int index = -1;
    for (int i = 0; i < entries.size() && index < 0; ++i) {
        const CriterionItem &c = entries[i];
        if (c.grouped() != was->grouped())
            continue;
        // A criterion without an id is told by its row's own id.
        if (c.criterionId != 0 ? c.criterionId == was->criterionId : (was->criterionId == 0 && c.head().id == was->head().id))
            index = i;
    }
    if (index < 0)
        co_return; // gone: the reload's first criterion stays
    const CriterionItem entry = entries[index];
    m_state.selectedCriterion = index;
    if (!entry.grouped() || entry.rows.isEmpty()) {
        render();
        co_return;
    }
    SubjectCriterionModel row = entry.rows.first();
    for (const SubjectCriterionModel &r : entry.rows)
        if (MarksCaptureState::subTaskKey(r) == subTaskKey)
            row = r;
    const bool sameSubTask = MarksCaptureState::subTaskKey(row) == m_state.selectedSubTaskKey;
    m_state.selectedSubTask = row;
    m_state.selectedSubTaskKey = MarksCaptureState::subTaskKey(row);
    m_state.drillDown = drillDown;
    render();
    const int generation = m_generation;
    if (index != 0) // the reload filled the first criterion's sub-tasks only
        co_await loadAllGroupedMarks(entry.rows, generation);
    if (!alive || generation != m_generation || (index == 0 && sameSubTask))
        co_return;
    fireAndForget(getMarksSubAssignment(row, generation), QStringLiteral("subtask marks"));
}

void MarksV2Page::openHistory() { fireAndForget(historyThenReload(), QStringLiteral("mark history")); }

QCoro::Task<> MarksV2Page::historyThenReload() {
    QPointer<MarksV2Page> alive(this);
    if (m_subjects.isEmpty() || m_subject >= m_subjects.size())
        co_return;
    const SubjectModal &s = m_subjects[m_subject];
    Json args{{"subjectId", s.subjectId ? QString::number(*s.subjectId) : QString(QLatin1String(""))},
              {"subjectName", s.name.isEmpty() ? QStringLiteral("Subject") : s.name}};
    co_await Navigator::instance().toNamed(QStringLiteral("/marksAuditLog"), RouteArgs(args));
    if (!alive)
        co_return;
    // An undo there changed marks this page still shows: the next save would send them back.
    // The server's marks replace them (marks typed and not yet saved stay).
    co_await getSubjectCriteria();
}

QCoro::Task<> MarksV2Page::afterEdit(MarksWrite outcome, const char *failedText) {
    QPointer<MarksV2Page> alive(this);
    if (outcome.ok && outcome.queued) {
        // Kept offline: the school still has it, and offline the read would show the tasks as not
        // loadable; its marks not yet saved went with it.
        MarksTexts::tellSavedOffline();
        co_return;
    }
    if (outcome.ok) {
        co_await getSubjectCriteria();
        co_return;
    }
    if (!alive)
        co_return;
    marks_v2_page_detail::editFailed(outcome, failedText);
    if (outcome.outcomeUnknown)
        co_await getSubjectCriteria();
}

void MarksV2Page::settleDialogWrite(QPointer<MarksV2Page> page, const WriteOutcome &outcome) {
    if (!page)
        return;
    page->m_editKeptOffline = outcome.ok && outcome.queued;
    if (!outcome.ok && outcome.outcomeUnknown)
        fireAndForget(page->getSubjectCriteria(), QStringLiteral("marks after no reply"));
}

QCoro::Task<> MarksV2Page::afterDialogWrite() {
    QPointer<MarksV2Page> alive(this);
    if (m_editKeptOffline) {
        MarksTexts::tellSavedOffline();
        co_return;
    }
    co_await getSubjectCriteria();
}

QCoro::Task<> MarksV2Page::showAddCriterionDialog() {
    QPointer<MarksV2Page> alive(this);
    QList<MarksDialogField> fields{
        {QStringLiteral("Description"), QStringLiteral("e.g. Exam, Classwork, Oral"), {}, false, QStringLiteral("marksCriterionDescription"), true},
        {QStringLiteral("Weighting %"), QStringLiteral("e.g. 40 for 40%"), {}, true, QStringLiteral("marksCriterionWeighting"), true},
        {QStringLiteral("Max Score"), QStringLiteral("e.g. 100"), QStringLiteral("100"), true, QStringLiteral("marksCriterionScore"), true}};
    MarksDialogButton add{QStringLiteral("Add"), QStringLiteral("marksDialogConfirm"), false, true};
    add.accept = [](const QStringList &v) -> std::optional<MarksRefusal> {
        // A description of blanks goes out trimmed: a task without a name.
        if (v[0].trimmed().isEmpty() || v[1].trimmed().isEmpty() || v[2].trimmed().isEmpty())
            return MarksRefusal();
        if (auto problem = MarkRules::weightingProblem(v[1]))
            return MarksRefusal(*problem, 1);
        if (auto problem = MarkRules::maxScoreProblem(v[2], true))
            return MarksRefusal(*problem, 2);
        return std::nullopt;
    };
    add.confirmWrite = [alive](QStringList v) { return addCriterion(alive, std::move(v)); };
    QList<MarksDialogButton> buttons{{QStringLiteral("Cancel"), QStringLiteral("marksDialogCancel")}, add};
    const QString title = QStringLiteral("Add Criterion");
    const QString subtitleText = QString();
    const MarksDialogAnswer a = co_await MarksDialog::ask(title, subtitleText, fields, buttons);
    if (!alive || a.button != 1 || m_subjects.isEmpty())
        co_return;
    co_await afterDialogWrite();
}

QCoro::Task<bool> MarksV2Page::addCriterion(QPointer<MarksV2Page> page, QStringList values) {
    if (!page)
        co_return false;
    if (page->m_subjects.isEmpty())
        co_return true; // nothing to add it to: the dialog closes without a write
    const SubjectModal s = page->m_subjects.value(page->m_subject);
    const QString score = values[2].trimmed(), year = MarksController::currentYear(), description = values[0].trimmed();
    const QString grade = s.subjectGrade ? QString::number(*s.subjectGrade) : QString();
    const QString subjectId = s.subjectId ? QString::number(*s.subjectId) : QString();
    const QString term = QStringLiteral("Term") + QString::number(page->m_state.selectedTerm + 1);
    const QString weighting = MarkRules::realText(values[1]).value_or(QStringLiteral("0.0"));
    if (!MarksTexts::changeStillHere(page->m_openedFor))
        co_return false; // the dialog stays, with what was typed
    const MarksWrite o =
        co_await MarksController::ensure().addSubjectCriterion(score, year, description, grade, subjectId, term, weighting);
    if (page && !o.ok)
        marks_v2_page_detail::editFailed(o, "Failed to add criterion");
    settleDialogWrite(page, o);
    co_return o.ok;
}

QCoro::Task<> MarksV2Page::showAddActivityDialog(SubjectCriterionModel row) {
    QPointer<MarksV2Page> alive(this);
    QList<MarksDialogField> fields{
        {QStringLiteral("Subtask Name"), QStringLiteral("e.g. Test 1, Assignment 2"), {}, false, QStringLiteral("marksSubtaskName"), true},
        {QStringLiteral("Max Score"), QStringLiteral("e.g. 100"), QStringLiteral("100"), true, QStringLiteral("marksSubtaskMax"), true},
        {QStringLiteral("Weight (optional)"), QStringLiteral("e.g. 50"), {}, true, QStringLiteral("marksSubtaskWeight")}};
    MarksDialogButton add{QStringLiteral("Add"), QStringLiteral("marksDialogConfirm"), false, true};
    add.accept = [](const QStringList &v) -> std::optional<MarksRefusal> {
        // A name of blanks goes out trimmed: a sub-task without a name reads back as none.
        if (v[0].trimmed().isEmpty() || v[1].trimmed().isEmpty())
            return MarksRefusal();
        if (auto problem = MarkRules::maxScoreProblem(v[1], false))
            return MarksRefusal(*problem, 1);
        if (auto problem = marks_v2_page_detail::weightProblem(v[2]))
            return MarksRefusal(*problem, 2);
        return std::nullopt;
    };
    add.confirmWrite = [alive, row](QStringList v) { return addActivity(alive, row, std::move(v)); };
    QList<MarksDialogButton> buttons{{QStringLiteral("Cancel"), QStringLiteral("marksDialogCancel")}, add};
    const QString subtitle = QStringLiteral("Adding subtask under \"") + row.description.value_or(QString()) + QLatin1Char('"');
    const QString title = QStringLiteral("Add Subtask");
    const QString subtitleText = subtitle;
    const MarksDialogAnswer a = co_await MarksDialog::ask(title, subtitleText, fields, buttons);
    if (!alive || a.button != 1 || !row.criterionId)
        co_return;
    co_await afterDialogWrite();
}

QCoro::Task<bool> MarksV2Page::addActivity(QPointer<MarksV2Page> page, SubjectCriterionModel row, QStringList values) {
    if (!page)
        co_return false;
    if (!row.criterionId)
        co_return true; // no criterion to add it under: the dialog closes without a write
    const std::optional<QString> weight = marks_v2_page_detail::weightSent(values[2]);
    const QString name = values[0].trimmed(), criterionId = QString::number(*row.criterionId), raw = values[1].trimmed();
    if (!MarksTexts::changeStillHere(page->m_openedFor))
        co_return false;
    const MarksWrite o = co_await MarksController::ensure().addSubjectCriteriaActivity(name, criterionId, raw, weight);
    if (page && !o.ok)
        marks_v2_page_detail::editFailed(o, "Failed to add subtask");
    settleDialogWrite(page, o);
    co_return o.ok;
}

QCoro::Task<> MarksV2Page::showEditActivityDialog(SubjectCriterionModel row) {
    QPointer<MarksV2Page> alive(this);
    QList<MarksDialogField> fields{
        {QStringLiteral("Subtask Name"), {}, row.activityName(), false, QStringLiteral("marksSubtaskName"), true},
        {QStringLiteral("Max Score"), {}, row.rawMark.value_or(QStringLiteral("100")), true, QStringLiteral("marksSubtaskMax"), true},
        {QStringLiteral("Weight"), {}, row.weight.value_or(QString()), true, QStringLiteral("marksSubtaskWeight")}};
    MarksDialogButton save{QStringLiteral("Save"), QStringLiteral("marksDialogConfirm"), false, true};
    save.accept = [](const QStringList &v) -> std::optional<MarksRefusal> {
        // As in Add: a sub-task without a name reads back as no sub-task, one without a maximum
        // limits no mark and counts for nothing in the total.
        if (v[0].trimmed().isEmpty() || v[1].trimmed().isEmpty())
            return MarksRefusal();
        if (auto problem = MarkRules::maxScoreProblem(v[1], false))
            return MarksRefusal(*problem, 1);
        if (auto problem = marks_v2_page_detail::weightProblem(v[2]))
            return MarksRefusal(*problem, 2);
        return std::nullopt;
    };
    save.confirmWrite = [alive, row](QStringList v) { return updateActivity(alive, row, std::move(v)); };
    QList<MarksDialogButton> buttons{{QStringLiteral("Cancel"), QStringLiteral("marksDialogCancel")},
                                     {QStringLiteral("Delete"), QStringLiteral("marksDialogDelete"), true}, save};
    const QString title = QStringLiteral("Edit Subtask");
    const QString subtitleText = QString();
    const MarksDialogAnswer a = co_await MarksDialog::ask(title, subtitleText, fields, buttons);
    if (!alive || !row.activityId)
        co_return;
    if (a.button == 2) {
        co_await afterDialogWrite();
    } else if (a.button == 1) {
        const QString deleteText = QStringLiteral("Delete \"") + row.activityName() + QStringLiteral("\"? This cannot be undone if marks exist.");
        co_await deleteFromEdit(row, true, QStringLiteral("Delete Subtask"), deleteText);
    }
}

QCoro::Task<bool> MarksV2Page::updateActivity(QPointer<MarksV2Page> page, SubjectCriterionModel row, QStringList values) {
    if (!page)
        co_return false;
    if (!row.activityId)
        co_return true; // nothing to update: the dialog closes without a write
    const std::optional<QString> weight = marks_v2_page_detail::weightSent(values[2]);
    const QString name = values[0].trimmed(), activityId = QString::number(*row.activityId), raw = values[1].trimmed();
    if (!MarksTexts::changeStillHere(page->m_openedFor))
        co_return false;
    const MarksWrite o = co_await MarksController::ensure().updateSubjectCriteriaActivity(name, activityId, raw, weight);
    if (page && !o.ok)
        marks_v2_page_detail::editFailed(o, "Failed to update subtask");
    settleDialogWrite(page, o);
    co_return o.ok;
}

QCoro::Task<> MarksV2Page::showEditCriterionDialog(SubjectCriterionModel row) {
    QPointer<MarksV2Page> alive(this);
    QList<MarksDialogField> fields{
        {QStringLiteral("Description"), {}, row.description.value_or(QString()), false, QStringLiteral("marksCriterionDescription"), true},
        {QStringLiteral("Weighting %"), {}, row.weighting ? MarkRules::weightingText(*row.weighting) : QString(), true,
         QStringLiteral("marksCriterionWeighting")},
        {QStringLiteral("Max Score"), {}, row.criterionScore ? QString::number(*row.criterionScore) : QStringLiteral("100"), true,
         QStringLiteral("marksCriterionScore"), true}};
    MarksDialogButton save{QStringLiteral("Save"), QStringLiteral("marksDialogConfirm"), false, true};
    save.accept = [](const QStringList &v) -> std::optional<MarksRefusal> {
        // As in Add: a description cleared (or of blanks) would leave the task without a name, and
        // one without a maximum limits no mark.
        if (v[0].trimmed().isEmpty() || v[2].trimmed().isEmpty())
            return MarksRefusal();
        if (auto problem = MarkRules::weightingProblem(v[1]))
            return MarksRefusal(*problem, 1);
        if (auto problem = MarkRules::maxScoreProblem(v[2], true))
            return MarksRefusal(*problem, 2);
        return std::nullopt;
    };
    save.confirmWrite = [alive, row](QStringList v) { return updateCriterion(alive, row, std::move(v)); };
    QList<MarksDialogButton> buttons{{QStringLiteral("Cancel"), QStringLiteral("marksDialogCancel")},
                                     {QStringLiteral("Delete"), QStringLiteral("marksDialogDelete"), true}, save};
    const QString title = QStringLiteral("Edit Criterion");
    const QString subtitleText = QString();
    const MarksDialogAnswer a = co_await MarksDialog::ask(title, subtitleText, fields, buttons);
    if (!alive || !row.id)
        co_return;
    if (a.button == 2) {
        co_await afterDialogWrite();
    } else if (a.button == 1) {
        const QString deleteText = QStringLiteral("Delete \"") + row.description.value_or(QString()) + QStringLiteral("\"? This cannot be undone if marks exist.");
        co_await deleteFromEdit(row, false, QStringLiteral("Delete Criterion"), deleteText);
    }
}

QCoro::Task<> MarksV2Page::deleteFromEdit(SubjectCriterionModel row, bool subTask, QString deleteTitle, QString deleteText) {
    QPointer<MarksV2Page> alive(this);
    // A sub-task is known by its activity id, a task by its own id.
    const int key = subTask ? *row.activityId : *row.id;
    KeysInFlight<int> &deletes = subTask ? m_deletingSubTasks : m_deletingTasks;
    const char *failedText = subTask ? "Failed to delete subtask" : "Failed to delete";
    // Its delete is already out: a second one would be sent for the same task or sub-task.
    if (deletes.contains(key))
        co_return;
    const QString deleteLabel = QStringLiteral("Delete");
    const bool yes = co_await MarksDialog::confirmDelete(deleteTitle, deleteText, deleteLabel);
    if (!alive || !yes)
        co_return;
    std::optional<KeysInFlight<int>::Run> deleting = deletes.start(key);
    if (!deleting)
        co_return; // a second dialog confirmed while the first delete was out
    if (!MarksTexts::changeStillHere(m_openedFor))
        co_return;
    const QString id = QString::number(key);
    const SentFor sentFor = SentFor::now();
    MarksWrite o;
    if (subTask)
        o = co_await MarksController::ensure().deleteSubjectCriteriaActivity(id);
    else
        o = co_await MarksController::ensure().deleteSubjectCriterion(id);
    deleting.reset();
    if (!alive) {
        marks_v2_page_detail::tellLeftDelete(sentFor, o, failedText);
        co_return;
    }
    if (o.ok) {
        if (subTask)
            m_state.forgetSubTask(row);
        else
            m_state.forgetTask(row);
    }
    co_await afterEdit(o, failedText);
}

QCoro::Task<bool> MarksV2Page::updateCriterion(QPointer<MarksV2Page> page, SubjectCriterionModel row, QStringList values) {
    if (!page)
        co_return false;
    if (!row.id)
        co_return true; // nothing to update: the dialog closes without a write
    const QString score = values[2].trimmed(), description = values[0].trimmed(), id = QString::number(*row.id);
    // A field left empty is sent empty, as the task list sends it, not as a weighting of 0.
    const QString weighting = MarkRules::realText(values[1]).value_or(QString());
    if (!MarksTexts::changeStillHere(page->m_openedFor))
        co_return false;
    const MarksWrite o = co_await MarksController::ensure().updateSubjectCriterion(score, description, id, weighting);
    if (page && !o.ok)
        marks_v2_page_detail::editFailed(o, "Failed to update");
    settleDialogWrite(page, o);
    co_return o.ok;
}

QCoro::Task<> MarksV2Page::showCriterionOptions(SubjectCriterionModel row) {
    QPointer<MarksV2Page> alive(this);
    QList<QPair<char16_t, QString>> entries{{marks_v2_page_detail::kEdit, QStringLiteral("Edit Task")},
                                            {marks_v2_page_detail::kAddTask, QStringLiteral("Add Subtask")}};
    // Said by the task it is for: without a name a screen reader heard "Edit Task" and "Add
    // Subtask" and nothing of which task they would change.
    const QString said = MarksTexts::taskName(row.description.value_or(QString()));
    const QString noTitle;
    const int choice = co_await MarksDialog::choose(entries, noTitle, said);
    if (!alive)
        co_return;
    if (choice == 0)
        co_await showEditCriterionDialog(row);
    else if (choice == 1)
        co_await showAddActivityDialog(row);
}

QList<QStringList> MarksV2Page::loadedTermTable() const {
    QStringList header{QStringLiteral("No"), QStringLiteral("Learner Name")};
    QList<QPair<SubjectCriterionModel, bool>> columns; // row, is a sub-task
    for (const CriterionItem &e : m_state.entries()) {
        if (e.grouped()) {
            for (const SubjectCriterionModel &r : e.rows) {
                header << e.description() + QStringLiteral(": ") + r.activityName() + QStringLiteral(" (/") +
                              r.rawMark.value_or(QString()) + QLatin1Char(')');
                columns.append({r, true});
            }
        } else {
            header << e.description() + QStringLiteral(" (/") +
                          (e.row.criterionScore ? QString::number(*e.row.criterionScore) : QString()) + QLatin1Char(')');
            columns.append({e.row, false});
        }
    }
    QList<QStringList> table{header};
    const QList<LearnersModal> &shown = m_state.learners(); // coroutine-check: allow (an accessor, not a stored function)
    for (int i = 0; i < shown.size(); ++i) {
        QStringList row{QString::number(i + 1), shown[i].fullName};
        const QString key = m_state.markKeys()[i];
        for (const auto &c : columns) {
            const QString text = m_state.field(c.second ? MarksCaptureState::subTaskFieldKey(c.first, key)
                                                        : MarksCaptureState::criterionKey(c.first, key));
            row << (MarkRules::isAbsent(text) ? QStringLiteral("A") : text);
        }
        table << row;
    }
    return table;
}

void MarksV2Page::exportPdf() { fireAndForget(showExportPreview(), QStringLiteral("marks export")); }

// The selected subject's mark list of the current year: fetched, previewed with its term and
// format choice, then written off the window's thread and saved where the user chooses.
QCoro::Task<> MarksV2Page::showExportPreview() {
    QPointer<MarksV2Page> alive(this);
    if (m_loading || m_exporting || m_subjects.isEmpty() || m_subject < 0 || m_subject >= m_subjects.size())
        co_return;
    // One export at a time, from the fetch to the saved file: a second press sent a second fetch
    // and stacked a second preview sheet.
    m_exporting = true;
    const auto exported = qScopeGuard([alive] {
        if (alive)
            alive->m_exporting = false;
    });
    const SubjectModal subject = m_subjects[m_subject];
    const QString grade = subject.subjectGrade ? QString::number(*subject.subjectGrade) : QString();
    const QString subjectId = subject.subjectId ? QString::number(*subject.subjectId) : QString();
    const QString learnerIds = m_state.joinedLearnerIds(), year = MarksController::currentYear();
    std::optional<QStringList> names;
    if (!m_termNames.isEmpty())
        names = m_termNames;
    std::shared_ptr<MarksExportData> data;
    // The wait for the mark list: neither a click outside nor Escape closes it, so nothing on the
    // page changes under the list being fetched.
    const QPointer<QWidget> busy = WaitDialog::show(QStringLiteral("marksExportBusy"), QString(), false);
    try {
        const Json reply = co_await MarksReportsService::exportMarksClasslist(year, grade, learnerIds, subjectId);
        WaitDialog::close(busy);
        // Answered after a sign-out or a change of school: the last school's marks are not offered for saving.
        if (!alive || !m_openedFor.stillHere())
            co_return;
        // Refused, failed or unreadable: the subject's marks are not known, which is not "no marks".
        const Json &success = TypeUtil::field(reply, "success");
        if (!(success.is_boolean() && success.get<bool>())) {
            TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Export failed: the marks could not be loaded. Please try again."));
            co_return;
        }
        if (auto read = MarksExport::fromReply(reply, subject.name, names))
            data = std::make_shared<MarksExportData>(std::move(*read));
    } catch (const std::exception &e) {
        WaitDialog::close(busy);
        // A reply in a form the export cannot read ("data" not a map): the reader's own text is
        // for the console, the user is told the marks could not be read.
        Console::line(QStringLiteral("Marks export failed: ") + QString::fromUtf8(e.what()));
        if (alive)
            TopSnackBar::error(QStringLiteral("Error"),
                               QStringLiteral("Export failed: the server's reply could not be read. Please try again."));
        co_return;
    }
    if (!data) {
        TopSnackBar::warning(QStringLiteral("Export"), QStringLiteral("No marks data to export"));
        co_return;
    }
    auto *sheet = new MarksExportSheet(*data, MarksExport::termDisplayNames(data->terms, names));
    connect(sheet, &MarksExportSheet::exportRequested, this, [](const QString &format, const QList<QStringList> &, const QStringList &terms) {
        QVariantMap choice;
        choice.insert(QStringLiteral("format"), format);
        choice.insert(QStringLiteral("terms"), terms);
        Navigator::instance().back(choice);
    });
    SheetOptions options;
    options.fullHeight = true;
    options.name = QStringLiteral("marksExportSheet");
    const QVariant answer = co_await Navigator::instance().showBottomSheet(sheet, options);
    if (!alive || !answer.isValid())
        co_return;
    const QVariantMap choice = answer.toMap();
    const QString format = choice.value(QStringLiteral("format")).toString();
    const QStringList terms = choice.value(QStringLiteral("terms")).toStringList();
    const QList<QStringList> rows =
        MarksExport::filterRows(data->csvRows, data->columns, data->terms, terms, MarksExport::termDisplayNames(data->terms, names));
    auto *classes = Di::tryFind<ClassController>();
    QString className = classes ? classes->selectedClass.get().vakPrefix : QString();
    if (className.isEmpty())
        className = QStringLiteral("Class");
    const MarksExportFile file = co_await MarksExportRunner::makeOffThread(format, rows, className, data, terms);
    if (!alive)
        co_return;
    if (!file.error.isEmpty() || file.bytes.isEmpty()) {
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Export failed: ") + file.error);
        co_return;
    }
    QStringList extensions;
    extensions << file.extension;
    const QString caption = QStringLiteral("Export Marks");
    const DocumentSaveOutcome saved = co_await DocumentSaver::saveAs(file.suggestedName, file.bytes, extensions, caption);
    if (!alive)
        co_return;
    if (!saved.error.isEmpty())
        TopSnackBar::error(QStringLiteral("Error"), saved.error);
    else if (saved.saved() && !saved.opened) // without a word the export would look as if it had failed
        TopSnackBar::warning(QStringLiteral("Export"), QStringLiteral("The marks were saved to ") + saved.path +
                                                           QStringLiteral(", but no application could open the file."));
}
