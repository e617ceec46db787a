#include "views/accounting/setup_wizard/step07_invoice_settings.h"

#include <QLabel>
#include <QVBoxLayout>

#include "controllers/forms/k_text_controller.h"
#include "views/accounting/accounting_ui.h"
#include "widgets/input/k_switch.h"
#include "widgets/input/k_text_field.h"

namespace step07_invoice_settings_detail {
KTextField *field(const QString &label, KTextController *c, const QString &hint, bool digits, const QString &name,
                  std::function<void(const QString &)> onChange) {
    KTextFieldOptions o;
    o.controller = c;
    o.hintText = hint;
    o.keyboardType = digits ? KInputKind::Number : KInputKind::Text;
    if (digits)
        o.inputFormatters = {digitsOnlyFilter()};
    o.onChange = std::move(onChange);
    auto *f = new KTextField(label, o);
    f->setObjectName(name);
    return f;
}

QWidget *switchRow(const QString &title, const QString &subtitle, Rx<bool> &flag, QPointer<AccountingSetupController> c,
                   const QString &name) {
    auto *sw = new KSwitch(flag.get(), [c, &flag](bool on) {
        if (!c)
            return;
        flag.set(on);
        c->markStepEdited(7);
    });
    sw->setObjectName(name);
    if (sw->knob())
        sw->knob()->setAccessibleName(title);
    QObject::connect(&flag, &Notifier::changed, sw, [sw, &flag] { sw->setValue(flag.get()); });
    // The texts take the room the switch leaves: beside a stretch they had half the card and the
    // subtitle broke over two lines.
    QLabel *sub = SetupUi::grey(subtitle);
    sub->setObjectName(QStringLiteral("switchSubtitle"));
    QWidget *texts = SetupUi::stack({AccountingUi::text(title, 15, 500), sub}, 2);
    texts->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return SetupUi::row({texts, sw});
}
} // namespace step07_invoice_settings_detail

Step07InvoiceSettings::Step07InvoiceSettings(AccountingSetupController *controller, std::function<void(bool)> onValidationChanged,
                                             QWidget *parent)
    : SetupStep(controller, std::move(onValidationChanged), parent),
      m_invoicePrefix(new KTextController(controller->invoiceNoPrefix.get(), this)),
      m_statementPrefix(new KTextController(controller->statementNoPrefix.get(), this)),
      m_terms(new KTextController(QString::number(controller->termsDays.get()), this)),
      m_reminder(new KTextController(QString::number(controller->reminderLeadDays.get()), this)) {
    namespace d = step07_invoice_settings_detail;
    setObjectName(QStringLiteral("Step07InvoiceSettings"));
    QPointer<Step07InvoiceSettings> self(this);
    const auto changed = [self](const QString &) {
        if (self)
            self->_updateController();
    };
    m_numbering = SetupUi::grey(QString(), 12);
    m_numbering->setObjectName(QStringLiteral("invoiceNumbering"));
    column()->addWidget(SetupUi::section(
        QStringLiteral("Document Numbering"),
        SetupUi::stack({SetupUi::row({d::field(QStringLiteral("Invoice Prefix"), m_invoicePrefix, QStringLiteral("INV-"), false,
                                               QStringLiteral("invoicePrefixField"), changed),
                                      d::field(QStringLiteral("Statement Prefix"), m_statementPrefix, QStringLiteral("STM-"), false,
                                               QStringLiteral("statementPrefixField"), changed)}),
                        m_numbering})));
    QList<QWidget *> chips;
    for (int days : {7, 14, 30, 60})
        chips << SetupUi::chip(QString::number(days) + QStringLiteral(" days"), [self, days] {
            if (!self)
                return;
            self->m_terms->setText(QString::number(days));
            self->_updateController();
        }, QStringLiteral("termsChip_%1").arg(days));
    chips << nullptr;
    column()->addWidget(SetupUi::section(
        QStringLiteral("Payment Terms"),
        SetupUi::stack({d::field(QStringLiteral("Payment Terms (Days)"), m_terms, QStringLiteral("30"), true,
                                 QStringLiteral("paymentTermsField"), changed),
                        SetupUi::grey(QStringLiteral("Default number of days until invoice is due")), SetupUi::row(chips)})));
    column()->addWidget(SetupUi::section(
        QStringLiteral("Payment Reminders"),
        SetupUi::stack({d::field(QStringLiteral("Remind X Days Before Due"), m_reminder, QStringLiteral("7"), true,
                                 QStringLiteral("reminderDaysField"), changed),
                        SetupUi::grey(QStringLiteral("Send reminder notification to parents before due date"))})));
    column()->addWidget(SetupUi::section(
        QStringLiteral("Invoice Options"),
        SetupUi::stack({d::switchRow(QStringLiteral("Auto-generate Monthly Invoices"),
                                     QStringLiteral("Automatically create invoices at start of each month"),
                                     controller->autoGenerateInvoices, controller, QStringLiteral("autoGenerateSwitch")),
                        SetupUi::divider(QStringLiteral("invoiceOptionsDivider")),
                        d::switchRow(QStringLiteral("Include School Logo"), QStringLiteral("Show school logo on invoices and statements"),
                                     controller->includeSchoolLogo, controller, QStringLiteral("includeLogoSwitch"))},
                       12)));
    m_preview = AccountingUi::text(QString(), 13, 400, QColor(0xFF1565C0));
    m_preview->setObjectName(QStringLiteral("invoicePreview"));
    m_preview->setStyleSheet(m_preview->styleSheet() + QStringLiteral("font-family: monospace;"));
    auto *box = SetupUi::titledBox(QStringLiteral("Invoice Preview"), {}, SetupUi::kLightBlue, AccountingUi::kBlue, 0xe8ad,
                                   QStringLiteral("invoicePreviewBox"));
    box->layout()->addWidget(m_preview);
    column()->addWidget(box);
    column()->addStretch(1);
    refreshPreview();
    reportValidAfterFirstFrame();
}

void Step07InvoiceSettings::_updateController() {
    if (!m_c)
        return;
    m_c->invoiceNoPrefix.set(m_invoicePrefix->text());
    m_c->statementNoPrefix.set(m_statementPrefix->text());
    bool ok = false;
    const qint64 terms = m_terms->text().toLongLong(&ok);
    m_c->termsDays.set(ok ? terms : 30);
    const qint64 reminder = m_reminder->text().toLongLong(&ok);
    m_c->reminderLeadDays.set(ok ? reminder : 7);
    m_c->markStepEdited(7);
    refreshPreview();
}

void Step07InvoiceSettings::refreshPreview() {
    const QString prefix = m_invoicePrefix->text();
    m_numbering->setText(QStringLiteral("Invoices will be numbered: ") + prefix + QStringLiteral("0001, ") + prefix +
                         QStringLiteral("0002, ..."));
    m_preview->setText(QStringLiteral("Invoice Number: ") + prefix + QStringLiteral("0001\nPayment Terms: Net ") + m_terms->text() +
                       QStringLiteral(" days\nReminder: ") + m_reminder->text() + QStringLiteral(" days before due"));
}
