/*
 * Shows the assessments held by the shared AssessmentController as a scrolling column of cards,
 * with loading, failure and empty states in the same place. The page keeps no list of its own:
 * buttons, retry and school changes ask the controller to fetch, and its notifiers then make the
 * page rebuild its content from the controller's current values. Each rebuild replaces one content
 * widget inside a fixed host layout, so the app bar, scroll area and New Assessment button stay
 * untouched. A pressed card goes back to the controller by its index before the learner list
 * opens. The text and press helpers work on the built widgets through their object names, so those
 * names must stay in step with the style sheet and the lookups.
 */
#include "views/assessments/assessment_list_screen.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "controllers/assessments/assessment_controller.h"
#include "core/async.h"
#include "routes/page_registry.h"
#include "services/app_navigation.h"
#include "ui/after_frame.h"
#include "ui/navigator.h"
#include "views/assessments/assessment_ui.h"
#include "views/assessments/clickable_card.h"
#include "views/assessments/learner_list_screen.h"
#include "views/assessments/station_kit.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"

namespace assessment_list_screen_detail {
// A namespace-scope object, so its constructor adds the route during static initialisation, before
// any page is asked for. The factory ignores the route context and returns a page without a
// parent, which leaves ownership to whoever calls it.
const PageRegistry::Add route(QStringLiteral("/assessments/list"), [](const RouteCtx &) { return new AssessmentListScreen(); });

// The button shows an icon only, so the name serves both as tooltip and as the text a screen
// reader speaks. It is made without a parent and must be placed in a bar or layout that takes it.
QToolButton *barButton(char16_t icon, const QString &name, const char *object) {
    auto *b = new QToolButton();
    b->setObjectName(QString::fromLatin1(object));
    b->setAccessibleName(name);
    b->setToolTip(name);
    b->setIcon(MaterialIcons::icon(icon, Qt::white, 24));
    b->setAutoRaise(true);
    return b;
}
// The object name does two jobs: the sheet set on the list's content styles the text through it,
// and cardTexts() collects the counts by it.
QWidget *infoChip(char16_t icon, const QString &text) {
    auto *w = new QWidget();
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 8, 0);
    h->setSpacing(4);
    h->addWidget(AssessmentUi::iconLabel(icon, AssessmentUi::kGrey, 16));
    auto *l = AssessmentUi::label(text, QString()); // styled by the list's sheet
    l->setObjectName(QStringLiteral("assessmentInfoChip"));
    h->addWidget(l);
    return w;
}
} // namespace assessment_list_screen_detail

AssessmentListScreen::AssessmentListScreen(QWidget *parent) : QWidget(parent) {
    namespace d = assessment_list_screen_detail;
    namespace ui = AssessmentUi;
    setObjectName(QStringLiteral("assessmentListScreen"));
    m_controller = &AssessmentController::ensure();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *filter = d::barButton(ui::Icon::filter, QStringLiteral("Filter"), "assessmentListFilter");
    // The page is the connection's context object, so the lambda, which uses the bare this, is
    // disconnected when the page is destroyed.
    connect(filter, &QToolButton::clicked, this, [this] { openFilterDialog(); });
    auto *refresh = d::barButton(ui::Icon::refresh, QStringLiteral("Refresh"), "assessmentListRefresh");
    // The fetch gets a guarded pointer to the page, because nothing here waits for it and the page
    // can be closed while it is still running.
    connect(refresh, &QToolButton::clicked, this,
            [this] { fireAndForget(m_controller->fetchAssessments(QPointer<QObject>(this)), QStringLiteral("assessments refresh")); });
    outer->addWidget(new PlainAppBar(QStringLiteral("Assessments"), true, {filter, refresh}, this));

    auto *scroll = new QScrollArea(this);
    // The body follows the viewport's width up to its maximum width; only beyond that does the
    // alignment below have room to centre it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A page column in a wide window: a card across 1920 px put its badge and marked count far
    // from its title.
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto *body = new QWidget();
    body->setObjectName(QStringLiteral("assessmentListBody"));
    body->setMaximumWidth(KitLayout::maxPageWidth);
    // This layout stays for the page's lifetime while its single child, m_content, is swapped. It
    // has to exist before the first render().
    m_host = new QVBoxLayout(body);
    m_host->setContentsMargins(16, 16, 16, 16);
    scroll->setWidget(body);
    // The stretch gives the scroll area all spare height. The button row is a separate row beneath
    // it, so the button does not cover the last card.
    outer->addWidget(scroll, 1);

    auto *add = new QPushButton(MaterialIcons::icon(ui::Icon::add, Qt::white, 20), QStringLiteral("New Assessment"), this);
    add->setObjectName(QStringLiteral("assessmentNew"));
    add->setAccessibleName(QStringLiteral("New Assessment"));
    add->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 20px; padding: 10px 18px;"
                                      " font-weight: bold; } QPushButton:focus { border: 2px solid #1B5E20; }")
                           .arg(ui::hex(ui::fillUnderWhite(ui::kGreen))));
    connect(add, &QPushButton::clicked, this, [] {
        fireAndForget(AppNavigation::toNamed(QStringLiteral("/assessments/create")), QStringLiteral("create assessment"));
    });
    auto *fabRow = new QHBoxLayout();
    fabRow->setContentsMargins(16, 8, 16, 16);
    fabRow->addStretch(1);
    fabRow->addWidget(add);
    outer->addLayout(fabRow);

    // Each of the three values triggers a full rebuild, so a single load can cause several.
    // buildContent() therefore reads all of them afresh and relies on no particular order of the
    // signals.
    connect(&m_controller->assessments, &Notifier::changed, this, [this] { render(); });
    connect(&m_controller->isLoading, &Notifier::changed, this, [this] { render(); });
    connect(&m_controller->assessmentsFailed, &Notifier::changed, this, [this] { render(); });
    // Drawn once right away, since the controller is shared and may already hold a list; the
    // connections above report later changes only.
    render();
    // The callback runs later, when the page may already be gone, so it tests a guarded pointer
    // before it touches a member.
    QPointer<AssessmentListScreen> self(this);
    afterFrame(this, [self] {
        if (self)
            fireAndForget(self->m_controller->fetchAssessments(QPointer<QObject>(self.data())), QStringLiteral("assessments load"));
    });
    // Another school chosen meanwhile: its assessments, not "No assessments found" until Refresh.
    AssessmentUi::followSchool(this, QStringLiteral("/assessments/list"), [this] {
        fireAndForget(m_controller->fetchAssessments(QPointer<QObject>(this)), QStringLiteral("assessments load"));
    });
}

void AssessmentListScreen::render() {
    // The focused card has to be noted before buildContent() discards it, and focus can be
    // restored only once the new cards exist. With the building in its own method, its early
    // returns still lead to restore().
    m_keyboard.note();
    buildContent();
    m_keyboard.restore();
}

// Picks one of four states, in this order: loading, failed with nothing to show, empty, cards. The
// order matters, because an empty list is also what a running or failed first load looks like.
void AssessmentListScreen::buildContent() {
    namespace ui = AssessmentUi;
    namespace d = assessment_list_screen_detail;
    // On the first render m_content is still null. Later it is the previous state's widget, whose
    // cards, labels and style sheet go together.
    AssessmentUi::discard(m_content);
    m_content = new QWidget();
    m_host->addWidget(m_content);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Loading comes before the list is looked at, so a refresh shows the indicator even while the
    // controller still holds assessments.
    if (m_controller->isLoading.get()) {
        column->addStretch(1);
        column->addWidget(StationKit::loadingIndicator(QStringLiteral("assessmentListState")), 0, Qt::AlignCenter);
        column->addStretch(1);
        return;
    }
    const QList<Assessment> list = m_controller->assessments.get();
    // The failure view needs an empty list too: if a refresh fails while five assessments are
    // held, those five cards are shown instead.
    if (list.isEmpty() && m_controller->assessmentsFailed.get()) {
        LoadFailedOptions o;
        o.objectName = QStringLiteral("assessmentListLoadFailed");
        o.messageName = QStringLiteral("assessmentListState");
        o.retryAccessibleName = QStringLiteral("Retry loading assessments");
        o.icon = true;
        o.fill = true;
        // The retry callback is stored in the view's options, so it holds guarded pointers rather
        // than this.
        QPointer<AssessmentController> controller(m_controller);
        QPointer<QObject> page(this);
        o.onRetry = [controller, page] {
            if (controller)
                fireAndForget(controller->fetchAssessments(page), QStringLiteral("assessments retry"));
        };
        column->addWidget(new LoadFailedView(QStringLiteral("Assessments could not be loaded"), o), 1);
        return;
    }
    if (list.isEmpty()) {
        column->addStretch(1);
        column->addWidget(ui::iconLabel(ui::Icon::assignment, ui::kGrey, 80), 0, Qt::AlignHCenter);
        auto *title = ui::label(QStringLiteral("No assessments found"), QStringLiteral("font-size: 17px; color: #616161;"));
        title->setObjectName(QStringLiteral("assessmentListState"));
        column->addWidget(title, 0, Qt::AlignHCenter);
        column->addWidget(ui::label(QStringLiteral("Create your first assessment to get started"),
                                    QStringLiteral("color: %1;").arg(KitColors::mutedText.name())),
                          0,
                          Qt::AlignHCenter);
        column->addStretch(1);
        return;
    }
    // One sheet for every card: a sheet of each card's own and of each of its parts made a long
    // list slow to show.
    ui::SharedSheet sheet;
    // These selectors match object names given to the widgets below; renaming one on either side
    // silently drops its style.
    sheet.add(QStringLiteral("#assessmentCard { background: white; border: 1px solid #E0E0E0; border-radius: 12px; }"
                             " #assessmentCard:focus { border: 2px solid #3279B6; }"
                             " #assessmentCardTitle { font-size: 17px; font-weight: bold; }"
                             " #assessmentCardSubtitle, #assessmentCardDescription { color: #757575; }"
                             " #assessmentInfoChip { color: #757575; font-size: 12px; }"
                             " #assessmentCardProgressCaption { color: #616161; }"
                             " #assessmentCardProgress { font-weight: bold; }"));
    for (int i = 0; i < list.size(); ++i) {
        const Assessment &a = list[i];
        const ui::StatusStyle style = ui::assessmentStatus(a.status, ui::Page::List);
        // The card remembers its row, not the assessment. That holds because a change of the list
        // rebuilds the cards, and openCard() checks the row again.
        auto *card = new ClickableCard([this, i] { openCard(i); });
        card->setObjectName(QStringLiteral("assessmentCard"));
        // The key ties an old card to its new self. With an id, focus follows the assessment even
        // if it moves from row 0 to row 3; without one, the row number is used and focus stays
        // with the position.
        card->setProperty(KeyboardKeeper::kKey, a.id ? QVariant(*a.id) : QVariant(i));
        card->setAccessibleName(a.title);
        // Two classes' copies of one paper share a title: the card is told by its class, status and
        // progress too, which it shows only as text beside the title and as a chip.
        card->setAccessibleDescription(ui::cardDescription(a));
        auto *v = new QVBoxLayout(card);
        v->setContentsMargins(16, 14, 16, 14);
        v->setSpacing(10);
        auto *top = new QHBoxLayout();
        top->addWidget(ui::iconBadge(style.icon, style.color, 26, 44, false, nullptr, &sheet), 0, Qt::AlignTop);
        auto *names = new QVBoxLayout();
        names->setSpacing(2);
        auto *title = ui::label(a.title, QString());
        title->setObjectName(QStringLiteral("assessmentCardTitle"));
        // A long title or class name wraps: unwrapped, it widened the card past a small window.
        title->setWordWrap(true);
        names->addWidget(title);
        auto *sub = ui::label(a.subjectName + QStringLiteral(" • ") + a.klasName, QString());
        sub->setObjectName(QStringLiteral("assessmentCardSubtitle"));
        sub->setWordWrap(true);
        names->addWidget(sub);
        top->addLayout(names, 1);
        // Upper case is for display only; the style above was looked up with the status as stored.
        auto *chip = ui::chip(a.status.toUpper(), style.color, Qt::white, nullptr, &sheet);
        chip->setObjectName(QStringLiteral("assessmentCardChip"));
        top->addWidget(chip, 0, Qt::AlignTop);
        v->addLayout(top);
        auto *chips = new QHBoxLayout();
        // The counts are optional, and a missing one reads as zero, for example "0 sections".
        chips->addWidget(d::infoChip(ui::Icon::sections, QString::number(a.totalSections.value_or(0)) + QStringLiteral(" sections")));
        chips->addWidget(d::infoChip(ui::Icon::people, QString::number(a.totalLearners.value_or(0)) + QStringLiteral(" learners")));
        chips->addWidget(d::infoChip(ui::Icon::score, QString::number(a.totalMarks.value_or(0)) + QStringLiteral(" marks")));
        chips->addStretch(1);
        v->addLayout(chips);
        auto *progressRow = new QHBoxLayout();
        auto *caption = ui::label(QStringLiteral("Marking Progress"), QString());
        caption->setObjectName(QStringLiteral("assessmentCardProgressCaption"));
        progressRow->addWidget(caption, 1);
        auto *progress = ui::label(ui::progressText(a), QString());
        progress->setObjectName(QStringLiteral("assessmentCardProgress"));
        progressRow->addWidget(progress);
        v->addLayout(progressRow);
        // The percentage runs on a scale of 100 and the bar takes a fraction: 45 percent is passed
        // as 0.45, while the colour is chosen from 45 itself.
        const double pct = ui::progressPercent(a);
        auto *bar = ui::progressBar(pct / 100.0, ui::progressColor(pct), QColor(0xEE, 0xEE, 0xEE), 8, nullptr, &sheet);
        bar->setObjectName(QStringLiteral("assessmentCardBar"));
        v->addWidget(bar);
        // Without a description no label is added, so the card gets no blank line or extra spacing
        // at its end.
        if (!a.description.isEmpty()) {
            // At most two whole lines, the rest cut with an ellipsis (a longer text wrapped into a
            // box two lines high showed cut-off halves of three).
            auto *desc = ui::clampedLabel(a.description, 2, QString());
            desc->setObjectName(QStringLiteral("assessmentCardDescription"));
            v->addWidget(desc);
        }
        column->addWidget(card);
    }
    column->addStretch(1);
    // Set after the loop because the badges, chips and bars are handed this same sheet while the
    // cards are built.
    m_content->setStyleSheet(sheet.text());
}

void AssessmentListScreen::openCard(int index) {
    // The list is read again at the press, so an index that no longer fits, or a negative one,
    // does nothing.
    const QList<Assessment> list = m_controller->assessments.get();
    if (index < 0 || index >= list.size())
        return;
    // Recorded before the learner list opens, as the new page can take the focus away from the
    // card.
    m_keyboard.opening(window()->focusWidget());
    LearnerListScreen::open(list[index], this);
}

void AssessmentListScreen::openFilterDialog() {
    auto *box = new QWidget();
    box->setObjectName(QStringLiteral("assessmentFilterDialog"));
    box->setAttribute(Qt::WA_StyledBackground, true);
    box->setStyleSheet(QStringLiteral("#assessmentFilterDialog { background: white; border-radius: 12px; }"));
    box->setMinimumWidth(320);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(20, 20, 20, 12);
    v->addWidget(AssessmentUi::label(QStringLiteral("Filter Assessments"), QStringLiteral("font-size: 18px; font-weight: bold;")));
    v->addWidget(AssessmentUi::label(QStringLiteral("Filter options coming soon..."), QStringLiteral("color: #616161;")));
    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto *clear = new QPushButton(QStringLiteral("Clear Filters"));
    clear->setObjectName(QStringLiteral("assessmentFilterClear"));
    clear->setAccessibleName(QStringLiteral("Clear Filters"));
    auto *apply = new QPushButton(QStringLiteral("Apply"));
    apply->setObjectName(QStringLiteral("assessmentFilterApply"));
    apply->setAccessibleName(QStringLiteral("Apply"));
    apply->setDefault(true);
    // The dialog is not a child of this page, so its button must not count on the page or the
    // controller still being there.
    QPointer<AssessmentController> controller(m_controller);
    QPointer<QObject> page(this);
    // The clearing is started but not awaited, and the dialog closes at once, even when the
    // controller is gone.
    connect(clear, &QPushButton::clicked, box, [controller, page] {
        if (controller)
            fireAndForget(controller->clearFilters(page), QStringLiteral("clear filters"));
        Navigator::instance().back();
    });
    // Apply only closes the dialog; there is no filter choice in it to pass on.
    connect(apply, &QPushButton::clicked, box, [] { Navigator::instance().back(); });
    buttons->addWidget(clear);
    buttons->addWidget(apply);
    v->addLayout(buttons);
    // Opened on Apply, its default: on Clear Filters, the first button, Enter cleared the filters.
    apply->setFocus(Qt::OtherFocusReason);
    fireAndForget(Navigator::instance().showDialog(box), QStringLiteral("filter dialog"));
}

// Reads the labels actually on screen rather than the controller, so it returns an empty list
// while the loading, failed or empty state is shown.
QStringList AssessmentListScreen::cardTexts() const {
    QStringList out;
    for (auto *card : findChildren<ClickableCard *>(QStringLiteral("assessmentCard"))) {
        QStringList chips;
        for (auto *c : card->findChildren<QLabel *>(QStringLiteral("assessmentInfoChip")))
            chips << c->text();
        // A label that is not found gives an empty string, which keeps the five fields of a card
        // in their places.
        auto text = [card](const char *name) {
            auto *l = card->findChild<QLabel *>(QString::fromLatin1(name));
            return l ? l->text() : QString();
        };
        // A card might begin "Algebra | Maths • 8B | 3 sections, 28 learners, 50 marks", followed
        // by its progress and a status such as "DRAFT", in capitals as on the chip.
        out << QStringList{text("assessmentCardTitle"), text("assessmentCardSubtitle"), chips.join(QStringLiteral(", ")),
                           text("assessmentCardProgress"), text("assessmentCardChip")}
                   .join(QStringLiteral(" | "));
    }
    return out;
}

// The loading, failure and empty states share this one object name, so a single lookup serves all
// three.
QString AssessmentListScreen::stateText() const { return StationKit::stateText(this, QStringLiteral("assessmentListState")); }

bool AssessmentListScreen::pressCard(int index) {
    return ClickableCard::pressAmong(this, QStringLiteral("assessmentCard"), index);
}
