/*
 * Edits the school's VAT status and four texts directly on the setup controller's values. A change
 * in a text field runs _updateController, which copies the texts across, marks step 1 as edited
 * and reports validity. The switch stores its own value first and then takes the same path.
 * Separately, the controller's vatRegistered notification runs refreshVat, which shows or hides
 * the number field and changes the subtitle.
 */
#include "views/accounting/setup_wizard/step01_school_details.h"

#include <QLabel>
#include <QVBoxLayout>

#include "controllers/forms/k_text_controller.h"
#include "ui/after_frame.h"
#include "views/accounting/accounting_ui.h"
#include "widgets/input/k_switch.h"
#include "widgets/input/k_text_field.h"

namespace step01_school_details_detail {
// A text field of the step, with its icon in front, reporting each change.
KTextField *textField(const QString &label, KTextController *controller, const QString &hint, char16_t icon,
                      const std::function<void(const QString &)> &onChange, const QString &name) {
    KTextFieldOptions o;
    o.controller = controller;
    o.hintText = hint;
    o.keyboardType = KInputKind::Text;
    o.prefixIcon = icon;
    o.onChange = onChange;
    auto *f = new KTextField(label, o);
    f->setObjectName(name);
    return f;
}
} // namespace step01_school_details_detail

// The controller is read in the initialiser list, before any check could run, so it must not be
// null. The text controllers start from the stored values, so coming back to the step shows what
// was entered before, and they are children of the step.
Step01SchoolDetails::Step01SchoolDetails(AccountingSetupController *controller, std::function<void(bool)> onValidationChanged,
                                         QWidget *parent)
    : SetupStep(controller, std::move(onValidationChanged), parent),
      m_vatNumber(new KTextController(controller->vatRegNumber.get(), this)),
      m_companyReg(new KTextController(controller->companyRegNumber.get(), this)),
      m_address(new KTextController(controller->schoolAddress.get(), this)),
      m_footer(new KTextController(controller->invoiceFooterNote.get(), this)) {
    namespace d = step01_school_details_detail;
    setObjectName(QStringLiteral("Step01SchoolDetails"));
    // The callbacks capture this guarded pointer instead of a bare one, so a call that arrives
    // after the step is destroyed does nothing.
    QPointer<Step01SchoolDetails> self(this);
    const auto changed = [self](const QString &) {
        if (self)
            self->_updateController();
    };
    column()->addWidget(SetupUi::notice(QStringLiteral("Enter your school's company details. These will appear on invoices "
                                                       "and SARS-compliant tax documents."),
                                        SetupUi::kLightBlue, AccountingUi::kBlue, 0xe88e));

    // VAT registration.
    auto *vat = new QWidget();
    auto *vl = new QVBoxLayout(vat);
    vl->setContentsMargins(0, 0, 0, 0);
    auto *sw = new KSwitch(controller->vatRegistered.get(), [self](bool on) {
        if (!self || !self->m_c)
            return;
        // The new status has to be stored before _updateController runs, because the validity
        // check there reads it from the controller. Switching on with the nine characters
        // "412345678" in the field therefore reports the step as invalid at once.
        self->m_c->vatRegistered.set(on);
        self->m_c->markStepEdited(1);
        self->_updateController();
    });
    sw->setObjectName(QStringLiteral("vatRegisteredSwitch"));
    sw->setColors({QColor(AccountingUi::kGreen), QColor(0xFFA5D6A7), QColor(0xFFFAFAFA), QColor(0xFFBDBDBD)});
    if (sw->knob())
        sw->knob()->setAccessibleName(QStringLiteral("Is the school VAT registered?"));
    // Created empty; refreshVat fills in the wording that fits the current status.
    m_vatSubtitle = SetupUi::grey(QString());
    m_vatSubtitle->setObjectName(QStringLiteral("vatSubtitle"));
    // The texts take the room the switch leaves: beside a stretch they had half the card and the
    // subtitle broke over two lines.
    QWidget *vatTexts = SetupUi::stack({AccountingUi::text(QStringLiteral("Is the school VAT registered?"), 15, 500),
                                        m_vatSubtitle}, 2);
    vatTexts->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    vl->addWidget(SetupUi::row({vatTexts, sw}));
    KTextFieldOptions vo;
    vo.controller = m_vatNumber;
    vo.hintText = QStringLiteral("10 digit VAT number (e.g., 4123456789)");
    vo.keyboardType = KInputKind::Number;
    // Digits are enforced here at the input, since isValid looks at the length alone.
    vo.inputFormatters = {digitsOnlyFilter()};
    vo.prefixIcon = 0xeac7; // numbers
    vo.onChange = changed;
    m_vatField = new KTextField(QStringLiteral("VAT Number"), vo);
    m_vatField->setObjectName(QStringLiteral("vatNumberField"));
    vl->addWidget(m_vatField);
    column()->addWidget(SetupUi::section(QStringLiteral("VAT Registration"), vat));

    // Company details.
    auto *company = d::textField(QStringLiteral("Company/NPO Registration Number"), m_companyReg,
                                 QStringLiteral("e.g., 2020/123456/07 or NPO 123-456"), 0xe0af, changed, QStringLiteral("companyRegField"));
    auto *address = d::textField(QStringLiteral("Physical Address"), m_address, QStringLiteral("Street address for SARS tax invoices"),
                                 0xe55f, changed, QStringLiteral("addressField"));
    column()->addWidget(SetupUi::section(
        QStringLiteral("Company Details"),
        SetupUi::stack({company, address,
                        SetupUi::grey(QStringLiteral("This address will appear on all invoices as required by SARS for tax compliance."),
                                      12)})));

    // Invoice footer.
    auto *footer = d::textField(QStringLiteral("Invoice Footer Text"), m_footer,
                                QStringLiteral("Custom text to appear at the bottom of all invoices"), 0xe262, changed,
                                QStringLiteral("invoiceFooterField"));
    column()->addWidget(SetupUi::section(
        QStringLiteral("Invoice Footer"),
        SetupUi::stack({footer, SetupUi::grey(QStringLiteral("e.g. \"Banking details: ABC Bank, Acc: 123456789, Branch: 250655\""),
                                              12)})));
    column()->addStretch(1);

    // The signal tells of later changes only, so refreshVat is also called once directly for the
    // starting state. Both come after the subtitle and the number field are created, because
    // refreshVat uses them without a check.
    connect(&controller->vatRegistered, &Notifier::changed, this, &Step01SchoolDetails::refreshVat);
    refreshVat();
    // Valid on entry only as the values stand: a school held as VAT registered without a whole
    // VAT number would otherwise pass Next and be saved so, its tax invoices without the number.
    afterFrame(this, [self] {
        // This replaces the base class's reportValidAfterFirstFrame, which would report the step
        // as valid whatever the values are.
        if (self && self->m_c)
            self->report(isValid(self->m_c->vatRegistered.get(), self->m_vatNumber->text()));
    });
}

// Without VAT registration the number is not looked at, so (false, "") passes. With it,
// "4123456789" has ten characters and passes, while "412345678" has nine and fails. Nothing is
// trimmed, so a space counts as a character.
bool Step01SchoolDetails::isValid(bool vatRegistered, const QString &vatNumber) {
    return !vatRegistered || vatNumber.size() == 10;
}

// A controller that has gone reads as not registered. Hiding the field does not clear it: a number
// typed earlier is there again when the switch goes back on.
void Step01SchoolDetails::refreshVat() {
    const bool on = m_c && m_c->vatRegistered.get();
    m_vatSubtitle->setText(on ? QStringLiteral("VAT will be calculated and shown on invoices")
                              : QStringLiteral("No VAT will be applied to invoices"));
    m_vatField->setVisible(on);
}

// Copies the four texts whichever of them changed, so one handler serves all the fields. When the
// controller is gone it returns before reporting, and the last reported validity stands.
void Step01SchoolDetails::_updateController() {
    if (!m_c)
        return;
    // The number is stored even when it is incomplete or VAT is off; an invalid value is held back
    // only through the report at the end.
    m_c->vatRegNumber.set(m_vatNumber->text());
    m_c->companyRegNumber.set(m_companyReg->text());
    m_c->schoolAddress.set(m_address->text());
    m_c->invoiceFooterNote.set(m_footer->text());
    m_c->markStepEdited(1);
    report(isValid(m_c->vatRegistered.get(), m_vatNumber->text()));
}
