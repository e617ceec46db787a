/*
 * Builds the VAT page of the accounting setup and keeps the typed text, the controller's rate and
 * the worked example in step. Typing in the field and pressing a chip both end in applyRate, which
 * reads the text through rateOf, stores a good rate in the controller, redraws the example and
 * reports whether the step is valid. The text controller holds what was typed and the setup
 * controller the last rate that read, so the two differ while the field shows an error. The
 * example's labels must exist before refreshExample runs, so the constructor calls it near its
 * end.
 */
#include "views/accounting/setup_wizard/step09_vat_settings.h"

#include <QLabel>
#include <QVBoxLayout>

#include "controllers/forms/k_text_controller.h"
#include "utils/fee_admin/fee_admin_rules.h"
#include "views/accounting/accounting_ui.h"
#include "widgets/input/k_text_field.h"

namespace step09_vat_settings_detail {
// A rate typed as a plain decimal from 0 to 100 with at most two decimals ("15", "15.5").
std::optional<double> rateOf(const QString &text) {
    const QString t = text.trimmed();
    if (!FeeAdminRules::plainAmount(t) || !FeeAdminRules::isPercentage(t))
        return std::nullopt;
    return t.toDouble();
}

// An empty string means no error. It is built on rateOf, so the field's message and the value
// applyRate stores agree on what counts as a rate.
QString rateError(const QString &text) {
    return rateOf(text) ? QString() : QStringLiteral("Enter a rate from 0 to 100, such as 15");
}

QLabel *mono(const QString &text, bool bold, const QString &name) {
    auto *l = AccountingUi::text(text, 14, bold ? 700 : 400);
    l->setObjectName(name);
    // setStyleSheet replaces the whole sheet, so the font is appended to the one the label already
    // has.
    l->setStyleSheet(l->styleSheet() + QStringLiteral("font-family: monospace;"));
    return l;
}

QWidget *accountRow(const QString &name, const QString &code, const QString &description) {
    auto *c = AccountingUi::text(code, 13, 700);
    c->setStyleSheet(c->styleSheet() + QStringLiteral("font-family: monospace; background: #EEEEEE; border-radius: 4px; padding: 2px 6px;"));
    return SetupUi::row({c, SetupUi::stack({AccountingUi::text(name, 14, 600), SetupUi::grey(description, 12)}, 2), nullptr}, 12);
}
} // namespace step09_vat_settings_detail

QString Step09VatSettings::realText(double value) {
    // Fifteen significant digits keep binary noise out of the field: 15.1 is written as 15.1, not
    // as 15.0999 and so on.
    QString t = QString::number(value, 'g', 15);
    // A whole number gets ".0" added, so 15 becomes 15.0. The letter tests leave exponent forms
    // such as 1e+20 and the texts inf and nan as they are.
    if (!t.contains(QLatin1Char('.')) && !t.contains(QLatin1Char('e')) && !t.contains(QLatin1Char('n')))
        t += QStringLiteral(".0");
    return t;
}

std::pair<QString, QString> Step09VatSettings::example(const QString &rateText) {
    const auto r = step09_vat_settings_detail::rateOf(rateText);
    const Json rate = r ? Json(*r) : Json(15);
    const Money base = Money::fromRand(1000);
    std::optional<Money> vat;
    // A MoneyRangeError leaves vat empty, and the 15 percent below then fills it, so both amounts
    // can be shown.
    try {
        vat = base.percentRounded(rate);
    } catch (const MoneyRangeError &) {
    }
    if (!vat)
        vat = base.percentRounded(Json(15));
    // At 15.5 the VAT on R1,000 is R155 and the total R1,155.
    return {SetupUi::twoDecimals(*vat), SetupUi::twoDecimals(base + *vat)};
}

Step09VatSettings::Step09VatSettings(AccountingSetupController *controller, std::function<void(bool)> onValidationChanged,
                                     QWidget *parent)
    : SetupStep(controller, std::move(onValidationChanged), parent),
      m_rate(new KTextController(realText(controller->vatRatePercent.get()), this)) {
    namespace d = step09_vat_settings_detail;
    setObjectName(QStringLiteral("Step09VatSettings"));
    // The field and chip callbacks capture this guarded pointer and test it, so one that runs
    // after the step is gone does nothing.
    QPointer<Step09VatSettings> self(this);
    m_notRegistered = SetupUi::notice(QStringLiteral("Your school is not VAT registered. These settings won't apply to your invoices."),
                                      SetupUi::kLightOrange, AccountingUi::kOrange, 0xe88e, QStringLiteral("notVatRegistered"));
    column()->addWidget(m_notRegistered);
    KTextFieldOptions o;
    o.controller = m_rate;
    o.hintText = QStringLiteral("15");
    o.prefixIcon = 0xeb58; // percent
    o.keyboardType = KInputKind::DecimalNumber;
    o.validator = &d::rateError;
    o.onChange = [self](const QString &) {
        if (self)
            self->applyRate();
    };
    auto *field = new KTextField(QStringLiteral("VAT Rate (%)"), o);
    field->setObjectName(QStringLiteral("vatRateField"));
    m_field = field;
    column()->addWidget(AccountingUi::card(SetupUi::stack(
        {AccountingUi::text(QStringLiteral("Default VAT Rate"), 16, 700), SetupUi::grey(QStringLiteral("Standard South African VAT rate")),
         SetupUi::row({field, SetupUi::chip(QStringLiteral("15%"), [self] { if (self) self->setRate(QStringLiteral("15")); },
                                            QStringLiteral("vat15")),
                       SetupUi::chip(QStringLiteral("0%"), [self] { if (self) self->setRate(QStringLiteral("0")); },
                                     QStringLiteral("vat0"))})})));
    // The label and the two amounts start empty; refreshExample fills them from the rate.
    m_vatLabel = AccountingUi::text(QString(), 14);
    m_vatLabel->setObjectName(QStringLiteral("vatExampleLabel"));
    m_vatAmount = d::mono(QString(), false, QStringLiteral("vatExampleAmount"));
    m_total = d::mono(QString(), true, QStringLiteral("vatExampleTotal"));
    auto *totalLabel = AccountingUi::text(QStringLiteral("Total (incl VAT)"), 14, 700);
    auto *calc = SetupUi::titledBox(QStringLiteral("VAT Calculation"), {QStringLiteral("VAT is calculated as follows:")},
                                    SetupUi::kLightBlue, AccountingUi::kBlue, 0xea5f, QStringLiteral("vatCalculation"));
    // This base is written out, not computed. It has to match the R1,000 used in example, or the
    // lines shown would not add up to the total.
    calc->layout()->addWidget(SetupUi::row({AccountingUi::text(QStringLiteral("Fee Amount (excl)"), 14), nullptr,
                                            d::mono(SetupUi::money(QStringLiteral("1,000.00")), false, QStringLiteral("vatExampleBase"))}));
    calc->layout()->addWidget(SetupUi::row({m_vatLabel, nullptr, m_vatAmount}));
    auto *divider = new QWidget();
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #2196F3;"));
    calc->layout()->addWidget(divider);
    calc->layout()->addWidget(SetupUi::row({totalLabel, nullptr, m_total}));
    column()->addWidget(calc);
    // The account names and codes are fixed texts; nothing is looked up in the chart here.
    column()->addWidget(AccountingUi::card(SetupUi::stack(
        {AccountingUi::text(QStringLiteral("VAT GL Accounts"), 16, 700),
         SetupUi::grey(QStringLiteral("These accounts are automatically created from the chart template")),
         d::accountRow(QStringLiteral("VAT Output"), QStringLiteral("2120"), QStringLiteral("VAT collected on sales")),
         SetupUi::divider(QStringLiteral("vatAccountsDivider")),
         d::accountRow(QStringLiteral("VAT Input"), QStringLiteral("2130"), QStringLiteral("VAT paid on purchases"))})));
    column()->addWidget(SetupUi::titledBox(QStringLiteral("SARS Requirements"),
                                           {QStringLiteral("• VAT invoices must include your VAT number"),
                                            QStringLiteral("• All invoices over R5,000 must be full tax invoices"),
                                            QStringLiteral("• VAT returns are submitted bi-monthly (VAT201)"),
                                            QStringLiteral("• Keep records for 5 years")},
                                           SetupUi::kLightOrange, AccountingUi::kOrange, 0xe90e));
    column()->addStretch(1);
    // Shows the notice while vatRegistered is false. The signal tells of later changes only, so
    // the lambda is also called once by hand to set the starting state.
    const auto registered = [self] {
        if (self && self->m_c)
            self->m_notRegistered->setVisible(!self->m_c->vatRegistered.get());
    };
    connect(&controller->vatRegistered, &Notifier::changed, this, registered);
    registered();
    refreshExample();
    reportValidAfterFirstFrame();
}

// A chip replaces the text and then takes the same path as typing, so it too is checked, stored
// and marked as an edit.
void Step09VatSettings::setRate(const QString &text) {
    m_rate->setText(text);
    applyRate();
}

void Step09VatSettings::applyRate() {
    // A rate that does not read shows the field's message, keeps the last good rate and holds the
    // step back, so nothing is saved from it.
    const std::optional<double> rate = step09_vat_settings_detail::rateOf(m_rate->text());
    // Run for good text too, so that a message left by an earlier bad entry goes away.
    m_field->validate();
    if (rate) {
        if (m_c) {
            m_c->vatRatePercent.set(*rate);
            m_c->markStepEdited(9);
        }
        // Redrawn only for a rate that reads: with 150 typed after 15, the example stays at 15.
        refreshExample();
    }
    report(rate.has_value());
}

void Step09VatSettings::refreshExample() {
    const auto [vat, total] = example(m_rate->text());
    // Shows the text as typed, so a stored rate of 15 opens as "VAT @ 15.0%".
    m_vatLabel->setText(QStringLiteral("VAT @ ") + m_rate->text() + QStringLiteral("%"));
    m_vatAmount->setText(SetupUi::money(vat));
    m_total->setText(SetupUi::money(total));
}
