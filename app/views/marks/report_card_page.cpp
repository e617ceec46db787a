/*
 * Shows one learner's report card for a chosen year and term, redrawn whole from a controller that
 * belongs to this page alone. The controls only write to that controller or ask it to load; its
 * notifiers then run the draw, which clears the column and builds one of five screens: loading,
 * empty, no data, not released or the report. The PDF bar below the column is kept across draws
 * and only given new terms. The learner's photo comes separately and replaces the initials without
 * a redraw. The controller can go before the widgets do, so handlers check it first.
 */
#include "views/marks/report_card_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "controllers/marks/report_card_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "services/settings/rating_service.h"
#include "ui/navigator.h"
#include "utils/type_util.h"
#include "views/classroom/learner_photos.h"
#include "views/marks/marks_ui.h"
#include "views/marks/report_card_pdf_bar.h"
#include "views/marks/report_card_sparkline.h"
#include "views/marks/report_card_subject_page.h"
#include "widgets/builders/k_flow_layout.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/kit_keyboard.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"

namespace report_card_page_detail {
// The route may carry the id as a number or as text. "123" gives 123; "12a", an empty text, a
// missing argument or any other kind gives 0, which the page's constructor reads as "no learner
// named".
int learnerIdOf(const RouteCtx &c) {
    const Json v = c.arg(QStringLiteral("learnerId"));
    if (v.is_number_integer()) {
        // Past int's range it names no learner, not the one its low bits give.
        const std::optional<qint64> n = TypeUtil::parseIntInRange(v);
        // Example: 4294967297 cast straight to int would commonly become 1, another learner's id;
        // here it is outside the range and gives 0.
        return n && *n >= std::numeric_limits<int>::min() && *n <= std::numeric_limits<int>::max() ? int(*n) : 0;
    }
    bool ok = false;
    // toInt clears ok for text that is not a whole number or does not fit an int. For a value that
    // is no string, ok keeps its false from above, so both end in 0.
    const int n = v.is_string() ? v.get<QString>().toInt(&ok) : 0;
    return ok ? n : 0;
}
// Constructing this object at program start registers the page under its route name. A school id
// that is not a string becomes an empty one, which the constructor takes as no override.
const PageRegistry::Add builder(QStringLiteral("ReportCardPage"), [](const RouteCtx &c) {
    const Json sid = c.arg(QStringLiteral("schoolId"));
    return new ReportCardPage(learnerIdOf(c), sid.is_string() ? sid.get<QString>() : QString());
});

using MarksUi::centred;
using MarksUi::hex;
// A symbol's colour as text on a white card.
QString onWhite(const QColor &c) { return hex(ReportCardColours::readableAgainst(c, Qt::white)); }
QWidget *card(const char *name, const QString &background = QStringLiteral("white")) {
    auto *w = new QWidget();
    w->setObjectName(QString::fromLatin1(name));
    w->setAttribute(Qt::WA_StyledBackground);
    // The rule is tied to the object name so that the border and rounding stay on the card itself;
    // a bare rule would pass them on to each label inside.
    w->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 14px; border: 1px solid #E5E7EB; }")
                         .arg(QString::fromLatin1(name), background));
    return w;
}
// A small chip of the header: its icon and its text.
QWidget *metaChip(char16_t icon, const QString &text) {
    auto *chip = new QWidget();
    chip->setObjectName(QStringLiteral("reportCardMetaChip"));
    chip->setAttribute(Qt::WA_StyledBackground);
    chip->setStyleSheet(QStringLiteral("#reportCardMetaChip { background: #EEF2FF; border-radius: 8px; }"));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(6, 2, 8, 2);
    row->setSpacing(4);
    row->addWidget(MaterialIcons::label(icon, 13, QColor(0x3730A3)));
    row->addWidget(MarksUi::wrapLabel(text, QStringLiteral("color: #3730A3; font-size: 11px;")));
    return chip;
}
// A read that got no usable answer: the year may well have marks.
QString couldNotLoad(const QString &year) {
    return QStringLiteral("The report card for ") + year + QStringLiteral(" could not be loaded. Please try again.");
}
QPushButton *tryAgain(ReportCardController *c) {
    auto *b = new QPushButton(QStringLiteral("Try Again"));
    b->setObjectName(QStringLiteral("reportCardTryAgain"));
    b->setAccessibleName(QStringLiteral("Try Again"));
    // The button can still be on screen when the controller has gone, so the click goes through a
    // guarded pointer and then does nothing.
    QPointer<ReportCardController> guard(c);
    QObject::connect(b, &QPushButton::clicked, b, [guard] {
        if (guard)
            fireAndForget(guard->loadReportCard(), QStringLiteral("report card"));
    });
    return b;
}
} // namespace report_card_page_detail

// A learner id of 0 and an empty school id mean that the route named none. The order of the steps
// matters: overrides before the first load, the body layout and PDF bar before the first draw, and
// the notifiers connected before the load so that its results are drawn.
ReportCardPage::ReportCardPage(int learnerId, QString schoolId, QWidget *parent) : QWidget(parent), m_schoolId(std::move(schoolId)) {
    setObjectName(QStringLiteral("reportCardPage"));
    // A controller of the page's own: a second report card opened from a page above (another
    // learner) took the first page's away, whose term chips and Retry then did nothing.
    m_c = &Di::put<ReportCardController>(nullptr, QStringLiteral("report_card_%1").arg(quintptr(this)));
    // Set only for a real id: writing "0" here would make the controller look for a learner 0
    // instead of finding the learner its own way.
    if (learnerId != 0)
        m_c->lidOverride = QString::number(learnerId);
    if (!m_schoolId.isEmpty())
        m_c->sidOverride = m_schoolId;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new PlainAppBar(QStringLiteral("Report Card"), true, {}, this));
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A page column in a wide window: across 1920 px a subject's mark stood the window's width
    // from its name and its trend line. The ground beside the column is the page's own.
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The body's style sheet paints only as far as the column's greatest width. The viewport is
    // filled with the same colour so that no edge shows beside it; both roles are set, so it does
    // not matter which one the viewport paints with.
    QPalette ground = scroll->viewport()->palette();
    ground.setColor(QPalette::Window, QColor(0xF7, 0xF8, 0xFB));
    ground.setColor(QPalette::Base, QColor(0xF7, 0xF8, 0xFB));
    scroll->viewport()->setPalette(ground);
    scroll->viewport()->setAutoFillBackground(true);
    auto *page = new QWidget();
    page->setObjectName(QStringLiteral("reportCardBody"));
    page->setStyleSheet(QStringLiteral("#reportCardBody { background: #F7F8FB; }"));
    // The scroll area resizes the body with the window up to this width; from there on the
    // alignment set above centres it.
    page->setMaximumWidth(KitLayout::maxPageWidth);
    m_body = new QVBoxLayout(page);
    m_body->setContentsMargins(16, 12, 16, 16);
    m_body->setSpacing(12);
    // The keeper watches the body, whose controls are thrown away at each draw; the PDF bar lies
    // outside it and keeps its own buttons.
    m_keyboard = KeyboardKeeper(page);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);
    // Must exist before the first render(), which uses the bar without a null check whether or not
    // there is a report.
    m_bar = new ReportCardPdfBar(m_c, this);
    outer->addWidget(m_bar);
    // Each change signal draws once, so a load that changes several values may draw in between
    // with only some of them set. render() must therefore cope with any mix, such as a learner
    // without a report.
    for (Notifier *n : std::initializer_list<Notifier *>{&m_c->isLoading, &m_c->reportCard, &m_c->learner, &m_c->selectedTermIndex,
                                                         &m_c->selectedYear, &m_c->loadFailed})
        connect(n, &Notifier::changed, this, [this] { render(); });
    // A photo that arrived is shown in the ring at once; the page is not drawn again for it.
    connect(&LearnerPhotos::instance(), &LearnerPhotos::settled, this, [this](const QString &address) {
        // The photo store is shared, so this signal also comes for other learners' pictures; only
        // the address of the avatar now shown counts.
        if (address == m_photoAddress)
            showPhoto();
    });
    render();
    fireAndForget(m_c->loadReportCard(), QStringLiteral("report card"));
    // Asked after 30 seconds on the page. The timer has the page as its context, so leaving
    // earlier drops it.
    QTimer::singleShot(30000, this, [this] { fireAndForget(RatingPrompt::showIfNeeded(QPointer<QObject>(this)), QStringLiteral("rating")); });
}

// The name must be built exactly as in the constructor, or the controller would stay registered.
// The page's address keeps it distinct among pages open at the same time. Child widgets are
// destroyed after this body has run, hence the guarded pointers in their handlers.
ReportCardPage::~ReportCardPage() { Di::remove<ReportCardController>(QStringLiteral("report_card_%1").arg(quintptr(this))); }

ReportCardController *ReportCardPage::controller() const { return m_c.data(); }

// The report's controls are made after the PDF bar, so Qt would reach them after it: they go
// before the bar at the page's foot, as they are seen.
void ReportCardPage::orderTabs() {
    // Qt's focus chain is a ring, so a walk that starts at the bar's main button meets each widget
    // of the window once and ends back there. The controls found keep their order among
    // themselves. The body itself is left out by name, since isAncestorOf also answers true for
    // the widget itself.
    QWidget *first = m_bar->mainButton();
    QList<QWidget *> report;
    for (QWidget *w = first->nextInFocusChain(); w != first; w = w->nextInFocusChain())
        if (w != m_body->parentWidget() && m_body->parentWidget()->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus))
            report << w;
    LayoutReset::tabBefore(report, first);
}

// The index is a place in the report's full term list, unreleased terms included, not a place
// among the chips. Nothing is drawn here: the notifier's change brings the redraw.
void ReportCardPage::tapTerm(int index) {
    if (m_c)
        m_c->selectedTermIndex.set(index);
}

// The index is a place among all subjects of the shown term, unmarked ones included, the same
// numbering the cards are made with. The term is worked out again at the click, so an index that
// no longer fits opens nothing.
void ReportCardPage::openSubject(int index) {
    if (!m_c || !m_c->reportCard.get())
        return;
    const auto shown = ReportCardRules::shownTerm(*m_c->reportCard.get(), m_c->selectedTermIndex.get());
    if (!shown || index < 0 || index >= shown->subjects.size() || !shown->subjects[index].marked())
        return;
    // Copied out of the report and into the builder below, so the subject page does not depend on
    // a report that a later load may replace.
    const SubjectMarkModel subject = shown->subjects[index];
    fireAndForget(Navigator::instance().push([subject] { return new ReportCardSubjectPage(subject); }), QStringLiteral("report subject"));
}

// Rebuilds the whole column from the controller's current values and leaves the name of the screen
// it ended on in m_state. Each early return is a finished screen with its own stretch.
void ReportCardPage::render() {
    using namespace report_card_page_detail;
    // The control that has the keyboard must be noted before the column is cleared, because
    // clearing takes that control away.
    m_keyboard.note();
    // Runs on each way out, the early returns included. The tab order is set first, then the
    // keyboard goes back to a control of the new column.
    const auto drawn = qScopeGuard([this] {
        orderTabs();
        m_keyboard.restore();
    });
    LayoutReset::clear(m_body);
    m_chips.clear();
    m_subjects.clear();
    m_overall.clear();
    // The label this pointed to went with the cleared column. Without the reset, a photo arriving
    // while the loading bar shows would be written into a label no longer on the page.
    m_avatar = nullptr;
    m_photoAddress.clear();
    if (!m_c)
        return;
    // A local copy, so the references into its terms and subjects further down hold for the whole
    // draw.
    const std::optional<ReportCardModel> report = m_c->reportCard.get();
    // The PDF bar follows the report alone.
    const QList<ReportTermModel> eligible = report ? ReportCardRules::eligibleTerms(*report) : QList<ReportTermModel>();
    if (eligible.isEmpty()) {
        // isHidden() is true only after an explicit hide, not merely because the page is not on
        // screen yet. The bar is thus reset once when it goes away, not again at each draw while
        // it stays hidden.
        if (!m_bar->isHidden())
            m_bar->reset();
        m_bar->hide();
    } else {
        const auto selected = ReportCardRules::selectedTerm(*report, m_c->selectedTermIndex.get());
        // The bar's main term is the selected one if it is released and has marks, otherwise the
        // first eligible one. With terms 1, 2 and 3 eligible and 2 selected, the others are 1 and
        // 3; with an unreleased 4 selected, the main term is 1 and the others are 2 and 3.
        ReportTermModel current = eligible.first();
        if (selected && selected->released && selected->hasMarks())
            current = *selected;
        QList<ReportTermModel> others;
        for (const ReportTermModel &t : eligible)
            if (t.term != current.term)
                others << t;
        m_bar->setTerms(current, others);
        m_bar->show();
    }

    // Checked after the bar has been settled, so loading does not by itself hide the bar while a
    // report is still held.
    if (m_c->isLoading.get()) {
        m_state = QStringLiteral("loading");
        auto *bar = new QProgressBar();
        // An empty range makes Qt show a busy bar with no percentage.
        bar->setRange(0, 0);
        bar->setAccessibleName(QStringLiteral("Loading"));
        m_body->addWidget(bar);
        m_body->addStretch(1);
        return;
    }
    // With neither a report nor a learner there is nobody to put in the header, so only the
    // message and the retry button appear. If just the report is missing, the header is still
    // drawn, year box included, and the no-data part below takes over.
    if (!report && !m_c->learner.get()) {
        m_state = QStringLiteral("empty");
        m_body->addStretch(1);
        m_body->addWidget(MaterialIcons::label(0xe80c, 48, QColor(0x94A3B8)), 0, Qt::AlignHCenter);
        m_body->addWidget(centred(MarksUi::wrapLabel(m_c->loadFailed.get() ? report_card_page_detail::couldNotLoad(m_c->selectedYear.get())
                                                              : QStringLiteral("No report card data found."),
                                        QStringLiteral("color: #475569;"), "reportCardEmpty")));
        m_body->addWidget(tryAgain(m_c), 0, Qt::AlignHCenter);
        m_body->addStretch(2);
        return;
    }
    // The report's own learner goes first. The fallback can be read without a check because the
    // branch above has returned when both are missing.
    const ReportCardLearnerModel learner = report ? report->learner : *m_c->learner.get();
    const OverallSnapshot overall = report ? ReportCardRules::overall(*report, m_c->selectedTermIndex.get()) : OverallSnapshot{};

    // Header card.
    QWidget *hero = card("reportCardHero");
    auto *hcol = new QVBoxLayout(hero);
    auto *top = new QHBoxLayout();
    top->addWidget(MarksUi::wrapLabel(QStringLiteral("REPORT"), QStringLiteral("color: #64748B; font-size: 11px; font-weight: 700; letter-spacing: 1px;")), 1);
    auto *year = new QComboBox();
    year->setObjectName(QStringLiteral("reportCardYear"));
    year->setAccessibleName(QStringLiteral("Year"));
    // The current year and the three before it, newest first: in 2025 the box holds 2025, 2024,
    // 2023 and 2022.
    const int now = Clock::now().date().year();
    for (int y = now; y > now - 4; --y)
        year->addItem(QString::number(y));
    year->setCurrentText(m_c->selectedYear.get());
    QPointer<ReportCardController> guard(m_c);
    // activated fires only when the user picks an entry, not when the code sets the text, so
    // drawing the box never starts a load. Picking the year already shown does load it again.
    connect(year, &QComboBox::activated, this, [guard, year](int) {
        if (guard)
            fireAndForget(guard->loadReportCard(year->currentText()), QStringLiteral("report card year"));
    });
    top->addWidget(year);
    hcol->addLayout(top);
    auto *who = new QHBoxLayout();
    // Without an overall symbol the ring takes the colour of symbol "1"; the badge further down,
    // which reuses this colour, then appears only if there is a mark.
    const QColor ring = ReportCardRules::symbolColor(overall.symbol.value_or(QStringLiteral("1")));
    auto *avatar = MarksUi::wrapLabel(ReportCardRules::initials(learner.fullName()),
                         QStringLiteral("background: #1E3A8A; color: white; font-weight: 700; font-size: 20px; border: 3px solid %1;"
                                        " border-radius: 30px;").arg(hex(ring)),
                         "reportCardInitials");
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setFixedSize(60, 60);
    avatar->setContentsMargins(12, 12, 12, 12); // the letters' box inside the ring
    avatar->setAccessibleName(learner.fullName());
    // The learner's photo inside the ring; the initials while it loads, when it fails and
    // without an address.
    m_avatar = avatar;
    // The address must be set before showPhoto(), which looks the picture up by it. A photo
    // already held shows at once; a later one comes through the settled signal connected in the
    // constructor.
    m_photoAddress = ReportCardRules::photoUrl(learner.toelatingsnommer, m_c->sid());
    showPhoto();
    who->addWidget(avatar);
    auto *names = new QVBoxLayout();
    names->addWidget(MarksUi::wrapLabel(learner.fullName(), QStringLiteral("font-size: 18px; font-weight: 700; color: #0F172A;"), "reportCardName"));
    auto *chips = new QHBoxLayout();
    chips->addWidget(metaChip(MaterialIcons::school, QStringLiteral("Grade ") + QString::number(learner.grade)));
    if (overall.term > 0)
        chips->addWidget(metaChip(0xe935, QStringLiteral("Term ") + QString::number(overall.term))); // calendar_today
    chips->addStretch(1);
    names->addLayout(chips);
    who->addLayout(names, 1);
    if (overall.mark) {
        m_overall = ReportCardRules::rounded(*overall.mark) + QStringLiteral("% Symbol ") + overall.symbol.value_or(QString());
        auto *badge = new QWidget();
        badge->setObjectName(QStringLiteral("reportCardOverall"));
        badge->setAttribute(Qt::WA_StyledBackground);
        badge->setStyleSheet(QStringLiteral("#reportCardOverall { background: %1; border-radius: 12px; }")
                                 .arg(onWhite(ring))); // under white text
        auto *bcol = new QVBoxLayout(badge);
        bcol->addWidget(MarksUi::wrapLabel(ReportCardRules::rounded(*overall.mark) + QLatin1Char('%'), QStringLiteral("color: white; font-size: 22px; font-weight: 700;")),
                        0, Qt::AlignHCenter);
        bcol->addWidget(MarksUi::wrapLabel(QStringLiteral("Symbol ") + overall.symbol.value_or(QString()), QStringLiteral("color: white; font-size: 11px;")), 0,
                        Qt::AlignHCenter);
        who->addWidget(badge);
    }
    hcol->addLayout(who);
    m_body->addWidget(hero);

    // Also the screen for a year with no terms. The clamp further down relies on this return, as
    // it needs at least one term.
    if (!report || report->terms.isEmpty()) {
        m_state = QStringLiteral("noData");
        m_body->addWidget(MaterialIcons::label(0xe878, 44, QColor(0x94A3B8)), 0, Qt::AlignHCenter);
        m_body->addWidget(centred(MarksUi::wrapLabel(m_c->loadFailed.get() ? report_card_page_detail::couldNotLoad(m_c->selectedYear.get())
                                                              : QStringLiteral("No report card data for ") + m_c->selectedYear.get() + QLatin1Char('.'),
                                        QStringLiteral("color: #475569;"), "reportCardNoData")));
        m_body->addWidget(tryAgain(m_c), 0, Qt::AlignHCenter);
        m_body->addStretch(1);
        return;
    }
    const QList<ReportTermModel> released = ReportCardRules::releasedTerms(*report);
    if (released.isEmpty()) {
        m_state = QStringLiteral("notReleased");
        m_body->addWidget(MaterialIcons::label(0xef57, 44, QColor(0x94A3B8)), 0, Qt::AlignHCenter); // lock_clock
        m_body->addWidget(centred(MarksUi::wrapLabel(QStringLiteral("Not yet released"), QStringLiteral("font-weight: 700; color: #0F172A;"), "reportCardNotReleased")));
        m_body->addWidget(centred(MarksUi::wrapLabel(QStringLiteral("The school hasn't released this term's report card yet."), QStringLiteral("color: #475569;"))));
        m_body->addStretch(1);
        return;
    }
    m_state = QStringLiteral("report");
    // Finds the term to show as a place in the full list. The selected index is first brought into
    // range, and an unreleased choice falls back to the first released term. With four terms of
    // which the second and third are released, selecting the fourth (index 3) shows index 1.
    const int shownIndex = [&] {
        const int selected = std::clamp(m_c->selectedTermIndex.get(), 0, int(report->terms.size()) - 1);
        if (report->terms[selected].released)
            return selected;
        for (int i = 0; i < report->terms.size(); ++i)
            if (report->terms[i].released)
                return i;
        return 0;
    }();
    const ReportTermModel &shown = report->terms[shownIndex];

    // Term chips.
    auto *chipRow = new QHBoxLayout();
    // i runs over all terms and unreleased ones are skipped without renumbering: with terms 1 and
    // 3 released the chips are reportCardTerm_0 and reportCardTerm_2, and tapTerm gets 0 or 2.
    for (int i = 0; i < report->terms.size(); ++i) {
        const ReportTermModel &t = report->terms[i];
        if (!t.released)
            continue;
        const bool on = i == shownIndex;
        m_chips << (on ? QStringLiteral("• ") : QString()) + t.name;
        auto *chip = new QPushButton(KitKeyboard::shownAsWritten((on ? QStringLiteral("• ") : QString()) + t.name));
        chip->setObjectName(QStringLiteral("reportCardTerm_%1").arg(i));
        chip->setAccessibleName(t.name);
        // The term shown is told by more than its fill and bullet: a screen reader says it as checked.
        chip->setCheckable(true);
        chip->setChecked(on);
        chip->setStyleSheet(on ? QStringLiteral("QPushButton { background: #1E40AF; color: white; font-weight: 700; border-radius: 14px; padding: 5px 14px; border: none; }")
                               : QStringLiteral("QPushButton { background: white; color: #334155; border-radius: 14px; padding: 5px 14px; border: 1px solid #CBD5E1; }"
                                                "QPushButton:focus { border: 2px solid #1E40AF; }"));
        // A click has already toggled the checkable chip, so its state is put back first. This
        // comes before tapTerm(), whose redraw clears the chip away.
        connect(chip, &QPushButton::clicked, this, [this, chip, i, on] {
            chip->setChecked(on); // the term shown again draws nothing anew: it stays checked
            tapTerm(i);
        });
        chipRow->addWidget(chip);
    }
    chipRow->addStretch(1);
    m_body->addLayout(chipRow);

    // Summary strip of the shown term.
    QList<SubjectMarkModel> marked;
    // Only marked subjects go in, since the figures below read weightedPercent without a check. If
    // none is marked, the strip is left out and the average never divides by zero.
    for (const SubjectMarkModel &s : shown.subjects)
        if (s.marked())
            marked << s;
    if (!marked.isEmpty()) {
        QList<SubjectMarkModel> ranked = marked;
        // The stable sort keeps report order among equal marks. For 80, 65, 80, 65 the highest is
        // the first subject and the focus is the fourth.
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const SubjectMarkModel &a, const SubjectMarkModel &b) { return *a.weightedPercent > *b.weightedPercent; });
        double sum = 0;
        for (const SubjectMarkModel &s : marked)
            sum += *s.weightedPercent;
        // A plain mean of the unrounded marks, subjects without a mark not counted: 70, 55 and 61
        // give 186 / 3 = 62.
        const double average = sum / marked.size();
        QWidget *strip = card("reportCardSummary");
        auto *srow = new QHBoxLayout(strip);
        auto column = [&](const QString &name, const QString &value, const QColor &colour, const QString &under) {
            auto *v = new QVBoxLayout();
            v->addWidget(centred(MarksUi::wrapLabel(name.toUpper(), QStringLiteral("color: #64748B; font-size: 10px; font-weight: 600;"))));
            v->addWidget(centred(MarksUi::wrapLabel(value, QStringLiteral("font-size: 20px; font-weight: 700; color: %1;").arg(onWhite(colour)))));
            if (!under.isEmpty()) // a long subject name wraps under its figure
                v->addWidget(centred(MarksUi::wrapLabel(under, QStringLiteral("color: #64748B; font-size: 11px;"))));
            v->addStretch(1); // the figures on one line, whichever columns have a name under them
            srow->addLayout(v, 1);
        };
        column(QStringLiteral("Average"), ReportCardRules::rounded(average) + QLatin1Char('%'),
               ReportCardRules::symbolColor(ReportCardRules::level(average)), QString());
        // With a single marked subject both names refer to it, so it stands under Highest and
        // under Focus.
        const SubjectMarkModel &high = ranked.first(), &low = ranked.last();
        column(QStringLiteral("Highest"), ReportCardRules::rounded(*high.weightedPercent) + QLatin1Char('%'), QColor(0x059669),
               ReportCardRules::cleanSubjectName(high.subjectName));
        // The colour goes by the unrounded mark: 50 is amber, 49.6 is red.
        column(QStringLiteral("Focus"), ReportCardRules::rounded(*low.weightedPercent) + QLatin1Char('%'),
               *low.weightedPercent >= 50 ? QColor(0xD97706) : QColor(0xDC2626), ReportCardRules::cleanSubjectName(low.subjectName));
        m_body->addWidget(strip);
    }

    // Subject cards.
    if (shown.subjects.isEmpty())
        m_body->addWidget(MarksUi::wrapLabel(QStringLiteral("No subjects yet."), QStringLiteral("color: %1;").arg(hex(KitColors::mutedText)), "reportCardNoSubjects"));
    QList<QLabel *> pills;
    // Unmarked subjects get a card too, so i matches the place openSubject() expects and
    // m_subjects has one line per subject in the same order.
    for (int i = 0; i < shown.subjects.size(); ++i) {
        const SubjectMarkModel &s = shown.subjects[i];
        const bool isMarked = s.marked();
        const QString symbol = ReportCardRules::cardSymbol(s);
        const QColor accent = ReportCardRules::subjectAccent(s.subjectName);
        const QColor colour = ReportCardRules::symbolColor(symbol);
        auto *cardButton = new QPushButton();
        cardButton->setObjectName(QStringLiteral("reportCardSubject"));
        cardButton->setAccessibleName(ReportCardRules::cleanSubjectName(s.subjectName));
        // A subject not yet marked has no breakdown to open: not a control, for the keyboard or the pointer.
        cardButton->setEnabled(isMarked);
        cardButton->setFocusPolicy(isMarked ? Qt::StrongFocus : Qt::NoFocus);
        // The accent edge is repeated in the focus rule, because the 2-pixel focus border would
        // otherwise replace it on all four sides.
        cardButton->setStyleSheet(QStringLiteral("#reportCardSubject { background: white; border-radius: 12px; border: 1px solid #E5E7EB;"
                                                 " border-left: 4px solid %1; text-align: left; }"
                                                 "#reportCardSubject:focus { border: 2px solid #1E40AF; border-left: 4px solid %1; }")
                                      .arg(hex(accent)));
        auto *row = new QHBoxLayout(cardButton);
        row->setContentsMargins(14, 10, 12, 10);
        auto *texts = new QVBoxLayout();
        texts->addWidget(MarksUi::wrapLabel(ReportCardRules::cleanSubjectName(s.subjectName), QStringLiteral("font-weight: 700; color: #0F172A; background: transparent;")));
        texts->addWidget(MarksUi::wrapLabel(isMarked ? QStringLiteral("View breakdown →") : QStringLiteral("Not yet marked"),
                               isMarked ? QStringLiteral("color: #1E40AF; font-size: 11px; background: transparent;")
                                        : QStringLiteral("color: %1; font-size: 11px; background: transparent;").arg(hex(KitColors::mutedText))));
        const QList<std::optional<double>> trend = ReportCardRules::trend(*report, s.subjectId);
        // A subject's trend can hold empty places for terms without a mark; a line is drawn only
        // if at least one place has a value.
        const bool anyValue = std::any_of(trend.cbegin(), trend.cend(), [](const std::optional<double> &v) { return v.has_value(); });
        if (isMarked && anyValue) {
            QStringList termNames;
            // The names of all terms are passed, released or not, so that shownIndex points at the
            // right one.
            for (const ReportTermModel &t : report->terms)
                termNames << t.name;
            auto *spark = new ReportCardSparkline(trend, shownIndex, accent, termNames);
            // The line lies on top of the button; letting the mouse through makes a click on it
            // open the subject like a click elsewhere on the card.
            spark->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(spark);
        }
        row->addLayout(texts, 1);
        QString text = ReportCardRules::cleanSubjectName(s.subjectName);
        if (isMarked) {
            const QString pill = ReportCardRules::rounded(*s.weightedPercent) + QStringLiteral("% Sym ") + symbol;
            text += QStringLiteral(": ") + pill;
            // Said with its mark: the pill inside the card is not heard when the card has the keyboard.
            cardButton->setAccessibleName(ReportCardRules::cleanSubjectName(s.subjectName) + QStringLiteral(", ") +
                                          ReportCardRules::rounded(*s.weightedPercent) + QStringLiteral("%, Symbol ") + symbol);
            // The pill's background is the symbol's colour at 30 of 255, about 12%. The text
            // colour is chosen against that tint laid over the white card, which is what the eye
            // sees, not against the full colour.
            QColor tint = colour;
            tint.setAlpha(30);
            const QColor pillText = ReportCardColours::readableAgainst(colour, KitColors::over(tint, Qt::white));
            QLabel *markPill = MarksUi::wrapLabel(pill, QStringLiteral("color: %1; background: rgba(%2,%3,%4,30); border-radius: 10px; padding: 4px 10px;"
                                                                       " font-weight: 700;")
                                                            .arg(hex(pillText)).arg(colour.red()).arg(colour.green()).arg(colour.blue()),
                                                  "reportCardMarkPill");
            markPill->setAlignment(Qt::AlignCenter);
            pills << markPill;
            row->addWidget(markPill);
            connect(cardButton, &QPushButton::clicked, this, [this, i] { openSubject(i); });
        } else {
            text += QStringLiteral(": Not yet marked");
            row->addWidget(MaterialIcons::label(0xe5d4, 20, QColor(0xCBD5E1)));
        }
        m_subjects << text;
        // A push button takes its size from its own text and icon, not from a layout placed inside
        // it. Without this height the card would be too low for its labels.
        cardButton->setMinimumHeight(row->sizeHint().height());
        m_body->addWidget(cardButton);
    }
    // The pills take one width, the widest mark's ("100% Sym 7"): each as wide as its own text, a
    // card's trend line ended short of the others' and the pills stood ragged down the page.
    int pillWidth = 0;
    // Two passes, as the widest pill is known only once all are made: widths of 70 and 84 both
    // become 84. With no marked subject both loops do nothing.
    for (QLabel *p : std::as_const(pills))
        pillWidth = std::max(pillWidth, p->sizeHint().width());
    for (QLabel *p : std::as_const(pills))
        p->setMinimumWidth(pillWidth);
    m_body->addSpacing(24);
    m_body->addStretch(1);
}

// Called by render() and again when a photo arrives. It may find no avatar, or no picture yet; in
// both cases the label is left as it is.
void ReportCardPage::showPhoto() {
    if (!m_avatar)
        return;
    // 60 minus the ring's 3 pixels on both sides leaves 54.
    constexpr int kPhotoSide = 54; // inside the 3-pixel ring of the 60-wide avatar
    const qreal dpr = devicePixelRatioF();
    QPixmap photo = LearnerPhotos::instance().photo(m_photoAddress, kPhotoSide, dpr);
    if (photo.isNull())
        return; // the initials stay
    // Tells Qt how dense the picture is: on a screen with ratio 2, one of 108 pixels is then laid
    // out at 54 and fills the ring instead of overflowing it.
    photo.setDevicePixelRatio(dpr);
    // The 12-pixel margins were for the letters and would leave the photo only 30 of the 54
    // pixels.
    m_avatar->setContentsMargins(0, 0, 0, 0);
    // Setting a pixmap replaces the label's text, so the initials go. The accessible name set in
    // render() stays, and the picture is still announced as the learner.
    m_avatar->setPixmap(photo);
    m_avatar->setObjectName(QStringLiteral("reportCardPhoto"));
}
