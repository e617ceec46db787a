/*
 * Lays out the fee exemption multipliers and the data retention periods, each bound straight to a
 * value in the setup controller. A slider or stepper button writes the value and marks step 10 as
 * edited; the value's change signal then redraws the badge, so the text shown comes from the
 * controller and not from the control. The helper functions take the value by reference along with
 * a guarded controller pointer, and test that pointer before writing. There is nothing to type, so
 * the step reports itself valid without checking anything.
 */
#include "views/accounting/setup_wizard/step10_compliance.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "views/accounting/accounting_ui.h"
#include "widgets/kit_keyboard.h"

namespace step10_compliance_detail {
// The colour is 0xAARRGGBB; name() drops the alpha, so 0xFF4CAF50 becomes #4caf50 in the style
// sheet. The text is left empty for the caller's refresh to fill.
QLabel *badge(quint32 color, const QString &name) {
    auto *l = AccountingUi::text(QString(), 13, 700, Qt::white);
    l->setObjectName(name);
    l->setStyleSheet(l->styleSheet() + QStringLiteral("background: %1; border-radius: 10px; padding: 2px 10px;")
                                           .arg(QColor::fromRgba(color).name()));
    return l;
}

// A threshold card: the slider over [min, max] writes the controller value at once.
QWidget *thresholdCard(const QString &title, char16_t icon, quint32 color, Rx<qint64> &value, int min, int max,
                       QPointer<AccountingSetupController> c, const QString &name, QLabel *example) {
    auto *slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(name + QStringLiteral("Slider"));
    slider->setAccessibleName(title + QStringLiteral(" threshold multiplier"));
    slider->setRange(min, max);
    slider->setSingleStep(1);
    slider->setPageStep(1);
    // Set before valueChanged is connected, so opening the step neither writes to the controller
    // nor marks the step edited. The clamp keeps a stored value outside the range from being
    // handed to the slider.
    slider->setValue(int(std::clamp<qint64>(value.get(), min, max)));
    auto *b = badge(color, name + QStringLiteral("Badge"));
    // Reads the controller's value each time it runs. With a multiplier of 10 the badge says 10x
    // and the example names R100000, ten times the R10,000 fee. A card without an example passes
    // null, hence the test.
    const auto refresh = [b, &value, example] {
        b->setText(QString::number(value.get()) + QStringLiteral("x"));
        if (example)
            example->setText(QStringLiteral("Example: If annual fee is R10,000, families earning less than R") +
                             QString::number(value.get() * 10000) + QStringLiteral(" qualify for full exemption."));
    };
    // The value lives in the controller, so the pointer is tested before the reference is used.
    // The slider is the connection's context object, which ends the connection when the slider is
    // destroyed.
    QObject::connect(slider, &QSlider::valueChanged, slider, [c, &value](int v) {
        if (!c)
            return;
        value.set(v);
        c->markStepEdited(10);
    });
    // Tied to the badge's lifetime, as the lambda writes to it. The value belongs to the
    // controller and can outlast this card, so without a context object a later change would reach
    // a deleted label.
    QObject::connect(&value, &Notifier::changed, b, refresh);
    // The signal has not fired yet, so the first texts are set by hand.
    refresh();
    auto *content = SetupUi::stack({SetupUi::row({AccountingUi::icon(icon, 22, QColor::fromRgba(color)), AccountingUi::text(title, 16, 700), nullptr}),
                                    SetupUi::grey(QStringLiteral("Combined gross income less than threshold × annual school fee")),
                                    SetupUi::row({AccountingUi::text(QStringLiteral("Threshold multiplier: "), 14), slider, b}), example});
    return AccountingUi::card(content, name + QStringLiteral("Card"));
}

// A stepper for a period of 1 to 10 years. The limits stand both in the click handlers and in
// refresh's button states, and have to be changed in both places together.
QWidget *retentionRow(const QString &label, Rx<qint64> &value, char16_t icon, quint32 color, QPointer<AccountingSetupController> c,
                      const QString &name) {
    auto *minus = AccountingUi::textButton(QStringLiteral("−"), 0, {}, name + QStringLiteral("Minus"));
    minus->setAccessibleName(QStringLiteral("Fewer years for ") + label);
    auto *plus = AccountingUi::textButton(QStringLiteral("+"), 0, {}, name + QStringLiteral("Plus"));
    plus->setAccessibleName(QStringLiteral("More years for ") + label);
    auto *b = badge(color, name + QStringLiteral("Badge"));
    const auto refresh = [b, minus, plus, &value] {
        b->setText(QString::number(value.get()) + QStringLiteral(" years"));
        // At its limit a button hands the keyboard to the other of its row (left to Qt it went on to
        // the next row's minus, where the next Space changed another period).
        KitKeyboard::setSwitches({{minus, value.get() > 1, plus}, {plus, value.get() < 10, minus}});
    };
    // The limit is tested again on the click, so the value cannot drop below 1 whatever state the
    // button is in. At 2 one press gives 1, and refresh then switches minus off and names plus as
    // the button to take the keyboard.
    QObject::connect(minus, &QPushButton::clicked, minus, [c, &value] {
        if (c && value.get() > 1) {
            value.set(value.get() - 1);
            c->markStepEdited(10);
        }
    });
    // The mirror of the minus handler: 9 goes to 10, after which a further press changes nothing
    // and does not mark the step edited.
    QObject::connect(plus, &QPushButton::clicked, plus, [c, &value] {
        if (c && value.get() < 10) {
            value.set(value.get() + 1);
            c->markStepEdited(10);
        }
    });
    QObject::connect(&value, &Notifier::changed, b, refresh);
    refresh();
    return SetupUi::row({AccountingUi::icon(icon, 22, QColor::fromRgba(color)), AccountingUi::text(label, 14, 500), nullptr, minus, b, plus});
}
} // namespace step10_compliance_detail

Step10Compliance::Step10Compliance(AccountingSetupController *controller, std::function<void(bool)> onValidationChanged,
                                   QWidget *parent)
    : SetupStep(controller, std::move(onValidationChanged), parent) {
    namespace d = step10_compliance_detail;
    setObjectName(QStringLiteral("Step10Compliance"));
    QPointer<AccountingSetupController> c(controller);
    column()->addWidget(SetupUi::stack({AccountingUi::text(QStringLiteral("DoE Fee Exemptions"), 18, 700),
                                        SetupUi::grey(QStringLiteral("South African Schools Act (Section 39, 40, 41) compliance"))},
                                       4));
    // Made here rather than in thresholdCard because only the full exemption card has an example
    // sentence; the card's refresh writes its text.
    auto *example = AccountingUi::text(QString(), 12, 400, QColor(SetupUi::kTextGrey));
    example->setObjectName(QStringLiteral("fullExemptionExample"));
    example->setStyleSheet(example->styleSheet() + QStringLiteral("font-style: italic;"));
    example->setWordWrap(true);
    // The two slider ranges, 5 to 20 and 20 to 50, meet at 20, so a partial multiplier picked on
    // its slider is at least as high as a full one picked on the other.
    column()->addWidget(d::thresholdCard(QStringLiteral("Full Exemption"), 0xe86c, AccountingUi::kGreen, controller->fullExemptionThreshold,
                                         5, 20, c, QStringLiteral("fullExemption"), example));
    column()->addWidget(d::thresholdCard(QStringLiteral("Partial Exemption"), 0xe6c4, AccountingUi::kOrange,
                                         controller->partialExemptionThreshold, 20, 50, c, QStringLiteral("partialExemption"), nullptr));
    column()->addWidget(SetupUi::stack({AccountingUi::text(QStringLiteral("POPI Act Compliance"), 18, 700),
                                        SetupUi::grey(QStringLiteral("Protection of Personal Information Act data retention requirements"))},
                                       4));
    // The three rows differ only in label, look and the value they are bound to, so each period
    // changes independently of the others.
    column()->addWidget(SetupUi::section(
        QStringLiteral("Data Retention Periods"),
        SetupUi::stack({d::retentionRow(QStringLiteral("Invoices & Statements"), controller->invoiceRetentionYears, 0xe8b0,
                                        AccountingUi::kBlue, c, QStringLiteral("invoiceRetention")),
                        SetupUi::divider(QStringLiteral("retentionDivider")),
                        d::retentionRow(QStringLiteral("Payments"), controller->paymentRetentionYears, 0xe8a1, AccountingUi::kGreen, c,
                                        QStringLiteral("paymentRetention")),
                        SetupUi::divider(QStringLiteral("retentionDivider")),
                        d::retentionRow(QStringLiteral("Audit Logs"), controller->auditLogRetentionYears, 0xe889, SetupUi::kPurple, c,
                                        QStringLiteral("auditRetention"))},
                       12)));
    column()->addWidget(SetupUi::titledBox(QStringLiteral("Legal Requirements"),
                                           {QStringLiteral("• SARS requires 5 years of financial records"),
                                            QStringLiteral("• POPI requires justification for data retention"),
                                            QStringLiteral("• School records should be kept for 7 years"),
                                            QStringLiteral("• Audit logs help track data access and changes")},
                                           SetupUi::kLightBlue, AccountingUi::kBlue, 0xe90e));
    column()->addStretch(1);
    reportValidAfterFirstFrame();
}
