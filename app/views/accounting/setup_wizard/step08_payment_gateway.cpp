#include "views/accounting/setup_wizard/step08_payment_gateway.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "controllers/forms/k_text_controller.h"
#include "views/accounting/accounting_ui.h"
#include "widgets/buttons/k_button.h"
#include "widgets/input/k_text_field.h"
#include "widgets/utils/layout_reset.h"

namespace step08_payment_gateway_detail {
struct Option {
    const char *value;
    const char *title;
    const char *description;
    const char *badge;
    quint32 badgeColor;
    quint32 color;
    char16_t icon;
};
const Option kOptions[] = {
    {"manual", "Manual Payment Capture Only", "Record payments manually as received (EFT, cash, etc.)", "FREE", 0xFF4CAF50,
     0xFF2196F3, 0xe8a1},
    {"netcash", "Netcash Online Payments Only",
     "Parents pay online via card, EFT, or debit order using your school's own Netcash account", "1% Quorvale platform fee",
     0xFF9C27B0, 0xFF9C27B0, 0xe870},
    {"both", "Manual + Netcash (Recommended)",
     "Accept both manual payments and online Netcash payments. 1% platform fee only applies to Netcash transactions.",
     "BEST OF BOTH", 0xFF009688, 0xFF009688, 0xe8d0},
};

QWidget *feeRow(const QString &label, const QString &value, quint32 color) {
    auto *v = AccountingUi::text(value, 12, 700, QColor::fromRgba(color));
    const QColor c = QColor::fromRgba(color);
    v->setStyleSheet(v->styleSheet() +
                     QStringLiteral("background: rgba(%1,%2,%3,30); border-radius: 8px; padding: 2px 8px;").arg(c.red()).arg(c.green()).arg(c.blue()));
    // The label takes the room the value leaves: beside a stretch it had half the box and broke
    // over two lines.
    QLabel *l = SetupUi::grey(label);
    l->setObjectName(QStringLiteral("feeRowLabel"));
    l->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return SetupUi::row({l, v});
}
} // namespace step08_payment_gateway_detail

const QString &Step08PaymentGateway::untestedText() {
    static const QString t = QStringLiteral("The connection cannot be tested from here. Netcash checks these credentials when the "
                                            "first online payment is made.");
    return t;
}

Step08PaymentGateway::Step08PaymentGateway(AccountingSetupController *controller, std::function<void(bool)> onValidationChanged,
                                           QWidget *parent)
    : SetupStep(controller, std::move(onValidationChanged), parent),
      m_merchant(new KTextController(controller->gatewayMerchantId.get(), this)),
      m_apiKey(new KTextController(controller->gatewayApiKey.get(), this)),
      m_secretKey(new KTextController(controller->gatewaySecretKey.get(), this)) {
    namespace d = step08_payment_gateway_detail;
    setObjectName(QStringLiteral("Step08PaymentGateway"));
    QPointer<Step08PaymentGateway> self(this);
    column()->addWidget(SetupUi::notice(QStringLiteral("Choose how parents will make payments. You can use manual capture, Netcash "
                                                       "online payments, or both."),
                                        SetupUi::kLightBlue, AccountingUi::kBlue, 0xe88e));
    column()->addWidget(AccountingUi::text(QStringLiteral("Payment Method"), 18, 700));
    auto *options = new QWidget();
    m_options = new QVBoxLayout(options);
    m_options->setContentsMargins(0, 0, 0, 0);
    column()->addWidget(options);

    const auto changed = [self](const QString &) {
        if (self)
            self->_updateController();
    };
    const auto field = [&](const QString &label, KTextController *c, const QString &hint, bool masked, const QString &name) {
        KTextFieldOptions o;
        o.controller = c;
        o.hintText = hint;
        o.keyboardType = KInputKind::Text;
        o.masked = masked;
        o.onChange = changed;
        auto *f = new KTextField(label, o);
        f->setObjectName(name);
        return f;
    };
    KButtonOptions bo;
    bo.color = QColor::fromRgba(SetupUi::kPurple);
    bo.icon = 0xe63e;
    bo.onTap = [self] {
        if (self)
            self->_testConnection();
    };
    auto *test = new KButton(QStringLiteral("Test Connection"), bo);
    test->setObjectName(QStringLiteral("testConnectionButton"));
    test->setAccessibleName(QStringLiteral("Test Connection"));
    auto *account = SetupUi::section(
        QStringLiteral("Your School's Netcash Account"),
        SetupUi::stack({SetupUi::grey(QStringLiteral("Enter your school's own Netcash merchant credentials. Payments go directly to your "
                                                     "account.")),
                        field(QStringLiteral("Merchant ID"), m_merchant, QStringLiteral("Your Netcash Merchant ID"), false,
                              QStringLiteral("merchantIdField")),
                        field(QStringLiteral("API Key"), m_apiKey, QStringLiteral("Your Netcash API Key"), true,
                              QStringLiteral("apiKeyField")),
                        field(QStringLiteral("Secret Key"), m_secretKey, QStringLiteral("Your Netcash Secret Key"), true,
                              QStringLiteral("secretKeyField")),
                        SetupUi::row({test, nullptr})}));
    auto *how = SetupUi::titledBox(QStringLiteral("How It Works"),
                                   {QStringLiteral("Payments go directly to your school's Netcash account. Netcash processing fees "
                                                   "are between your school and Netcash.")},
                                   SetupUi::kLightBlue, AccountingUi::kBlue, 0xe88e);
    auto *fee = SetupUi::titledBox(QStringLiteral("Quorvale Platform Fee"), {}, SetupUi::kLightOrange, AccountingUi::kOrange, 0xe227,
                                   QStringLiteral("platformFeeBox"));
    fee->layout()->addWidget(d::feeRow(QStringLiteral("Platform fee on Netcash payments"), QStringLiteral("1%"), AccountingUi::kOrange));
    fee->layout()->addWidget(d::feeRow(QStringLiteral("Platform fee on manual payments"), QStringLiteral("FREE"), AccountingUi::kGreen));
    fee->layout()->addWidget(SetupUi::divider(QStringLiteral("platformFeeDivider")));
    fee->layout()->addWidget(SetupUi::grey(QStringLiteral("The 1% platform fee is calculated monthly on total Netcash payment volume and "
                                                          "invoiced separately by Quorvale.")));
    fee->layout()->addWidget(SetupUi::titledBox(QStringLiteral("Example"),
                                                {QStringLiteral("200 learners, R2,500/month fee"),
                                                 QStringLiteral("120 parents pay via Netcash = R300,000"),
                                                 QStringLiteral("80 parents pay manually = R0 platform fee"),
                                                 QStringLiteral("Monthly Quorvale invoice: R3,000")},
                                                SetupUi::kLightGreen, AccountingUi::kGreen, 0xe8b0, QStringLiteral("feeExample")));
    m_netcash = SetupUi::stack({account, how, fee}, 16);
    m_netcash->setObjectName(QStringLiteral("netcashSection"));
    column()->addWidget(m_netcash);
    column()->addStretch(1);
    connect(&controller->gatewayMode, &Notifier::changed, this, &Step08PaymentGateway::rebuildOptions);
    rebuildOptions();
    reportValidAfterFirstFrame();
}

void Step08PaymentGateway::choose(const QString &mode) {
    if (!m_c)
        return;
    m_c->gatewayMode.set(mode);
    m_c->markStepEdited(8);
}

void Step08PaymentGateway::rebuildOptions() {
    namespace d = step08_payment_gateway_detail;
    QWidget *focused = focusWidget();
    const QString focusedName = focused ? focused->objectName() : QString();
    LayoutReset::clear(m_options);
    const QString mode = m_c ? m_c->gatewayMode.get() : QStringLiteral("manual");
    QPointer<Step08PaymentGateway> self(this);
    for (const auto &o : d::kOptions) {
        const QString value = QString::fromLatin1(o.value);
        auto *badge = AccountingUi::text(QString::fromLatin1(o.badge), 11, 700, Qt::white);
        badge->setStyleSheet(badge->styleSheet() + QStringLiteral("background: %1; border-radius: 8px; padding: 2px 8px;")
                                                       .arg(QColor::fromRgba(o.badgeColor).name()));
        SetupUi::Choice choice;
        choice.radioName = QStringLiteral("gateway_") + value;
        choice.cardName = QStringLiteral("gatewayCard_") + value;
        choice.title = QString::fromLatin1(o.title);
        choice.icon = o.icon;
        choice.iconSize = 26;
        choice.color = QColor::fromRgba(o.color);
        choice.selected = mode == value;
        choice.texts = SetupUi::stack({AccountingUi::text(QString::fromLatin1(o.title), 15, 700),
                                       SetupUi::grey(QString::fromLatin1(o.description)), SetupUi::row({badge, nullptr})},
                                      4);
        choice.onChoose = [self, value] {
            if (self)
                self->choose(value);
        };
        SetupUi::addChoice(m_options, choice, focusedName);
    }
    m_netcash->setVisible(mode == QLatin1String("netcash") || mode == QLatin1String("both"));
}

void Step08PaymentGateway::_updateController() {
    if (!m_c)
        return;
    m_c->gatewayMerchantId.set(m_merchant->text());
    m_c->gatewayApiKey.set(m_apiKey->text());
    m_c->gatewaySecretKey.set(m_secretKey->text());
    m_c->markStepEdited(8);
}

void Step08PaymentGateway::_testConnection() {
    if (m_merchant->text().isEmpty() || m_apiKey->text().isEmpty() || m_secretKey->text().isEmpty()) {
        AccountingUi::snack(QStringLiteral("Please enter the Merchant ID, API Key and Secret Key."), AccountingUi::kOrange);
        return;
    }
    AccountingUi::snack(untestedText(), AccountingUi::kBlue, 5000);
}
