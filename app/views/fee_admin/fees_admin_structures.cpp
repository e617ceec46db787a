/*
 * Supplies what a shared list page needs to handle fee structures: its texts and form fields, its
 * requests, and the look of its cards. A listed record becomes a row of strings in displayRow, and
 * that row then feeds the card, the edit form and the id of an update. Replies return through
 * callbacks obtained from the base class (onListed, onSaved, onDeleted and their error partners).
 * The form's fields are known by position alone, so texts(), fillForm, checkInput and requestSave
 * have to agree on it: 0 name, 1 description, 2 amount, 3 frequency.
 */
#include "views/fee_admin/fees_admin_structures.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "controllers/forms/k_text_controller.h"
#include "l10n/app_localizations.h"
#include "routes/page_registry.h"
#include "services/fees/fees/fees_service.h"
#include "utils/fee_admin/fee_admin_rules.h"
#include "utils/money/money_format.h"
#include "views/fee_admin/fee_admin_ui.h"
#include "widgets/utils/relabel_on_language.h"

namespace fees_admin_structures_detail {
// Constructing this namespace-scope object is what ties the route to the page, so no other line
// here refers to it. The route's context is ignored.
const PageRegistry::Add page(QStringLiteral("/fees_admin_structures"), [](const RouteCtx &) { return new FeesAdminStructures(); });

FeeAdminListPage::Texts texts() {
    FeeAdminListPage::Texts t;
    t.pageTitle = QStringLiteral("Manage Fee Structures");
    t.header = QStringLiteral("School Fee Structures");
    t.addName = QStringLiteral("Add fee structure");
    t.panelHeading = QStringLiteral("Fee Structures");
    t.emptyIcon = 0xe873; // note
    t.emptyTitle = QStringLiteral("No fee structures found");
    t.emptyLine = QStringLiteral("Tap the + button to add your first fee structure");
    t.addTitle = QStringLiteral("Add New Fee Structure");
    t.editTitle = QStringLiteral("Edit Fee Structure");
    // Moving or inserting an entry shifts the numbers passed to field() further down, and the
    // index 2 that checkInput returns with its message.
    t.fields = {
        {QStringLiteral("Structure Name*"), QStringLiteral("E.g., Annual School Fees"), true, KInputKind::Text, false},
        {QStringLiteral("Description"), QStringLiteral("Enter description"), false, KInputKind::Text, false},
        // Digits and one point with two decimals, so an edited "1500.00" stays editable.
        {QStringLiteral("Amount (R)*"), QStringLiteral("Enter amount"), true, KInputKind::DecimalNumber, false},
        {QStringLiteral("Frequency*"), QStringLiteral("E.g., Annual, Monthly, Term"), true, KInputKind::Text, false},
    };
    t.created = QStringLiteral("New fee structure created successfully");
    t.updated = QStringLiteral("Fee structure updated successfully");
    t.deleted = QStringLiteral("Fee structure deleted successfully");
    t.loadError = QStringLiteral("Error loading fee structures: ");
    t.loadFailed = QStringLiteral("Could not load the fee structures. Check your connection and try again.");
    t.createError = QStringLiteral("Error creating fee structure: ");
    t.updateError = QStringLiteral("Error updating fee structure: ");
    t.deleteError = QStringLiteral("Error deleting fee structure: ");
    t.saveError = QStringLiteral("Error saving fee structure: ");
    t.deleteTitle = QStringLiteral("Delete Fee Structure");
    t.deleteText = QStringLiteral("Are you sure you want to delete this fee structure? This action cannot be undone.");
    t.thing = QStringLiteral("the fee structure");
    return t;
}
} // namespace fees_admin_structures_detail

FeesAdminStructures::FeesAdminStructures(QWidget *parent)
    : FeeAdminListPage(fees_admin_structures_detail::texts(), parent) {
    setObjectName(QStringLiteral("feesAdminStructures"));
}

// The keys written here are the ones fillForm, buildCard, unnamedRowLabel and requestSave look up;
// a key misspelt on either side reads as an empty string instead of failing to compile.
FeeAdminListPage::Row FeesAdminStructures::displayRow(const FeeStructure &s) {
    Row r;
    r[QStringLiteral("id")] = QString::number(s.feeStructureId);
    r[QStringLiteral("name")] = s.name.isNull() ? QString(QLatin1String("")) : s.name;
    r[QStringLiteral("description")] = s.description.isNull() ? QString(QLatin1String("")) : s.description;
    // Formatted without thousands grouping, because fillForm puts this same text back into the
    // amount field.
    r[QStringLiteral("amount")] = MoneyFormat{.grouping = false}.format(s.amount);
    // Only a null period falls back to the flag: null with isRecurring set gives "Monthly", null
    // without it gives "Once", and an empty but non-null period stays empty. Whatever is chosen
    // also fills the edit form, so saving an edit sends it as the frequency.
    r[QStringLiteral("frequency")] = !s.recurrencePeriod.isNull()
                                         ? s.recurrencePeriod
                                         : (s.isRecurring ? QStringLiteral("Monthly") : QStringLiteral("Once"));
    r[QStringLiteral("status")] = s.isActive ? QStringLiteral("Active") : QStringLiteral("Inactive");
    return r;
}

// English leaves the switch and shares the final return, which also serves a value outside the
// three cases. The function is static and takes no arguments so that buildCard can hand over its
// address to fill the caption.
QString FeesAdminStructures::amountLabel() {
    switch (AppLocalizations::of().catalogueLanguage()) {
    case AppLocalizations::Language::Af:
        return QStringLiteral("Bedrag");
    case AppLocalizations::Language::Zu:
        return QStringLiteral("Inani");
    case AppLocalizations::Language::En:
        break;
    }
    return QStringLiteral("Amount");
}

// The page is set as context because a list is of use only to the page that asked, unlike the
// outcome of a save or a delete. The success lambda captures the callback by value and not the
// page.
void FeesAdminStructures::requestList() {
    auto listed = onListed();
    fees::FeesService svc;
    svc.setContext(this);
    svc.getFeeStructures(
        onListError(),
        [listed](const QList<FeeStructure> &list) {
            // Rows keep the order of the reply, and an empty list is passed on as an empty set of
            // rows.
            QList<Row> rows;
            for (const FeeStructure &s : list)
                rows << displayRow(s);
            listed(rows);
        });
}

// A row in editing means an update of the record with that row's "id"; without one a new record is
// created and no "structure_id" is sent.
void FeesAdminStructures::requestSave(const std::optional<Row> &editing) {
    Json map = Json::object();
    if (editing)
        map["structure_id"] = editing->value(QStringLiteral("id"));
    map["name"] = field(0)->text();
    map["description"] = field(1)->text();
    // Sent as the text in the field, not converted to a number.
    map["amount"] = field(2)->text();
    map["frequency"] = field(3)->text();
    // Passed to both callbacks as well, so the message matches the request made. Only one branch
    // runs, so the map is moved from once.
    const bool update = editing.has_value();
    fees::FeesService svc;
    // No context: the outcome is told even once the page has gone.
    if (update)
        svc.updateFeeStructure(onSaveError(update), onSaved(update), std::move(map));
    else
        svc.createFeeStructure(onSaveError(update), onSaved(update), std::move(map));
}

void FeesAdminStructures::requestDelete(const QString &id) {
    fees::FeesService svc;
    // No context: the outcome is told even once the page has gone.
    svc.deleteFeeStructure(onDeleteError(), onDeleted(), id);
}

void FeesAdminStructures::fillForm(const Row &row) {
    field(0)->setText(row.value(QStringLiteral("name")));
    field(1)->setText(row.value(QStringLiteral("description")));
    QString amount = row.value(QStringLiteral("amount"));
    // Strips a currency prefix and grouping commas, which the amount check is not meant to meet:
    // "R 1,500.00" becomes "1500.00".
    amount.remove(QStringLiteral("R ")).remove(QLatin1Char(','));
    field(2)->setText(amount);
    field(3)->setText(row.value(QStringLiteral("frequency")));
}

// The number beside the message is the position of the field at fault; an empty result means no
// problem was found. Only the amount is checked here.
FeeAdminListPage::InputProblem FeesAdminStructures::checkInput() const {
    if (!FeeAdminRules::plainAmount(field(2)->text()))
        return {QStringLiteral("Please enter a valid amount, such as 1500 or 1500.00"), 2};
    return {};
}

// With amount "1500.00" and frequency "Monthly" the label is "1500.00 Monthly".
QString FeesAdminStructures::unnamedRowLabel(const Row &row) const {
    // An unnamed structure reads as its amount and how often it is charged.
    return row.value(QStringLiteral("amount")) + QLatin1Char(' ') + row.value(QStringLiteral("frequency"));
}

QWidget *FeesAdminStructures::buildCard(const Row &row) {
    using FeeAdminUi::text;
    auto *body = new QWidget();
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->addLayout(cardTop(row.value(QStringLiteral("name")), row.value(QStringLiteral("status"))));
    col->addWidget(text(row.value(QStringLiteral("description")), 13, QColor(0x75, 0x75, 0x75)));
    auto *figures = new QHBoxLayout();
    auto *left = new QVBoxLayout();
    auto *amountCaption = text(QString(), 12, QColor(0x75, 0x75, 0x75));
    amountCaption->setObjectName(QStringLiteral("feeAdminCardAmountCaption"));
    // The caption is created empty and gets its text through a function instead of a fixed string,
    // so it can follow the language.
    textInLanguage(amountCaption, &FeesAdminStructures::amountLabel);
    left->addWidget(amountCaption);
    auto *amount = text(row.value(QStringLiteral("amount")), 20, QColor(0x2E, 0x7D, 0x32), 700);
    amount->setObjectName(QStringLiteral("feeAdminCardAmount"));
    left->addWidget(amount);
    // The stretch gives the amount column the spare width and keeps the frequency at the card's
    // right edge.
    figures->addLayout(left, 1);
    auto *right = new QVBoxLayout();
    right->addWidget(text(QStringLiteral("Frequency"), 12, QColor(0x75, 0x75, 0x75)));
    auto *freq = text(row.value(QStringLiteral("frequency")), 14, QColor(0x21, 0x21, 0x21), 600);
    freq->setObjectName(QStringLiteral("feeAdminCardFrequency"));
    right->addWidget(freq);
    figures->addLayout(right);
    col->addLayout(figures);
    col->addWidget(cardButtons(row));
    return FeeAdminUi::card(body);
}
