/*
 * Shows a teacher's classes for one year and term as cards grouped by marks status, and opens a
 * class for marks capture or marks setup. Data comes in through fetchClassesData, which stores the
 * reply in m_shown and m_failed. render then rebuilds the whole body from those fields, m_loading
 * and m_filter, so a change of state is drawn by setting the fields first and calling render
 * after. A filter change redraws from m_shown without a new request, while a change of year or
 * term, a refresh or a return from an opened class reads again. Every coroutine here holds a
 * QPointer to the page and, where it awaits a reply, a SentFor taken beforehand, and checks them
 * before touching members.
 */
#include "views/marks/marks_overview_page.h"

#include <QScopeGuard>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "controllers/learners/class_controller.h"
#include "controllers/marks/marks_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "services/marks/marks_reports_service.h"
#include "ui/navigator.h"
#include "utils/gateway/sent_for.h"
#include "utils/top_snack_bar.h"
#include "views/marks/marks_ui.h"
#include "views/marks/marks_v2_page.h"
#include "widgets/builders/k_flow_layout.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/kit_nav.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/k_elided_label.h"
#include "widgets/utils/layout_reset.h"

namespace marks_overview_page_detail {
// Constructed while the program's static objects are set up, so the route is registered without a
// call from elsewhere. The lambda builds a new page each time it is run, with no parent given
// here.
const PageRegistry::Add route(QStringLiteral("/marksOverview"), [](const RouteCtx &) { return new MarksOverviewPage(); });

using MarksUi::hex;
using MarksUi::label;
// A status colour as text on `behind`, or as the fill under white text: the deep orange and
// orange of the palette read at 3.2 and 3.8:1 on white, so they take a darker shade that reads.
QColor ink(const QColor &c, const QColor &behind = Qt::white) { return KitColors::darkenedToRead(c, behind); }
// Built from a plain RGB number, which QColor takes as opaque. The subject chips in classCard
// spell the same blue as #3279B6 in their style sheet, so a change here has to be made there too.
const QColor kBlue(0x3279B6), kSlate(0x546E7A);
// What tells one card from another: a register class's lessons are listed each with the class's
// id, named by their subject ("Afrikaans 4A"), and a class may be listed once per teacher.
QString cardKey(const ClassMarksStatus &c) {
    // An empty field still keeps its place between the line breaks: class 12 with no subject,
    // named 4A, of teacher 7 gives "12", "", "4A", "7" on four lines. classCard stores the result
    // under KeyboardKeeper::kKey, so it has to come out the same for the same class each time the
    // body is rebuilt.
    return QStringList{c.klasId, c.subjectIds, c.className, c.teacherId}.join(QLatin1Char('\n'));
}
// Each status group's icon beside its heading.
char16_t groupIcon(const QString &key) {
    if (key == QLatin1String("marksComplete"))
        return MaterialIcons::checkCircle;
    if (key == QLatin1String("marksIncomplete"))
        return 0xe745; // edit_note
    if (key == QLatin1String("setupDone"))
        return 0xe862; // assignment_turned_in
    if (key == QLatin1String("noSetup"))
        return MaterialIcons::cancel;
    // Reached by every key not named above. classCard relies on this when it passes "noSubject"
    // for the "No Subject" chip, and a new status group would show this icon until it gets a case
    // of its own.
    return 0xe16f; // link_off
}
// A card's state chip: the icon and the word, white on the state's colour.
QWidget *stateChip(char16_t icon, const QString &text, const QColor &fill) {
    auto *chip = new QWidget();
    chip->setObjectName(QStringLiteral("overviewStateChip"));
    chip->setAttribute(Qt::WA_StyledBackground);
    // The rule is tied to the object name so that the fill and rounded corners stay on the chip
    // itself. A rule without a selector would also reach the icon and text labels inside it.
    chip->setStyleSheet(QStringLiteral("#overviewStateChip { background: %1; border-radius: 6px; }").arg(hex(fill)));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(5, 1, 6, 1);
    row->setSpacing(3);
    row->addWidget(MaterialIcons::label(icon, 11, Qt::white));
    row->addWidget(label(text, QStringLiteral("color: white; font-size: 10px;")));
    return chip;
}
} // namespace marks_overview_page_detail

// Builds the fixed frame (app bar, filter bar, scroll area) once; only the contents of m_body are
// replaced later. The order matters: m_term must exist before fillTerms, and m_body, m_bodyLayout
// and m_keyboard before the first render, which uses them all.
MarksOverviewPage::MarksOverviewPage(QWidget *parent) : QWidget(parent) {
    using namespace marks_overview_page_detail;
    setObjectName(QStringLiteral("marksOverviewPage"));
    m_selectedYear = QString::number(Clock::now().date().year());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new PlainAppBar(QStringLiteral("My Classes - Marks Overview"), true, {}, this));
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget();
    page->setObjectName(QStringLiteral("overviewBody"));
    page->setStyleSheet(QStringLiteral("#overviewBody { background: #F5F6FA; }"));
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(16, 12, 16, 16);
    col->setSpacing(12);

    auto *filterBar = new QWidget();
    filterBar->setObjectName(QStringLiteral("overviewFilters"));
    filterBar->setStyleSheet(QStringLiteral("#overviewFilters { background: white; border-radius: 10px; }"));
    auto *frow = new QHBoxLayout(filterBar);
    m_year = new QComboBox();
    m_year->setObjectName(QStringLiteral("overviewYear"));
    m_year->setAccessibleName(QStringLiteral("Year"));
    m_year->setPlaceholderText(QStringLiteral("Year"));
    m_year->setFixedWidth(110);
    const int year = Clock::now().date().year();
    // Last year and this year, in that order, so index 1 is the current year and agrees with
    // m_selectedYear set above. In 2025 the list is "2024", "2025" with "2025" chosen.
    m_year->addItems({QString::number(year - 1), QString::number(year)});
    m_year->setCurrentIndex(1);
    m_term = new QComboBox();
    m_term->setObjectName(QStringLiteral("overviewTerm"));
    m_term->setAccessibleName(QStringLiteral("Term"));
    m_term->setPlaceholderText(QStringLiteral("Term"));
    m_term->setFixedWidth(150);
    fillTerms();
    auto *refresh = new QPushButton(QStringLiteral("Refresh"));
    refresh->setObjectName(QStringLiteral("overviewRefresh"));
    refresh->setAccessibleName(QStringLiteral("Refresh"));
    refresh->setIcon(MaterialIcons::icon(0xe5d5, kBlue, 18));
    frow->addWidget(m_year);
    frow->addWidget(m_term);
    frow->addWidget(refresh);
    frow->addStretch(1);
    col->addWidget(filterBar);
    m_body = new QWidget();
    m_bodyLayout = new QVBoxLayout(m_body);
    // Bound to m_body, which lives as long as the page, and not to any widget inside it, since
    // those are replaced on every render.
    m_keyboard = KeyboardKeeper(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(12);
    col->addWidget(m_body);
    col->addStretch(1);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);

    // The activated signal comes from a choice by the user, not from setCurrentIndex. That is why
    // fillTerms can refill the term box, and the constructor can preselect a year, without
    // starting a request.
    connect(m_year, &QComboBox::activated, this, [this](int) {
        m_selectedYear = m_year->currentText();
        fireAndForget(fetchClassesData(), QStringLiteral("marks overview"));
    });
    connect(m_term, &QComboBox::activated, this, [this](int i) {
        // Terms are counted from 1 and combo box rows from 0, so the third row stands for term 3.
        m_selectedTerm = i + 1;
        fireAndForget(fetchClassesData(), QStringLiteral("marks overview"));
    });
    connect(refresh, &QPushButton::clicked, this, [this] { fireAndForget(fetchClassesData(), QStringLiteral("marks overview")); });
    render();
    fireAndForget(loadConfig(), QStringLiteral("marks overview"));
    // Another school entered with the page open: the classes shown (or a read still out, dropped
    // as the last school's) were the last school's teacher's, so the new school's terms and classes are read.
    ChannelController::onSchoolEntered(this, [this] { fireAndForget(loadConfig(), QStringLiteral("marks overview")); });
}

// Takes a term counted from 1. The list of names may be shorter than the number of terms: with the
// single name "Autumn", term 1 reads "Autumn" and term 2 falls back to "Term 2".
QString MarksOverviewPage::termLabel(int term) const {
    if (term >= 1 && term <= m_termNames.size())
        return m_termNames[term - 1];
    return QStringLiteral("Term ") + QString::number(term);
}

void MarksOverviewPage::fillTerms() {
    m_term->clear();
    for (int t = 1; t <= m_termCount; ++t)
        m_term->addItem(termLabel(t));
    // The upper bound is m_termCount - 1, and std::clamp is undefined when its upper bound lies
    // below the lower one, so m_termCount must be at least 1. loadConfig ensures this for the
    // values it stores. With 4 terms and term 3 selected the index is 2.
    m_term->setCurrentIndex(std::clamp(m_selectedTerm - 1, 0, m_termCount - 1));
}

// Gives an empty string when no UserController is registered; fetchClassesData turns an empty id
// into an unset teacher argument and does not send it as text.
QString MarksOverviewPage::teacherId() const {
    auto *users = Di::tryFind<UserController>();
    return users ? users->teacherRecord.get().id : QString();
}

// Reads the school's terms and the classes side by side, then draws again because the term names
// also appear in the body's messages. It runs when the page is built and again when another school
// is entered.
QCoro::Task<> MarksOverviewPage::loadConfig() {
    QPointer<MarksOverviewPage> alive(this);
    const SentFor sentFor = SentFor::now();
    // A QCoro task starts running as soon as it is called, so the classes are already being
    // fetched while the configuration below is awaited. Awaiting this call directly would put the
    // two requests one after the other.
    QCoro::Task<> classes = fetchClassesData();
    co_await MarksController::ensure().loadSchoolMarksConfig();
    // Answered after a sign-out or a change of school: the terms held then are the last school's.
    if (!alive || !sentFor.stillHere())
        co_return;
    if (auto *c = Di::tryFind<ClassController>()) {
        // Without a stored count four terms are assumed, and a count of 0 becomes 1 so that the
        // term box has an entry and the clamp in fillTerms stays valid.
        m_termCount = std::max(1, c->marksTerms.value_or(4));
        m_termNames = c->marksTermNames.value_or(QStringList());
    }
    fillTerms();
    render();
    // The task is awaited last so that the caller's fireAndForget covers both reads. The terms are
    // on screen by then, however long the classes take.
    co_await std::move(classes);
}

// Shows the loading bar, asks for the classes of the selected year and term, and draws the
// outcome. Several calls may overlap; only the latest one may change the page, which the number
// taken from m_classesAsked decides.
QCoro::Task<> MarksOverviewPage::fetchClassesData() {
    QPointer<MarksOverviewPage> alive(this);
    m_loading = true;
    render();
    const QString tid = teacherId();
    std::optional<QString> teacher;
    if (!tid.isEmpty())
        teacher = tid;
    // The request wants the word and number without a space, such as "Term2". This is separate
    // from termLabel, whose text is for display and may be a name set by the school.
    const QString term = QStringLiteral("Term") + QString::number(m_selectedTerm);
    // Each call takes the next number. If term 2 is asked for as number 5 and term 3 as number 6,
    // the reply to 5 finds m_classesAsked at 6 and is dropped, whichever reply arrives first. The
    // dropped call leaves m_loading set, because request 6 is still out or has already cleared it.
    const quint64 asked = ++m_classesAsked;
    const SentFor sentFor = SentFor::now();
    const Json reply = co_await MarksReportsService::fetchClassMarksStatus(m_selectedYear, true, teacher, term);
    if (!alive)
        co_return;
    if (asked != m_classesAsked)
        co_return; // a newer term or year was asked for meanwhile: its reply decides
    if (!sentFor.stillHere())
        co_return; // the last school's (or user's) classes are not shown at the school shown now
    m_loading = false;
    // Whether the key exists is asked first because reading a missing key from a const Json object
    // is not allowed. The conditional yields a temporary value, which the const reference keeps
    // alive to the end of the function.
    const Json &success = reply.contains("success") ? reply["success"] : Json();
    // Refused, failed or unreadable: the classes are not known, which is not "no classes".
    m_failed = !(success.is_boolean() && success.get<bool>() && reply.contains("data") && !reply["data"].is_null());
    // A reply that has data but no "classes" entry is not a failure: the rules are given a null
    // value to read. On failure m_shown is emptied, so classes of an earlier year or term are not
    // left behind under the new selection.
    if (!m_failed)
        m_shown = MarksOverviewRules::read(reply["data"].is_object() && reply["data"].contains("classes") ? reply["data"]["classes"] : Json());
    else
        m_shown.clear();
    render();
}

// Sends no request. The filter is kept across reloads, as fetchClassesData does not touch it.
void MarksOverviewPage::setFilter(const QString &filter) {
    m_filter = filter;
    render();
}

// Worked out from the held classes and the filter and not from the widgets. During a reload it
// therefore still answers for the previous reply, while the body shows the loading bar.
QStringList MarksOverviewPage::groupHeadings() const {
    QStringList out;
    for (const StatusGroup &g : MarksOverviewRules::groups(MarksOverviewRules::filtered(m_shown, m_filter)))
        out << g.heading;
    return out;
}

// Filled by render, one "label: value" text per summary card drawn. It is empty while loading,
// after a failure and when there are no classes, since render clears it before those early
// returns.
QStringList MarksOverviewPage::summaryTexts() const { return m_summary; }

// Builds one card as a button with its own layout inside, so the whole card can be clicked and
// reached by keyboard. The card has no parent yet; render hands it to a flow layout. It is also
// added to m_cards, so calling this outside render would leave an extra entry there until the next
// redraw.
QWidget *MarksOverviewPage::classCard(const ClassMarksStatus &c) {
    using namespace marks_overview_page_detail;
    auto *card = new QPushButton();
    card->setObjectName(QStringLiteral("overviewClassCard"));
    card->setProperty(KeyboardKeeper::kKey, cardKey(c));
    card->setAccessibleName(c.className);
    card->setCursor(Qt::PointingHandCursor);
    // Must come before the subject chips are laid out, because their height is worked out from
    // card->width().
    card->setFixedWidth(250);
    // The focus rule repeats the left border in the accent colour, as its shorthand border would
    // otherwise replace the status stripe while the card has the keyboard.
    card->setStyleSheet(QStringLiteral("#overviewClassCard { background: white; border: 1px solid #E0E0E0; border-left: 4px solid %1;"
                                       " border-radius: 8px; text-align: left; }"
                                       "#overviewClassCard:focus { border: 2px solid #1E40AF; border-left: 4px solid %1; }")
                            .arg(hex(c.accent())));
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(12, 10, 10, 10);
    col->setSpacing(4);
    auto *title = new QHBoxLayout();
    // One line cut with an ellipsis, the whole name its tool tip: clipped at the edge, a long name
    // lost its end with no sign of the cut, and names that differ only there ('... Group A',
    // '... Group B') could not be told apart.
    auto *name = new KElidedLabel(c.className);
    name->setObjectName(QStringLiteral("overviewClassName"));
    name->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 14px;"));
    name->setMaximumWidth(170);
    title->addWidget(name, 1, Qt::AlignLeft); // flush with the lines below, chip or not
    // The missing subject is looked at first, so a class with neither a subject nor a setup
    // carries just the "No Subject" chip.
    if (!c.hasSubjectLinked)
        title->addWidget(stateChip(groupIcon(QStringLiteral("noSubject")), QStringLiteral("No Subject"),
                                   ink(MarksOverviewRules::statusColour(QStringLiteral("noSubject")))));
    else if (!c.hasMarksSetup)
        title->addWidget(stateChip(groupIcon(QStringLiteral("noSetup")), QStringLiteral("No Setup"), QColor(0xC62828)));
    col->addLayout(title);
    col->addWidget(label((c.teacher.isEmpty() ? QStringLiteral("No teacher") : c.teacher),
                         QStringLiteral("color: #616161; font-size: 12px;")));
    if (c.hasSubjectLinked && !c.subjectNames.isEmpty()) {
        // On as many lines as they take: squeezed into one row of the card they were each cut short.
        auto *chipBox = new QWidget();
        auto *chips = new KFlowLayout(chipBox, 4, 4);
        chips->setContentsMargins(0, 0, 0, 0);
        for (const QString &s : c.subjectNames)
            chips->addWidget(label(s, QStringLiteral("color: white; background: #3279B6; border-radius: 6px; padding: 1px 6px; font-size: 10px;")));
        const QMargins m = col->contentsMargins();
        // The width left for chips is 250 - 12 - 10 = 228. A flow layout's height depends on its
        // width, which a plain size hint does not express, so the height is fixed here for the
        // card's size hint to include every line of chips.
        chipBox->setFixedHeight(chips->heightForWidth(card->width() - m.left() - m.right())); // the card's height counts its lines
        col->addWidget(chipBox);
    }
    QStringList meta;
    if (!c.grade.is_null())
        meta << QStringLiteral("Gr ") + c.gradeText();
    if (!c.classType.isEmpty())
        meta << c.classType;
    meta << QStringLiteral("%1 learners").arg(c.learnerCount);
    if (c.criteriaCount > 0)
        meta << QStringLiteral("%1 criteria").arg(c.criteriaCount);
    if (c.activityCount > 0)
        meta << QStringLiteral("%1 activities").arg(c.activityCount);
    QLabel *facts = label(meta.join(QStringLiteral(" · ")), QStringLiteral("color: #546E7A; font-size: 11px;"));
    facts->setWordWrap(true); // grade, type, learners, criteria and activities can outgrow the card's width
    col->addWidget(facts);
    // Without a setup or without learners there is nothing to measure, so the card ends after the
    // facts line. The spoken description below uses the same condition and has to change with it.
    if (c.hasMarksSetup && c.learnerCount > 0) {
        const int expected = c.expectedTotal();
        auto *prow = new QHBoxLayout();
        prow->addWidget(label(QStringLiteral("Progress"), QStringLiteral("font-size: 11px; color: #424242;")), 1);
        // When no total can be expected, "12 / 0" would mean nothing, so the number of learners
        // with marks is shown instead.
        prow->addWidget(label(expected == 0 ? QStringLiteral("%1 learners").arg(c.learnersWithMarks)
                                            : QStringLiteral("%1 / %2").arg(c.totalMarksEntered).arg(expected),
                              QStringLiteral("font-size: 11px; color: #424242;"), "overviewProgress"));
        col->addLayout(prow);
        auto *bar = new QProgressBar();
        bar->setRange(0, 1000);
        // The bar counts in thousandths to show parts of a percent: 37.5 gives 375. A completion
        // above 100 or below 0 is held to the ends, because QProgressBar ignores a value outside
        // its range.
        bar->setValue(int(std::clamp(c.marksCompletion / 100.0, 0.0, 1.0) * 1000));
        bar->setTextVisible(false);
        bar->setFixedHeight(6);
        bar->setStyleSheet(QStringLiteral("QProgressBar { background: #EEEEEE; border: none; border-radius: 3px; }"
                                          "QProgressBar::chunk { background: %1; border-radius: 3px; }").arg(hex(c.accent())));
        col->addWidget(bar);
        col->addWidget(label(c.completionText(),
                             QStringLiteral("font-size: 11px; color: %1;").arg(hex(c.accent()))),
                       0, Qt::AlignRight);
    }
    // The card's state, drawn in its chips, progress and colour, is said after its name.
    QStringList said{MarksOverviewRules::groups({c}).value(0).heading, c.teacher.isEmpty() ? QStringLiteral("No teacher") : c.teacher};
    if (c.hasMarksSetup && c.learnerCount > 0) {
        const int expected = c.expectedTotal();
        said << (expected == 0 ? QStringLiteral("%1 learners with marks").arg(c.learnersWithMarks)
                               : QStringLiteral("%1 of %2 marks entered").arg(c.totalMarksEntered).arg(expected))
             << c.completionText();
    }
    card->setAccessibleDescription(said.join(QStringLiteral(", ")));
    // A push button takes its size hint from its own text and icon and not from a layout placed in
    // it. Without this height the card would be squeezed to a plain button's height, and it has to
    // follow the last widget added to count them all.
    card->setMinimumHeight(col->sizeHint().height());
    // The parameter refers to an entry of a list that is local to render and gone by the time the
    // card is clicked, so the closure keeps its own copy.
    const ClassMarksStatus copy = c;
    connect(card, &QPushButton::clicked, this, [this, copy] { fireAndForget(openClass(copy), QStringLiteral("open class marks")); });
    m_cards << card;
    return card;
}

// Empties the body and builds it again from the fields. The states are tried in order: loading,
// failed, no classes, then the full page, and each of the first three returns early. m_bodyText,
// m_summary and m_cards are rebuilt along with the widgets they describe.
void MarksOverviewPage::render() {
    using namespace marks_overview_page_detail;
    m_keyboard.note();
    // Taken after note() and run on leaving the function, so the keyboard is restored once the new
    // widgets exist, whichever of the returns is used.
    const auto drawn = qScopeGuard([this] { m_keyboard.restore(); });
    LayoutReset::clear(m_bodyLayout);
    m_cards.clear();
    m_summary.clear();
    m_bodyText.clear();
    if (m_loading) {
        auto *bar = new QProgressBar();
        // A range from 0 to 0 makes QProgressBar show a moving busy bar instead of a share done.
        bar->setRange(0, 0);
        bar->setAccessibleName(QStringLiteral("Loading"));
        m_bodyLayout->addWidget(bar);
        return;
    }
    // Has to be tested before the empty list: a failed read also empties m_shown, and the teacher
    // would be told that no classes are assigned.
    if (m_failed) {
        m_bodyText = QStringLiteral("The classes for %1 %2 could not be loaded.").arg(termLabel(m_selectedTerm), m_selectedYear);
        QPointer<MarksOverviewPage> self(this);
        m_bodyLayout->addWidget(new LoadFailedView(m_bodyText, {.button = LoadFailedOptions::Button::Plain,
                                                                .objectName = QStringLiteral("overviewLoadFailed"),
                                                                .messageName = QStringLiteral("overviewEmpty"),
                                                                .retryName = QStringLiteral("overviewRetry"),
                                                                .retryAccessibleName = QStringLiteral("Retry loading the classes"),
                                                                .onRetry = [self] {
                                                                    if (self)
                                                                        fireAndForget(self->fetchClassesData(), QStringLiteral("marks overview"));
                                                                },
                                                                .icon = true}));
        return;
    }
    if (m_shown.isEmpty()) {
        m_bodyText = QStringLiteral("No classes assigned to you for %1 %2.").arg(termLabel(m_selectedTerm), m_selectedYear);
        m_bodyLayout->addWidget(MaterialIcons::label(0xe156, 40, QColor(0x9E9E9E)), 0, Qt::AlignHCenter);
        m_bodyLayout->addWidget(label(m_bodyText, QStringLiteral("color: #616161;"), "overviewEmpty"), 0, Qt::AlignHCenter);
        return;
    }
    // Summary cards.
    const MarksOverviewSummary s = MarksOverviewRules::summary(m_shown);
    struct Figure {
        QString label;
        int value;
        QColor colour;
        bool shown;
    };
    const QList<Figure> figures = {
        {QStringLiteral("My Classes"), s.totalClasses, kBlue, true},
        {QStringLiteral("No Subject"), s.classesWithoutSubject, MarksOverviewRules::statusColour("noSubject"), s.classesWithoutSubject > 0},
        {QStringLiteral("Setup Done"), s.classesWithSetup, MarksOverviewRules::statusColour("marksComplete"), true},
        {QStringLiteral("No Setup"), s.classesWithoutSetup, MarksOverviewRules::statusColour("noSetup"), true},
        {QStringLiteral("Learners"), s.totalLearners, MarksOverviewRules::statusColour("setupDone"), true},
        {QStringLiteral("With Marks"), s.classesWithMarks, MarksOverviewRules::statusColour("marksIncomplete"), true},
    };
    auto *cards = new QWidget();
    auto *flow = new KFlowLayout(cards, 10, 10);
    for (const Figure &f : figures) {
        // A card left out here is left out of m_summary as well, so summaryTexts matches what is
        // on screen. This concerns "No Subject" when every class has one.
        if (!f.shown)
            continue;
        m_summary << f.label + QStringLiteral(": ") + QString::number(f.value);
        auto *w = new QWidget();
        w->setObjectName(QStringLiteral("overviewSummaryCard"));
        w->setAttribute(Qt::WA_StyledBackground);
        w->setFixedWidth(140);
        w->setStyleSheet(QStringLiteral("#overviewSummaryCard { background: white; border-radius: 10px; border-top: 3px solid %1; }").arg(hex(f.colour)));
        auto *v = new QVBoxLayout(w);
        v->addWidget(label(QString::number(f.value), QStringLiteral("font-size: 22px; font-weight: 700; color: %1;").arg(hex(ink(f.colour)))));
        v->addWidget(label(f.label, QStringLiteral("color: #616161; font-size: 12px;")));
        flow->addWidget(w);
    }
    m_bodyLayout->addWidget(cards);
    // Status chips: counts over every shown class whatever the filter.
    struct Chip {
        QString label, filter;
        QColor colour;
    };
    const QList<Chip> chips = {{QStringLiteral("All"), QStringLiteral("all"), kSlate},
                               {QStringLiteral("No Subject"), QStringLiteral("noSubject"), MarksOverviewRules::statusColour("noSubject")},
                               {QStringLiteral("No Setup"), QStringLiteral("noSetup"), MarksOverviewRules::statusColour("noSetup")},
                               {QStringLiteral("Setup Done"), QStringLiteral("withSetup"), MarksOverviewRules::statusColour("marksComplete")},
                               {QStringLiteral("Has Marks"), QStringLiteral("withMarks"), MarksOverviewRules::statusColour("marksIncomplete")}};
    auto *chipRow = new QHBoxLayout();
    for (const Chip &c : chips) {
        // The filter word of a chip serves three purposes: it is counted here, forms the object
        // name and is passed to setFilter. It must be a word MarksOverviewRules knows.
        const int n = MarksOverviewRules::count(m_shown, c.filter);
        auto *b = new QPushButton(QStringLiteral("%1  %2").arg(c.label).arg(n));
        b->setObjectName(QStringLiteral("overviewChip_") + c.filter);
        b->setAccessibleName(c.label);
        const bool active = m_filter == c.filter;
        // The filter in force is told by more than its fill: a screen reader says it as checked.
        b->setCheckable(true);
        b->setChecked(active);
        b->setStyleSheet(active ? QStringLiteral("QPushButton { background: %1; color: white; border-radius: 14px; padding: 4px 12px; border: none; }")
                                      .arg(hex(ink(c.colour)))
                                : QStringLiteral("QPushButton { background: white; color: %1; border-radius: 14px; padding: 4px 12px;"
                                                 " border: 1px solid #E0E0E0; } QPushButton:focus { border: 2px solid #1E40AF; }")
                                      .arg(hex(ink(c.colour))));
        const QString f = c.filter;
        // A click on the chip already in force unchecks that button, but setFilter rebuilds the
        // row and the new chip is checked again. The filter word is copied because the loop's list
        // is gone when the click comes.
        connect(b, &QPushButton::clicked, this, [this, f] { setFilter(f); });
        chipRow->addWidget(b);
    }
    chipRow->addStretch(1);
    m_bodyLayout->addLayout(chipRow);

    const QList<ClassMarksStatus> filtered = MarksOverviewRules::filtered(m_shown, m_filter);
    // Differs from having no classes at all: the summary and the chips are already drawn above, so
    // another filter can be picked from here.
    if (filtered.isEmpty()) {
        m_bodyText = QStringLiteral("No classes match the selected filter.");
        m_bodyLayout->addWidget(MaterialIcons::label(0xeb32, 36, QColor(0x9E9E9E)), 0, Qt::AlignHCenter); // filter_alt_off
        m_bodyLayout->addWidget(label(m_bodyText, QStringLiteral("color: #616161;"), "overviewNoMatch"), 0, Qt::AlignHCenter);
        return;
    }
    m_bodyText = QStringLiteral("Showing %1 of %2 classes").arg(filtered.size()).arg(m_shown.size());
    m_bodyLayout->addWidget(label(m_bodyText, QStringLiteral("color: #616161; font-size: 12px;"), "overviewShowing"));
    for (const StatusGroup &g : MarksOverviewRules::groups(filtered)) {
        auto *head = new QWidget();
        head->setObjectName(QStringLiteral("overviewGroup"));
        head->setAttribute(Qt::WA_StyledBackground);
        QColor tint = g.colour;
        // The alpha of 28 (about 11%) must equal the one in the style sheet below, and 0xF5F6FA
        // the page background set in the constructor. The heading's ink is chosen to read on these
        // two laid over each other, so changing one alone would make that choice rest on the wrong
        // background.
        tint.setAlpha(28);
        head->setStyleSheet(QStringLiteral("#overviewGroup { background: rgba(%1,%2,%3,28); border-left: 3px solid %4; }")
                                .arg(g.colour.red()).arg(g.colour.green()).arg(g.colour.blue()).arg(hex(g.colour)));
        auto *hrow = new QHBoxLayout(head);
        const QColor headingInk = ink(g.colour, KitColors::over(tint, QColor(0xF5F6FA)));
        QLabel *icon = MaterialIcons::label(groupIcon(g.key), 18, headingInk);
        icon->setObjectName(QStringLiteral("overviewGroupIcon"));
        hrow->addWidget(icon);
        hrow->addWidget(label(g.heading, QStringLiteral("font-weight: 700; color: %1;").arg(hex(headingInk)), "overviewGroupHeading"), 1);
        hrow->addWidget(label(QString::number(g.classes.size()),
                              QStringLiteral("color: white; background: %1; border-radius: 9px; padding: 1px 8px;").arg(hex(ink(g.colour)))));
        m_bodyLayout->addWidget(head);
        auto *grid = new QWidget();
        auto *gflow = new KFlowLayout(grid, 10, 10);
        for (const ClassMarksStatus &c : g.classes)
            gflow->addWidget(classCard(c));
        m_bodyLayout->addWidget(grid);
    }
}

// Selects the class, loads its learners and opens marks capture if the class has a setup, or the
// setup page if not. The class is taken by value because the card and its closure may be destroyed
// by a redraw while the load is awaited.
QCoro::Task<> MarksOverviewPage::openClass(ClassMarksStatus klas) {
    QPointer<MarksOverviewPage> alive(this);
    // One class opens at a time: a double-click, or a second card pressed while the first loads,
    // pushed a capture page whose learners were another class's.
    if (m_openingClass)
        co_return;
    m_openingClass = true;
    // Clears the flag on every way out, including the early returns, or no card would open again.
    // Since the opened page is followed by a separate task, the flag is held for the loading and
    // not for as long as that page is open.
    const auto opened = qScopeGuard([alive] {
        if (alive)
            alive->m_openingClass = false;
    });
    ClassesModel model;
    model.id = klas.klasId;
    model.tid = klas.teacherId;
    model.vakPrefix = klas.className;
    model.datum = m_selectedYear;
    model.regKlas = klas.regKlas.isEmpty() ? QStringLiteral("0") : klas.regKlas;
    model.typeId = klas.typeId;
    model.subjectId = klas.subjectIds;
    auto *classes = Di::tryFind<ClassController>();
    if (!classes)
        co_return;
    // Set before the load is awaited, so the controller already holds this class when a page is
    // opened below; MarksV2Page is built without arguments.
    classes->selectedClass.set(model);
    const SentFor sentFor = SentFor::now();
    const auto learners = co_await classes->loadChildrenPerClass(klas.klasId, 0);
    // Answered after a sign-out or a change of school: the last school's class does not open (nor
    // is its failure told) at the school shown now.
    if (!alive || !sentFor.stillHere())
        co_return;
    // The class opens over the overview only: a dialog or page opened meanwhile stays on top, and
    // the class card opens the class again.
    if (!KitNav::pageOnTop(this))
        co_return;
    if (klas.hasMarksSetup) {
        // A failed load stops only the way to capture. A class without a setup goes on to the
        // setup page whether or not its learners were loaded.
        if (!learners) {
            TopSnackBar::error(QStringLiteral("Error"),
                               QStringLiteral("Could not load the learners of ") + klas.className + QStringLiteral(". Please try again."));
            co_return;
        }
        fireAndForget(reloadAfter(Navigator::instance().push([] { return new MarksV2Page(); })), QStringLiteral("marks capture"));
        co_return;
    }
    Json args{{"className", klas.className}, {"teacher", klas.teacher}, {"grade", klas.grade}};
    fireAndForget(reloadAfter(Navigator::instance().toNamed(QStringLiteral("/MarkSetupPage"), RouteArgs(args))),
                  QStringLiteral("mark setup"));
}

// Waits for the opened page's navigation task and then reads the classes again, so the counts and
// groups take in what was changed there. The task is taken by value so that this coroutine owns it
// for the whole wait, after openClass has returned.
QCoro::Task<> MarksOverviewPage::reloadAfter(QCoro::Task<QVariant> opened) {
    QPointer<MarksOverviewPage> alive(this);
    // Taken before the wait, so it stands for the school and user the page was opened under; taken
    // afterwards it would match whoever is signed in by then.
    const SentFor sentFor = SentFor::now();
    co_await std::move(opened);
    // Not over a page of another school or user chosen meanwhile.
    if (!alive || !sentFor.stillHere())
        co_return;
    co_await fetchClassesData();
}
