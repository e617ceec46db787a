#include "views/accounting/setup_wizard/step06_fee_structures.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "controllers/forms/k_text_controller.h"
#include "core/async.h"
#include "models/accounting/opening_balance_csv.h"
#include "views/accounting/accounting_ui.h"
#include "widgets/buttons/k_button.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_keyboard.h"
#include "widgets/kit_modal.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"
#include "widgets/toasts/form_checks.h"
#include "widgets/utils/unsaved_input.h"

namespace step06_fee_structures_detail {
// A fee is charged, never paid out: "-2500" or "(2500.00)" reads as an amount, but as a fee it
// would lower every learner's invoice and the fees counted in the review.
QString amountError(const QString &text) {
    const auto amount = OpeningBalanceCsv::readTypedAmount(text);
    if (!amount)
        return QStringLiteral("Enter an amount such as 2500.00");
    if (amount->isNegative())
        return QStringLiteral("A fee cannot be negative");
    return {};
}
} // namespace step06_fee_structures_detail

Step06FeeStructures::Step06FeeStructures(AccountingSetupController *controller, std::function<void(bool)> onValidationChanged,
                                         QWidget *parent)
    : SetupStep(controller, std::move(onValidationChanged), parent), m_name(new KTextController({}, this)),
      m_amount(new KTextController({}, this)) {
    setObjectName(QStringLiteral("Step06FeeStructures"));
    QPointer<Step06FeeStructures> self(this);
    column()->addWidget(SetupUi::notice(QStringLiteral("This step is optional. You can add fee structures later from the Fee "
                                                       "Management section."),
                                        SetupUi::kLightOrange, AccountingUi::kOrange, 0xe88e));
    KButtonOptions o;
    o.icon = 0xe145;
    o.onTap = [self] {
        if (self)
            fireAndForget(self->_showAddFeeStructureDialog(), QStringLiteral("add fee structure"));
    };
    auto *add = new KButton(QStringLiteral("Add Fee Structure"), o);
    add->setObjectName(QStringLiteral("addFeeStructureButton"));
    add->setAccessibleName(QStringLiteral("Add Fee Structure"));
    column()->addWidget(add);
    column()->addWidget(AccountingUi::text(QStringLiteral("Fee Structures"), 18, 700));
    auto *list = new QWidget();
    m_list = new QVBoxLayout(list);
    m_list->setContentsMargins(0, 0, 0, 0);
    column()->addWidget(list);
    column()->addStretch(1);
    connect(&controller->setupFeeStructures, &Notifier::changed, this, &Step06FeeStructures::rebuildList);
    rebuildList();
    reportValidAfterFirstFrame();
}

QString Step06FeeStructures::_formatFrequency(const QString &frequency) {
    if (frequency == QLatin1String("monthly"))
        return QStringLiteral("Monthly");
    if (frequency == QLatin1String("term"))
        return QStringLiteral("Per Term");
    if (frequency == QLatin1String("annual"))
        return QStringLiteral("Annual");
    if (frequency == QLatin1String("once_off"))
        return QStringLiteral("Once-off");
    return frequency;
}

QStringList Step06FeeStructures::offeredCategories() const {
    QStringList names;
    if (m_c)
        for (const Json &c : m_c->setupFeeCategories.get())
            if (c.is_object() && SetupUi::isSet(c.value("enabled", Json())))
                names << SetupUi::textOf(c, "name");
    if (names.isEmpty())
        names = {QStringLiteral("School Fees"), QStringLiteral("Transport")};
    return names;
}

void Step06FeeStructures::rebuildList() {
    namespace d = step06_fee_structures_detail;
    LayoutReset::clear(m_list);
    const Json list = m_c ? m_c->setupFeeStructures.get() : Json::array();
    if (list.empty()) {
        auto *empty = SetupUi::stack({AccountingUi::icon(0xe227, 40, QColor(AccountingUi::kGrey)),
                                      AccountingUi::text(QStringLiteral("No fee structures added yet"), 15, 600),
                                      SetupUi::grey(QStringLiteral("You can skip this step and add them later"))});
        empty->setObjectName(QStringLiteral("noFeeStructures"));
        empty->setAttribute(Qt::WA_StyledBackground);
        empty->setStyleSheet(QStringLiteral("#noFeeStructures { background: #F5F5F5; border-radius: 8px; }"));
        empty->layout()->setContentsMargins(16, 16, 16, 16);
        m_list->addWidget(empty);
        return;
    }
    QPointer<Step06FeeStructures> self(this);
    for (int i = 0; i < int(list.size()); ++i) {
        const Json &s = list[size_t(i)];
        auto *amount = AccountingUi::text(SetupUi::amountText(s, "amount"), 15, 700);
        amount->setObjectName(QStringLiteral("feeAmount_%1").arg(i));
        QWidget *right = SetupUi::stack({amount, SetupUi::isSet(s.value("vat_applicable", Json()))
                                                     ? SetupUi::grey(QStringLiteral("+ VAT"), 11)
                                                     : nullptr},
                                        2);
        const QString name = SetupUi::textOf(s, "name");
        auto *remove = AccountingUi::textButton(QString(), 0xe872, [self, i] {
            if (self)
                self->_removeFeeStructure(i);
        }, QStringLiteral("removeFee_%1").arg(i));
        remove->setAccessibleName(QStringLiteral("Delete ") + name);
        remove->setIcon(MaterialIcons::icon(0xe872, QColor(0xF4, 0x43, 0x36), 20)); // the bin: the button has no text
        remove->setIconSize(QSize(20, 20));
        remove->setStyleSheet(QStringLiteral("QPushButton { color: #F44336; border: none; font-size: 20px; }"
                                             "QPushButton:focus { border: 2px solid #F44336; border-radius: 6px; }"));
        auto *subtitle = SetupUi::grey(SetupUi::textOf(s, "category") + QStringLiteral(" - ") + _formatFrequency(SetupUi::textOf(s, "frequency")));
        subtitle->setObjectName(QStringLiteral("feeSubtitle_%1").arg(i));
        // The money sign in a circle, as the bank accounts step draws its accounts.
        auto *avatar = AccountingUi::icon(0xe227, 20, QColor(AccountingUi::kPrimary));
        avatar->setObjectName(QStringLiteral("feeAvatar_%1").arg(i));
        avatar->setFixedSize(40, 40);
        avatar->setStyleSheet(avatar->styleSheet() + QStringLiteral("background: #E3F2FD; border-radius: 20px;"));
        QWidget *r = SetupUi::row({avatar,
                                   SetupUi::stack({AccountingUi::text(name, 15, 600), subtitle}, 2), nullptr, right, remove},
                                  12);
        QWidget *card = AccountingUi::card(r, QStringLiteral("feeStructure_%1").arg(i));
        m_list->addWidget(card);
        if (card->parentWidget() && card->parentWidget()->isVisible())
            card->show(); // now, not from the event loop: its bin can take the keyboard at once
    }
}

QCoro::Task<> Step06FeeStructures::_showAddFeeStructureDialog() {
    QPointer alive(this);
    m_name->clear();
    m_amount->clear();
    m_frequency = QStringLiteral("monthly");
    m_vat = false;
    const QStringList offered = offeredCategories();
    m_category = offered.first();
    QPointer<Step06FeeStructures> self(this);

    auto *body = new QWidget();
    auto *bl = new QVBoxLayout(body);
    bl->setContentsMargins(0, 0, 0, 0);
    auto *category = new QComboBox();
    category->setObjectName(QStringLiteral("feeCategory"));
    category->setAccessibleName(QStringLiteral("Category"));
    category->addItems(offered);
    connect(category, &QComboBox::activated, this, [self, category](int i) {
        if (self && i >= 0)
            self->m_category = category->itemText(i);
    });
    bl->addWidget(AccountingUi::text(QStringLiteral("Category"), 13, 500));
    auto *categoryIcon = AccountingUi::icon(0xe574, 20, QColor(AccountingUi::kGrey)); // category
    categoryIcon->setFixedSize(28, 28);
    categoryIcon->setObjectName(QStringLiteral("feeCategoryIcon"));
    bl->addWidget(SetupUi::row({categoryIcon, category}));
    KTextFieldOptions no;
    no.controller = m_name;
    no.hintText = QStringLiteral("e.g., Monthly Tuition");
    no.keyboardType = KInputKind::Text;
    auto *name = new KTextField(QStringLiteral("Fee Name"), no);
    name->setObjectName(QStringLiteral("feeName"));
    bl->addWidget(name);
    KTextFieldOptions ao;
    ao.controller = m_amount;
    ao.hintText = QStringLiteral("e.g., 2500.00");
    ao.keyboardType = KInputKind::DecimalNumber;
    ao.prefixIcon = 0xe227;
    ao.validator = &step06_fee_structures_detail::amountError;
    m_amountField = new KTextField(QStringLiteral("Amount (R)"), ao);
    m_amountField->setObjectName(QStringLiteral("feeAmount"));
    bl->addWidget(m_amountField);
    auto *frequency = new QComboBox();
    frequency->setObjectName(QStringLiteral("feeFrequency"));
    frequency->setAccessibleName(QStringLiteral("Frequency"));
    for (const char *f : {"monthly", "term", "annual", "once_off"})
        frequency->addItem(_formatFrequency(QString::fromLatin1(f)), QString::fromLatin1(f));
    connect(frequency, &QComboBox::activated, this, [self, frequency](int i) {
        if (self && i >= 0)
            self->m_frequency = frequency->itemData(i).toString();
    });
    bl->addWidget(AccountingUi::text(QStringLiteral("Frequency"), 13, 500));
    auto *frequencyIcon = AccountingUi::icon(0xe935, 20, QColor(AccountingUi::kGrey)); // calendar
    frequencyIcon->setFixedSize(28, 28);
    frequencyIcon->setObjectName(QStringLiteral("feeFrequencyIcon"));
    bl->addWidget(SetupUi::row({frequencyIcon, frequency}));
    auto *vat = new QCheckBox(QStringLiteral("VAT Applicable"));
    vat->setObjectName(QStringLiteral("feeVat"));
    vat->setAccessibleName(QStringLiteral("VAT Applicable"));
    connect(vat, &QCheckBox::toggled, this, [self](bool on) {
        if (self)
            self->m_vat = on;
    });
    bl->addWidget(vat);
    bl->addWidget(SetupUi::grey(m_c && m_c->vatRegistered.get() ? QStringLiteral("15% VAT will be added")
                                                                   : QStringLiteral("School is not VAT registered"),
                                12));

    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("feeDialogCancel"));
    cancel->setAutoDefault(true);
    KButtonOptions o;
    o.icon = 0xe145;
    o.mainAction = true; // Enter in the last field adds the fee structure
    auto *addButton = new KButton(QStringLiteral("Add"), o);
    addButton->setObjectName(QStringLiteral("feeDialogAdd"));
    addButton->setAccessibleName(QStringLiteral("Add"));
    QWidget *content =
        AccountingUi::dialog(AccountingUi::text(QStringLiteral("Add Fee Structure"), 18, 600), body, {cancel, addButton}, 500);
    content->setObjectName(QStringLiteral("addFeeStructureDialog"));
    connect(cancel, &QPushButton::clicked, content, [content] { KitModal::close(content, false); });
    QPointer<QWidget> dialog(content);
    addButton->setOnTap([self, dialog] {
        if (self && dialog && self->_saveFeeStructure())
            KitModal::close(dialog, true);
    });
    // Escape or a click outside asks before the fee structure typed goes (Cancel is meant).
    UnsavedInput::watchFields(content, {category, name, m_amountField, frequency, vat});
    co_await KitModal::show(content);
    if (!alive)
        co_return;
}

bool Step06FeeStructures::_saveFeeStructure() {
    if (FormChecks::isBlank(m_name->text()) || FormChecks::isBlank(m_amount->text())) { // blanks alone are no name
        const QString missing = QStringLiteral("Please fill in all required fields");
        AccountingUi::snack(missing, AccountingUi::kRed);
        // The first of them left blank takes the keyboard and says so.
        if (QWidget *form = m_amountField ? m_amountField->parentWidget() : nullptr)
            KitKeyboard::toRefusedField(FormChecks::isBlank(m_name->text()) ? form->findChild<KTextField *>(QStringLiteral("feeName"))
                                                                            : m_amountField.data(),
                                        missing);
        return false;
    }
    const auto amount = OpeningBalanceCsv::readTypedAmount(m_amount->text());
    if (!amount || !step06_fee_structures_detail::amountError(m_amount->text()).isEmpty()) {
        if (m_amountField)
            KTextField::validateForm({m_amountField});
        return false;
    }
    Json s = Json::object();
    s["name"] = m_name->text();
    s["amount"] = amount->toJson();
    s["frequency"] = m_frequency;
    s["category"] = m_category;
    s["vat_applicable"] = m_vat;
    if (m_c) {
        m_c->setupFeeStructures.mutate([&](Json &list) { list.push_back(s); });
        m_c->markStepEdited(6);
    }
    return true;
}

void Step06FeeStructures::_removeFeeStructure(int position) {
    if (!m_c || position < 0 || position >= int(m_c->setupFeeStructures.get().size()))
        return;
    // The bin pressed from the keyboard goes with its row as the list is made again: the keyboard
    // moves to the bin of the row taking its place (the one before it for the last row), or to
    // Add Fee Structure once none is left.
    const QWidget *focus = window()->focusWidget();
    const bool fromKeyboard = focus && focus->objectName() == QStringLiteral("removeFee_%1").arg(position);
    m_c->setupFeeStructures.mutate([&](Json &list) { list.erase(list.begin() + position); });
    m_c->markStepEdited(6);
    if (!fromKeyboard)
        return;
    const int left = int(m_c->setupFeeStructures.get().size());
    QWidget *next = left > 0 ? findChild<QWidget *>(QStringLiteral("removeFee_%1").arg(std::min(position, left - 1)))
                             : findChild<QWidget *>(QStringLiteral("addFeeStructureButton"));
    if (next)
        next->setFocus(Qt::TabFocusReason);
}
