#include "views/classroom/roll_call_page.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "controllers/classroom/classroom_texts.h"
#include "controllers/classroom/learner_actions.h"
#include "controllers/classroom/roll_call.h"
#include "controllers/learners/class_controller.h"
#include "controllers/learners/sa_sams_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "ui/after_frame.h"
#include "ui/navigator.h"
#include "utils/gateway/sent_for.h"
#include "utils/k_toasties.h"
#include "utils/top_snack_bar.h"
#include "views/classroom/absent_reason_drop.h"
#include "views/classroom/class_menu_popup.h"
#include "views/classroom/classroom_ui.h"
#include "views/classroom/learner_grid.h"
#include "views/classroom/mark_absent_page.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/input/custom_input_bar.h"
#include "widgets/kit_keyboard.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"
#include "widgets/style/app_style.h"

namespace roll_call_page_detail {
const PageRegistry::Add page(QStringLiteral("/rollCallPage"), [](const RouteCtx &) { return new RollCallPage(); });

using ClassroomTexts::tr;
const QColor kGreen = QColor(0x5C, 0xB7, 0x5C);
const QColor kRed = QColor(0xA5, 0x1A, 0x10);

ClassController *classes() { return Di::tryFind<ClassController>(); }

void closeOverlay() {
    if (Navigator::instance().isOverlayOpen())
        KPopup::closeTop();
}

void openMarkAbsent(const QList<LearnersModal> &learners, bool signOut, std::shared_ptr<MarkAbsentForm::Picks> picks = {}) {
    std::function<QWidget *()> build = [learners, signOut, picks] {
        return new MarkAbsentPage(learners, signOut, std::nullopt, std::nullopt, picks);
    };
    fireAndForget(Navigator::instance().push(build), QStringLiteral("mark absent"));
}

// The cards as the class page shows its learners: a tap changes the learner's status in the
// class's list (marked present, mark removed), and the card is drawn and said with it.
QList<LearnersModal> withStatusesNow(QList<LearnersModal> rows) {
    auto *c = classes();
    if (!c)
        return rows;
    const QList<LearnersModal> &now = c->gLearnesList.get();
    QHash<QString, qsizetype> at;
    for (qsizetype i = 0; i < now.size(); ++i)
        if (!now[i].id.isEmpty())
            at.insert(now[i].id, i);
    for (LearnersModal &l : rows)
        if (const auto it = at.constFind(l.id); !l.id.isEmpty() && it != at.constEnd())
            l = now[*it];
    return rows;
}

QLabel *countBox(const QString &name, const QColor &fill) {
    auto *l = new QLabel;
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    l->setMinimumWidth(72);
    // White counts on the light green or grey read at 2.5:1: the fill is darkened until they read.
    const QColor under = KitColors::darkenedToRead(fill, KitColors::white);
    l->setStyleSheet(QStringLiteral("QLabel{background:%1;color:white;border-radius:6px;padding:8px 12px;font-weight:600;}").arg(under.name()));
    return l;
}

QFrame *divider(Qt::Orientation o = Qt::Horizontal) {
    auto *f = new QFrame;
    f->setFrameShape(o == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    f->setStyleSheet(QStringLiteral("color:#222;"));
    return f;
}

// All present: the roll call is sent after the page has closed; "all present" only once the
// backend has it (the failure toast otherwise), and the class page reloads either way.
// The class's "Roll Call Done" and the toast only once the school has the present learners.
// The teacher and school are those of the roll call, taken when Done was pressed. A failure
// after a school switch names the school it was for; after a sign-out nothing is said.
QCoro::Task<> finishAllPresent(QString presentIds, int count, QString classId, QString teacherId, SentFor sentFor) {
    const ClassService::Sent sent = co_await RollCallSession::sendPresent(presentIds, count);
    if (sent.ok) {
        if (auto *c = classes())
            fireAndForget(c->addClassActivities(classId, teacherId, sentFor.school), QStringLiteral("class activities"));
        // Kept offline, the school does not have it yet: not "completed".
        if (sentFor.stillHere()) { // not over the next school, nor to the next user
            if (sent.queued)
                TopSnackBar::success(QStringLiteral("Saved offline"), RollCallSession::savedOfflineText());
            else
                KToasties::successful(ClassroomTexts::tr("Roll call completed - all present"));
        }
    }
    RollCallReporting::requestClassReload();
}

// The ids count as taken while they are on their way (Done again from back here does not send them
// a second time); a send that fails gives them back to be sent again.
QCoro::Task<> sendBeforeReporting(QString presentIds, int count, QPointer<RollCallSession> session, SentFor sentFor) {
    const ClassService::Sent sent = co_await RollCallSession::sendPresent(presentIds, count);
    if (!sent.ok && session)
        session->forgetTaken(presentIds);
    // Kept offline, the school does not have the present learners yet: said over the absence page.
    if (sent.queued && sentFor.stillHere())
        TopSnackBar::success(QStringLiteral("Saved offline"), RollCallSession::savedOfflineText());
    Console::line(QStringLiteral("addLearnerRollCall: ") +
                  (sent.queued ? QStringLiteral("kept offline") : sent.ok ? QStringLiteral("sent") : QStringLiteral("failed")));
}
} // namespace roll_call_page_detail

RollCallPage::RollCallPage(QList<LearnersModal> learners, bool isSignOutAtOffice, QWidget *parent)
    : QWidget(parent), m_session(new RollCallSession(this)), m_reporting(!learners.isEmpty()), m_signOut(isSignOutAtOffice),
      m_recordTime(LearnerActions::getCurretnTimeDateString(Clock::now())) {
    setObjectName(QStringLiteral("rollCallPage"));
    if (m_reporting) {
        m_unselected = learners;
        m_toReport = learners;
        buildReportingPanel();
    } else {
        buildListMode();
        fireAndForget(m_session->load(), QStringLiteral("roll call class"));
    }
    afterFrame(this, [] {
        if (auto *s = Di::tryFind<SaSamsController>())
            fireAndForget(s->fetchSasamsAbsentReasonsDropdown(), QStringLiteral("absence reasons"));
    });
}

void RollCallPage::buildListMode() {
    using namespace roll_call_page_detail;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    // The kit's search bar, as on the menu page: a bare white line edit on the header read as a label.
    auto *searchBar = new CustomInputBar(QStringLiteral("Search"), nullptr, {});
    searchBar->setObjectName(QStringLiteral("rollCallSearchBar"));
    searchBar->layout()->setContentsMargins(0, 0, 0, 0); // as wide as the counts under it
    m_search = searchBar->input();
    m_search->setObjectName(QStringLiteral("rollCallSearch"));
    m_search->setAccessibleName(QStringLiteral("Search learners"));
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::textChanged, m_session, &RollCallSession::setSearch);

    auto *summary = new QWidget;
    summary->setObjectName(QStringLiteral("rollCallSummary"));
    summary->setAttribute(Qt::WA_StyledBackground, true);
    summary->setStyleSheet(QStringLiteral("#rollCallSummary{background:white;border-radius:8px;}"));
    auto *row = new QHBoxLayout(summary);
    m_marked = countBox(QStringLiteral("rollCallMarked"), kGreen);
    m_unmarked = countBox(QStringLiteral("rollCallUnmarked"), QColor(0x9E, 0x9E, 0x9E));
    row->addWidget(m_marked);
    row->addWidget(m_unmarked);
    row->addWidget(divider(Qt::Vertical));
    // On the green darkened as the counts' boxes are: white "Done" read at 2.5:1 on the light one.
    QPushButton *doneButton = ClassroomUi::button(ClassroomTexts::tr("Done"), QStringLiteral("rollCallDone"),
                                                  KitColors::darkenedToRead(kGreen, KitColors::white), [this] { done(); });
    row->addWidget(doneButton, 1);

    m_empty = ClassroomUi::label(QStringLiteral("Loading..."), 13, KitColors::mutedText);
    m_empty->setObjectName(QStringLiteral("rollCallNotice"));
    m_empty->setAlignment(Qt::AlignCenter);

    // A failed load offers another try; the page stays until the class is known.
    m_retry = ClassroomUi::button(QStringLiteral("Retry"), QStringLiteral("rollCallRetry"), ClassroomUi::kBrand, [this] {
        // Retry hides while the class is read again: the keyboard waits on the page (it went on to
        // Back, which the next Space pressed) and comes back to what the answer shows.
        if (m_retry->hasFocus())
            KitKeyboard::parkOn(this);
        fireAndForget(m_session->load(), QStringLiteral("roll call class retry"));
    });
    m_retry->setVisible(false);

    m_grid = new LearnerGridView;
    m_grid->setObjectName(QStringLiteral("rollCallGrid"));
    m_grid->setAccessibleName(QStringLiteral("Learners: Space or Enter marks present or removes the mark"));
    m_grid->setFitContent(true);
    m_grid->setCentred(true); // as learner management's: no empty strip at the right of the cards
    // A card here opens nothing: Enter marks it as Space and a tap do.
    m_grid->setEnterTaps(true);
    m_grid->delegate()->setUnselectedColor(kRed);
    QPointer<RollCallSession> session(m_session);
    m_grid->gridModel()->setSelectedCheck([session](const LearnersModal &l) { return session && session->isMarked(l.id); });
    connect(m_grid, &LearnerGridView::tapped, this, [this](int row) {
        const LearnerGridModel *grid = m_grid->gridModel();
        if (row >= 0 && row < grid->rowCount())
            m_session->toggle(grid->at(row));
    });

    auto *menu = new QToolButton;
    menu->setObjectName(QStringLiteral("rollCallMenu"));
    MaterialIcons::setButtonIcon(menu, MaterialIcons::menu, Qt::white);
    menu->setToolTip(ClassroomTexts::tr("Options"));
    menu->setAccessibleName(ClassroomTexts::tr("Options"));
    menu->setFocusPolicy(Qt::StrongFocus);
    menu->setStyleSheet(QStringLiteral("QToolButton{color:white;background:transparent;border:none;font-size:20px;}"
                                       "QToolButton:focus{border:1px solid white;}"));
    connect(menu, &QToolButton::clicked, this, [this] { openMenu(); });

    auto *c = classes();
    const QString className = c ? c->selectedClass.get().vakPrefix : QString();
    CustomAppBarOptions o;
    o.childrenFixed = {{searchBar, summary}};
    o.children = QList<QWidget *>{m_empty, m_retry, m_grid};
    o.optionMenu = menu;
    outer->addWidget(new CustomAppBar(ClassroomTexts::tr("Roll Call") + QStringLiteral(" | ") + className, std::move(o), this));

    connect(m_session, &Notifier::changed, this, [this] { refreshList(); });
    if (c)
        connect(c, &Notifier::changed, this, [this] { refreshList(); });
    refreshList();
}

void RollCallPage::refreshList() {
    const QList<LearnersModal> shown = m_session->shown();
    m_grid->gridModel()->setLearners(roll_call_page_detail::withStatusesNow(shown));
    m_grid->gridModel()->refreshSelection();
    const int marked = m_session->markedCount();
    const int total = m_session->totalCount();
    m_marked->setText(QString::number(marked) + QStringLiteral(" / ") + QString::number(total));
    m_unmarked->setText(QString::number(total - marked));
    // Read out alone, "2 / 3" and "1" say nothing of what they count.
    m_marked->setAccessibleName(QStringLiteral("Marked present: %1 of %2").arg(marked).arg(total));
    m_unmarked->setAccessibleName(QStringLiteral("Not marked: %1").arg(total - marked));
    m_empty->setVisible(!m_session->loaded() || shown.isEmpty());
    auto *c = roll_call_page_detail::classes();
    const bool noClass = !c || c->selectedClass.get().id.isEmpty();
    const bool failed = !noClass && !m_session->loaded() && m_session->loadFailed();
    m_empty->setText(noClass                 ? ClassroomTexts::tr("Please select a class")
                     : failed               ? QStringLiteral("Failed to load learners")
                     : !m_session->loaded() ? QStringLiteral("Loading...")
                                          : (m_session->searchText().isEmpty() ? QStringLiteral("No learners in this class")
                                                                           : QStringLiteral("No learner matches the search")));
    m_retry->setVisible(failed);
    m_grid->setVisible(m_session->loaded() && !shown.isEmpty()); // no empty white panel under the notice
    if ((failed || m_session->loaded()) && window()->focusWidget() == this && KitKeyboard::parkedAfterPress(this)) {
        KitKeyboard::clearParked(this);
        if (failed)
            m_retry->setFocus(Qt::OtherFocusReason);
        else if (m_grid->isVisibleTo(this))
            m_grid->setFocus(Qt::OtherFocusReason);
        else
            m_search->setFocus(Qt::OtherFocusReason);
    }
}

void RollCallPage::openMenu() {
    QPointer<RollCallPage> self(this);
    KClassMenuPopUp::open(roll_call_page_detail::tr("Options"), m_session->rollcallList(),
                          [self] {
                              if (self)
                                  self->m_session->selectAll();
                              KPopup::closeTop();
                          },
                          {});
}

RollCallPage::~RollCallPage() {
    if (!m_reporting)
        m_session->undoUnsent();
}

void RollCallPage::done() {
    using namespace roll_call_page_detail;
    if (!m_session->loaded()) {
        // The class's learners are not known yet: nothing may be reported, least of all "all present".
        if (m_session->loadFailed())
            KToasties::error(QStringLiteral("Failed to load learners"));
        return;
    }
    if (auto *c = classes(); !c || c->selectedClass.get().id.isEmpty()) {
        // No class, no roll call: nothing was taken, so nothing is reported as done.
        KToasties::error(ClassroomTexts::tr("Please select a class"));
        return;
    }
    m_unselected = m_session->learnersToReport();
    // Learners the absence page recorded already (Back after some of its records failed) are
    // not handed over again: a second press would record them twice.
    m_unselected.removeIf([this](const LearnersModal &l) { return m_absencePicks->recorded.contains(l.id); });
    m_toReport = m_unselected;
    const QString ids = m_session->presentIdsToSend();
    const int count = m_session->toSendCount();
    m_session->keepMarks(); // sent now; a refusal reloads the class
    if (!m_unselected.isEmpty()) {
        // The present learners go right after this step; the mark absent page opens first.
        m_session->noteTaken(ids);
        QPointer<RollCallSession> session(m_session);
        const SentFor sentFor = SentFor::now();
        QTimer::singleShot(0, qApp, [ids, count, session, sentFor] {
            fireAndForget(sendBeforeReporting(ids, count, session, sentFor), QStringLiteral("roll call"));
        });
        openMarkAbsent(m_toReport, m_signOut, m_absencePicks);
        return;
    }
    const QString classId = roll_call_page_detail::classes()->selectedClass.get().id; // checked above
    const QString teacherId = LearnerActions::teacherId();
    const SentFor sentFor = SentFor::now();
    Navigator::instance().back();
    QTimer::singleShot(0, qApp, [ids, count, classId, teacherId, sentFor] {
        fireAndForget(finishAllPresent(ids, count, classId, teacherId, sentFor), QStringLiteral("roll call"));
    });
}

// ---- reporting panel ---------------------------------------------------------------------------

void RollCallPage::buildReportingPanel() {
    using namespace roll_call_page_detail;
    auto *col = new QVBoxLayout(this);
    col->addWidget(divider());
    QLabel *heading = ClassroomUi::label(ClassroomTexts::tr("Learners not selected needs to be reported"), 13);
    heading->setObjectName(QStringLiteral("reportHeading"));
    col->addWidget(heading);
    QVBoxLayout *body = nullptr;
    col->addWidget(ClassroomUi::section(ClassroomTexts::tr("Learners"), QStringLiteral("reportLearnersSection"), true, &body));
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumHeight(35);
    scroll->setMaximumHeight(300);
    auto *cards = new QWidget;
    cards->setObjectName(QStringLiteral("reportCards"));
    cards->setStyleSheet(QStringLiteral("QPushButton{background:white;border:2px solid #F2F2F2;border-radius:8px;padding:10px;text-align:left;}"
                                        "QPushButton[reportChosen=\"true\"]{border:3px solid #5CB75C;}"
                                        "QPushButton:focus{border-style:dashed;}"));
    m_reportCards = new QVBoxLayout(cards);
    m_reportKeyboard = KeyboardKeeper(cards);
    scroll->setWidget(cards);
    body->addWidget(scroll);
    col->addWidget(divider());
    auto *c = classes();
    const bool sasams = c && RollCallReporting::reportsToSasams(c->selectedClass.get());
    QPushButton *action = sasams ? ClassroomUi::button(ClassroomTexts::tr("Absent"), QStringLiteral("reportButton"), kRed, [this] { report(); })
                                 : ClassroomUi::button(ClassroomTexts::tr("Sign out at office with a reason"), QStringLiteral("reportButton"),
                                                       ClassroomUi::kBrand, [this] { report(); });
    col->addWidget(action);
    refreshReportCards();
}

void RollCallPage::refreshReportCards() {
    // A card pressed from the keyboard goes with the rebuild; each card keeps its name (its place in
    // the list), so the new one takes the keyboard back.
    m_reportKeyboard.note();
    LayoutReset::clear(m_reportCards);
    for (int i = 0; i < m_unselected.size(); ++i)
        m_reportCards->addWidget(reportCard(i));
    m_reportCards->addStretch(1);
    m_reportKeyboard.restore();
}

QPushButton *RollCallPage::reportCard(int i) {
    const LearnersModal l = m_unselected[i];
    bool chosen = false;
    for (const LearnersModal &r : m_toReport)
        chosen = chosen || r.id == l.id;
    const QString name = l.fullName.trimmed().isEmpty() ? (l.name + QLatin1Char(' ') + l.surname).trimmed() : l.fullName;
    auto *card = new QPushButton(name);
    card->setObjectName(QStringLiteral("reportCard%1").arg(i));
    card->setAccessibleName(name + (chosen ? QStringLiteral(", to report") : QStringLiteral(", not reported")));
    card->setFocusPolicy(Qt::StrongFocus);
    card->setAutoDefault(true);
    // Drawn by the list's one style sheet: a sheet of its own on each of a grade's hundreds of
    // cards made the panel slow to open.
    card->setProperty("reportChosen", chosen);
    connect(card, &QPushButton::clicked, this, [this, l] { toggleReport(l); });
    ++m_reportCardBuilds;
    return card;
}

void RollCallPage::refreshReportCard(const QString &learnerId) {
    qsizetype at = -1;
    for (qsizetype i = 0; i < m_unselected.size() && at < 0; ++i)
        if (m_unselected[i].id == learnerId)
            at = i;
    QLayoutItem *item = at >= 0 && at < m_reportCards->count() ? m_reportCards->itemAt(int(at)) : nullptr;
    QWidget *old = item ? item->widget() : nullptr;
    if (!old) {
        refreshReportCards();
        return;
    }
    m_reportKeyboard.note();
    QPushButton *card = reportCard(int(at));
    delete m_reportCards->replaceWidget(old, card);
    LayoutReset::discard(old);
    // In its place in the Tab order: before the next card, the last one before the panel's button.
    QLayoutItem *next = m_reportCards->itemAt(int(at) + 1);
    QWidget *before = next && next->widget() ? next->widget() : findChild<QWidget *>(QStringLiteral("reportButton"));
    LayoutReset::tabBefore({card}, before);
    m_reportKeyboard.restore();
}

void RollCallPage::toggleReport(const LearnersModal &learner) {
    const qsizetype before = m_toReport.size();
    m_toReport.removeIf([&](const LearnersModal &l) { return l.id == learner.id; });
    if (m_toReport.size() == before)
        m_toReport << learner;
    // The card is built again after this click has been handled.
    QTimer::singleShot(0, this, [this, id = learner.id] { refreshReportCard(id); });
}

void RollCallPage::report() {
    using namespace roll_call_page_detail;
    auto *c = classes();
    if (c && RollCallReporting::reportsToSasams(c->selectedClass.get())) {
        openReasonSheet();
        return;
    }
    if (m_toReport.isEmpty()) {
        const QString problem = ClassroomTexts::tr("Please select learners to mark as absent");
        KToasties::error(problem);
        // The learners' cards are where they are chosen: the first takes the keyboard and says why.
        QLayoutItem *first = m_reportCards ? m_reportCards->itemAt(0) : nullptr;
        if (first && first->widget())
            KitKeyboard::toRefusedField(first->widget(), problem);
        return;
    }
    const QList<LearnersModal> learners = m_toReport;
    const bool signOut = m_signOut;
    closeOverlay();
    openMarkAbsent(learners, signOut);
}

void RollCallPage::openReasonSheet() {
    using namespace roll_call_page_detail;
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("reasonSheet"));
    auto *col = new QVBoxLayout(sheet);
    auto *sasams = Di::tryFind<SaSamsController>();
    const std::optional<SasamsAbsentReasonsModel> selected = sasams ? sasams->selectedReason.get() : std::nullopt;
    auto *reason = new KDropDown(AbsentReasonDrop::texts(), [](const QString &text) { AbsentReasonDrop::choose(text); },
                                 selected ? selected->reason : QString(), ClassroomTexts::tr("Reason"));
    reason->setObjectName(QStringLiteral("reasonDropDown"));
    if (sasams)
        connect(&sasams->absentReasons, &Notifier::changed, reason, [reason] { reason->setItems(AbsentReasonDrop::texts()); });
    col->addWidget(reason);
    AbsentReasonDrop::addFailedLine(col);
    const QList<LearnersModal> learners = m_toReport;
    const QString recordTime = m_recordTime;
    const QPointer<KDropDown> reasonGuard(reason);
    col->addWidget(ClassroomUi::button(ClassroomTexts::tr("Add"), QStringLiteral("reasonAdd"), ClassroomUi::kBrand, [learners, recordTime, reasonGuard] {
        auto *s = Di::tryFind<SaSamsController>();
        const std::optional<SasamsAbsentReasonsModel> chosen = s ? s->selectedReason.get() : std::nullopt;
        if (!chosen || chosen->reason.isEmpty()) {
            const QString problem = ClassroomTexts::tr("Please select a reason");
            KToasties::error(problem);
            KitKeyboard::toRefusedField(reasonGuard, problem);
            return;
        }
        const QString ids = RollCallReporting::absentLIDs(learners);
        if (ids.isEmpty()) {
            KToasties::error(ClassroomTexts::tr("Please select learners to mark as absent"));
            return;
        }
        bool numeric = false;
        const int reasonId = chosen->reasonId.trimmed().toInt(&numeric);
        const SasamsAbsentReasonsModel r = *chosen;
        closeOverlay(); // the sheet
        closeOverlay(); // the reporting pop-up
        RollCallReporting::rollcallAbsentWithReason(numeric ? reasonId : 0, recordTime, ids, learners, r.reason, recordTime);
    }));
    fireAndForget(KPopup::kShowBottomSheet(sheet), QStringLiteral("reason sheet"));
}
