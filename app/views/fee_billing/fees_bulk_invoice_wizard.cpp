/*
 * Leads the user through billing many learners at once: fee structures, learners, invoice details,
 * preview, result. The choices and the run live in a BulkInvoiceWizardController; controls write
 * to it, and its changed signal calls refresh(), which switches to the current step and updates
 * that step's widgets. build() has to run first, because the refresh methods use its widgets
 * unchecked. Rows made from loaded data are rebuilt when that data differs, not on each signal.
 * Coroutines do the loading, generating and parent saving, so callbacks hold the page through
 * guarded pointers.
 */
#include "views/fee_billing/fees_bulk_invoice_wizard.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "controllers/forms/k_text_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "routes/page_registry.h"
#include "services/app_navigation.h"
#include "utils/fee_billing/billing_notice.h"
#include "utils/fee_billing/billing_rules.h"
#include "utils/type_util.h"
#include "views/fee_billing/billing_ui.h"
#include "widgets/buttons/k_button.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/builders/k_flow_layout.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_keyboard.h"
#include "widgets/kit_modal.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/batch_scroll.h"
#include "widgets/utils/checked_label_room.h"
#include "widgets/utils/layout_reset.h"
#include "widgets/utils/shown_page_stack.h"
#include "widgets/utils/unsaved_input.h"

namespace fees_bulk_invoice_wizard_detail {
// A static object, so the route is registered while the program starts, without a call from
// elsewhere. The argument goes to the constructor as it came; applyPreSelection() later ignores
// anything but a non-empty array.
const PageRegistry::Add page(QStringLiteral("/fees_bulk_invoice_wizard"),
                             [](const RouteCtx &c) { return new FeesBulkInvoiceWizard(c.arg(QStringLiteral("preSelectedLearners"))); });

// One label per circle: build() reads indexes 0 to 4, so a new step needs an entry here as well as
// a higher loop bound there and in refreshStepper().
const char *kLabels[] = {"Fee Structures", "Select Learners", "Invoice Details", "Preview", "Generate"};
// Heading and explanation for steps 0 to 3. The result page has no entry, which is why build()
// wraps it in a plain card: stepCard(4, ...) would read past the end.
const char *kHeadings[][2] = {
    {"Step 1: Select Fee Structures", "Choose which fee structures to include in the bulk invoice generation"},
    {"Step 2: Select Target Learners", "Choose which learners should receive these invoices"},
    {"Step 3: Invoice Details", "Configure invoice settings and due dates"},
    {"Step 4: Preview & Confirm", "Review the invoice generation summary before proceeding"},
};

// An amount as a figure card shows it; none (too large to hold) is a dash.
QString rand(const std::optional<Money> &m) { return m ? QStringLiteral("R ") + BillingRules::formatAmount(*m) : QStringLiteral("—"); }
// A total the backend sent: absent is 0; one that does not read or is too large to hold is none
// (read as 0, it passed for nothing to bill).
std::optional<Money> sentTotal(const Json &value) { return BillingRules::amountOf(value); }
// The line under figure cards that one of them shows a dash.
QLabel *tooLargeNote(const QString &text, const QString &objectName) {
    QLabel *note = BillingUi::text(QStringLiteral("⚠ ") + text, 13, BillingUi::kRed, 700);
    note->setObjectName(objectName);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    // Hidden until refreshStep4() or refreshStep5() meets a total that is none. Both also set the
    // wording again, so the text given here is just the starting one.
    note->hide();
    return note;
}

// A pill that stays pressed, used for one grade. Because it is checkable, a click flips it first
// and then hands the new state to clicked(bool), which refreshStep2() passes on to the controller.
QPushButton *chipButton(const QString &label) {
    auto *b = new QPushButton(label);
    b->setCheckable(true);
    b->setAccessibleName(label);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setStyleSheet(QStringLiteral("QPushButton { background: #EEEEEE; color: #424242; border-radius: 14px; padding: 4px 14px; }"
                                    "QPushButton:checked { background: #BBDEFB; color: #0D47A1; font-weight: 600; }"
                                    "QPushButton:focus { border: 2px solid #0D47A1; }"));
    CheckedLabelRoom::keep(b); // its label turns bold when checked
    return b;
}

// One figure card: icon, label, value in the card's colour on a faint tint of it.
QWidget *figure(const QString &label, char16_t icon, const QColor &colour, QLabel *&value, int valuePx) {
    auto *w = new QWidget();
    auto *col = new QVBoxLayout(w);
    col->addWidget(MaterialIcons::label(icon, 28, colour), 0, Qt::AlignCenter);
    // value is an out parameter: the caller keeps the label in a member and the refresh methods
    // write the figure into it. The 0 stands until the first of those writes.
    value = BillingUi::text(QStringLiteral("0"), valuePx, colour, 700);
    value->setAlignment(Qt::AlignCenter);
    auto *l = BillingUi::text(label, 14, BillingUi::kGrey);
    l->setAlignment(Qt::AlignCenter);
    col->addWidget(value);
    col->addWidget(l);
    return BillingUi::tinted(w, colour);
}

// A text field whose typing reaches the wizard through onChange. Its first text goes in through
// the controller, which has to exist before the field because the options carry it.
KTextField *field(const QString &label, const QString &hint, KInputKind kind, const QString &text, const QString &objectName,
                  std::function<void(const QString &)> onChange) {
    KTextFieldOptions o;
    o.controller = new KTextController(text);
    o.hintText = hint;
    o.keyboardType = kind;
    o.onChange = std::move(onChange);
    auto *f = new KTextField(label, o);
    // The controller was made without a parent; tied to the field here, it is deleted together
    // with it.
    o.controller->setParent(f);
    f->setObjectName(objectName);
    return f;
}
} // namespace fees_bulk_invoice_wizard_detail

// ---- learner model -----------------------------------------------------------------------------

WizardLearnerModel::WizardLearnerModel(BulkInvoiceWizardController *wizard, QObject *parent)
    : QAbstractListModel(parent), m_wizard(wizard) {}

// The list is flat: a valid parent is itself a row and has no children, so it answers 0. The size
// is read live from the controller, so when the learners are replaced reload() has to follow, or
// the view works with an outdated count.
int WizardLearnerModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_wizard->loadedLearners().size());
}

QVariant WizardLearnerModel::data(const QModelIndex &index, int role) const {
    // The controller's list can be shorter than the one the view last counted until reload() has
    // run. A row past the end gets an empty value instead of an access outside the list.
    if (!index.isValid() || index.row() >= m_wizard->loadedLearners().size())
        return {};
    const auto &l = m_wizard->loadedLearners()[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return QString(l.name + QLatin1Char('\n') + l.detail);
    case Qt::AccessibleTextRole:
        // The same two parts as the displayed text, joined by a comma because the line break is
        // meant for the eye and not for a screen reader.
        return QString(l.name + QStringLiteral(", ") + l.detail);
    case Qt::CheckStateRole:
        // A learner with id 0 is shown unticked whatever the controller holds; applyPreSelection()
        // leaves id 0 out in the same way.
        return m_wizard->isLearnerSelected(l.id) && l.id != 0 ? Qt::Checked : Qt::Unchecked;
    case Qt::UserRole:
        return l.id;
    default:
        return {};
    }
}

// The view's delegate calls this when a tick box is clicked or toggled with the keyboard. It emits
// no dataChanged itself: the repaint relies on the controller's learnerTicked signal, which the
// page passes to ticked(). Roles other than the check state are refused with false, which makes
// the rows read-only apart from the tick.
bool WizardLearnerModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (role != Qt::CheckStateRole || !index.isValid())
        return false;
    const auto &l = m_wizard->loadedLearners()[index.row()];
    m_wizard->setLearnerSelected(l.id, value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags WizardLearnerModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Qt::ItemIsUserCheckable is what lets the delegate turn a click on the box into a setData()
    // call; without it the ticks would be display only.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

// Tells the view to forget its rows and read them again, for when the learners were replaced. A
// reset also drops the view's current row, so changes of ticks go through ticked() or
// allTicksChanged() instead.
void WizardLearnerModel::reload() {
    beginResetModel();
    // Maps an id to its rows so that ticked() need not search the whole list. The value is a list
    // because the same id may stand in more than one row.
    m_rowsById.clear();
    const auto &all = m_wizard->loadedLearners();
    for (int i = 0; i < all.size(); ++i)
        m_rowsById[all[i].id] << i;
    endResetModel();
}

// Repaints just the rows of one learner. With id 7 in rows 2 and 9 it emits dataChanged twice,
// once for each; an id that is not in the map yields an empty list and emits nothing.
void WizardLearnerModel::ticked(qint64 id) {
    for (int row : m_rowsById.value(id)) {
        const QModelIndex i = index(row);
        emit dataChanged(i, i, {Qt::CheckStateRole});
    }
}

// One signal over the whole range, from row 0 to the last, instead of one per row. The check for
// rows is needed because an empty model has no valid index to name. Just the check state is named
// as changed, as the texts are the same.
void WizardLearnerModel::allTicksChanged() {
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::CheckStateRole});
}

// ---- page ----------------------------------------------------------------------------------------

FeesBulkInvoiceWizard::FeesBulkInvoiceWizard(const Json &preSelectedLearners, QWidget *parent)
    : QWidget(parent), m_wizard(new BulkInvoiceWizardController(this)), m_preSelected(preSelectedLearners) {
    setObjectName(QStringLiteral("feesBulkInvoiceWizard"));
    // Comes before the connections and the first refresh(): both reach into the learner model, the
    // stack and the labels that are made here.
    build();
    connect(m_wizard, &Notifier::changed, this, &FeesBulkInvoiceWizard::refresh);
    // A single tick takes this short way to the model and repaints that learner's rows, without a
    // pass through refresh() for the rest of the page.
    connect(m_wizard, &BulkInvoiceWizardController::learnerTicked, this, [this](qint64 id) {
        m_learnerModel->ticked(id);
    });
    refresh();
    // The spinner until the first read is out: not "No fee structures available" before it.
    m_body->setCurrentIndex(0);
    QPointer<FeesBulkInvoiceWizard> self(this);
    // The load starts on the next turn of the event loop, after the constructor has returned, and
    // not from inside it. Nothing awaits it: the outcome comes back through the controller's
    // changed signal and refresh().
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        fireAndForget(self->m_wizard->loadInitialData(), QStringLiteral("Bulk invoice wizard"));
    });
}

void FeesBulkInvoiceWizard::build() {
    using namespace fees_bulk_invoice_wizard_detail;
    // The content is one scroll of cards: the step indicator on top, then the stack with the
    // current step's card. It becomes page 1 of m_body, beside the spinner on page 0.
    auto *content = new QWidget();
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(16, 16, 16, 16);

    // Step indicator.
    auto *stepper = new QWidget();
    auto *row = new QHBoxLayout(stepper);
    for (int i = 0; i < 5; ++i) {
        auto *c = new QVBoxLayout();
        auto *circle = new QLabel();
        circle->setFixedSize(40, 40);
        circle->setAlignment(Qt::AlignCenter);
        circle->setObjectName(QStringLiteral("wizardStepCircle%1").arg(i));
        auto *label = BillingUi::text(QString::fromLatin1(kLabels[i]), 12, BillingUi::kGrey);
        label->setAlignment(Qt::AlignCenter);
        c->addWidget(circle, 0, Qt::AlignCenter);
        c->addWidget(label);
        row->addLayout(c, 1);
        m_circles << circle;
        m_stepLabels << label;
        // Five circles have four lines between them. refreshStepper() counts on m_connectors[i]
        // being the line to the right of circle i, so lines and circles have to be appended in
        // this order.
        if (i < 4) {
            auto *line = new QWidget();
            line->setFixedSize(40, 2);
            line->setAttribute(Qt::WA_StyledBackground);
            row->addWidget(line, 0, Qt::AlignVCenter);
            m_connectors << line;
        }
    }
    col->addWidget(BillingUi::card(stepper));

    // The order in which pages are added is the step number: refresh() uses currentStep() directly
    // as the page index, and focusStep() looks its card up the same way. A page inserted in
    // between shifts each later step.
    m_steps = new ShownPageStack();
    // C++ leaves open which argument is evaluated first, so a buildStep method and navigation()
    // must not depend on each other's members.
    m_steps->addWidget(stepCard(0, buildStep1(), navigation(0, false)));
    m_steps->addWidget(stepCard(1, buildStep2(), navigation(1, false)));
    m_steps->addWidget(stepCard(2, buildStep3(), navigation(2, false)));
    m_steps->addWidget(stepCard(3, buildStep4(), navigation(3, true)));
    m_steps->addWidget(BillingUi::card(buildStep5()));
    col->addWidget(m_steps);
    col->addStretch(1);

    auto *loading = new QWidget();
    auto *lc = new QVBoxLayout(loading);
    lc->addWidget(new LoadingIndicator(40), 0, Qt::AlignCenter);
    // Index 0 is the spinner and index 1 the wizard. refresh() and shownStep() use these numbers,
    // so the two pages have to be added in this order.
    m_body = new QStackedWidget();
    m_body->addWidget(loading);
    m_body->addWidget(content);

    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    CustomAppBarOptions o;
    o.children = QList<QWidget *>{m_body};
    l->addWidget(new CustomAppBar(QStringLiteral("Bulk Invoice Creation Wizard"), o, this));
}

// Frames one step: heading, explanation, the step's own content and the navigation row. content
// and nav arrive without a parent and are owned by the card once they are in its layout. step must
// be 0 to 3, the range of kHeadings.
QWidget *FeesBulkInvoiceWizard::stepCard(int step, QWidget *content, QWidget *nav) {
    using namespace fees_bulk_invoice_wizard_detail;
    auto *w = new QWidget();
    auto *col = new QVBoxLayout(w);
    col->addWidget(BillingUi::text(QString::fromLatin1(kHeadings[step][0]), 20, BillingUi::kDark, 700));
    col->addWidget(BillingUi::text(QString::fromLatin1(kHeadings[step][1]), 14, BillingUi::kGrey));
    col->addSpacing(12);
    col->addWidget(content);
    col->addSpacing(12);
    col->addWidget(nav);
    return BillingUi::card(w);
}

// Makes the row of buttons under a step. BACK appears from step 1 on, since step 0 has nothing
// before it; on the right stands NEXT, or with showGenerate the button that starts the run.
QWidget *FeesBulkInvoiceWizard::navigation(int step, bool showGenerate) {
    auto *w = new QWidget();
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    if (step > 0) {
        auto *back = BillingUi::flatButton(QStringLiteral("BACK"), BillingUi::kBlue, QStringLiteral("wizardBack%1").arg(step),
                                           MaterialIcons::arrowBack);
        connect(back, &QPushButton::clicked, this, [this] { m_wizard->previousStep(); });
        row->addWidget(back);
        // Just the preview's BACK is kept in a member, because refreshStep4() turns it off while
        // invoices are being generated.
        if (showGenerate)
            m_previewBack = back;
    }
    row->addStretch(1);
    // onTap is a plain function held by the button and not a Qt connection that ends with the
    // page, so it checks a guarded pointer before it touches the page.
    QPointer<FeesBulkInvoiceWizard> self(this);
    KButtonOptions o;
    o.ignoreBusy = false;
    if (showGenerate) {
        o.icon = MaterialIcons::byName(QStringLiteral("flash_on"));
        // A tap that arrives while a run is out does nothing; a second call would start generating
        // the same batch again.
        o.onTap = [self] {
            if (self && !self->m_wizard->isGenerating())
                fireAndForget(self->m_wizard->generateInvoices(), QStringLiteral("Bulk invoice generation"));
        };
        m_generate = new KButton(QStringLiteral("Generate Invoices"), o);
        m_generate->setObjectName(QStringLiteral("wizardGenerate"));
        m_generate->setAccessibleName(QStringLiteral("Generate Invoices"));
        row->addWidget(m_generate);
    } else {
        o.icon = MaterialIcons::byName(QStringLiteral("arrow_forward"));
        // nextStep() answers false when it refuses to leave the step. toRefusal() then takes the
        // keyboard to the control that needs a choice; on success the page change comes through
        // refresh().
        o.onTap = [self] {
            if (self && !self->m_wizard->nextStep())
                self->toRefusal();
        };
        auto *next = new KButton(QStringLiteral("NEXT"), o);
        next->setObjectName(QStringLiteral("wizardNext%1").arg(step));
        next->setAccessibleName(QStringLiteral("NEXT"));
        row->addWidget(next);
    }
    return w;
}

// Stacks three things of which refreshStep1() decides what is seen: the line for an empty list,
// the view for a failed read and the rows of structures. An empty list and a failed read are kept
// apart, so a failure does not look like a school without fees.
QWidget *FeesBulkInvoiceWizard::buildStep1() {
    auto *w = new QWidget();
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    m_noStructures = BillingUi::text(QStringLiteral("No fee structures available"), 14, BillingUi::kGrey);
    m_noStructures->setAlignment(Qt::AlignCenter);
    col->addWidget(m_noStructures);
    QPointer<FeesBulkInvoiceWizard> self(this);
    // Retry runs the whole initial load again, the same call the constructor makes, and ignores a
    // press while a load is already out.
    m_structuresFailed = new LoadFailedView(QStringLiteral("Could not load the fee structures."),
                                            {.objectName = QStringLiteral("wizardStructuresFailed"),
                                             .retryName = QStringLiteral("wizardStructuresRetry"),
                                             .retryAccessibleName = QStringLiteral("Retry loading the fee structures"),
                                             .onRetry = [self] {
                                                 if (self && !self->m_wizard->isLoading())
                                                     fireAndForget(self->m_wizard->loadInitialData(), QStringLiteral("Bulk invoice wizard"));
                                             }});
    m_structuresFailed->setVisible(false);
    col->addWidget(m_structuresFailed);
    // Left empty here: refreshStep1() fills it once the structures are known and empties it again
    // when their ids change.
    m_structureRows = new QVBoxLayout();
    col->addLayout(m_structureRows);
    return w;
}

// Puts three radio buttons above a box for each target type. All boxes are built at once and
// refreshStep2() shows the one that fits the chosen type, or the failure view in place of all
// three.
QWidget *FeesBulkInvoiceWizard::buildStep2() {
    using namespace fees_bulk_invoice_wizard_detail;
    auto *w = new QWidget();
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    auto *options = new QHBoxLayout();
    auto *group = new QButtonGroup(w);
    // Captures by reference because it runs just within this method, while group and options are
    // still in scope. The slot connected inside outlives the method, so it copies value instead.
    auto option = [&](QRadioButton *&b, const QString &label, const QString &value) {
        b = new QRadioButton(label);
        b->setObjectName(QStringLiteral("wizardTarget_") + value);
        b->setAccessibleName(label);
        group->addButton(b);
        options->addWidget(b);
        // Changing the choice toggles two buttons. Going from All Learners to By Grade gives
        // toggled(false) on the first and toggled(true) on the second; just the second one sets
        // the type, to "grade".
        connect(b, &QRadioButton::toggled, this, [this, value](bool on) {
            if (on)
                m_wizard->setTargetType(value);
        });
    };
    option(m_all, QStringLiteral("All Learners"), QStringLiteral("all"));
    option(m_byGrade, QStringLiteral("By Grade"), QStringLiteral("grade"));
    option(m_individual, QStringLiteral("Individual Selection"), QStringLiteral("individual"));
    options->addStretch(1);
    col->addLayout(options);

    QPointer<FeesBulkInvoiceWizard> self(this);
    m_learnersFailed = new LoadFailedView(QStringLiteral("Could not load the learners."),
                                          {.objectName = QStringLiteral("wizardLearnersFailed"),
                                           .retryName = QStringLiteral("wizardLearnersRetry"),
                                           .retryAccessibleName = QStringLiteral("Retry loading the learners"),
                                           .onRetry = [self] {
                                               if (self && !self->m_wizard->isLoading())
                                                   fireAndForget(self->m_wizard->loadInitialData(), QStringLiteral("Bulk invoice wizard"));
                                           }});
    // Retry here shares loadInitialData() with step 1, so it reads more than the learners.
    m_learnersFailed->setVisible(false);
    col->addWidget(m_learnersFailed);

    m_gradeBox = new QWidget();
    auto *gc = new QVBoxLayout(m_gradeBox);
    gc->setContentsMargins(0, 8, 0, 0);
    gc->addWidget(BillingUi::text(QStringLiteral("Select Grades"), 16, BillingUi::kDark, 700));
    m_gradeChips = new QWidget();
    // Constructed on m_gradeChips, it becomes that widget's layout. refreshStep2() adds the chips
    // and toRefusal() finds the first one through m_gradeChips->layout().
    new KFlowLayout(m_gradeChips, 8, 8);
    gc->addWidget(m_gradeChips);
    m_gradeCount = BillingUi::text(QString(), 13, BillingUi::kGrey);
    m_gradeCount->setObjectName(QStringLiteral("wizardGradeCount"));
    gc->addWidget(m_gradeCount);
    col->addWidget(m_gradeBox);

    m_individualBox = new QWidget();
    auto *ic = new QVBoxLayout(m_individualBox);
    ic->setContentsMargins(0, 8, 0, 0);
    auto *head = new QHBoxLayout();
    head->addWidget(BillingUi::text(QStringLiteral("Select Individual Learners"), 16, BillingUi::kDark, 700), 1);
    auto *all = BillingUi::flatButton(QStringLiteral("Select All"), BillingUi::kBlue, QStringLiteral("wizardSelectAll"));
    auto *none = BillingUi::flatButton(QStringLiteral("Clear All"), BillingUi::kBlue, QStringLiteral("wizardClearAll"));
    connect(all, &QPushButton::clicked, this, [this] { m_wizard->selectAllLearners(); });
    connect(none, &QPushButton::clicked, this, [this] { m_wizard->clearLearners(); });
    head->addWidget(all);
    head->addWidget(none);
    ic->addLayout(head);
    // The model reads the learners and their ticks straight from the controller and keeps no copy
    // of them; refresh() calls reload() when the list has grown or shrunk.
    m_learnerModel = new WizardLearnerModel(m_wizard, this);
    m_learnerList = new QListView();
    m_learnerList->setObjectName(QStringLiteral("wizardLearnerList"));
    m_learnerList->setAccessibleName(QStringLiteral("Learners"));
    m_learnerList->setModel(m_learnerModel);
    // Lets the view measure one row and use that size for the rest, which matters for a long list
    // of learners. It holds because each row shows a name and a detail on two lines; rows of
    // differing height would be cut or spaced wrongly.
    m_learnerList->setUniformItemSizes(true);
    m_learnerList->setMaximumHeight(400);
    m_learnerList->setMinimumHeight(240);
    m_learnerList->setStyleSheet(QStringLiteral("QListView { border: 1px solid #E0E0E0; border-radius: 8px; }"
                                                "QListView::item { padding: 6px; border-bottom: 1px solid #F0F0F0; }"));
    ic->addWidget(m_learnerList);
    col->addWidget(m_individualBox);

    auto *info = new QWidget();
    auto *ir = new QHBoxLayout(info);
    ir->addWidget(MaterialIcons::label(MaterialIcons::info, 22, BillingUi::kBlue));
    m_allLine = BillingUi::text(QString(), 14, BillingUi::kDark, 600);
    m_allLine->setObjectName(QStringLiteral("wizardAllLine"));
    ir->addWidget(m_allLine, 1);
    m_allBox = BillingUi::tinted(info, BillingUi::kBlue);
    col->addWidget(m_allBox);
    return w;
}

// Builds the invoice settings. Typing and ticking assign plain members of the controller, so these
// edits alone do not run refresh(); the way back, from the state to the fields, is refreshStep3().
QWidget *FeesBulkInvoiceWizard::buildStep3() {
    using namespace fees_bulk_invoice_wizard_detail;
    auto *w = new QWidget();
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    QPointer<FeesBulkInvoiceWizard> self(this);
    auto *fields = new QHBoxLayout();
    m_dueDate = field(QStringLiteral("Due Date"), QStringLiteral("YYYY-MM-DD"), KInputKind::Text, m_wizard->dueDate,
                      QStringLiteral("wizardDueDate"), [self](const QString &t) {
                          if (self)
                              self->m_wizard->dueDate = t;
                      });
    auto *pick = BillingUi::flatButton(QString(), BillingUi::kBlue, QStringLiteral("wizardPickDueDate"), MaterialIcons::byName(QStringLiteral("calendar_today")));
    pick->setAccessibleName(QStringLiteral("Pick the due date"));
    connect(pick, &QPushButton::clicked, this, [self] {
        if (!self)
            return;
        const QDate today = Clock::now().date();
        // The lambda captures nothing and takes the page as a parameter. Parameters are copied
        // into the coroutine's frame, while captures would stay in the lambda object, which is
        // gone by the time the user has picked a date.
        auto pickTask = [](QPointer<FeesBulkInvoiceWizard> page, QDate first) -> QCoro::Task<> {
            const auto picked = co_await KTextField::pickDate(first, first.addDays(30), first.addDays(365));
            // The page can be closed while the picker is open, and a picker that is dismissed
            // gives no date. In both cases the due date stays as it was.
            if (!page || !picked)
                co_return;
            page->m_dueDate->controller()->setText(picked->toString(QStringLiteral("yyyy-MM-dd")));
            // Copied from the field by hand, so the state holds the picked date whether or not a
            // text set by the program runs the field's onChange.
            page->m_wizard->dueDate = page->m_dueDate->text();
        };
        fireAndForget(pickTask(self, today), QStringLiteral("Due date"));
    });
    auto *due = new QHBoxLayout();
    due->addWidget(m_dueDate, 1);
    due->addWidget(pick);
    fields->addLayout(due, 1);
    m_terms = field(QStringLiteral("Payment Terms (Days)"), QStringLiteral("30"), KInputKind::Number, m_wizard->paymentTerms,
                    QStringLiteral("wizardTerms"), [self](const QString &t) {
                        if (self)
                            self->m_wizard->paymentTerms = t;
                    });
    fields->addWidget(m_terms, 1);
    col->addLayout(fields);
    col->addWidget(BillingUi::text(QStringLiteral("Options"), 16, BillingUi::kDark, 700));
    // One row of the option table: the texts, the object name and a pointer to the controller's
    // bool member, so a single loop serves the three options. A further option needs a member in
    // the controller and a line in this table.
    struct Option {
        const char *title, *line, *name;
        bool BulkInvoiceWizardController::*flag;
    };
    const Option options[] = {
        {"Include Discounts", "Apply any applicable discounts to the invoices", "wizardDiscounts", &BulkInvoiceWizardController::includeDiscounts},
        {"Include VAT", "Apply VAT to invoice amounts", "wizardVat", &BulkInvoiceWizardController::includeVat},
        {"Auto Email Invoices", "Automatically email invoices to parents after generation", "wizardAutoEmail",
         &BulkInvoiceWizardController::autoEmail},
    };
    for (const Option &o : options) {
        auto *box = new QCheckBox();
        box->setObjectName(QString::fromLatin1(o.name));
        // Set before the connection below, so showing the starting value does not write it back to
        // the controller.
        box->setChecked(m_wizard->*(o.flag));
        // Copied out for the slot, since o refers to a local table that is gone when the box is
        // toggled.
        auto flag = o.flag;
        connect(box, &QCheckBox::toggled, this, [this, flag](bool on) { m_wizard->*flag = on; });
        col->addWidget(BillingUi::tickRow(box, QString::fromLatin1(o.title), QString::fromLatin1(o.line)));
    }
    col->addWidget(BillingUi::divider());
    m_saveTemplate = new QCheckBox();
    m_saveTemplate->setObjectName(QStringLiteral("wizardSaveTemplate"));
    col->addWidget(BillingUi::tickRow(m_saveTemplate, QStringLiteral("Save as Template"),
                                      QStringLiteral("Save these settings as a reusable template for future use")));
    m_templateName = field(QStringLiteral("Template Name"), QStringLiteral("e.g., Monthly School Fees"), KInputKind::Text, QString(),
                           QStringLiteral("wizardTemplateName"), [self](const QString &t) {
                               if (self)
                                   self->m_wizard->templateName = t;
                           });
    m_templateName->setVisible(false);
    col->addWidget(m_templateName);
    // Shows the name field just while a template is wanted. Unticking hides it but leaves the
    // typed name in the state, so ticking again brings it back.
    connect(m_saveTemplate, &QCheckBox::toggled, this, [this](bool on) {
        m_wizard->shouldSaveTemplate = on;
        m_templateName->setVisible(on);
    });
    return w;
}

// Builds the preview as a stack of its own inside the step's card, so the card with its heading
// and buttons stays in place while the figures are calculated.
QWidget *FeesBulkInvoiceWizard::buildStep4() {
    using namespace fees_bulk_invoice_wizard_detail;
    m_previewStack = new QStackedWidget();
    auto *calc = new QWidget();
    auto *cc = new QVBoxLayout(calc);
    cc->addWidget(new LoadingIndicator(32), 0, Qt::AlignCenter);
    auto *cl = BillingUi::text(QStringLiteral("Calculating preview..."), 14, BillingUi::kGrey);
    cl->setAlignment(Qt::AlignCenter);
    cc->addWidget(cl);
    auto *none = BillingUi::text(QStringLiteral("No preview data available"), 14, BillingUi::kGrey);
    none->setAlignment(Qt::AlignCenter);
    auto *figures = new QWidget();
    auto *fc = new QVBoxLayout(figures);
    fc->setContentsMargins(0, 0, 0, 0);
    auto *cards = new QHBoxLayout();
    cards->addWidget(figure(QStringLiteral("Total Invoices"), MaterialIcons::byName(QStringLiteral("receipt")), BillingUi::kBlue, m_previewCount, 20), 1);
    cards->addWidget(figure(QStringLiteral("Total Amount"), MaterialIcons::byName(QStringLiteral("account_balance_wallet")), BillingUi::kGreen, m_previewAmount, 20), 1);
    cards->addWidget(figure(QStringLiteral("Total VAT"), MaterialIcons::byName(QStringLiteral("calculate")), BillingUi::kOrange, m_previewVat, 20), 1);
    cards->addWidget(figure(QStringLiteral("Due Date"), MaterialIcons::byName(QStringLiteral("calendar_today")), QColor(0x19, 0x76, 0xD2), m_previewDue, 20), 1);
    // These names can be set just now: the four labels are created inside figure(), which hands
    // them back through its value parameter.
    m_previewCount->setObjectName(QStringLiteral("previewCount"));
    m_previewAmount->setObjectName(QStringLiteral("previewAmount"));
    m_previewVat->setObjectName(QStringLiteral("previewVat"));
    m_previewDue->setObjectName(QStringLiteral("previewDue"));
    fc->addLayout(cards);
    m_previewTooLarge = tooLargeNote(QStringLiteral("A total is too large to show"), QStringLiteral("previewTooLarge"));
    fc->addWidget(m_previewTooLarge);
    fc->addWidget(BillingUi::text(QStringLiteral("Selected Fee Structures"), 16, BillingUi::kDark, 700));
    m_previewStructures = BillingUi::text(QString(), 14);
    m_previewStructures->setObjectName(QStringLiteral("previewStructures"));
    fc->addWidget(m_previewStructures);
    fc->addWidget(BillingUi::text(QStringLiteral("Target Learners"), 16, BillingUi::kDark, 700));
    m_previewTarget = BillingUi::text(QString(), 14);
    m_previewTarget->setObjectName(QStringLiteral("previewTarget"));
    auto *tr = new QHBoxLayout();
    tr->addWidget(MaterialIcons::label(MaterialIcons::byName(QStringLiteral("people")), 20, BillingUi::kBlue));
    tr->addWidget(m_previewTarget, 1);
    fc->addLayout(tr);
    // refreshStep4() picks these pages by number: 0 while calculating, 1 without data, 2 with
    // figures.
    m_previewStack->addWidget(calc);
    m_previewStack->addWidget(none);
    m_previewStack->addWidget(figures);
    return m_previewStack;
}

// Builds the result page with placeholders; refreshStep5() sets the icon, colours and figures. The
// list of failed learners starts without rows, since showFailedRows() builds them in batches once
// a run has produced failures.
QWidget *FeesBulkInvoiceWizard::buildStep5() {
    using namespace fees_bulk_invoice_wizard_detail;
    auto *w = new QWidget();
    auto *col = new QVBoxLayout(w);
    m_resultIcon = new QLabel();
    m_resultIcon->setAlignment(Qt::AlignCenter);
    col->addWidget(m_resultIcon);
    m_resultTitle = BillingUi::text(QString(), 24, BillingUi::kGreen, 700);
    m_resultTitle->setObjectName(QStringLiteral("resultTitle"));
    m_resultTitle->setAlignment(Qt::AlignCenter);
    col->addWidget(m_resultTitle);
    m_resultLine = BillingUi::text(QString(), 14, BillingUi::kGrey);
    m_resultLine->setObjectName(QStringLiteral("resultLine"));
    m_resultLine->setAlignment(Qt::AlignCenter);
    col->addWidget(m_resultLine);
    auto *cards = new QHBoxLayout();
    cards->addWidget(figure(QStringLiteral("Successful"), MaterialIcons::checkCircle, BillingUi::kGreen, m_resultGenerated, 32), 1);
    cards->addWidget(figure(QStringLiteral("Failed"), MaterialIcons::error, BillingUi::kRed, m_resultFailed, 32), 1);
    cards->addWidget(figure(QStringLiteral("Total Amount"), MaterialIcons::byName(QStringLiteral("account_balance_wallet")), BillingUi::kBlue, m_resultTotal, 32), 1);
    m_resultGenerated->setObjectName(QStringLiteral("resultGenerated"));
    m_resultFailed->setObjectName(QStringLiteral("resultFailed"));
    m_resultTotal->setObjectName(QStringLiteral("resultTotal"));
    col->addLayout(cards);
    m_resultTooLarge = tooLargeNote(QStringLiteral("The amounts are too large to add up"), QStringLiteral("resultTooLarge"));
    col->addWidget(m_resultTooLarge);

    m_failedBox = new QWidget();
    auto *fc = new QVBoxLayout(m_failedBox);
    fc->setContentsMargins(0, 8, 0, 0);
    fc->addWidget(BillingUi::text(QStringLiteral("Failed Learners"), 18, BillingUi::kRed, 700));
    auto *rows = new QWidget();
    m_failedRows = new QVBoxLayout(rows);
    auto *scroll = m_failedScroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(300);
    // Each move of the scroll bar asks whether more rows are needed. This is what brings in the
    // learners past the first batch; without it the list would end there.
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &FeesBulkInvoiceWizard::buildMoreFailedRows);
    scroll->setWidget(rows);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { border: 1px solid #E0E0E0; border-radius: 8px; }"));
    fc->addWidget(scroll);
    m_parentNote = BillingUi::text(QStringLiteral("Add parent details for the learners above, then use \"Retry Failed\" to generate their invoices."),
                                   13, BillingUi::kOrange);
    m_parentNote->setObjectName(QStringLiteral("resultParentNote"));
    fc->addWidget(m_parentNote);
    col->addWidget(m_failedBox);

    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    QPointer<FeesBulkInvoiceWizard> self(this);
    KButtonOptions view;
    view.ignoreBusy = false;
    view.icon = MaterialIcons::byName(QStringLiteral("receipt"));
    view.onTap = [] { fireAndForget(AppNavigation::offNamed(QStringLiteral("/fees_admin_dashboard")), QStringLiteral("Fee dashboard")); };
    auto *viewButton = new KButton(QStringLiteral("View Invoices"), view);
    viewButton->setObjectName(QStringLiteral("resultViewInvoices"));
    viewButton->setAccessibleName(QStringLiteral("View Invoices"));
    buttons->addWidget(viewButton);
    KButtonOptions retry;
    retry.ignoreBusy = false;
    retry.color = BillingUi::kOrange;
    retry.icon = MaterialIcons::byName(QStringLiteral("replay"));
    // As with Generate, a press during a run is ignored, so the same failed learners are not sent
    // twice at once.
    retry.onTap = [self] {
        if (self && !self->m_wizard->isGenerating())
            fireAndForget(self->m_wizard->retryFailedLearners(), QStringLiteral("Retry failed learners"));
    };
    m_retry = new KButton(QStringLiteral("Retry Failed"), retry);
    m_retry->setObjectName(QStringLiteral("resultRetry"));
    m_retry->setAccessibleName(QStringLiteral("Retry Failed"));
    buttons->addWidget(m_retry);
    KButtonOptions again;
    again.ignoreBusy = false;
    again.color = BillingUi::kGreen;
    again.icon = MaterialIcons::refresh;
    again.onTap = [self] {
        if (self)
            self->m_wizard->newBatch();
    };
    auto *againButton = new KButton(QStringLiteral("Create Another Batch"), again);
    againButton->setObjectName(QStringLiteral("resultAgain"));
    againButton->setAccessibleName(QStringLiteral("Create Another Batch"));
    buttons->addWidget(againButton);
    auto *close = BillingUi::flatButton(QStringLiteral("Close"), BillingUi::kGrey, QStringLiteral("resultClose"));
    connect(close, &QPushButton::clicked, this, [] { AppNavigation::back(); });
    buttons->addWidget(close);
    buttons->addStretch(1);
    col->addLayout(buttons);
    return w;
}

// Tells which step is really on screen, which can differ from the controller's: -1 while the
// full-page spinner covers the wizard, otherwise the page index from 0 to 4.
int FeesBulkInvoiceWizard::shownStep() const { return m_body->currentIndex() == 0 ? -1 : m_steps->currentIndex(); }

// Brings the page in line with the controller, and runs on each of its changed signals. The order
// matters: reload the learners, note where the keyboard is, switch the page, fill the step, and
// just then move the keyboard, as the controls it may go to have to exist by that time.
void FeesBulkInvoiceWizard::refresh() {
    const int step = m_wizard->currentStep();
    // The preview has its own waiting page, so loading there keeps the wizard visible. Loading on
    // step 1 gives true and body page 0, the spinner; loading on step 3 gives false and body page
    // 1, where refreshStep4() shows "Calculating preview...".
    const bool fullProgress = m_wizard->isLoading() && step != 3;
    m_body->setCurrentIndex(fullProgress ? 0 : 1);
    // The model is reset when the number of learners differs from the number last shown. Doing it
    // on each signal would throw away the current row and the scroll position whenever something
    // else on the page changed.
    if (m_learnersShown != m_wizard->loadedLearners().size() || (m_learnersShown == 0 && !m_wizard->loadedLearners().isEmpty())) {
        // Recorded before applyPreSelection() is called, because that method changes the
        // controller, whose signal can lead back into refresh(); the inner call then finds the
        // count up to date and does not reload again.
        m_learnersShown = int(m_wizard->loadedLearners().size());
        m_learnerModel->reload();
        applyPreSelection();
    }
    // A step change from inside the card going out of sight (NEXT, BACK, a refused preview) left the
    // keyboard on a hidden control, whose NEXT the next Space pressed again: it goes to the new step.
    QWidget *leaving = m_steps->widget(m_steps->currentIndex());
    QWidget *keyboard = window()->focusWidget(); // the window's keyboard, active or not
    // Worked out before the page switch, since hiding a page makes Qt take the focus off its
    // controls. With the keyboard on NEXT of step 0 and the controller now at step 1, follow is
    // true; with the keyboard outside the leaving card it is false and stays where the user put
    // it.
    const bool follow = step != m_steps->currentIndex() && leaving && keyboard && leaving->isAncestorOf(keyboard);
    m_steps->setCurrentIndex(step);
    refreshStepper();
    switch (step) {
    case 0:
        refreshStep1();
        break;
    case 1:
        refreshStep2();
        break;
    case 2:
        refreshStep3();
        break;
    case 3:
        refreshStep4();
        break;
    case 4:
        refreshStep5();
        break;
    default:
        break;
    }
    if (follow)
        focusStep(step);
}

// The keyboard on the step's first control in Tab order, else on its card.
void FeesBulkInvoiceWizard::focusStep(int step) {
    QWidget *card = m_steps->widget(step);
    if (!card)
        return;
    QWidget *start = window();
    // The focus chain is a ring through the whole window, so the walk makes one lap and stops when
    // it is back at the window itself.
    for (QWidget *w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain()) {
        // isVisibleTo(card) asks whether the control would show if the card did, so it also works
        // when the card is not on screen yet, and it passes over boxes that refreshStep2() has
        // hidden. The policy test leaves out controls that are reached by mouse alone.
        if (card->isAncestorOf(w) && w->isVisibleTo(card) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    card->setFocus(Qt::OtherFocusReason);
}

// The uninvoiced learners page hands over its choice: those learners, ticked one by one, under
// Individual Selection even when the learner list holds none of them (falling back to All Learners
// would bill the whole school). Those the list does not hold are named in a notice.
void FeesBulkInvoiceWizard::applyPreSelection() {
    // With no learners loaded yet the choice is kept for a later call; compared with an empty
    // list, each chosen learner would be reported as missing.
    if (!m_preSelected.is_array() || m_preSelected.empty() || m_wizard->loadedLearners().isEmpty())
        return;
    // Taken out of the member before anything else, so the choice is applied once. A later reload,
    // or a refresh() set off by the calls below, finds it empty and leaves the user's own ticks
    // alone.
    const Json ids = std::exchange(m_preSelected, Json());
    QSet<qint64> known;
    for (const auto &l : m_wizard->loadedLearners())
        known.insert(l.id);
    QList<qint64> chosen;
    for (const Json &id : ids) {
        const qint64 n = TypeUtil::toInt(id);
        // Drops id 0, ids the list does not hold and repeats, so each learner is ticked by a
        // single call.
        if (n != 0 && known.contains(n) && !chosen.contains(n))
            chosen << n;
    }
    m_wizard->setTargetType(QStringLiteral("individual"));
    for (qint64 n : chosen)
        m_wizard->setLearnerSelected(n, true);
    // With 5, 9 and 12 handed over and just 5 and 9 in the list, chosen holds two and the notice
    // speaks of 3 - 2 = 1 learner.
    const qsizetype missing = qsizetype(ids.size()) - chosen.size();
    if (missing > 0)
        BillingNotice::show(QString::number(missing) + QStringLiteral(" of the learners chosen are not in the learner list"), true);
}

// Colours the indicator by comparing each index with the current step. At step 2, circles 0 and 1
// are green with a check mark, circle 2 is blue and shows 3, and circles 3 and 4 are grey with 4
// and 5; the lines after circles 0 and 1 are green.
void FeesBulkInvoiceWizard::refreshStepper() {
    const int current = m_wizard->currentStep();
    for (int i = 0; i < 5; ++i) {
        QString background, foreground, text;
        if (i == current) {
            background = QStringLiteral("#3279B6");
            foreground = QStringLiteral("white");
            text = QString::number(i + 1);
        } else if (i < current) {
            background = QStringLiteral("#43A047");
            foreground = QStringLiteral("white");
            text = QStringLiteral("\u2713");
        } else {
            background = QStringLiteral("#E0E0E0");
            foreground = QStringLiteral("#616161");
            text = QString::number(i + 1);
        }
        m_circles[i]->setText(text);
        // The radius of 20 is half the fixed size of 40 set in build(), which makes the label
        // round; the two have to change together.
        restyle(m_circles[i], QStringLiteral("background: %1; color: %2; border-radius: 20px; font-weight: 700; font-size: 15px;")
                                  .arg(background, foreground));
        restyle(m_stepLabels[i], i == current ? QStringLiteral("color: #3279B6; font-size: 12px; font-weight: 700;")
                                              : QStringLiteral("color: #616161; font-size: 12px;"));
        if (i < 4)
            restyle(m_connectors[i], i < current ? QStringLiteral("background: #43A047;") : QStringLiteral("background: #E0E0E0;"));
    }
}

// Rebuilds the rows just when the list of ids differs and otherwise sets the ticks alone. Ticking
// a box can itself lead here through the controller, and a rebuild at that point would remove the
// box under the user's hand along with its keyboard focus.
void FeesBulkInvoiceWizard::refreshStep1() {
    QList<qint64> ids;
    for (const FeeStructure &s : m_wizard->feeStructures())
        ids << s.feeStructureId;
    if (ids != m_shownStructureIds) {
        m_shownStructureIds = ids;
        // Emptied before the rows are cleared, so the map holds no pointer to a box that has gone.
        m_structureBoxes.clear();
        QList<QWidget *> boxes;
        LayoutReset::clear(m_structureRows);
        for (const FeeStructure &s : m_wizard->feeStructures()) {
            // Just a null name becomes "Unnamed"; a name that is present but empty is shown as it
            // is. The recurrence below is tested the same way, with null read as a one-time fee.
            const QString name = s.name.isNull() ? QStringLiteral("Unnamed") : s.name;
            QString line;
            if (!s.description.isEmpty())
                line = s.description + QLatin1Char('\n');
            const bool unreadAmount = m_wizard->amountUnread(s.feeStructureId);
            // mid(2) drops the first two characters of what plainRand() returns, as "R " is
            // written here. An amount that could not be read gets a dash and a reason instead of a
            // figure that might pass for the real one.
            line += QStringLiteral("Amount: ") +
                    (unreadAmount ? QStringLiteral("— (could not be read)") : QStringLiteral("R ") + BillingRules::plainRand(s.amount).mid(2)) +
                    QStringLiteral(" | ") + (s.recurrencePeriod.isNull() ? QStringLiteral("One-time") : s.recurrencePeriod);
            auto *box = new QCheckBox();
            box->setObjectName(QStringLiteral("wizardStructure_%1").arg(s.feeStructureId));
            const qint64 id = s.feeStructureId;
            connect(box, &QCheckBox::toggled, this, [this, id](bool on) { m_wizard->setStructureSelected(id, on); });
            m_structureRows->addWidget(BillingUi::tickRow(box, name, line));
            if (unreadAmount)
                box->setAccessibleDescription(QStringLiteral("Its amount could not be read: it cannot be invoiced"));
            m_structureBoxes.insert(id, box);
            boxes << box;
        }
        // Widgets made after the page was built stand at the end of the window's Tab chain. This
        // puts the new boxes ahead of NEXT, so Tab goes through them in the order shown.
        LayoutReset::tabBefore(boxes, findChild<QWidget *>(QStringLiteral("wizardNext0")));
    }
    const bool unread = m_wizard->structuresUnread();
    // The line about no structures needs a read that succeeded and was empty; after a failed read
    // the retry view takes its place.
    m_noStructures->setVisible(ids.isEmpty() && !unread);
    m_structuresFailed->setVisible(unread);
    for (auto it = m_structureBoxes.begin(); it != m_structureBoxes.end(); ++it) {
        // setChecked() would emit toggled, whose slot writes to the controller, and a display
        // update would then look like a choice by the user.
        const QSignalBlocker block(it.value());
        it.value()->setChecked(m_wizard->isStructureSelected(it.key()));
    }
}

// A step refused for a choice not made: the control that makes it (the first fee structure's
// tick, the learner list, the first grade) takes the keyboard and says why.
void FeesBulkInvoiceWizard::toRefusal() {
    // The refusal is recognised by its exact wording. These strings have to match the controller's
    // letter for letter: if one is reworded there, no branch applies and the keyboard stays where
    // it was.
    const QString problem = m_wizard->refusal();
    // Gives the widget of a layout's first item, or null for a missing or empty layout, so an
    // empty list of structures or grades needs no separate test.
    const auto firstIn = [](QLayout *layout) -> QWidget * {
        QLayoutItem *item = layout ? layout->itemAt(0) : nullptr;
        return item ? item->widget() : nullptr;
    };
    QWidget *refused = nullptr;
    if (problem == QLatin1String("Please select at least one fee structure")) {
        // The first item is the row made by tickRow(), so the box is looked up inside it; an item
        // that is itself a check box is taken directly.
        if (QWidget *row = firstIn(m_structureRows))
            refused = qobject_cast<QCheckBox *>(row) ? row : row->findChild<QCheckBox *>();
    } else if (problem == QLatin1String("Please select at least one learner")) {
        refused = m_learnerList;
    } else if (problem == QLatin1String("Please select at least one grade")) {
        refused = firstIn(m_gradeChips ? m_gradeChips->layout() : nullptr);
    }
    // Skipped when no control was found, for example when there are no structures to tick.
    if (refused)
        KitKeyboard::toRefusedField(refused, problem);
}

void FeesBulkInvoiceWizard::refreshStep2() {
    const QString type = m_wizard->targetType();
    {
        // All three are blocked before the first setChecked(), because checking one button of the
        // group unchecks another, and each would emit toggled.
        const QSignalBlocker a(m_all), g(m_byGrade), i(m_individual);
        m_all->setChecked(type == QLatin1String("all"));
        m_byGrade->setChecked(type == QLatin1String("grade"));
        m_individual->setChecked(type == QLatin1String("individual"));
    }
    // Learners that could not be read are no "all 0 learners" and no empty list to tick.
    const bool unread = m_wizard->learnersUnread();
    m_learnersFailed->setVisible(unread);
    m_gradeBox->setVisible(!unread && type == QLatin1String("grade"));
    m_individualBox->setVisible(!unread && type == QLatin1String("individual"));
    m_allBox->setVisible(!unread && type == QLatin1String("all"));
    m_allLine->setText(QStringLiteral("Invoices will be generated for all ") + QString::number(m_wizard->loadedLearners().size()) +
                       QStringLiteral(" learners"));
    if (type == QLatin1String("grade")) {
        const QStringList grades = m_wizard->availableGrades();
        // The chips are rebuilt just when the grade names differ. An ordinary click on a chip
        // changes the selection and not the names, so the chip stays and keeps its focus.
        if (grades != m_shownGrades) {
            m_shownGrades = grades;
            // deleteLater() rather than delete, since this can run while a chip's own clicked
            // signal is still being handled.
            for (QPushButton *b : std::as_const(m_gradeButtons))
                b->deleteLater();
            m_gradeButtons.clear();
            QList<QWidget *> chips;
            for (const QString &g : grades) {
                auto *b = fees_bulk_invoice_wizard_detail::chipButton(g);
                b->setObjectName(QStringLiteral("wizardGrade_") + g);
                // clicked comes from the user alone, not from setChecked(), so the loop below can
                // set the chips from the state without blocking signals. The grade is copied
                // because g ends with the loop.
                connect(b, &QPushButton::clicked, this, [this, g](bool on) { m_wizard->setGradeSelected(g, on); });
                m_gradeChips->layout()->addWidget(b);
                m_gradeButtons.insert(g, b);
                chips << b;
            }
            // As with the structures, new chips would be last in the Tab order; they are put ahead
            // of this step's first button.
            LayoutReset::tabBefore(chips, findChild<QWidget *>(QStringLiteral("wizardBack1")));
        }
        for (auto it = m_gradeButtons.begin(); it != m_gradeButtons.end(); ++it)
            it.value()->setChecked(m_wizard->selectedGrades().contains(it.key()));
        // The count comes from the controller and is read again on each refresh, so it follows the
        // chips as they are switched.
        m_gradeCount->setText(QString::number(m_wizard->filteredLearnerCount()) + QStringLiteral(" learners in selected grades"));
    }
    // Select All and Clear All can change many ticks at once. Repainting the check states keeps
    // the scroll position, which a model reset would not.
    if (type == QLatin1String("individual"))
        m_learnerModel->allTicksChanged();
}

// A new batch empties the template choice; the typed texts follow the state only when they differ.
void FeesBulkInvoiceWizard::refreshStep3() {
    {
        const QSignalBlocker block(m_saveTemplate);
        m_saveTemplate->setChecked(m_wizard->shouldSaveTemplate);
    }
    // Set here as well as in the slot from buildStep3(), because the blocker above keeps that slot
    // from running.
    m_templateName->setVisible(m_wizard->shouldSaveTemplate);
    // Setting a text moves the cursor, so a field that already matches is left alone; otherwise a
    // refresh in the middle of typing would send the cursor elsewhere.
    if (m_templateName->text() != m_wizard->templateName)
        m_templateName->controller()->setText(m_wizard->templateName);
    if (m_dueDate->text() != m_wizard->dueDate)
        m_dueDate->controller()->setText(m_wizard->dueDate);
    if (m_terms->text() != m_wizard->paymentTerms)
        m_terms->controller()->setText(m_wizard->paymentTerms);
}

// Fills the preview from the data the controller holds. It runs for each change while step 3 is
// current, so it covers the calculation, the finished figures and the run started from this page.
void FeesBulkInvoiceWizard::refreshStep4() {
    using namespace fees_bulk_invoice_wizard_detail;
    const Json &p = m_wizard->previewData();
    // Loading is tested first, so figures left from an earlier preview are not shown while new
    // ones are being calculated.
    if (m_wizard->isLoading())
        m_previewStack->setCurrentIndex(0);
    else if (p.empty())
        m_previewStack->setCurrentIndex(1);
    else
        m_previewStack->setCurrentIndex(2);
    const Json &count = TypeUtil::field(p, "invoice_count");
    // A missing count reads as 0. Any other value is shown as it was sent and not converted to a
    // number first.
    m_previewCount->setText(count.is_null() ? QStringLiteral("0") : TypeUtil::textForm(count));
    const std::optional<Money> amount = sentTotal(TypeUtil::field(p, "total_amount")), vat = sentTotal(TypeUtil::field(p, "total_vat"));
    m_previewAmount->setText(rand(amount));
    m_previewVat->setText(rand(vat));
    // Which note: a figure that is no amount at all, or one too large to show.
    const bool unreadable = BillingRules::amountUnreadable(TypeUtil::field(p, "total_amount")) ||
                            BillingRules::amountUnreadable(TypeUtil::field(p, "total_vat"));
    // One note serves both totals, and a total that could not be read takes precedence over one
    // that is too large.
    m_previewTooLarge->setText(QStringLiteral("⚠ ") + (unreadable ? QStringLiteral("A total could not be read") : QStringLiteral("A total is too large to show")));
    // One missing total is enough. The other card keeps its figure, so the dash shows which one
    // the note is about.
    m_previewTooLarge->setVisible(!amount || !vat);
    m_previewDue->setText(BillingRules::formatDate(m_wizard->dueDate));
    QStringList lines;
    for (qint64 id : m_wizard->selectedStructureIds()) {
        // Null when the controller has no structure for a selected id. The line is still added,
        // with an empty name and a default amount, so nothing is read through the null pointer.
        const FeeStructure *s = m_wizard->structureById(id);
        lines << QStringLiteral("\u2714 ") + (s ? s->name : QString()) + QStringLiteral(" - ") +
                     BillingRules::plainRand(s ? s->amount : Money());
    }
    m_previewStructures->setText(lines.join(QLatin1Char('\n')));
    const QString type = m_wizard->targetType();
    // Each type counts something else: learners in the chosen grades, learners ticked one by one,
    // or the whole loaded list. The last branch takes anything that is neither "grade" nor
    // "individual".
    if (type == QLatin1String("grade"))
        m_previewTarget->setText(QStringLiteral("Selected grades: ") + m_wizard->selectedGrades().join(QStringLiteral(", ")) +
                                 QStringLiteral(" (") + QString::number(m_wizard->filteredLearnerCount()) + QStringLiteral(" learners)"));
    else if (type == QLatin1String("individual"))
        m_previewTarget->setText(QStringLiteral("Individual selection (") + QString::number(m_wizard->selectedLearnerIds().size()) +
                                 QStringLiteral(" learners)"));
    else
        m_previewTarget->setText(QStringLiteral("All learners (") + QString::number(m_wizard->loadedLearners().size()) + QStringLiteral(")"));
    const bool generating = m_wizard->isGenerating();
    m_generate->setText(generating ? QStringLiteral("Generating...") : QStringLiteral("Generate Invoices"));
    keepKeyboardWhileOff(m_generate, generating, m_generateKeyboardWaits);
    // With BACK off, the step cannot be left from this row while invoices are being generated; it
    // comes on again in the refresh after the run.
    m_previewBack->setEnabled(!generating);
}

// A button pressed from the keyboard that turns off while its run is out handed the keyboard on to
// no control, so after a refusal keys reached nothing: the keyboard waits on the button's card and
// is back on the button when it is on again (on the step's first control when it has gone).
void FeesBulkInvoiceWizard::keepKeyboardWhileOff(KButton *button, bool off, bool &waits) {
    QWidget *card = m_steps->widget(m_steps->currentIndex());
    // The keyboard is moved before the button is disabled, because disabling a focused control
    // makes Qt give the focus up. While waits is set, further refreshes in the same run change
    // nothing here, as the button no longer has the focus.
    if (off && window()->focusWidget() == button && card) {
        waits = true;
        card->setFocus(Qt::OtherFocusReason);
    }
    button->setDisabledState(off);
    // The focus goes back just when it still waits on the card: a user who has clicked elsewhere
    // meanwhile is not pulled back. exchange() clears the flag in either case, so one wait is
    // answered once.
    if (!off && std::exchange(waits, false) && card && window()->focusWidget() == card) {
        if (button->isVisible())
            button->setFocus(Qt::OtherFocusReason);
        else
            focusStep(m_steps->currentIndex()); // nothing left to retry
    }
}

// Shows how the run ended. With 0 generated and 5 failed the title says the generation failed, in
// red; with 3 generated and 2 failed it speaks of some failures, in orange. Success depends on the
// controller's allDone() and not on a failed count of 0.
void FeesBulkInvoiceWizard::refreshStep5() {
    const qint64 generated = m_wizard->generatedCount();
    const qint64 failed = m_wizard->failedCount();
    const bool allDone = m_wizard->allDone();
    QString colour;
    if (allDone) {
        m_resultIcon->setPixmap(MaterialIcons::icon(MaterialIcons::checkCircle, BillingUi::kGreen, 64).pixmap(64, 64));
        m_resultTitle->setText(QStringLiteral("Invoices Generated Successfully!"));
        m_resultLine->setText(QStringLiteral("All invoices have been generated and are ready for review"));
        colour = BillingUi::kGreen.name();
    } else {
        m_resultIcon->setPixmap(MaterialIcons::icon(MaterialIcons::warning, BillingUi::kOrange, 64).pixmap(64, 64));
        m_resultTitle->setText(generated < 1 ? QStringLiteral("Invoice Generation Failed") : QStringLiteral("Generation Completed with Some Failures"));
        m_resultLine->setText(QString::number(failed) + QStringLiteral(" learner(s) failed. See details below."));
        colour = generated < 1 ? BillingUi::kRed.name() : BillingUi::kOrange.name();
    }
    // Replaces the whole sheet that text() set, so size and weight are repeated next to the
    // colour. The failed figure below does the same with its 32 pixels.
    m_resultTitle->setStyleSheet(QStringLiteral("color: %1; font-size: 24px; font-weight: 700;").arg(colour));
    m_resultGenerated->setText(QString::number(generated));
    m_resultFailed->setText(QString::number(failed));
    m_resultFailed->setStyleSheet(QStringLiteral("color: %1; font-size: 32px; font-weight: 700;")
                                      .arg(failed >= 1 ? BillingUi::kRed.name() : QStringLiteral("#9E9E9E")));
    const std::optional<Money> total = m_wizard->totalAmount();
    m_resultTotal->setText(fees_bulk_invoice_wizard_detail::rand(total));
    m_resultTooLarge->setText(QStringLiteral("⚠ ") + (m_wizard->invoiceAmountUnread() ? QStringLiteral("An invoice amount could not be read")
                                                                                    : QStringLiteral("The amounts are too large to add up")));
    // A sum that is none shows as a dash on its card; the note gives the reason, chosen above
    // between an amount that could not be read and amounts too large to add.
    m_resultTooLarge->setVisible(!total);

    showFailedRows(m_wizard->failedLearners());
    // Read after showFailedRows(), which has just brought m_failedList up to date; before that
    // call it would describe the previous run.
    const auto &list = m_failedList;
    const bool anyWithoutParent =
        std::any_of(list.begin(), list.end(), [](const BulkInvoiceWizardController::FailedLearner &f) { return f.lacksParent; });
    m_failedBox->setVisible(!list.isEmpty());
    m_parentNote->setVisible(anyWithoutParent);
    // Set ahead of keepKeyboardWhileOff(), which looks at the button's visibility to decide
    // whether the keyboard goes back to it or to the step's first control.
    m_retry->setVisible(!list.isEmpty());
    m_retry->setText(m_wizard->isGenerating() ? QStringLiteral("Retrying...") : QStringLiteral("Retry Failed"));
    keepKeyboardWhileOff(m_retry, m_wizard->isGenerating(), m_retryKeyboardWaits);
}

// Runs on each scroll movement, so the cheap tests come first: nothing is left to build, or the
// end of the list is still far off.
void FeesBulkInvoiceWizard::buildMoreFailedRows() {
    if (m_failedBuilt >= m_failedList.size())
        return;
    if (!BatchScroll::nearEnd(m_failedScroll))
        return;
    // Asks for one batch beyond what is built; buildFailedRows() cuts that to the length of the
    // list.
    buildFailedRows(m_failedBuilt + kFailedRowBatch);
}

// The failed list read again (a run, a retry, a parent added) keeps the row of every learner whose
// outcome is unchanged, placed where the new list has them; rows of learners no longer listed go,
// and a learner whose outcome changed gets a new row. As many rows as were shown are listed again,
// so the list stays where it was scrolled to, but no more than a batch is built at once (the rest
// come as the list is scrolled): a retry over a long list scrolled through built every row again,
// holding the window for seconds.
void FeesBulkInvoiceWizard::showFailedRows(QList<BulkInvoiceWizardController::FailedLearner> now) {
    using Failed = BulkInvoiceWizardController::FailedLearner;
    // A text key that stands for everything a row displays, so equal keys mean the old row can be
    // used again. The separator keeps the parts apart: without it the name "AB" with reason "C"
    // and the name "A" with reason "BC" would give the same key.
    const auto outcome = [](const Failed &f) {
        return QString::number(f.learnerId) + QChar(0x1f) + f.shownName + QChar(0x1f) + f.reason + QChar(0x1f) +
               (f.lacksParent ? QLatin1Char('1') : QLatin1Char('0'));
    };
    // The layout holds the built rows plus the closing stretch, hence the + 1. On the first call
    // the layout is empty and the test fails, so even an empty list goes on and gets its stretch,
    // which buildFailedRows() needs.
    const bool unchanged = now.size() == m_failedList.size() && m_failedRows->count() == m_failedBuilt + 1 &&
                           std::equal(now.begin(), now.end(), m_failedList.begin(),
                                      [&](const Failed &a, const Failed &b) { return outcome(a) == outcome(b); });
    if (unchanged)
        return;
    QHash<QString, QList<QWidget *>> built; // a built row's learner and outcome -> its rows, in list order
    QList<QWidget *> previous;
    // Row i of the layout belongs to entry i of the old list. The rows are collected by that
    // match, so this has to happen before the layout is emptied and before m_failedList is
    // replaced.
    for (int i = 0; i < m_failedBuilt && i < m_failedRows->count(); ++i)
        if (QWidget *row = m_failedRows->itemAt(i)->widget()) {
            built[outcome(m_failedList[i])] << row;
            previous << row;
        }
    // On an empty layout the index is -1 and takeAt() returns null, which ends the loop. The
    // stretch is deleted here too and added again below.
    while (QLayoutItem *item = m_failedRows->takeAt(m_failedRows->count() - 1))
        delete item; // the rows stay on their widget, to be placed again or to go
    // If a batch were 40 rows, with 100 rows built and 90 learners now failed, this gives min(90,
    // max(40, 100)) = 90. With 10 built and 90 failed it gives 40.
    const int wanted = std::min<int>(int(now.size()), std::max(kFailedRowBatch, m_failedBuilt));
    QList<QWidget *> placed;
    QSet<QWidget *> kept;
    QList<QWidget *> addButtons;
    int fresh = 0;
    while (int(placed.size()) < wanted) {
        const Failed &f = now[placed.size()];
        // Learners with equal outcomes share a key, so the rows form a list and each entry takes
        // the first one left. An outcome not seen before gets an empty list and falls through to a
        // new row.
        QList<QWidget *> &same = built[outcome(f)];
        if (!same.isEmpty()) {
            QWidget *row = same.takeFirst();
            kept.insert(row);
            placed << row;
            if (auto *add = row->findChild<QPushButton *>(QStringLiteral("failedAddParent")))
                addButtons << add;
            continue;
        }
        // Just new rows count towards the batch; rows used again are cheap. The loop stops at the
        // first entry that would exceed it and does not skip ahead, so the placed rows match the
        // start of the new list without gaps, which m_failedBuilt depends on.
        if (fresh >= kFailedRowBatch)
            break;
        placed << failedRow(f, addButtons);
        ++fresh;
    }
    // The widget inside the scroll area. It stays when rows go, which makes it a place for the
    // keyboard to wait on.
    QWidget *host = m_failedRows->parentWidget();
    for (QWidget *old : std::as_const(previous)) {
        if (kept.contains(old))
            continue;
        // Hidden with the keyboard on it, its Add Parent would hand it to whatever Qt finds next.
        if (QWidget *focus = window()->focusWidget(); focus && old->isAncestorOf(focus))
            KitKeyboard::parkOn(host);
        // Hidden, not taken off the page: taking a widget off walks the window's whole Tab chain,
        // once per row.
        old->hide();
        old->deleteLater();
    }
    for (QWidget *row : std::as_const(placed))
        m_failedRows->addWidget(row);
    // Keeps a short list at the top and is the last item that buildFailedRows() inserts in front
    // of.
    m_failedRows->addStretch(1);
    // Moved just now, since the loop above still read from now. List and count are set together:
    // the rows in the layout are the first m_failedBuilt entries of m_failedList.
    m_failedList = std::move(now);
    m_failedBuilt = int(placed.size());
    // The Add Parent buttons in the order shown, before the results' buttons.
    LayoutReset::tabBefore(addButtons, findChild<QWidget *>(QStringLiteral("resultViewInvoices")));
}

// Builds one row: an icon, name and reason, and an Add Parent button for a learner without a
// parent. The button is also appended to addButtons, so that the caller can set the Tab order for
// a whole batch in one go.
QWidget *FeesBulkInvoiceWizard::failedRow(const BulkInvoiceWizardController::FailedLearner &f, QList<QWidget *> &addButtons) {
    auto *row = new QWidget();
    row->setObjectName(QStringLiteral("failedLearnerRow"));
    auto *r = new QHBoxLayout(row);
    r->addWidget(MaterialIcons::label(MaterialIcons::byName(f.lacksParent ? QStringLiteral("person_off") : QStringLiteral("error")), 22,
                                      f.lacksParent ? BillingUi::kOrange : BillingUi::kRed));
    auto *c = new QVBoxLayout();
    c->addWidget(BillingUi::text(f.shownName, 14, BillingUi::kDark, 600));
    c->addWidget(BillingUi::text(f.reason, 13, BillingUi::kRed));
    r->addLayout(c, 1);
    if (f.lacksParent) {
        // showFailedRows() looks for this object name when it keeps a row, so the two have to stay
        // the same.
        auto *add = BillingUi::flatButton(QStringLiteral("Add Parent"), BillingUi::kBlue, QStringLiteral("failedAddParent"),
                                          MaterialIcons::byName(QStringLiteral("person_add")));
        add->setAccessibleName(QStringLiteral("Add Parent for ") + f.shownName);
        // Id and name are copied for the slot, because f refers to an entry of a list that can be
        // replaced while the row stays on the page.
        const qint64 id = f.learnerId;
        const QString name = f.shownName;
        connect(add, &QPushButton::clicked, this, [this, id, name] { showAddParentDialog(id, name); });
        r->addWidget(add);
        addButtons << add;
    }
    return row;
}

// Builds rows up to, but not including, end. m_failedBuilt is both the number built and the next
// index, so an end at or below it builds nothing. showFailedRows() has to have run before, as the
// insert position counts on the stretch being the last item.
void FeesBulkInvoiceWizard::buildFailedRows(int end) {
    end = std::min<int>(int(m_failedList.size()), end);
    QList<QWidget *> addButtons;
    for (; m_failedBuilt < end; ++m_failedBuilt)
        m_failedRows->insertWidget(m_failedRows->count() - 1, failedRow(m_failedList[m_failedBuilt], addButtons)); // above the closing stretch
    // Each batch's Add Parent buttons follow the last one built, before the results' buttons.
    LayoutReset::tabBefore(addButtons, findChild<QWidget *>(QStringLiteral("resultViewInvoices")));
}

// Asks for a parent for one failed learner and saves it through the controller. The new parent
// does not start a retry here: the results change when the controller signals, and the user then
// presses Retry Failed.
void FeesBulkInvoiceWizard::showAddParentDialog(qint64 learnerId, const QString &learnerName) {
    auto *d = new QWidget();
    d->setObjectName(QStringLiteral("addParentDialog"));
    d->setAttribute(Qt::WA_StyledBackground);
    d->setStyleSheet(QStringLiteral("#addParentDialog { background: white; border-radius: 12px; }"));
    d->setMinimumWidth(380);
    auto *col = new QVBoxLayout(d);
    col->setContentsMargins(24, 20, 24, 16);
    col->addWidget(BillingUi::text(QStringLiteral("Add Parent"), 18, BillingUi::kDark, 700));
    col->addWidget(BillingUi::text(QStringLiteral("Add parent details for ") + learnerName, 14, BillingUi::kGrey));
    auto *name = BillingUi::lineField(QStringLiteral("Parent Name *"), QStringLiteral("addParentName"));
    auto *surname = BillingUi::lineField(QStringLiteral("Parent Surname *"), QStringLiteral("addParentSurname"));
    auto *email = BillingUi::lineField(QStringLiteral("Email"), QStringLiteral("addParentEmail"));
    auto *cell = BillingUi::lineField(QStringLiteral("Cell Number"), QStringLiteral("addParentCell"));
    email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    cell->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    for (QLineEdit *e : {name, surname, email, cell})
        col->addWidget(e);
    auto *row = new QHBoxLayout();
    row->addStretch(1);
    auto *cancel = BillingUi::flatButton(QStringLiteral("Cancel"), BillingUi::kBlue, QStringLiteral("addParentCancel"));
    auto *save = new QPushButton(QStringLiteral("Save Parent"));
    save->setObjectName(QStringLiteral("addParentSave"));
    save->setAccessibleName(QStringLiteral("Save Parent"));
    KitKeyboard::setMainButton(save); // Enter in the last field saves the parent
    save->setStyleSheet(QStringLiteral("QPushButton { background: #3279B6; color: white; border-radius: 6px; padding: 8px 16px; }"
                                       "QPushButton:focus { border: 2px solid #0D47A1; }"
                                       "QPushButton:disabled { background: #BDBDBD; }"));
    row->addWidget(cancel);
    row->addWidget(save);
    col->addLayout(row);
    // The dialog and the controller are held through guarded pointers because neither owns the
    // other: a click or the end of the save can come after one of them has gone.
    QPointer<QWidget> dialog(d);
    connect(cancel, &QPushButton::clicked, d, [dialog] { KitModal::close(dialog); });
    QPointer<BulkInvoiceWizardController> wizard(m_wizard);
    connect(save, &QPushButton::clicked, d, [dialog, wizard, learnerId, name, surname, email, cell, save, cancel] {
        if (!wizard || !dialog)
            return;
        // While the parent is being added the dialog stays open (Cancel, Escape and the barrier do
        // nothing): closed, the row still offered "Add Parent", and a second one added a second parent.
        auto run = [](QPointer<QWidget> dlg, QPointer<BulkInvoiceWizardController> w, QPointer<QPushButton> button,
                      QPointer<QPushButton> cancelButton, qint64 id, QString n, QString s, QString e, QString c) -> QCoro::Task<> {
            // The pointers are tested one by one, since the buttons belong to the dialog and can
            // go with it. Both are turned off before the wait, so a second click cannot start a
            // second save.
            for (QPushButton *b : {button.data(), cancelButton.data()})
                if (b)
                    b->setEnabled(false);
            if (dlg)
                KitModal::setBusy(dlg, true);
            // Stays false when the controller has gone, so a save that could not be made is not
            // taken for a success.
            bool added = false;
            if (w)
                added = co_await w->addParent(id, n, s, e, c);
            // Reached after a failure as well. The dialog then stays open with the typed values
            // and working buttons, so the user can correct them and try again.
            for (QPushButton *b : {button.data(), cancelButton.data()})
                if (b)
                    b->setEnabled(true);
            if (dlg)
                KitModal::setBusy(dlg, false);
            // Added, or the results it was for are gone (another session or school meanwhile).
            if (dlg && (added || (w && w->currentStep() != 4)))
                KitModal::close(dlg);
        };
        // The texts are read at the click and passed as arguments, so the save does not depend on
        // the fields still existing. As in the date picker, the coroutine's lambda captures
        // nothing.
        fireAndForget(run(dialog, wizard, QPointer<QPushButton>(save), QPointer<QPushButton>(cancel), learnerId, name->text(),
                          surname->text(), email->text(), cell->text()),
                      QStringLiteral("Add parent"));
    });
    // Escape or a click outside asks before the typed parent goes (Cancel is meant).
    UnsavedInput::watchFields(d, {name, surname, email, cell});
    KitModal::Options o;
    o.escapeCloses = true;
    o.maxWidth = 480;
    // The result is not awaited, because the save handler does the work and closes the dialog
    // itself.
    fireAndForget(KitModal::show(d, o), QStringLiteral("Add Parent"));
}
