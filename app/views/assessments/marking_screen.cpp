#include "views/assessments/marking_screen.h"

#include <QResizeEvent>
#include <algorithm>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>
#include <limits>
#include <memory>
#include <qcoro/qcoronetworkreply.h>

#include "controllers/assessments/assessment_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "core/reply_limit.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "ui/after_frame.h"
#include "ui/navigator.h"
#include "utils/http_service.h"
#include "utils/k_toasties.h"
#include "utils/urls.h"
#include "views/assessments/assessment_list_screen.h"
#include "views/assessments/ai_suggestion_card.h"
#include "views/assessments/assessment_ui.h"
#include "views/assessments/station_kit.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/documents/k_pdf_page.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/kit_keyboard.h"
#include "widgets/text/k_clamped_label.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/unsaved_input.h"

namespace marking_screen_detail {
// The route table opens the list instead when either id is missing, unreadable or 0.
QWidget *build(const RouteCtx &c) {
    const qint64 assessmentId = c.paramInt(QStringLiteral("assessmentId"));
    const qint64 learnerId = c.paramInt(QStringLiteral("learnerId"));
    const qint64 most = std::numeric_limits<int>::max();
    if (assessmentId <= 0 || learnerId <= 0 || assessmentId > most || learnerId > most)
        return new AssessmentListScreen();
    return new MarkingScreen(int(assessmentId), int(learnerId));
}
const PageRegistry::Add route(QStringLiteral("/assessments/:assessmentId/mark/:learnerId"), &build);

// A section's field key: its id, or for a section without one a key of its own place (below 0),
// so two such sections never share one field.
int keyOf(const AssessmentSection &s, int index) { return s.id.value_or(-1 - index); }

// "awarded/total" for the running total. The sum is rounded to the hundredth so marks such as
// 1.1 and 2.2 show as 3.3, not as the binary remainder of adding them (3.3000000000000003). Out of
// the paper's marks as the script or else the assessment gives them; without either the sum alone
// (a script without its paper's marks read "37.5/0").
QString runningTotal(const AssessmentLearner &script, std::optional<int> paperTotal) {
    double total = 0;
    if (script.sections)
        for (const AssessmentSection &s : *script.sections)
            total += s.marksAwarded.value_or(0);
    const QString sum = MarkingScreen::canonicalMark(std::round(total * 100) / 100);
    std::optional<int> outOf = script.assessmentTotalMarks;
    if (!outOf || *outOf <= 0)
        outOf = paperTotal;
    return outOf && *outOf > 0 ? sum + QStringLiteral("/") + QString::number(*outOf) : sum;
}

QPushButton *segment(const QString &text, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setCheckable(true);
    b->setAccessibleName(text + QStringLiteral(" marking"));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}
} // namespace marking_screen_detail

MarkingScreen::MarkingScreen(int assessmentId, int learnerId, QWidget *parent)
    : QWidget(parent), m_assessmentId(assessmentId), m_learnerId(learnerId) {
    setObjectName(QStringLiteral("markingScreen"));
    UnsavedInput::watch(this, [this] { return !(m_edits == m_editsSaved); });
    m_controller = &AssessmentController::ensure();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new PlainAppBar(QStringLiteral("Mark Assessment"), true, {}, this);
    bar->setStyleSheet(QStringLiteral("background:%1;").arg(AssessmentUi::hex(AssessmentUi::kBlue)));
    // Back asks before marks not saved go, as Next and Previous do.
    QObject::disconnect(bar->backButton(), &QAbstractButton::clicked, bar, nullptr);
    connect(bar->backButton(), &QAbstractButton::clicked, this, [this] { fireAndForget(leave(), QStringLiteral("leave marking")); });
    outer->addWidget(bar);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack, 1);
    m_message = new QLabel(m_stack);
    m_message->setObjectName(QStringLiteral("markingMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_message);
    m_loadingPage = new QWidget(m_stack);
    auto *loadingColumn = new QVBoxLayout(m_loadingPage);
    loadingColumn->addWidget(StationKit::loadingIndicator(QStringLiteral("markingLoading")), 0, Qt::AlignCenter);
    m_stack->addWidget(m_loadingPage);
    LoadFailedOptions failed;
    failed.objectName = QStringLiteral("markingLoadFailed");
    failed.messageName = QStringLiteral("markingLoadFailedText");
    failed.retryAccessibleName = QStringLiteral("Retry loading the learner's script");
    failed.icon = true;
    failed.fill = true;
    QPointer<MarkingScreen> me(this);
    failed.onRetry = [me] {
        if (me)
            fireAndForget(me->m_controller->loadLearnerScript(me->m_assessmentId, me->m_learnerId, QPointer<QObject>(me.data())),
                          QStringLiteral("learner script retry"));
    };
    m_loadFailed = new LoadFailedView(QStringLiteral("The learner's script could not be loaded"), failed, m_stack);
    m_stack->addWidget(m_loadFailed);

    // The marking view is built once and kept while the learner list refreshes, so the shown
    // document survives the reload that follows a save.
    m_marking = new QWidget(m_stack);
    auto *col = new QVBoxLayout(m_marking);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(buildToolbar());
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    auto *viewerBox = m_viewerBox = new QWidget(m_marking);
    viewerBox->setStyleSheet(QStringLiteral("background:#EEEEEE;"));
    auto *viewerCol = new QVBoxLayout(viewerBox);
    viewerCol->setContentsMargins(0, 0, 0, 0);
    m_viewerStatus = new QLabel(viewerBox);
    m_viewerStatus->setObjectName(QStringLiteral("markingViewerStatus"));
    m_viewerStatus->setAlignment(Qt::AlignCenter);
    m_viewerStatus->setWordWrap(true);
    viewerCol->addWidget(m_viewerStatus);
    LoadFailedOptions docFailed;
    docFailed.objectName = QStringLiteral("markingDocumentFailed");
    docFailed.messageName = QStringLiteral("markingDocumentFailedText");
    docFailed.retryAccessibleName = QStringLiteral("Retry loading the script");
    docFailed.fill = true;
    m_documentFailed = new LoadFailedView(QStringLiteral("Failed to load the script."), docFailed, viewerBox);
    m_documentFailed->hide();
    // Retry fetches the same document again.
    connect(m_documentFailed, &LoadFailedView::retryRequested, this, [this] {
        const QString address = m_documentAddress;
        m_documentAddress.clear();
        showDocumentOf(address);
    });
    viewerCol->addWidget(m_documentFailed, 1);
    m_viewer = new KPdfPage(viewerBox);
    m_viewer->hide();
    viewerCol->addWidget(m_viewer, 1);
    row->addWidget(viewerBox, 1);
    // The panels grow to their full widths as the window allows, and give way down to their least.
    m_panelBox = new QWidget(m_marking);
    m_panelBox->setMinimumWidth(290);
    m_panelBox->setMaximumWidth(350);
    m_panelHost = new QVBoxLayout(m_panelBox);
    m_panelHost->setContentsMargins(12, 12, 12, 12);
    row->addWidget(m_panelBox, 1);
    m_aiBox = new QWidget(m_marking);
    m_aiBox->setObjectName(QStringLiteral("aiMarkerPanel"));
    m_aiBox->setMinimumWidth(300);
    m_aiBox->setMaximumWidth(380);
    m_aiBox->setStyleSheet(QStringLiteral("#aiMarkerPanel{background:white;border-left:1px solid rgba(108,75,208,38);}"));
    m_aiHost = new QVBoxLayout(m_aiBox);
    m_aiHost->setContentsMargins(12, 12, 12, 0);
    row->addWidget(m_aiBox, 1);
    col->addLayout(row, 1);
    m_stack->addWidget(m_marking);

    connect(&m_controller->currentLearnerScript, &Notifier::changed, this, [this] {
        if (!m_editing)
            render();
    });
    connect(&m_controller->isLoading, &Notifier::changed, this, [this] { render(); });
    connect(&m_controller->learnerScriptFailed, &Notifier::changed, this, [this] { render(); });
    connect(&m_controller->isRequestingAI, &Notifier::changed, this, [this] { renderAIPanel(); });
    connect(&m_controller->acceptedSections, &Notifier::changed, this, [this] { renderAIPanel(); });
    connect(&m_controller->currentAssessment, &Notifier::changed, this, [this] { renderAIPanel(); });

    connect(&m_controller->isSaving, &Notifier::changed, this, [this] {
        const bool saving = m_controller->isSaving.get();
        // Save pressed from the keyboard: turned off with the keyboard on it, it would hand the
        // keyboard on to Previous (a second Space went back a learner); it waits on the screen
        // and goes back to Save once the save is done.
        if (saving && m_save && window()->focusWidget() == m_save)
            m_keyboard.note();
        if (m_save)
            m_save->setEnabled(!saving);
        if (!saving)
            m_keyboard.restore();
    });
    render();
    QPointer<MarkingScreen> self(this);
    afterFrame(this, [self] {
        if (self)
            fireAndForget(self->enter(), QStringLiteral("marking screen"));
    });
}

QCoro::Task<> MarkingScreen::enter() {
    QPointer<MarkingScreen> alive(this);
    // Entered by its address: the assessment being marked is the one the address names, with its
    // learners, so previous, next and the refresh after a save work on it.
    const auto current = m_controller->currentAssessment.get();
    if (!current || current->id != m_assessmentId) {
        for (const Assessment &a : m_controller->assessments.get())
            if (a.id == m_assessmentId)
                m_controller->currentAssessment.set(a);
        if (!m_controller->currentAssessment.get() || m_controller->currentAssessment.get()->id != m_assessmentId) {
            Assessment named;
            named.id = m_assessmentId;
            m_controller->currentAssessment.set(named);
        }
        co_await m_controller->fetchLearnersForMarking(m_assessmentId, QPointer<QObject>(this));
        if (!alive)
            co_return;
    }
    // A script still held from an earlier page is another learner's (or another paper's): were this
    // learner's load to fail, it would stay on this learner's page and be saved as marked.
    const auto held = m_controller->currentLearnerScript.get();
    if (held && (held->learnerId != m_learnerId || (held->assessmentId && *held->assessmentId != m_assessmentId)))
        m_controller->currentLearnerScript.set(std::nullopt);
    co_await m_controller->loadLearnerScript(m_assessmentId, m_learnerId, QPointer<QObject>(this));
}

QString MarkingScreen::canonicalMark(std::optional<double> mark) {
    if (!mark)
        return QString();
    QString text = QString::number(*mark, 'g', QLocale::FloatingPointShortest);
    if (text.contains(QLatin1Char('e')) || text.contains(QLatin1String("inf")) || text.contains(QLatin1String("nan")))
        return text;
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

std::optional<double> MarkingScreen::parseMark(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString MarkingScreen::markError(const QString &text, std::optional<int> total) {
    if (text.trimmed().isEmpty())
        return QString();
    const auto v = parseMark(text);
    const QString range = total ? QStringLiteral("Enter a mark from 0 to %1").arg(*total) : QStringLiteral("Enter a mark of 0 or more");
    if (!v)
        return range;
    if (*v < 0 || (total && *v > *total))
        return range;
    return QString();
}

QString MarkingScreen::bodyState() const {
    if (m_controller->isLoading.get())
        return QStringLiteral("loading");
    const auto script = m_controller->currentLearnerScript.get();
    if (!script)
        return m_controller->learnerScriptFailed.get() ? QStringLiteral("failed") : QStringLiteral("no script");
    if (script->displayScriptPath().isEmpty())
        return QStringLiteral("no upload");
    return QStringLiteral("marking");
}

QLineEdit *MarkingScreen::markField(int sectionId) const { return m_markFields.value(sectionId); }
QString MarkingScreen::markErrorText(int sectionId) const { return m_refused.value(sectionId); }
QString MarkingScreen::totalText() const { return m_total ? m_total->text() : QString(); }

void MarkingScreen::render() {
    const QString state = bodyState();
    // The marking view goes behind a message (a reload after a save, the next learner loading):
    // the keyboard waits on the screen for its control to be back.
    if (state != QLatin1String("marking") && m_marking->isAncestorOf(window()->focusWidget()))
        m_keyboard.note();
    if (state == QLatin1String("loading")) {
        m_stack->setCurrentWidget(m_loadingPage);
        return;
    }
    if (state == QLatin1String("failed")) {
        m_stack->setCurrentWidget(m_loadFailed);
        return;
    }
    if (state == QLatin1String("no script")) {
        m_message->setText(QStringLiteral("No learner script loaded"));
        m_stack->setCurrentWidget(m_message);
        return;
    }
    if (state == QLatin1String("no upload")) {
        m_message->setText(QStringLiteral("No script uploaded for this learner"));
        m_stack->setCurrentWidget(m_message);
        return;
    }
    const AssessmentLearner script = *m_controller->currentLearnerScript.get();
    if (script.id != m_shownScriptId) {
        // Another learner: their own marks, nothing refused from the one before, and neither the
        // overall comments nor the read-text corrections typed for that learner's script. The
        // comments the script holds are shown: unseen, a comment typed over them replaced them.
        m_shownScriptId = script.id;
        m_editsSaved = m_edits;
        m_markTexts.clear();
        m_refused.clear();
        m_correctedTexts.clear();
        m_openReasonings.clear();
        m_openReadTexts.clear();
        m_storedComments = script.comments;
        if (m_comments) {
            const QSignalBlocker quiet(m_comments);
            m_comments->setPlainText(script.comments);
        }
    } else if (script.comments != m_storedComments && (!m_comments || m_comments->toPlainText() == m_storedComments)) {
        // The same learner's script read again (the screen opens on the script held from before):
        // the comments it holds now, unless the marker has typed over the ones shown. Kept as
        // first shown, comments saved earlier read as gone when the marker came back to them.
        m_storedComments = script.comments;
        if (m_comments) {
            const QSignalBlocker quiet(m_comments);
            m_comments->setPlainText(script.comments);
        }
    }
    showDocumentOf(script.displayScriptPath());
    m_stack->setCurrentWidget(m_marking);
    renderPanel();
    renderAIPanel();
    m_keyboard.restore();
}


QWidget *MarkingScreen::buildToolbar() {
    namespace d = marking_screen_detail;
    auto *bar = new QWidget(m_marking);
    bar->setObjectName(QStringLiteral("annotationToolbar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 8, 6);
    m_teacherButton = d::segment(QStringLiteral("Teacher"), bar);
    m_moderatorButton = d::segment(QStringLiteral("Moderator"), bar);
    connect(m_teacherButton, &QPushButton::clicked, this, [this] { setTeacherMode(true); });
    connect(m_moderatorButton, &QPushButton::clicked, this, [this] { setTeacherMode(false); });
    row->addWidget(m_teacherButton);
    row->addWidget(m_moderatorButton);
    row->addSpacing(12);
    // The drawing tools are shown for what is to come; they change nothing in the document.
    const QList<QPair<QString, QString>> tools = {{QStringLiteral("edit"), QStringLiteral("Pen")},
                                                  {QStringLiteral("highlight"), QStringLiteral("Highlight")},
                                                  {QStringLiteral("check"), QStringLiteral("Correct tick")},
                                                  {QStringLiteral("close"), QStringLiteral("Wrong cross")},
                                                  {QStringLiteral("comment"), QStringLiteral("Add comment")}};
    for (const auto &[icon, name] : tools) {
        auto *b = new QToolButton(bar);
        b->setIcon(MaterialIcons::icon(MaterialIcons::byName(icon), AssessmentUi::kGrey, 20));
        b->setToolTip(name);
        b->setAccessibleName(name);
        b->setAutoRaise(true);
        row->addWidget(b);
    }
    row->addStretch(1);
    m_aiToggle = new QPushButton(bar);
    m_aiToggle->setObjectName(QStringLiteral("aiPanelToggle"));
    m_aiToggle->setFlat(true);
    connect(m_aiToggle, &QPushButton::clicked, this, [this] { setAIPanelOpen(!m_aiPanelOpen); });
    row->addWidget(m_aiToggle);
    m_penCircle = new QLabel(bar);
    m_penCircle->setObjectName(QStringLiteral("penColour"));
    m_penCircle->setFixedSize(24, 24);
    row->addWidget(m_penCircle);
    setTeacherMode(m_teacherMode);
    return bar;
}

void MarkingScreen::setTeacherMode(bool teacher) {
    m_teacherMode = teacher;
    // The segment's words read on its fill: white on a shade of the pen's red or green, the other
    // segment's in the kit's muted grey.
    const QString fill = AssessmentUi::hex(AssessmentUi::fillUnderWhite(penColour()));
    const QString on = QStringLiteral("QPushButton{background:%1;color:white;border:1px solid %1;padding:4px 12px;}").arg(fill);
    const QString off = QStringLiteral("QPushButton{background:white;color:%1;border:1px solid #BDBDBD;padding:4px 12px;}")
                            .arg(KitColors::mutedText.name());
    m_teacherButton->setChecked(teacher);
    m_moderatorButton->setChecked(!teacher);
    m_teacherButton->setStyleSheet(teacher ? on : off);
    m_moderatorButton->setStyleSheet(teacher ? off : on);
    m_penCircle->setStyleSheet(QStringLiteral("background:%1;border:1px solid grey;border-radius:12px;").arg(penColour().name()));
    m_penCircle->setAccessibleName(teacher ? QStringLiteral("Pen colour red") : QStringLiteral("Pen colour green"));
}

void MarkingScreen::setCorrectedText(int sectionId, const QString &text) {
    for (auto &entry : m_correctedTexts)
        if (entry.first == sectionId) {
            entry.second = text;
            ++m_edits;
            return;
        }
    m_correctedTexts.append({sectionId, text});
    ++m_edits;
}

// Next and Previous load another learner's script in place of this one: typed marks, comments
// and corrections not saved yet are lost unless the teacher says so.
QCoro::Task<bool> MarkingScreen::mayDropEdits() {
    QPointer<MarkingScreen> alive(this);
    if (m_edits == m_editsSaved)
        co_return true;
    std::function<void()> onYes = [] { KPopup::closeTop(true); };
    const QVariant answer =
        co_await KPopup::popUpDecision(QStringLiteral("This learner's marks are not saved. Discard them and go on?"), std::move(onYes));
    co_return alive && answer.toBool();
}

QCoro::Task<> MarkingScreen::leave() {
    QPointer<MarkingScreen> alive(this);
    const bool go = co_await mayDropEdits();
    if (!alive || !go)
        co_return;
    Navigator::instance().backFrom(this); // only this page, never a dialog opened over it meanwhile
}

QCoro::Task<> MarkingScreen::stepLearner(bool forward) {
    QPointer<MarkingScreen> alive(this);
    const bool go = co_await mayDropEdits();
    if (!alive || !go)
        co_return;
    if (forward)
        co_await m_controller->goToNextLearner(QPointer<QObject>(this));
    else
        co_await m_controller->goToPreviousLearner(QPointer<QObject>(this));
}

void MarkingScreen::renderPanel() {
    const QString comments = m_comments ? m_comments->toPlainText() : m_storedComments;
    // Where the keyboard was in the text being typed: the same text in the new field keeps it.
    QWidget *typing = window()->focusWidget();
    QString typedText;
    int typedAt = -1;
    if (auto *line = qobject_cast<QLineEdit *>(typing); line && m_panel && m_panel->isAncestorOf(line)) {
        typedText = line->text();
        typedAt = line->cursorPosition();
    } else if (m_comments && typing == m_comments) {
        typedText = m_comments->toPlainText();
        typedAt = m_comments->textCursor().position();
    }
    m_keyboard.note();
    if (m_panel)
        AssessmentUi::discard(m_panel); // out at once: the keyboard finds its control again in the new panel only
    m_markFields.clear();
    m_markErrors.clear();
    m_comments = nullptr;
    m_total = nullptr;
    m_save = m_prev = m_next = nullptr;
    m_panel = new QWidget;
    m_panelHost->addWidget(m_panel);
    auto *col = new QVBoxLayout(m_panel);
    col->setContentsMargins(0, 0, 0, 0);
    const auto script = m_controller->currentLearnerScript.get();
    if (!script || !script->sections) {
        col->addWidget(StationKit::loadingIndicator(QStringLiteral("markingPanelLoading"), m_panel), 1, Qt::AlignCenter);
        return;
    }
    // A long name wraps, at most four lines (some 80 letters at 800 wide), the last ending in an
    // ellipsis, and is read and shown whole in its tool tip: on one line it ran past the panel's
    // edge, wrapped whole a name of 200 letters took ten lines and pushed the marks down.
    auto *name = new KClampedLabel(script->learnerFullName, 4, m_panel);
    name->setObjectName(QStringLiteral("markingLearnerName"));
    kHeadingStyle().applyTo(name);
    col->addWidget(name);
    col->addWidget(AssessmentUi::label(script->learnerNumber, QStringLiteral("color: %1;").arg(KitColors::mutedText.name()), m_panel));
    QLabel *title = KitText::plainLabel(script->assessmentTitle, m_panel);
    title->setObjectName(QStringLiteral("markingAssessmentTitle"));
    kSubHeadingStyle().withSize(16).applyTo(title);
    title->setWordWrap(true);
    col->addWidget(title);
    auto *scroll = new QScrollArea(m_panel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget;
    auto *listCol = new QVBoxLayout(list);
    listCol->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < script->sections->size(); ++i)
        listCol->addWidget(buildSectionCard(i));
    listCol->addStretch(1);
    scroll->setWidget(list);
    col->addWidget(scroll, 1);
    col->addWidget(AssessmentUi::label(QStringLiteral("Overall Comments:"), QStringLiteral("font-weight:bold;"), m_panel));
    m_comments = new QPlainTextEdit(m_panel);
    m_comments->setObjectName(QStringLiteral("overallComments"));
    m_comments->setPlaceholderText(QStringLiteral("Add overall comments..."));
    m_comments->setAccessibleName(QStringLiteral("Overall comments"));
    m_comments->setTabChangesFocus(true);
    m_comments->setFixedHeight(m_comments->fontMetrics().lineSpacing() * 3 + 12);
    m_comments->setPlainText(comments);
    connect(m_comments, &QPlainTextEdit::textChanged, this, [this] { ++m_edits; });
    col->addWidget(m_comments);
    auto *totalRow = new QHBoxLayout;
    totalRow->addWidget(new QLabel(QStringLiteral("Total Score:"), m_panel));
    totalRow->addStretch(1);
    m_total = new QLabel(m_panel);
    m_total->setObjectName(QStringLiteral("markingTotal"));
    m_total->setStyleSheet(QStringLiteral("font-weight:bold;"));
    totalRow->addWidget(m_total);
    col->addLayout(totalRow);
    m_save = new QPushButton(MaterialIcons::icon(MaterialIcons::byName(QStringLiteral("save")), Qt::white, 18),
                             KitKeyboard::shownAsWritten(QStringLiteral("Save Marks & PDF")), m_panel);
    m_save->setObjectName(QStringLiteral("saveMarksButton"));
    m_save->setAccessibleName(QStringLiteral("Save Marks & PDF"));
    KitKeyboard::setMainButton(m_save); // Enter in a mark goes on to the next one, from the last it saves
    m_save->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;padding:8px;}QPushButton:disabled{background:#BDBDBD;}")
                              .arg(AssessmentUi::hex(AssessmentUi::fillUnderWhite(AssessmentUi::kGreen))));
    m_save->setEnabled(!m_controller->isSaving.get());
    connect(m_save, &QPushButton::clicked, this, [this] { fireAndForget(saveMarksAndAnnotations(), QStringLiteral("save marks")); });
    col->addWidget(m_save);
    auto *steps = new QHBoxLayout;
    m_prev = new QPushButton(MaterialIcons::icon(MaterialIcons::arrowBack, AssessmentUi::kBlue, 18), QStringLiteral("Previous"), m_panel);
    m_next = new QPushButton(MaterialIcons::icon(MaterialIcons::byName(QStringLiteral("arrow_forward")), AssessmentUi::kBlue, 18),
                             QStringLiteral("Next"), m_panel);
    m_prev->setObjectName(QStringLiteral("previousLearnerButton"));
    m_next->setObjectName(QStringLiteral("nextLearnerButton"));
    m_prev->setAccessibleName(QStringLiteral("Previous learner"));
    m_next->setAccessibleName(QStringLiteral("Next learner"));
    connect(m_prev, &QPushButton::clicked, this, [this] { fireAndForget(stepLearner(false), QStringLiteral("previous learner")); });
    connect(m_next, &QPushButton::clicked, this, [this] { fireAndForget(stepLearner(true), QStringLiteral("next learner")); });
    steps->addWidget(m_prev);
    steps->addWidget(m_next);
    col->addLayout(steps);
    syncMarkFields();
    m_keyboard.restore();
    QWidget *again = window()->focusWidget();
    if (typedAt < 0 || !again || !m_panel->isAncestorOf(again))
        return;
    if (auto *line = qobject_cast<QLineEdit *>(again); line && line->text() == typedText) {
        line->setCursorPosition(typedAt);
    } else if (again == m_comments && m_comments->toPlainText() == typedText) {
        QTextCursor at = m_comments->textCursor();
        at.setPosition(typedAt);
        m_comments->setTextCursor(at);
    }
}

QWidget *MarkingScreen::buildSectionCard(int index) {
    namespace d = marking_screen_detail;
    const AssessmentSection s = (*m_controller->currentLearnerScript.get()->sections)[index];
    const int key = d::keyOf(s, index);
    auto *card = new QFrame;
    card->setStyleSheet(QStringLiteral("QFrame{background:white;border-radius:8px;}"));
    auto *col = new QVBoxLayout(card);
    auto *head = new QHBoxLayout;
    auto *sectionName = AssessmentUi::label(s.sectionName, QStringLiteral("font-weight:bold;"), card);
    sectionName->setObjectName(QStringLiteral("markingSectionName"));
    sectionName->setWordWrap(true); // a question's whole wording widened the panel past its edge
    head->addWidget(sectionName, 1);
    if (s.acceptedAISuggestion)
        head->addWidget(AssessmentUi::chip(QStringLiteral("AI accepted"), AssessmentUi::kPurple, Qt::white, card));
    col->addLayout(head);
    if (!s.rubric.isEmpty()) {
        auto *rubric = AssessmentUi::label(s.rubric, QStringLiteral("color: %1;font-size:12px;").arg(KitColors::mutedText.name()), card);
        rubric->setWordWrap(true);
        col->addWidget(rubric);
    }
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Marks"), card));
    auto *field = new QLineEdit(card);
    field->setObjectName(QStringLiteral("mark_") + QString::number(key));
    field->setAccessibleName(QStringLiteral("Marks for ") + (s.sectionName.isEmpty() ? QStringLiteral("section") : s.sectionName));
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(field, &QLineEdit::returnPressed, field, [field] { KitKeyboard::submitFrom(field); });
    row->addWidget(field, 1);
    row->addWidget(new QLabel(QStringLiteral("/ ") + (s.totalMarks ? QString::number(*s.totalMarks) : QStringLiteral("?")), card));
    col->addLayout(row);
    auto *error = new QLabel(card);
    error->setObjectName(QStringLiteral("markError_") + QString::number(key));
    error->setStyleSheet(QStringLiteral("color:#A51A10;font-size:12px;"));
    error->hide();
    col->addWidget(error);
    m_markFields.insert(key, field);
    m_markErrors.insert(key, error);
    connect(field, &QLineEdit::textEdited, this, [this, key](const QString &text) { onMarkEdited(key, text); });
    return card;
}

// Each field shows the canonical text of its section's mark, except a refused text, which stays
// as typed under its message until it is corrected.
void MarkingScreen::syncMarkFields() {
    namespace d = marking_screen_detail;
    const auto script = m_controller->currentLearnerScript.get();
    if (!script || !script->sections)
        return;
    for (int i = 0; i < script->sections->size(); ++i) {
        const AssessmentSection &s = (*script->sections)[i];
        const int key = d::keyOf(s, i);
        QLineEdit *field = m_markFields.value(key);
        QLabel *error = m_markErrors.value(key);
        if (!field || !error)
            continue;
        // A refused text stays as typed; so does one that reads as the section's mark ("7." while
        // "7.5" is being typed, which as "7.0" would take the next digit as "7.05"), an emptied
        // field included (it counts 0: as "0.0" the 5 typed next made 0.05).
        QString text = canonicalMark(s.marksAwarded);
        if (m_refused.contains(key)) {
            text = m_markTexts.value(key);
        } else if (m_markTexts.contains(key)) {
            const QString typedText = m_markTexts.value(key);
            const auto typed = parseMark(typedText);
            if (typed && s.marksAwarded && *typed == *s.marksAwarded)
                text = typedText;
            else if (!typed && typedText.trimmed().isEmpty() && s.marksAwarded.value_or(0) == 0)
                text = typedText;
        }
        if (field->text() != text) {
            field->setText(text);
            field->setCursorPosition(int(text.size()));
        }
        error->setText(m_refused.value(key));
        error->setVisible(m_refused.contains(key));
    }
    if (m_total)
        m_total->setText(d::runningTotal(*script, paperTotal()));
}

std::optional<int> MarkingScreen::paperTotal() const {
    const auto paper = m_controller->currentAssessment.get();
    return paper && paper->id == m_assessmentId ? paper->totalMarks : std::nullopt;
}

void MarkingScreen::onMarkEdited(int key, const QString &text) {
    namespace d = marking_screen_detail;
    const auto script = m_controller->currentLearnerScript.get();
    if (!script || !script->sections)
        return;
    int index = -1;
    for (int i = 0; i < script->sections->size(); ++i)
        if (d::keyOf((*script->sections)[i], i) == key)
            index = i;
    if (index < 0)
        return;
    m_markTexts.insert(key, text);
    ++m_edits;
    const QString error = markError(text, (*script->sections)[index].totalMarks);
    if (!error.isEmpty()) {
        m_refused.insert(key, error);
    } else {
        m_refused.remove(key);
        const double mark = parseMark(text).value_or(0);
        m_editing = true;
        m_controller->currentLearnerScript.mutate([&](std::optional<AssessmentLearner> &s) { (*s->sections)[index].marksAwarded = mark; });
        m_editing = false;
    }
    if (QLabel *label = m_markErrors.value(key)) {
        label->setText(error);
        label->setVisible(!error.isEmpty());
    }
    // The running total follows each accepted keystroke; the field keeps what is being typed.
    if (m_total)
        m_total->setText(d::runningTotal(*m_controller->currentLearnerScript.get(), paperTotal()));
}

void MarkingScreen::showDocumentOf(const QString &address) {
    if (address == m_documentAddress)
        return;
    m_documentAddress = address;
    m_document.clear();
    m_viewer->hide();
    m_documentFailed->hide();
    m_viewerStatus->setText(QStringLiteral("Loading script…"));
    m_viewerStatus->show();
    fireAndForget(loadDocument(address), QStringLiteral("learner script PDF"));
}

QCoro::Task<> MarkingScreen::loadDocument(QString address) {
    QPointer<MarkingScreen> alive(this);
    // A learner's script crosses the network only over https (http on this machine only).
    if (!URLS::isFetchableAddress(address)) {
        m_viewerStatus->setText(QStringLiteral("This script cannot be opened."));
        co_return;
    }
    QNetworkRequest request{QUrl(address)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(60000);
    // Deleted later, not here: a reply cut off at the size limit ends inside its abort(), which goes on
    // using the reply after this task has resumed and returned.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(HttpService::instance().client().get(request),
                                                                    [](QNetworkReply *r) { r->deleteLater(); });
    const auto oversize = ReplyLimit::cap(reply.get(), kMaxScriptBytes);
    co_await reply.get();
    if (!alive || address != m_documentAddress)
        co_return;
    if (*oversize) {
        // Retry would only fetch it again.
        Console::line(QStringLiteral("Script PDF larger than ") + QString::number(kMaxScriptBytes) + QStringLiteral(" bytes, not opened"));
        m_viewerStatus->setText(QStringLiteral("This script is too large to open here."));
        co_return;
    }
    const QByteArray bytes = reply->readAll();
    if (reply->error() != QNetworkReply::NoError) {
        // Qt's error text holds the address, and with it the key the script was handed out under.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        Console::line(QStringLiteral("Script PDF could not be fetched: ") +
                      (status ? QStringLiteral("status %1").arg(status) : QStringLiteral("network error %1").arg(int(reply->error()))));
        m_viewerStatus->hide();
        m_documentFailed->show();
        co_return;
    }
    if (!m_viewer->setDocument(bytes, QStringLiteral("script.pdf"))) {
        m_viewerStatus->setText(QStringLiteral("The script is not a readable PDF."));
        co_return;
    }
    m_document = bytes;
    m_viewerStatus->hide();
    m_viewer->show();
    Console::line(QStringLiteral("PDF loaded: ") + QString::number(m_viewer->pageCount()) + QStringLiteral(" pages"));
    Q_EMIT documentShown(m_viewer->pageCount());
}

QCoro::Task<> MarkingScreen::saveMarksAndAnnotations() {
    QPointer<MarkingScreen> alive(this);
    const auto script = m_controller->currentLearnerScript.get();
    if (!script || !script->sections)
        co_return;
    if (!m_refused.isEmpty()) {
        KToasties::error(QStringLiteral("Correct the marks shown in red before saving"));
        co_return;
    }
    // Everything the upload needs is taken now: the refresh that follows the marks save may
    // replace the current script and reload the list.
    const QByteArray document = m_document;
    const int scriptId = script->id.value_or(0);
    const QString role = m_teacherMode ? QStringLiteral("teacher") : QStringLiteral("moderator");
    const QString comments = m_comments ? m_comments->toPlainText() : QString();
    const QList<AssessmentSection> sections = *script->sections;
    const quint64 edits = m_edits; // what this save holds; later keystrokes stay unsaved
    const quint64 session = m_controller->session();
    // Comments the script holds and the marker took away are sent empty: left out, the school kept
    // them, and "Marks saved" was said over comments still on the script.
    const bool clearComments = comments.isEmpty() && !m_storedComments.isEmpty();
    bool saved = false;
    if (m_correctedTexts.isEmpty()) {
        saved = co_await m_controller->saveMarks(scriptId, comments, sections, clearComments);
    } else {
        const QList<QPair<int, QString>> corrected = m_correctedTexts;
        saved = co_await m_controller->saveMarksWithCorrection(corrected, comments, clearComments);
    }
    // Marks that were not saved are not followed by the marked script: its upload would report
    // the learner as marked.
    if (!saved)
        co_return;
    if (alive && m_shownScriptId == scriptId) {
        m_editsSaved = edits;
        m_storedComments = comments; // what the script holds now
    }
    if (document.isEmpty()) {
        Console::line(QStringLiteral("Error saving annotated PDF: the script is not loaded"));
        KToasties::error(QStringLiteral("Error saving annotated PDF: the script is not loaded"));
        co_return;
    }
    // The page may have closed while the marks went: the script it showed is still sent with
    // them, unless the user signed out or chose another school meanwhile.
    auto *controller = Di::tryFind<AssessmentController>();
    if (!controller || controller->session() != session)
        co_return;
    co_await controller->saveAnnotatedPDF(scriptId, role, document);
}

// Escape anywhere on the screen closes the AI panel (when open); otherwise it does nothing.
void MarkingScreen::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        if (m_aiPanelOpen)
            setAIPanelOpen(false);
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool MarkingScreen::aiPanelEnabled() const {
    const auto assessment = m_controller->currentAssessment.get();
    if (!assessment || !assessment->aiMarkingEnabled)
        return false;
    if (!assessment->memoPath.isEmpty() || assessment->memoExtracted)
        return true;
    const auto script = m_controller->currentLearnerScript.get();
    if (script && script->sections)
        for (const AssessmentSection &s : *script->sections)
            if (!s.modelAnswer.trimmed().isEmpty())
                return true;
    return false;
}

void MarkingScreen::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    refitColumns();
}

void MarkingScreen::refitColumns() {
    if (!m_aiBox)
        return;
    const bool wasOpen = m_aiPanelOpen;
    fitColumns(!m_aiBox->isHidden());
    if (m_aiPanelOpen != wasOpen)
        renderAIPanel(); // closed for want of room, or open again with room for it
}

void MarkingScreen::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    refitColumns();
}

void MarkingScreen::fitColumns(bool ai) {
    if (!m_viewerBox || !m_panelBox || !m_aiBox)
        return;
    // The script's column as it is once its document shows (the viewer may still be hidden).
    const int script = std::max(m_viewerBox->minimumSizeHint().width(), m_viewer->minimumSizeHint().width());
    const bool threeFit = script + m_panelBox->minimumWidth() + m_aiBox->minimumWidth() <= width();
    if (ai && !threeFit && !m_aiPanelChosen && isVisible()) {
        m_aiPanelOpen = false;
        m_aiPanelClosedForRoom = true;
        ai = false;
    } else if (!ai && threeFit && m_aiPanelClosedForRoom && !m_aiPanelChosen && isVisible()) {
        // The window grew: the panel, which starts open, is open again beside the script.
        m_aiPanelOpen = true;
        m_aiPanelClosedForRoom = false;
    }
    // The AI panel goes before the script comes back: shown beside it for a moment, the three
    // made the window as wide as they are (847 at 800) and it stayed so.
    if (!ai)
        m_aiBox->hide();
    m_viewerBox->setVisible(!ai || threeFit);
}

void MarkingScreen::setAIPanelOpen(bool open) {
    m_aiPanelChosen = true;
    m_aiPanelClosedForRoom = false;
    m_aiPanelOpen = open;
    renderAIPanel();
}

void MarkingScreen::focusSection(std::optional<int> sectionId) {
    m_focusedSectionId = sectionId;
    renderAIPanel();
    if (sectionId)
        if (QLineEdit *field = m_markFields.value(*sectionId))
            field->setCursorPosition(int(field->text().size()));
}

void MarkingScreen::adjustSection(int sectionId) {
    focusSection(sectionId);
    // Left on the button, the mark typed next went nowhere: the teacher had to find the field.
    QLineEdit *field = m_markFields.value(sectionId);
    if (!field || !field->isEnabled())
        return;
    for (QWidget *w = field->parentWidget(); w; w = w->parentWidget())
        if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
            scroll->ensureWidgetVisible(field);
            break;
        }
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll(); // the mark typed next replaces the one there
}

bool MarkingScreen::moveFocus(int sectionId, bool forward) {
    const auto script = m_controller->currentLearnerScript.get();
    if (!script || !script->sections)
        return false;
    QList<int> ids;
    for (const AssessmentSection &s : *script->sections)
        if (s.id)
            ids << *s.id;
    const int at = int(ids.indexOf(sectionId));
    if (at < 0)
        return false;
    const int target = at + (forward ? 1 : -1);
    if (target < 0 || target >= ids.size())
        return false;
    QWidget *had = window()->focusWidget();
    const QString from = QStringLiteral("ai_suggestion_") + QString::number(sectionId);
    const bool onCard = had && had->objectName() == from && qobject_cast<AISuggestionCard *>(had);
    focusSection(ids[target]);
    // Tab and Shift+Tab on a card take the keyboard with the highlight to the next card.
    if (onCard && m_aiPanel)
        if (QWidget *card = m_aiPanel->findChild<AISuggestionCard *>(QStringLiteral("ai_suggestion_") + QString::number(ids[target])))
            card->setFocus(Qt::TabFocusReason);
    return true;
}

void MarkingScreen::requestAISuggestions() {
    const auto script = m_controller->currentLearnerScript.get();
    if (script && script->id)
        fireAndForget(m_controller->requestAISuggestions(*script->id), QStringLiteral("AI suggestions"));
}

QString MarkingScreen::aiFooterText() const { return m_aiFooter ? m_aiFooter->text() : QString(); }

void MarkingScreen::renderAIPanel() {
    if (!m_aiBox)
        return;
    const bool enabled = aiPanelEnabled();
    // The keyboard in the panel stays in it: on the control of the same name, else on its card.
    // It waits on the screen meanwhile: the panel may go with the columns' fitting below.
    QWidget *had = window()->focusWidget();
    const bool panelHadKeyboard = m_aiPanel && had && m_aiPanel->isAncestorOf(had);
    QString cardName;
    for (QWidget *w = panelHadKeyboard ? had : nullptr; w && w != m_aiPanel; w = w->parentWidget())
        if (qobject_cast<AISuggestionCard *>(w))
            cardName = w->objectName();
    if (panelHadKeyboard)
        m_keyboard.note();
    // The columns first: a window too narrow for all three closes or makes room before the panel shows.
    fitColumns(enabled && m_aiPanelOpen);
    m_aiToggle->setVisible(enabled);
    m_aiToggle->setText(m_aiPanelOpen ? QStringLiteral("Hide AI panel") : QStringLiteral("Show AI panel"));
    m_aiToggle->setAccessibleName(m_aiToggle->text());
    m_aiToggle->setIcon(MaterialIcons::icon(m_aiPanelOpen ? MaterialIcons::chevronRight : AssessmentUi::Icon::sparkle, AssessmentUi::kPurple, 18));
    const auto script = m_controller->currentLearnerScript.get();
    const bool shown = enabled && m_aiPanelOpen && script;
    // Only this script's own request: one asked for the learner before (Next pressed while it was
    // read) showed this one as being read and kept its Get AI suggestions off.
    const bool requesting = shown && m_controller->isRequestingAI.get() && script->id && m_controller->aiRequestScriptId() == *script->id;
    if (m_aiPanel) {
        if (!shown && panelHadKeyboard && enabled)
            m_aiToggle->setFocus(Qt::OtherFocusReason); // closed: "Show AI panel" opens it again
        AssessmentUi::discard(m_aiPanel);
        m_aiPanel = nullptr;
        m_aiFooter = nullptr;
    }
    m_aiBox->setVisible(enabled && m_aiPanelOpen);
    // Cards that go (the panel closed, suggestions asked for anew) come back closed.
    if (!shown || requesting) {
        m_openReasonings.clear();
        m_openReadTexts.clear();
    }
    if (!shown)
        return;
    m_aiPanel = new QWidget;
    m_aiHost->addWidget(m_aiPanel);
    auto *col = new QVBoxLayout(m_aiPanel);
    col->setContentsMargins(0, 0, 0, 0);
    // Header.
    auto *head = new QHBoxLayout;
    auto *spark = MaterialIcons::label(AssessmentUi::Icon::sparkle, 20, AssessmentUi::kPurple, m_aiPanel);
    spark->setAccessibleName(QStringLiteral("AI Marker"));
    head->addWidget(spark);
    head->addWidget(AssessmentUi::label(QStringLiteral("AI Marker"), QStringLiteral("font-weight:bold;font-size:16px;"), m_aiPanel));
    auto *pill = AssessmentUi::chip(QStringLiteral("● Awaiting OCR"), QColor(0xEE, 0xEE, 0xEE), Qt::darkGray, m_aiPanel);
    pill->setToolTip(QStringLiteral("No OCR run yet"));
    head->addWidget(pill);
    head->addStretch(1);
    auto *close = new QToolButton(m_aiPanel);
    close->setIcon(MaterialIcons::icon(MaterialIcons::chevronRight, Qt::darkGray, 20));
    close->setToolTip(QStringLiteral("Close AI panel (Esc)"));
    close->setObjectName(QStringLiteral("aiPanelClose"));
    close->setAccessibleName(QStringLiteral("Close AI panel"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, [this] { setAIPanelOpen(false); });
    head->addWidget(close);
    col->addLayout(head);
    // Trigger.
    auto *trigger = new QPushButton(MaterialIcons::icon(AssessmentUi::Icon::sparkle, Qt::white, 18),
                                    requesting ? QStringLiteral("Reading handwriting…") : QStringLiteral("Get AI suggestions"), m_aiPanel);
    trigger->setObjectName(QStringLiteral("get_ai_suggestions_button"));
    trigger->setAccessibleName(QStringLiteral("Get AI suggestions"));
    trigger->setEnabled(!requesting);
    trigger->setStyleSheet(QStringLiteral("QPushButton{color:white;padding:8px;border-radius:8px;background:qlineargradient(x1:0,y1:0,x2:1,y2:0,"
                                          "stop:0 #6C4BD0,stop:1 #3F2A8A);}"));
    connect(trigger, &QPushButton::clicked, this, [this] { requestAISuggestions(); });
    col->addWidget(trigger);
    // Cards.
    auto *scroll = new QScrollArea(m_aiPanel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget;
    auto *listCol = new QVBoxLayout(list);
    listCol->setSpacing(14);
    const QList<AssessmentSection> sections = script->sections.value_or(QList<AssessmentSection>{});
    bool anySuggestion = false;
    for (const AssessmentSection &s : sections)
        anySuggestion = anySuggestion || s.aiSuggestedMark.has_value();
    if (requesting) {
        for (int i = 0; i < 3; ++i) {
            auto *shimmer = new QFrame(list);
            shimmer->setFixedHeight(140);
            shimmer->setStyleSheet(QStringLiteral("background:#EAE3FB;border-radius:14px;"));
            listCol->addWidget(shimmer);
        }
    } else if (anySuggestion) {
        const QMap<int, bool> accepted = m_controller->acceptedSections.get();
        for (const AssessmentSection &s : sections) {
            if (!s.aiSuggestedMark)
                continue;
            AISuggestionActions actions;
            const std::optional<int> id = s.id;
            QPointer<MarkingScreen> self(this);
            actions.onAdjust = [self, id] {
                if (self)
                    self->focusSection(id);
            };
            if (id) {
                const int sid = *id;
                actions.onGoToMark = [self, sid] {
                    if (self)
                        self->adjustSection(sid);
                };
                actions.onAccept = [self, sid] {
                    if (self)
                        fireAndForget(self->acceptAndFocus(sid), QStringLiteral("accept AI suggestion"));
                };
                actions.onExtractedTextChanged = [self, sid](const QString &text) {
                    if (self)
                        self->setCorrectedText(sid, text);
                };
                actions.onNext = [self, sid] { return self && self->moveFocus(sid, true); };
                actions.onPrevious = [self, sid] { return self && self->moveFocus(sid, false); };
                actions.onReasoningExpanded = [self, sid](bool open) {
                    if (!self)
                        return;
                    if (open)
                        self->m_openReasonings.insert(sid);
                    else
                        self->m_openReasonings.remove(sid);
                };
                actions.onExtractedTextExpanded = [self, sid](bool open) {
                    if (!self)
                        return;
                    if (open)
                        self->m_openReadTexts.insert(sid);
                    else
                        self->m_openReadTexts.remove(sid);
                };
            }
            AISuggestionOpen opened;
            opened.reasoning = id && m_openReasonings.contains(*id);
            opened.extractedText = id && m_openReadTexts.contains(*id);
            const bool isAccepted = s.acceptedAISuggestion || (id && accepted.value(*id, false));
            // A read text the teacher corrected is shown as corrected, and edited from there.
            AssessmentSection shownSection = s;
            for (const auto &[correctedId, text] : m_correctedTexts)
                if (id && correctedId == *id)
                    shownSection.aiExtractedText = text;
            listCol->addWidget(new AISuggestionCard(shownSection, isAccepted, id && m_focusedSectionId == id, actions, opened, list));
        }
    } else {
        auto *empty = new QLabel(QStringLiteral("<b>No AI suggestions yet</b><br>Tap \"Get AI suggestions\" to read this script with the AI marker."),
                                 list);
        empty->setObjectName(QStringLiteral("aiEmptyState"));
        empty->setWordWrap(true);
        empty->setAlignment(Qt::AlignCenter);
        empty->setStyleSheet(QStringLiteral("background:white;border:1px solid rgba(108,75,208,40);border-radius:12px;padding:16px;"));
        listCol->addWidget(empty);
    }
    listCol->addStretch(1);
    scroll->setWidget(list);
    col->addWidget(scroll, 1);
    int acceptedCount = 0;
    for (const AssessmentSection &s : sections)
        acceptedCount += s.acceptedAISuggestion ? 1 : 0;
    m_aiFooter = AssessmentUi::label(QStringLiteral("AI-accepted %1 of %2 · Tab/Space/Esc for keyboard").arg(acceptedCount).arg(sections.size()),
                                     QStringLiteral("background:#EAE3FB;padding:6px;"), m_aiPanel);
    m_aiFooter->setObjectName(QStringLiteral("aiFooter"));
    col->addWidget(m_aiFooter);
    m_keyboard.restore();
    if (panelHadKeyboard && window()->focusWidget() == this) {
        // Its control is off now (an accepted suggestion's Accept) or folded away: its card takes it.
        QWidget *card = cardName.isEmpty() ? nullptr : m_aiPanel->findChild<QWidget *>(cardName);
        (card ? card : trigger)->setFocus(Qt::OtherFocusReason);
    }
}

QCoro::Task<> MarkingScreen::acceptAndFocus(int sectionId) {
    QPointer<MarkingScreen> alive(this);
    const std::optional<int> acceptedOn = m_shownScriptId;
    const bool accepted = co_await m_controller->acceptAISuggestion(sectionId);
    if (!alive)
        co_return;
    // Confirmed after Next or Previous: the sections shown now are another learner's, whose text
    // typed there (a refused one with its message) and highlight are theirs.
    if (!accepted || m_shownScriptId != acceptedOn)
        co_return;
    // The accepted mark is the section's now: a text typed before (refused, or emptied) no longer
    // stands in for it (a refused one stayed red and kept Save refused).
    m_refused.remove(sectionId);
    if (m_markTexts.remove(sectionId) > 0)
        syncMarkFields();
    focusSection(sectionId);
}
