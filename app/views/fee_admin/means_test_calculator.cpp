/*
 * Turns a household income and a number of dependents into a request to the fees service and draws
 * the verdict that comes back. Strict readers turn the typed text into values, and the field
 * validators use the same readers, so text that passes validation can also be converted when the
 * request is built. A press of the button validates, clears the old verdict, sends, and keeps the
 * answer only if neither the figures nor the sender changed during the wait. Drawing works from
 * the calculating flag and the stored result alone, so both are set before each redraw.
 */
#include "views/fee_admin/means_test_calculator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "controllers/forms/k_text_controller.h"
#include "core/async.h"
#include "services/fees/fees_service.h"
#include "utils/gateway/sent_for.h"
#include "utils/money/money_format.h"
#include "utils/type_util.h"
#include "views/fee_admin/fee_admin_replies.h"
#include "views/fee_admin/fee_admin_ui.h"
#include "widgets/buttons/button_ring.h"
#include "widgets/cards/k_rounded_container.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_keyboard.h"
#include "widgets/style/material_icons.h"

namespace means_test_calculator_detail {
const QColor kGrey(0x75, 0x75, 0x75);
const QColor kDark(0x21, 0x21, 0x21);

// An income: digits with a decimal point, commas only between groups of three ("250,000.50"). A
// decimal comma ("250000,50") or a minus is refused rather than read as another amount.
std::optional<Money> readIncome(const QString &text) {
    // Either form allows at most 15 digits before the point: plain, or one to three digits and up
    // to four groups of three. "250,000" passes; "1,5" fails because a group needs three digits,
    // and "1234,567" because the first group has at most three.
    static const QRegularExpression plain(QStringLiteral("^([0-9]{1,15}|[0-9]{1,3}(,[0-9]{3}){1,4})(\\.[0-9]+)?$"));
    if (!plain.match(text).hasMatch())
        return std::nullopt;
    QString t = text;
    // Dropping commas is harmless only after the match above has proved them to be group
    // separators: "250,000.50" becomes "250000.50".
    t.remove(QLatin1Char(','));
    try {
        return Money::parseText(t);
    } catch (const MoneyRangeError &) {
        // A well-formed amount that Money finds out of range is refused like a malformed one, so
        // the user gets the same field message and no exception leaves the validator.
        return std::nullopt;
    }
}
// A number of dependents: a whole number, none below zero.
std::optional<qint64> readCount(const QString &text) {
    // Nine digits at most keep the value far inside qint64, so the conversion below cannot
    // overflow. "0" is accepted, and "007" reads as 7.
    static const QRegularExpression whole(QStringLiteral("^[0-9]{1,9}$"));
    if (!whole.match(text).hasMatch())
        return std::nullopt;
    return text.toLongLong();
}
// Builds one label and value line and also appends "label: value" to texts, so the collected texts
// follow the order of the calls. The widget has no parent until the caller adds it to a layout.
QWidget *row(const QString &label, const QString &value, QStringList &texts) {
    auto *w = new QWidget();
    auto *r = new QHBoxLayout(w);
    r->setContentsMargins(0, 2, 0, 2);
    r->addWidget(FeeAdminUi::text(label, 13, kGrey), 1);
    auto *v = FeeAdminUi::text(value, 13, kDark, 700);
    v->setAlignment(Qt::AlignRight);
    r->addWidget(v);
    texts << label + QStringLiteral(": ") + value;
    return w;
}
} // namespace means_test_calculator_detail

QString MeansTestCalculator::money(const Json &value) { return FeeAdminReplies::amountText(value, MoneyFormat{}); }

QString MeansTestCalculator::incomeError(const QString &text) {
    if (text.isEmpty())
        return QStringLiteral("Please enter household income");
    // Only whether the text reads matters here; the amount is read again when the request is
    // built.
    return means_test_calculator_detail::readIncome(text) ? QString() : QStringLiteral("Please enter a valid number");
}

QString MeansTestCalculator::dependentsError(const QString &text) {
    if (text.isEmpty())
        return QStringLiteral("Please enter number of dependents");
    return means_test_calculator_detail::readCount(text) ? QString() : QStringLiteral("Please enter a valid number");
}

MeansTestCalculator::MeansTestCalculator(QWidget *parent) : QWidget(parent) {
    using namespace means_test_calculator_detail;
    setObjectName(QStringLiteral("meansTestCalculator"));
    // The controllers come before the fields, whose options carry pointers to them. The starting
    // "1" is set before the signals are connected, so it does not count as an edit.
    m_income = new KTextController(QString(), this);
    m_dependents = new KTextController(QStringLiteral("1"), this);
    // The count only grows, so typing a digit and deleting it again still counts as a change.
    connect(m_income, &KTextController::textChanged, this, [this] { ++m_edits; });
    connect(m_dependents, &KTextController::textChanged, this, [this] { ++m_edits; });
    QVBoxLayout *col = FeeAdminUi::sectionColumn(this);
    col->addWidget(FeeAdminUi::infoBox(QStringLiteral("calculate"), QColor(0xFF, 0xA0, 0x00), QStringLiteral("Section 40 Means Test Calculator"),
                                       QStringLiteral("Calculate fee exemption eligibility based on household income. If annual school fees "
                                                      "exceed 10% of combined parental income, the learner qualifies for exemption."),
                                       QColor(0xFF, 0xF8, 0xE1))); // amber shade 50

    col->addWidget(FeeAdminUi::text(QStringLiteral("Enter Household Information"), 16, kDark, 700));
    KTextFieldOptions inc;
    inc.controller = m_income;
    inc.prefixText = QStringLiteral("R "); // the amount is typed after a fixed "R "
    inc.keyboardType = KInputKind::DecimalNumber;
    inc.validator = [](const QString &t) { return incomeError(t); };
    m_incomeField = new KTextField(QStringLiteral("Combined Annual Household Income (R)"), inc);
    m_incomeField->setObjectName(QStringLiteral("meansTestIncome"));
    col->addWidget(m_incomeField);
    col->addWidget(FeeAdminUi::text(QStringLiteral("Combined gross annual income of both parents"), 12, kGrey));
    KTextFieldOptions dep;
    dep.controller = m_dependents;
    dep.keyboardType = KInputKind::Number;
    dep.validator = [](const QString &t) { return dependentsError(t); };
    m_dependentsField = new KTextField(QStringLiteral("Number of Dependents"), dep);
    m_dependentsField->setObjectName(QStringLiteral("meansTestDependents"));
    col->addWidget(m_dependentsField);
    col->addWidget(FeeAdminUi::text(QStringLiteral("Number of children/dependents in household"), 12, kGrey));

    m_button = FeeAdminUi::sectionButton(QStringLiteral("Calculate Eligibility"), QStringLiteral("meansTestCalculate"), QStringLiteral("calculate"),
                                         QStringLiteral("#3279B6"), QStringLiteral("#90A4AE"), QStringLiteral("#0D47A1"));
    connect(m_button, &QPushButton::clicked, this, [this] { fireAndForget(calculateMeansTest(), QStringLiteral("Means test")); });
    KitKeyboard::setMainButton(m_button); // Enter in the income goes on to the dependents, Enter there calculates
    col->addWidget(m_button);
    // An empty slot between the button and the stretch: the verdict panel appears right under the
    // button, and the stretch takes the spare height below it.
    m_panelHolder = new QVBoxLayout();
    col->addLayout(m_panelHolder);
    col->addStretch(1);
}

QCoro::Task<> MeansTestCalculator::calculateMeansTest() {
    // Taken before the wait, during which the page may be destroyed.
    QPointer<MeansTestCalculator> alive(this);
    // One calculation at a time. Nothing suspends between this test and the setting of the flag,
    // so two calls cannot both get past it.
    if (m_calculating)
        co_return;
    if (!KTextField::validateForm({m_incomeField, m_dependentsField}))
        co_return;
    // Both readers return an optional; dereferencing it here relies on the validation just passed.
    const Money income = *means_test_calculator_detail::readIncome(m_income->text());
    const qint64 dependents = *means_test_calculator_detail::readCount(m_dependents->text());
    // The button goes off while the test is out; pressed from the keyboard, the keyboard waits
    // beside it (else it went on to the income field, which the next Space typed into).
    KitKeyboard::setOffKeepingKeyboard(m_button, true, m_button->parentWidget());
    m_calculating = true;
    // The old verdict goes before the request is sent, so it is not on show during the wait, and a
    // failed or dropped answer leaves no panel.
    m_result.reset();
    showResult();
    // The edit count and the sender are noted before sending and compared after the answer. If the
    // count is 7 here and one key is typed during the wait, it is 8 on return and the answer is
    // dropped.
    const int edits = m_edits;
    const SentFor sender = SentFor::now();
    QCoro::Task<Json> call = services::FeesService::instance().calculateMeansTest(dependents, income);
    std::optional<Json> reply = co_await FeeAdminUi::succeededReply(this, std::move(call), QStringLiteral("Failed to calculate means test"),
                                                                    QStringLiteral("Failed to calculate means test: "), sender);
    // This must come before any member is touched after the wait.
    if (!alive)
        co_return;
    // A verdict for figures changed meanwhile is not the one for the figures on show, nor one on
    // another school's fees (or for another session): it is not shown.
    if (edits == m_edits && sender.stillHere())
        m_result = std::move(reply); // none when it failed
    // The flag is cleared before the redraw, which enables the button and restores its text from
    // it. This happens for failed and dropped answers too, so the user can try again.
    m_calculating = false;
    showResult();
    KitKeyboard::setOffKeepingKeyboard(m_button, false, m_button->parentWidget());
}

// Runs twice per calculation: first with the flag set and no result, which disables the button and
// removes the panel, then with the flag cleared, which builds a new panel if a result was kept.
void MeansTestCalculator::showResult() {
    using namespace means_test_calculator_detail;
    m_button->setEnabled(!m_calculating);
    m_button->setText(m_calculating ? QStringLiteral("Calculating...") : QStringLiteral("Calculate Eligibility"));
    // A small white ring turns in the calculator icon's place while the test is out.
    ButtonRing::setTurning(m_button, m_calculating, Qt::white);
    FeeAdminUi::dropPanel(m_panel);
    // The texts are cleared along with the old panel, ahead of the early return, so they do not
    // pile up or outlive what they describe.
    m_resultTexts.clear();
    if (!m_result)
        return;
    const Json &r = *m_result;
    // Only a JSON true qualifies; the text "true" or any other value is drawn as not qualifying.
    const bool qualifies = TypeUtil::field(r, "qualifies_for_exemption") == Json(true);
    auto *body = new QWidget();
    auto *col = new QVBoxLayout(body);
    auto *head = new QHBoxLayout();
    head->addWidget(MaterialIcons::label(qualifies ? MaterialIcons::checkCircle : MaterialIcons::cancel, 28,
                                         qualifies ? QColor(0x43, 0xA0, 0x47) : QColor(0xE5, 0x39, 0x35)));
    const QString verdict = qualifies ? QStringLiteral("Qualifies for Fee Exemption") : QStringLiteral("Does Not Qualify for Exemption");
    head->addWidget(FeeAdminUi::text(verdict, 17, qualifies ? QColor(0x1B, 0x5E, 0x20) : QColor(0xB7, 0x1C, 0x1C), 700), 1);
    // The verdict is not built by row(), so its text is added by hand, as are those of the
    // explanation and the disclaimer below.
    m_resultTexts << verdict;
    col->addLayout(head);
    col->addWidget(FeeAdminUi::divider());
    if (qualifies) {
        const Json &type = TypeUtil::field(r, "exemption_type");
        // Any type other than "full", an absent one included, reads "Partial".
        col->addWidget(row(QStringLiteral("Exemption Type"),
                           type == Json("full") ? QStringLiteral("Full (100%)") : QStringLiteral("Partial"), m_resultTexts));
        col->addWidget(row(QStringLiteral("Exemption Percentage"),
                           FeeAdminReplies::percentText(TypeUtil::field(r, "exemption_percentage")), m_resultTexts));
        col->addWidget(row(QStringLiteral("Exemption Amount"), money(TypeUtil::field(r, "exemption_amount")), m_resultTexts));
        col->addWidget(row(QStringLiteral("Amount to Pay"), money(TypeUtil::field(r, "amount_to_pay")), m_resultTexts));
    }
    const Json &section = TypeUtil::field(r, "doe_section");
    col->addWidget(row(QStringLiteral("DoE Section"), section.is_string() ? jsonString(section) : QStringLiteral("Section 40"), m_resultTexts));
    col->addWidget(FeeAdminUi::divider());
    col->addWidget(FeeAdminUi::text(QStringLiteral("Calculation Details"), 14, kDark, 700));
    const Json &details = TypeUtil::field(r, "calculation_details");
    // A named empty object lets d be a plain reference in both cases. When the details are not an
    // object, the three amounts are looked up in it and their rows still appear.
    const Json none = Json::object();
    const Json &d = details.is_object() ? details : none;
    col->addWidget(row(QStringLiteral("Household Income"), money(TypeUtil::field(d, "household_income")), m_resultTexts));
    col->addWidget(row(QStringLiteral("Annual School Fees"), money(TypeUtil::field(d, "annual_school_fees")), m_resultTexts));
    col->addWidget(row(QStringLiteral("10% Threshold"), money(TypeUtil::field(d, "ten_percent_threshold")), m_resultTexts));
    const Json &explanation = TypeUtil::field(r, "explanation");
    auto *ex = FeeAdminUi::text(explanation.is_string() ? jsonString(explanation) : QString(), 13, kGrey);
    // Appended to the style the label already has, so that its size and colour stay.
    ex->setStyleSheet(ex->styleSheet() + QStringLiteral(" font-style: italic;"));
    col->addWidget(ex);
    // Added even when there is no explanation, in which case the entry is an empty text.
    m_resultTexts << ex->text();
    const Json &disclaimer = TypeUtil::field(r, "disclaimer");
    // Unlike the explanation, a disclaimer need not be a string: whatever is not null is turned
    // into text, while null adds neither box nor entry.
    if (!disclaimer.is_null()) {
        auto *box = FeeAdminUi::text(TypeUtil::textForm(disclaimer), 11, kGrey);
        box->setObjectName(QStringLiteral("meansTestDisclaimer"));
        box->setStyleSheet(box->styleSheet() + QStringLiteral(" background: #F5F5F5; border: 1px solid #BDBDBD; border-radius: 6px; padding: 8px;"));
        col->addWidget(box);
        m_resultTexts << box->text();
    }
    KRoundedContainerOptions o;
    o.color = qualifies ? QColor(0xE8, 0xF5, 0xE9) : QColor(0xFF, 0xEB, 0xEE);
    // The panel is remembered so that the next call can drop it before building another.
    m_panel = FeeAdminUi::addPanel(m_panelHolder, body, QStringLiteral("meansTestResult"), o);
}
