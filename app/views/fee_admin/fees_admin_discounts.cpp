#include "views/fee_admin/fees_admin_discounts.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QRegularExpression>
#include <cmath>

#include "controllers/forms/k_text_controller.h"
#include "routes/page_registry.h"
#include "services/fees/fees/fees_service.h"
#include "utils/fee_admin/fee_admin_rules.h"
#include "utils/money/money_format.h"
#include "utils/type_util.h"
#include "views/fee_admin/fee_admin_ui.h"

namespace fees_admin_discounts_detail {
const PageRegistry::Add page(QStringLiteral("/fees_admin_discounts"), [](const RouteCtx &) { return new FeesAdminDiscounts(); });

FeeAdminListPage::Texts texts() {
    FeeAdminListPage::Texts t;
    t.pageTitle = QStringLiteral("Manage Fee Discounts");
    t.header = QStringLiteral("School Fee Discounts");
    t.addName = QStringLiteral("Add discount");
    t.panelHeading = QStringLiteral("Available Discounts");
    t.emptyIcon = 0xe54e; // discount
    t.emptyTitle = QStringLiteral("No discounts found");
    t.emptyLine = QStringLiteral("Tap the + button to add your first discount");
    t.addTitle = QStringLiteral("Add New Discount");
    t.editTitle = QStringLiteral("Edit Discount");
    t.fields = {
        {QStringLiteral("Discount Name*"), QStringLiteral("E.g., Early Payment Discount"), true, KInputKind::Text, false},
        {QStringLiteral("Description"), QStringLiteral("Enter description"), false, KInputKind::Text, false},
        {QStringLiteral("Percentage (%)*"), QStringLiteral("E.g., 10"), true, KInputKind::DecimalNumber, false},
        {QStringLiteral("Eligibility Criteria*"), QStringLiteral("Enter criteria for this discount"), true, KInputKind::Text, false},
    };
    t.created = QStringLiteral("New discount created successfully");
    t.updated = QStringLiteral("Discount updated successfully");
    t.deleted = QStringLiteral("Discount deleted successfully");
    t.loadError = QStringLiteral("Error loading discounts: ");
    t.loadFailed = QStringLiteral("Could not load the discounts. Check your connection and try again.");
    t.createError = QStringLiteral("Error creating discount: ");
    t.updateError = QStringLiteral("Error updating discount: ");
    t.deleteError = QStringLiteral("Error deleting discount: ");
    t.saveError = QStringLiteral("Error saving discount: ");
    t.deleteTitle = QStringLiteral("Delete Discount");
    t.deleteText = QStringLiteral("Are you sure you want to delete this discount? This action cannot be undone.");
    t.thing = QStringLiteral("the discount");
    return t;
}

QString textOf(const Json &map, const char *key) {
    const Json &v = TypeUtil::field(map, key);
    return v.is_null() ? QString(QLatin1String("")) : TypeUtil::textForm(v);
}

// A percentage as the card shows it: to two decimals at most, without trailing zeros, so 12.5
// reads 12.5 rather than a whole 13 the discount does not give.
QString percentText(double value) {
    QString s = QString::number(value, 'f', 2);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

// A fixed discount's amount through the shared money form, "R 150.00" (no grouping and the sign
// after the R, as the page showed it): to the cent as the reply writes it (1.005 is R 1.01, not the
// R 1.00 of its nearest double), a reply's own "R 1,500.00" read as 1 500, and an amount that does
// not read or is too large a dash rather than R 0.00.
QString amountText(const Json &raw) {
    const std::optional<Money> m = Money::shown(raw);
    return m ? MoneyFormat{.grouping = false, .sign = MoneyFormat::Sign::AfterSymbol}.format(*m) : QStringLiteral("—");
}

// The type a save sends: a discount made elsewhere with another type keeps it, a new one is a
// percentage.
QString typeSent(const std::optional<FeeAdminListPage::Row> &editing) {
    return editing ? editing->value(QStringLiteral("type"), QStringLiteral("percentage")) : QStringLiteral("percentage");
}
} // namespace fees_admin_discounts_detail

FeesAdminDiscounts::FeesAdminDiscounts(QWidget *parent) : FeeAdminListPage(fees_admin_discounts_detail::texts(), parent) {
    setObjectName(QStringLiteral("feesAdminDiscounts"));
}

FeeAdminListPage::Row FeesAdminDiscounts::displayRow(const Json &discount) {
    using fees_admin_discounts_detail::textOf;
    const Json &raw = TypeUtil::field(discount, "discount_value");
    double value = 0;
    if (raw.is_number()) {
        value = raw.get<double>();
    } else if (!raw.is_null()) {
        bool ok = false;
        const double read = TypeUtil::textForm(raw).trimmed().toDouble(&ok);
        value = ok && std::isfinite(read) ? read : 0;
    }
    const Json &typeValue = TypeUtil::field(discount, "discount_type");
    const QString type = typeValue.is_null() ? QStringLiteral("percentage") : TypeUtil::textForm(typeValue);
    Row r;
    r[QStringLiteral("id")] = textOf(discount, "discount_id");
    r[QStringLiteral("name")] = textOf(discount, "name");
    r[QStringLiteral("description")] = textOf(discount, "description");
    r[QStringLiteral("percentage")] = type == QLatin1String("percentage")
                                          ? fees_admin_discounts_detail::percentText(value) + QLatin1Char('%')
                                          : fees_admin_discounts_detail::amountText(raw);
    r[QStringLiteral("criteria")] = textOf(discount, "applies_to");
    r[QStringLiteral("value")] = FeeAdminRules::shortestDecimal(value).remove(QRegularExpression(QStringLiteral("\\.0$")));
    r[QStringLiteral("type")] = type;
    return r;
}

void FeesAdminDiscounts::requestList() {
    auto listed = onListed();
    fees::FeesService svc;
    svc.setContext(this);
    svc.getDiscounts(
        onListError(),
        [listed](const Json &maps) {
            QList<Row> rows;
            for (const Json &m : maps)
                rows << displayRow(m);
            listed(rows);
        });
}

void FeesAdminDiscounts::requestSave(const std::optional<Row> &editing) {
    Json map = Json::object();
    if (editing)
        map["discount_id"] = editing->value(QStringLiteral("id"));
    map["name"] = field(0)->text();
    map["description"] = field(1)->text();
    // The value edited is in the discount's own type.
    map["discount_type"] = fees_admin_discounts_detail::typeSent(editing);
    map["discount_value"] = field(2)->text();
    map["applies_to"] = field(3)->text();
    const bool update = editing.has_value();
    fees::FeesService svc;
    // No context: the outcome is told even once the page has gone.
    if (update)
        svc.updateDiscount(std::move(map), onSaveError(update), onSaved(update));
    else
        svc.createDiscount(std::move(map), onSaveError(update), onSaved(update));
}

void FeesAdminDiscounts::requestDelete(const QString &id) {
    fees::FeesService svc;
    // No context: the outcome is told even once the page has gone.
    svc.deleteDiscount(id, onDeleteError(), onDeleted());
}

void FeesAdminDiscounts::fillForm(const Row &row) {
    field(0)->setText(row.value(QStringLiteral("name")));
    field(1)->setText(row.value(QStringLiteral("description")));
    // The stored value, not the card's rounded text, so an edit without changes keeps it.
    field(2)->setText(row.value(QStringLiteral("value")));
    field(3)->setText(row.value(QStringLiteral("criteria")));
}

FeeAdminListPage::InputProblem FeesAdminDiscounts::checkInput() const {
    const QString value = field(2)->text();
    if (!FeeAdminRules::isPlainNumber(value))
        return {QStringLiteral("Please enter the percentage as a number, such as 10"), 2};
    if (fees_admin_discounts_detail::typeSent(editing()) == QLatin1String("percentage") && !FeeAdminRules::isPercentage(value))
        return {QStringLiteral("Please enter a percentage of 100 or less"), 2};
    return {};
}

QString FeesAdminDiscounts::unnamedRowLabel(const Row &row) const {
    // An unnamed discount reads as its value and whom it applies to.
    const QString criteria = row.value(QStringLiteral("criteria")).trimmed();
    const QString value = row.value(QStringLiteral("percentage"));
    return criteria.isEmpty() ? value : value + QStringLiteral(", ") + criteria;
}

QWidget *FeesAdminDiscounts::buildCard(const Row &row) {
    using FeeAdminUi::text;
    auto *body = new QWidget();
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->addLayout(cardTop(row.value(QStringLiteral("name")), row.value(QStringLiteral("percentage"))));
    col->addWidget(text(row.value(QStringLiteral("description")), 13, QColor(0x75, 0x75, 0x75)));
    auto *criteria = text(QStringLiteral("Criteria: ") + row.value(QStringLiteral("criteria")), 12, QColor(0x75, 0x75, 0x75));
    criteria->setStyleSheet(criteria->styleSheet() + QStringLiteral(" font-style: italic;"));
    criteria->setObjectName(QStringLiteral("feeAdminCardCriteria"));
    col->addWidget(criteria);
    col->addWidget(cardButtons(row));
    return FeeAdminUi::card(body);
}
