#include "views/assessments/learner_list_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "controllers/assessments/assessment_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "routes/page_registry.h"
#include "services/app_navigation.h"
#include "ui/after_frame.h"
#include "ui/navigator.h"
#include "views/assessments/assessment_list_screen.h"
#include "views/assessments/assessment_ui.h"
#include "views/assessments/station_kit.h"
#include "views/assessments/bulk_mark_progress_overlay.h"
#include "views/assessments/clickable_card.h"
#include "widgets/style/app_style.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/card_blocks.h"

namespace learner_list_screen_detail {
// The route's argument must be an Assessment (a map is read as one); anything else opens the list.
// A map without the assessment's id takes the one its address names; with neither, the list opens
// (its learners would be asked for as assessment 0).
QWidget *build(const RouteCtx &c) {
    if (const Assessment *a = c.recordAs<Assessment>())
        return new LearnerListScreen(*a);
    if (c.arguments.is_object()) {
        try {
            Assessment a = Assessment::fromJson(c.arguments);
            const qint64 named = c.paramInt(QStringLiteral("id"));
            if ((!a.id || *a.id <= 0) && named > 0 && named <= std::numeric_limits<int>::max())
                a.id = int(named);
            if (a.id && *a.id > 0)
                return new LearnerListScreen(std::move(a));
        } catch (const std::exception &) {
        }
    }
    return new AssessmentListScreen();
}
const PageRegistry::Add route(QStringLiteral("/assessments/:id/learners"), &build);

// What tells a learner's card from the others' when the grid is built again.
QVariant cardKey(const AssessmentLearner &l) { return l.id ? QVariant(*l.id) : QVariant(l.learnerFullName); }

QString plural(int n) { return QStringLiteral(" uploaded script") + (n == 1 ? QString() : QStringLiteral("s")); }
} // namespace learner_list_screen_detail

void LearnerListScreen::open(const Assessment &a, QObject *from) {
    const QString route = QStringLiteral("/assessments/") + QString::number(a.id.value_or(0)) + QStringLiteral("/learners");
    fireAndForget(openThenReadList(a, route, QPointer<QObject>(from)), route);
}

QCoro::Task<> LearnerListScreen::openThenReadList(Assessment a, QString route, QPointer<QObject> from) {
    const quint64 session = AssessmentController::ensure().session();
    co_await AppNavigation::toNamed(route, RouteArgs::of(a));
    // Marks saved from there changed the assessment's marked count, which the list and the
    // dashboard below showed as before until a refresh: the assessments are read again (not for
    // another user or school chosen meanwhile, nor once the page it was opened from has gone).
    AssessmentController &c = AssessmentController::ensure();
    if (c.session() == session && from)
        co_await c.fetchAssessments(from);
}

LearnerListScreen::LearnerListScreen(Assessment assessment, QWidget *parent) : QWidget(parent), m_assessment(std::move(assessment)) {
    namespace ui = AssessmentUi;
    setObjectName(QStringLiteral("learnerListScreen"));
    m_controller = &AssessmentController::ensure();
    // Opened by its address with only the id: the assessment as the list holds it, when it does.
    if (m_assessment.title.isNull() && m_assessment.id)
        for (const Assessment &a : m_controller->assessments.get())
            if (a.id == m_assessment.id) {
                m_assessment = a;
                break;
            }
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    QList<QWidget *> actions;
    if (aiBulkAvailable()) {
        m_bulk = new QPushButton(MaterialIcons::icon(ui::Icon::sparkle, Qt::white, 18), QStringLiteral("AI-mark all uploaded"));
        m_bulk->setObjectName(QStringLiteral("bulk_ai_mark_button"));
        m_bulk->setAccessibleName(QStringLiteral("AI-mark all uploaded"));
        m_bulk->setFlat(true);
        m_bulk->setStyleSheet(QStringLiteral("QPushButton { color: white; } QPushButton:disabled { color: rgba(255,255,255,138); }"));
        connect(m_bulk, &QPushButton::clicked, this, [this] { fireAndForget(confirmAndStartBulkAIMark(), QStringLiteral("bulk AI marking")); });
        actions << m_bulk;
    }
    auto *refreshButton = m_refresh = new QToolButton();
    refreshButton->setObjectName(QStringLiteral("learnerListRefresh"));
    refreshButton->setAccessibleName(QStringLiteral("Refresh"));
    refreshButton->setToolTip(QStringLiteral("Refresh"));
    refreshButton->setIcon(MaterialIcons::icon(ui::Icon::refresh, Qt::white, 24));
    refreshButton->setAutoRaise(true);
    connect(refreshButton, &QToolButton::clicked, this, [this] { refresh(); });
    actions << refreshButton;
    const QString title = m_assessment.title.isNull() ? QStringLiteral("Learners") : m_assessment.title;
    outer->addWidget(new PlainAppBar(title, true, actions, this));

    m_body = new QWidget(this);
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(16, 16, 16, 0);
    bodyLayout->setSpacing(12);
    m_summaryHost = new QVBoxLayout();
    bodyLayout->addLayout(m_summaryHost);
    auto *scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *gridBody = new QWidget();
    m_gridHost = new QVBoxLayout(gridBody);
    m_gridHost->setContentsMargins(0, 0, 0, 0);
    m_gridHost->setSpacing(0);
    m_cardBox = new QWidget();
    m_cardBox->setObjectName(QStringLiteral("learnerCards"));
    m_rows = new QVBoxLayout(m_cardBox);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(16);
    m_gridHost->addWidget(m_cardBox);
    m_cards = new BatchedCards(m_rows, kRowsPerBatch);
    gridBody->installEventFilter(this); // its width sets the cards' height
    scroll->setWidget(gridBody);
    bodyLayout->addWidget(scroll, 1);
    auto *upload = new QPushButton(MaterialIcons::icon(ui::Icon::uploadFile, Qt::white, 18), QStringLiteral("Upload Scripts"));
    upload->setObjectName(QStringLiteral("learnerListUpload"));
    upload->setAccessibleName(QStringLiteral("Upload Scripts"));
    upload->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 20px; padding: 10px 18px; font-weight: bold; }")
                              .arg(ui::hex(ui::kBlue)));
    connect(upload, &QPushButton::clicked, this, [this] { fireAndForget(uploadScripts(), QStringLiteral("bulk upload")); });
    auto *fabRow = new QHBoxLayout();
    fabRow->setContentsMargins(0, 8, 0, 16);
    fabRow->addStretch(1);
    fabRow->addWidget(upload);
    bodyLayout->addLayout(fabRow);
    outer->addWidget(m_body, 1);

    m_overlay = new BulkMarkProgressOverlay([this] { toggleBulkPause(); }, [this] { closeBulkOverlay(); }, m_body);
    m_overlay->hide();

    connect(&m_controller->learners, &Notifier::changed, this, [this] {
        renderGrid();
        renderBulkButton();
    });
    connect(&m_controller->isLoading, &Notifier::changed, this, [this] {
        renderGrid();
        renderBulkButton();
    });
    connect(&m_controller->learnersFailed, &Notifier::changed, this, [this] { renderGrid(); });
    connect(&m_controller->markingProgress, &Notifier::changed, this, [this] { renderSummary(); });
    connect(&m_controller->isBulkRunning, &Notifier::changed, this, [this] {
        renderBulkButton();
        renderOverlay();
    });
    connect(&m_controller->aiRunProgress, &Notifier::changed, this, [this] { renderOverlay(); });
    connect(&m_controller->currentLearnerScript, &Notifier::changed, this, [this] {
        if (badgeScriptId() != m_badgeScriptId)
            renderGrid();
    });
    renderSummary();
    renderGrid();
    renderBulkButton();
    renderOverlay();

    QPointer<LearnerListScreen> self(this);
    afterFrame(this, [self] {
        if (!self)
            return;
        self->m_controller->currentAssessment.set(self->m_assessment);
        self->refresh();
    });
}

void LearnerListScreen::refresh() {
    const int id = m_assessment.id.value_or(0);
    fireAndForget(m_controller->fetchLearnersForMarking(id, QPointer<QObject>(this)), QStringLiteral("learners for marking"));
    fireAndForget(m_controller->fetchMarkingProgress(id), QStringLiteral("marking progress"));
}

QCoro::Task<> LearnerListScreen::uploadScripts() {
    QPointer<LearnerListScreen> alive(this);
    Json args{{"assessmentId", m_assessment.id.value_or(0)},
              {"assessmentTitle", m_assessment.title.isNull() ? QStringLiteral("Assessment") : m_assessment.title}};
    co_await AppNavigation::toNamed(QStringLiteral("/assessments/bulk-upload"), RouteArgs(args));
    if (!alive)
        co_return;
    // The scripts just uploaded were still shown as not uploaded, their cards opened nothing and
    // "AI-mark all uploaded" had none to mark: the learners and their summary are read again.
    refresh();
}

bool LearnerListScreen::holdsOwnLearners() const {
    return m_controller->learnersAssessmentId() == m_assessment.id.value_or(0);
}

bool LearnerListScreen::aiBulkAvailable() const {
    return m_assessment.aiMarkingEnabled && (!m_assessment.memoPath.isEmpty() || m_assessment.memoExtracted);
}

int LearnerListScreen::uploadedLearnerCount() const {
    if (!holdsOwnLearners())
        return 0;
    int n = 0;
    for (const AssessmentLearner &l : m_controller->learners.get())
        if (l.isUploaded())
            ++n;
    return n;
}

std::optional<int> LearnerListScreen::badgeScriptId() const {
    const auto &script = m_controller->currentLearnerScript.get();
    if (!script || !script->id || !learnerHasAcceptedAISuggestion(script->id))
        return std::nullopt;
    return script->id;
}

bool LearnerListScreen::learnerHasAcceptedAISuggestion(std::optional<int> assessmentLearnerId) const {
    if (!assessmentLearnerId)
        return false;
    const auto &script = m_controller->currentLearnerScript.get();
    if (!script || script->id != assessmentLearnerId || !script->sections)
        return false;
    for (const AssessmentSection &s : *script->sections)
        if (s.acceptedAISuggestion)
            return true;
    return false;
}

std::optional<qint64> LearnerListScreen::msPerScript(const std::optional<QDateTime> &runStart, const QDateTime &now, int processed) {
    if (!runStart || processed <= 0)
        return std::nullopt;
    const qint64 elapsed = runStart->msecsTo(now);
    if (elapsed <= 0)
        return std::nullopt;
    return elapsed / processed;
}

std::optional<qint64> LearnerListScreen::estimateMsPerScript(int processed) const {
    return msPerScript(m_runStart, Clock::now(), processed);
}

void LearnerListScreen::renderBulkButton() {
    if (!m_bulk)
        return;
    const int n = uploadedLearnerCount();
    m_bulk->setToolTip(n == 0 ? QStringLiteral("No uploaded scripts to mark")
                              : QStringLiteral("AI-mark ") + QString::number(n) + learner_list_screen_detail::plural(n));
    m_bulk->setEnabled(n > 0 && !m_controller->isBulkRunning.get());
}

void LearnerListScreen::renderSummary() {
    namespace ui = AssessmentUi;
    AssessmentUi::discard(m_summary);
    m_summary = nullptr;
    const auto &progress = m_controller->markingProgress.get();
    if (!progress)
        return;
    m_summary = new QWidget();
    m_summary->setObjectName(QStringLiteral("learnerListSummary"));
    m_summary->setAttribute(Qt::WA_StyledBackground, true);
    m_summary->setStyleSheet(QStringLiteral("#learnerListSummary { background: rgba(50,121,182,25); border-radius: 12px; }"));
    auto *v = new QVBoxLayout(m_summary);
    auto *row = new QHBoxLayout();
    struct Figure {
        const char *label;
        int value;
        char16_t icon;
        QColor color;
    } const figures[] = {{"Total", progress->totalLearners.value_or(0), ui::Icon::people, ui::kBlue},
                         {"Marked", progress->marked.value_or(0), ui::Icon::checkCircle, ui::kGreen},
                         {"To Mark", progress->uploaded.value_or(0) + progress->inProgress.value_or(0), ui::Icon::pending, ui::kAmber}};
    for (const Figure &f : figures) {
        auto *cell = new QVBoxLayout();
        cell->setAlignment(Qt::AlignCenter);
        cell->addWidget(ui::iconLabel(f.icon, f.color, 24), 0, Qt::AlignHCenter);
        auto *value = ui::label(QString::number(f.value), QStringLiteral("font-size: 22px; font-weight: bold;"));
        value->setObjectName(QStringLiteral("learnerListFigure"));
        value->setProperty("figure", QString::fromLatin1(f.label));
        // Said with its figure: named by its caption alone, a screen reader heard "Total" and then
        // "Total" again, and never how many.
        value->setAccessibleName(QString::fromLatin1(f.label) + QStringLiteral(": ") + QString::number(f.value));
        cell->addWidget(value, 0, Qt::AlignHCenter);
        cell->addWidget(ui::label(QString::fromLatin1(f.label), QStringLiteral("color: #616161; font-size: 12px;")), 0, Qt::AlignHCenter);
        row->addLayout(cell, 1);
    }
    v->addLayout(row);
    if (progress->averagePercentage) {
        auto *avg = ui::label(QStringLiteral("Class Average: ") + QString::number(*progress->averagePercentage, 'f', 1) + QStringLiteral("%"),
                              QStringLiteral("font-weight: bold; color: #424242;"));
        avg->setObjectName(QStringLiteral("learnerListAverage"));
        v->addWidget(avg, 0, Qt::AlignHCenter);
    }
    m_summaryHost->addWidget(m_summary);
}

// The grid is built again at each load (Refresh, a save on the marking screen): the card that had
// the keyboard went with it, and Tab began again at the page's top. Every card has one name, so
// each carries its learner as its key and that learner's new card takes the keyboard back, also
// when the grid was built again under the marking screen the card opened.
void LearnerListScreen::renderGrid() {
    m_keyboard.note();
    buildGrid();
    m_keyboard.restore();
}

void LearnerListScreen::buildGrid() {
    namespace ui = AssessmentUi;
    AssessmentUi::discard(m_grid);
    // Below the cards it takes the room they leave, so that they stand at the top.
    m_grid = new QWidget();
    m_gridHost->addWidget(m_grid, 1);
    m_badgeScriptId = badgeScriptId();
    // Until this assessment's rows have come, the list may hold another assessment's learners.
    const bool loading = m_controller->isLoading.get() || !holdsOwnLearners();
    if (loading || m_controller->learners.get().isEmpty()) {
        m_cards->clear();
        m_shown.clear();
        auto *v = new QVBoxLayout(m_grid);
        if (!loading && m_controller->learnersFailed.get()) {
            LoadFailedOptions o;
            o.objectName = QStringLiteral("learnerListLoadFailed");
            o.messageName = QStringLiteral("learnerListState");
            o.retryAccessibleName = QStringLiteral("Retry loading learners");
            o.icon = true;
            o.fill = true;
            QPointer<LearnerListScreen> self(this);
            o.onRetry = [self] {
                if (self)
                    self->refresh();
            };
            v->addWidget(new LoadFailedView(QStringLiteral("Learners could not be loaded"), o), 1);
            return;
        }
        if (loading) {
            v->addWidget(StationKit::loadingIndicator(QStringLiteral("learnerListState")), 1, Qt::AlignCenter);
            return;
        }
        auto *state = ui::label(QStringLiteral("No learners found"),
                                QStringLiteral("color: %1; font-size: 15px;").arg(KitColors::mutedText.name()));
        state->setObjectName(QStringLiteral("learnerListState"));
        state->setAlignment(Qt::AlignCenter);
        state->setWordWrap(true);
        v->addWidget(state, 1);
        return;
    }
    m_shown = m_controller->learners.get();
    // The learner whose card is to take the keyboard back (the one that had it, or, with the
    // marking screen it opened on top, that one) has its row built among the first.
    QVariant key;
    if (m_keyboard.noted() == QStringLiteral("learnerCard"))
        key = m_keyboard.notedKey();
    else if (m_openedKey.isValid() && !isAncestorOf(window()->focusWidget()))
        key = m_openedKey;
    int keyboardRow = -1;
    for (int i = 0; key.isValid() && i < m_shown.size(); ++i)
        if (learner_list_screen_detail::cardKey(m_shown.at(i)) == key) {
            keyboardRow = i / kColumns;
            break;
        }
    const int rows = int((m_shown.size() + kColumns - 1) / kColumns);
    m_cards->show(rows, [this](int row) { return buildRow(row); }, keyboardRow + 1);
}

QWidget *LearnerListScreen::buildRow(int row) {
    auto *line = new QWidget();
    auto *h = new QHBoxLayout(line);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(16);
    const int first = row * kColumns;
    for (int i = first; i < first + kColumns; ++i) {
        if (i < m_shown.size()) {
            ClickableCard *card = buildCard(m_shown.at(i));
            h->addWidget(card, 1);
            sizeCard(card);
        } else {
            // A row not full keeps the columns' width (a stretch would take no gap beside it).
            h->addWidget(new QWidget(), 1);
        }
    }
    return line;
}

ClickableCard *LearnerListScreen::buildCard(const AssessmentLearner &l) {
    namespace ui = AssessmentUi;
    const ui::StatusStyle style = ui::learnerStatus(l.status);
    std::function<void()> open;
    if (l.hasScript()) {
        const QString route = QStringLiteral("/assessments/") + QString::number(m_assessment.id.value_or(0)) + QStringLiteral("/mark/") +
                              QString::number(l.learnerId.value_or(0));
        open = [this, route, l] {
            m_keyboard.opening(window()->focusWidget());
            m_openedKey = learner_list_screen_detail::cardKey(l);
            fireAndForget(AppNavigation::toNamed(route, RouteArgs::of(l)), route);
        };
    }
    auto *card = new ClickableCard(open);
    card->setObjectName(QStringLiteral("learnerCard"));
    card->setProperty(KeyboardKeeper::kKey, learner_list_screen_detail::cardKey(l));
    card->setAccessibleName(l.learnerFullName);
    card->setStyleSheet(QStringLiteral("#learnerCard { background: white; border: 1px solid #E0E0E0; border-radius: 12px; }"
                                       " #learnerCard:focus { border: 2px solid #3279B6; }"));
    auto *v = new QVBoxLayout(card);
    // Centred upright only: across, the column takes the card's width, so the name breaks at
    // the card's edge and not at the width of its first words.
    v->setAlignment(Qt::AlignVCenter);
    v->setSpacing(4);
    auto *circle = ui::iconBadge(style.icon, style.color, 26, 44, true);
    if (learnerHasAcceptedAISuggestion(l.id)) {
        auto *badge = ui::iconBadge(ui::Icon::sparkle, Qt::white, 0, 16, true, circle);
        badge->setObjectName(QStringLiteral("learnerCardAIBadge"));
        badge->setStyleSheet(QStringLiteral("#learnerCardAIBadge { background: %1; border-radius: 8px; }").arg(ui::hex(ui::kPurple)));
        badge->move(28, 0);
    }
    v->addWidget(circle, 0, Qt::AlignHCenter);
    // At most two whole lines, the second cut with "…": a longer name wrapped whole into a box
    // two lines high was drawn centred in it, its first line's top and third line's foot cut.
    auto *name = ui::clampedLabel(l.learnerFullName, 2, QStringLiteral("font-weight: bold;"));
    name->setObjectName(QStringLiteral("learnerCardName"));
    name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    KitText::setPlainToolTip(name, l.learnerFullName);
    v->addWidget(name);
    auto *number = ui::label(l.learnerNumber, QStringLiteral("color: %1; font-size: 11px;").arg(KitColors::mutedText.name()));
    number->setAlignment(Qt::AlignCenter);
    v->addWidget(number);
    // The script's state is an icon and a colour only: a screen reader hears it in words.
    QString described = ui::learnerStatusText(l.status);
    if (l.isMarked()) {
        // Out of the paper's marks as the assessment or the learner's row gives them; never "/0".
        const std::optional<int> outOf = m_assessment.totalMarks ? m_assessment.totalMarks : l.assessmentTotalMarks;
        QString score = QString::number(std::round(l.totalScore.value_or(0)), 'f', 0);
        if (outOf && *outOf > 0)
            score += QStringLiteral("/") + QString::number(*outOf);
        auto *chip = ui::chip(score, ui::kGreen);
        chip->setObjectName(QStringLiteral("learnerCardScore"));
        v->addWidget(chip, 0, Qt::AlignHCenter);
        described += (described.isEmpty() ? QString() : QStringLiteral(", ")) + score;
    }
    card->setAccessibleDescription(described);
    return card;
}

// Cells 1.2 times as wide as high at the grid's width now: set only when the grid was built, the
// cards of a window made smaller stayed as high as in the wide one (383 px at 800 wide after
// 1920), a row or less on the page. Never lower than what a card shows.
void LearnerListScreen::sizeCard(ClickableCard *card) const {
    const int cellWidth = std::max(120, (m_gridHost->parentWidget()->width() - 48) / 4);
    card->setFixedHeight(std::max(int(cellWidth / 1.2), card->layout()->minimumSize().height()));
}

void LearnerListScreen::sizeCards() {
    for (ClickableCard *card : builtCards())
        sizeCard(card);
}

QList<ClickableCard *> LearnerListScreen::builtCards() const {
    QList<ClickableCard *> out;
    // The list's sheet, its blocks of rows (or holders of rows not built yet), rows, cards.
    QWidget *sheet = m_rows->count() > 0 ? m_rows->itemAt(0)->widget() : nullptr;
    QLayout *blocks = sheet ? sheet->layout() : nullptr;
    for (int b = 0; blocks && b < blocks->count(); ++b) {
        QWidget *block = blocks->itemAt(b)->widget();
        if (!block || !block->layout())
            continue;
        for (int r = 0; r < block->layout()->count(); ++r) {
            QWidget *row = block->layout()->itemAt(r)->widget();
            if (!row || !row->layout())
                continue;
            for (int i = 0; i < row->layout()->count(); ++i)
                if (auto *card = qobject_cast<ClickableCard *>(row->layout()->itemAt(i)->widget()))
                    out << card;
        }
    }
    return out;
}

void LearnerListScreen::renderOverlay() {
    // A run still going on for another assessment is not shown over this one's learners.
    const bool running = m_controller->isBulkRunning.get() && m_controller->bulkRunAssessmentId() == m_assessment.id.value_or(0);
    const bool shown = running || m_runStart.has_value();
    // Read before the learners are covered: covered, their control gives the keyboard away.
    QWidget *before = window()->focusWidget();
    coverLearners(shown);
    if (!shown) {
        // The keyboard on the overlay goes back where the overlay took it from (else to the bulk
        // button or Refresh): left to fall as the overlay went, it landed on a learner's card,
        // and the next Enter opened that learner's marking.
        if (!m_overlay->isHidden() && m_overlay->isAncestorOf(window()->focusWidget())) {
            QWidget *back = m_keyboardBeforeOverlay;
            for (QWidget *w : {back, static_cast<QWidget *>(m_bulk), static_cast<QWidget *>(m_refresh)})
                if (w && w->isEnabled() && w->isVisibleTo(this) && w->focusPolicy() != Qt::NoFocus) {
                    w->setFocus(Qt::OtherFocusReason);
                    break;
                }
        }
        m_overlay->hide();
        return;
    }
    const auto &progress = m_controller->aiRunProgress.get();
    // Processed: scripts the run has finished (marked or failed); the total is never below 1.
    const int done = progress ? std::max(0, progress->marked.value_or(0)) : 0;
    const int failed = progress ? std::max(0, progress->failed.value_or(0)) : 0;
    const int processed = done + failed;
    const int total = std::max(1, progress ? progress->totalLearners.value_or(0) : 0);
    m_overlay->setState(std::min(processed, total), total, failed, estimateMsPerScript(processed), m_paused);
    m_overlay->setGeometry(m_body->rect());
    // The keyboard goes to the overlay as it appears, and whenever it was left under it.
    QWidget *focus = window()->focusWidget(); // the window's own: the application has none while it is not active
    const bool takeFocus = m_overlay->isHidden() || (m_body->isAncestorOf(focus) && !m_overlay->isAncestorOf(focus));
    if (m_overlay->isHidden() && before && isAncestorOf(before) && !m_overlay->isAncestorOf(before))
        m_keyboardBeforeOverlay = before;
    m_overlay->show();
    m_overlay->raise();
    if (takeFocus)
        m_overlay->toggleButton()->setFocus(Qt::OtherFocusReason);
}

// What the overlay covers takes neither the keyboard nor a press while it is up: Tab reached the
// cards and "Upload Scripts" under it, and Enter opened a learner no one could see.
void LearnerListScreen::coverLearners(bool covered) {
    for (QWidget *w : m_body->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (w != m_overlay)
            w->setEnabled(!covered);
}

bool LearnerListScreen::eventFilter(QObject *watched, QEvent *e) {
    if (e->type() == QEvent::Resize && m_gridHost && watched == m_gridHost->parentWidget())
        sizeCards();
    return QWidget::eventFilter(watched, e);
}

void LearnerListScreen::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    if (m_overlay && m_overlay->isVisible())
        m_overlay->setGeometry(m_body->rect());
}

QCoro::Task<bool> LearnerListScreen::confirm(int count) {
    namespace ui = AssessmentUi;
    QPointer<LearnerListScreen> alive(this);
    if (m_confirmAnswer)
        co_return *m_confirmAnswer;
    auto *box = new QWidget();
    box->setObjectName(QStringLiteral("bulkMarkConfirm"));
    box->setAttribute(Qt::WA_StyledBackground, true);
    box->setStyleSheet(QStringLiteral("#bulkMarkConfirm { background: white; border-radius: 12px; }"));
    box->setMaximumWidth(440);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(20, 20, 20, 12);
    auto *head = new QHBoxLayout();
    head->addWidget(ui::iconLabel(ui::Icon::sparkle, ui::kDarkPurple, 24));
    head->addWidget(ui::label(QStringLiteral("Start AI marking?"), QStringLiteral("font-size: 18px; font-weight: bold;")), 1);
    v->addLayout(head);
    auto *text = ui::label(QStringLiteral("Queue ") + QString::number(count) + learner_list_screen_detail::plural(count) +
                               QStringLiteral(" for AI suggestions? Marks will not be saved automatically — you still review and "
                                              "accept each suggestion."),
                           QStringLiteral("color: #424242;"));
    text->setWordWrap(true);
    v->addWidget(text);
    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("bulkMarkCancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    auto *queue = new QPushButton(MaterialIcons::icon(ui::Icon::sparkle, Qt::white, 16), QStringLiteral("Queue AI marking"));
    queue->setObjectName(QStringLiteral("bulkMarkQueue"));
    queue->setAccessibleName(QStringLiteral("Queue AI marking"));
    queue->setDefault(true);
    queue->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 8px; padding: 6px 14px; }")
                             .arg(ui::hex(ui::kPurple)));
    connect(cancel, &QPushButton::clicked, box, [] { Navigator::instance().back(false); });
    connect(queue, &QPushButton::clicked, box, [] { Navigator::instance().back(true); });
    buttons->addWidget(cancel);
    buttons->addWidget(queue);
    v->addLayout(buttons);
    const QVariant answer = co_await Navigator::instance().showDialog(box);
    if (!alive)
        co_return false;
    co_return answer.isValid() && answer.toBool();
}

QCoro::Task<> LearnerListScreen::confirmAndStartBulkAIMark() {
    QPointer<LearnerListScreen> alive(this);
    const int n = uploadedLearnerCount();
    if (n == 0)
        co_return;
    const bool go = co_await confirm(n);
    if (!alive || !go)
        co_return;
    m_runStart = Clock::now();
    m_paused = false;
    renderOverlay();
    const int id = m_assessment.id.value_or(0);
    co_await AssessmentController::ensure().requestBulkAIMarking(id);
    if (!alive)
        co_return;
    // A run that was not started (refused, failed, or without a reply and no run to be seen) has
    // no progress to show: the overlay goes, as it would after Close.
    if (!m_controller->isBulkRunning.get() && !m_controller->aiRunProgress.get() && m_controller->bulkRunAssessmentId() == id) {
        m_runStart.reset();
        m_paused = false;
        renderOverlay();
        renderBulkButton();
    }
}

void LearnerListScreen::toggleBulkPause() {
    m_paused = !m_paused;
    renderOverlay();
    if (!m_paused)
        fireAndForget(m_controller->pollAIMarkingProgress(m_assessment.id.value_or(0)), QStringLiteral("AI marking progress"));
}

void LearnerListScreen::closeBulkOverlay() {
    m_runStart.reset();
    m_paused = false;
    m_controller->isBulkRunning.set(false);
    renderOverlay();
    renderBulkButton();
}

QStringList LearnerListScreen::summaryTexts() const {
    QStringList out;
    if (!m_summary)
        return out;
    for (auto *l : m_summary->findChildren<QLabel *>(QStringLiteral("learnerListFigure")))
        out << l->property("figure").toString() + QStringLiteral(": ") + l->text();
    if (auto *avg = m_summary->findChild<QLabel *>(QStringLiteral("learnerListAverage")))
        out << avg->text();
    return out;
}

QStringList LearnerListScreen::cardTexts() const {
    QStringList out;
    for (ClickableCard *card : builtCards()) {
        QString t = card->findChild<QLabel *>(QStringLiteral("learnerCardName"))->accessibleName();
        if (auto *score = card->findChild<QLabel *>(QStringLiteral("learnerCardScore")))
            t += QStringLiteral(" | ") + score->text();
        if (card->findChild<QWidget *>(QStringLiteral("learnerCardAIBadge")))
            t += QStringLiteral(" | AI");
        if (!card->pressable())
            t += QStringLiteral(" | no script");
        out << t;
    }
    return out;
}

QString LearnerListScreen::gridStateText() const {
    return StationKit::stateText(m_grid, QStringLiteral("learnerListState"));
}

bool LearnerListScreen::pressCard(int index) {
    const QList<ClickableCard *> cards = builtCards();
    if (index < 0 || index >= cards.size())
        return false;
    cards.at(index)->press();
    return true;
}
