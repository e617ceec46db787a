/*
 * Builds a fixed column of cards once, in the constructor, and has no method that changes it
 * later. The column sits in a page inside a scroll area, and sizeHint passes on that page's size
 * so that a surrounding layout gives it full height. The small helpers make the centred labels and
 * the numbered rows. Pictures and step circles are hidden from screen readers, while headings, the
 * reference and the steps get names or roles of their own.
 */
#include "widgets/payments/manual_payment_instructions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "utils/money/money_format.h"
#include "widgets/buttons/k_button.h"
#include "widgets/cards/k_rounded_container.h"
#include "widgets/kit_accessibility.h"
#include "widgets/settings/settings_ui.h"
#include "widgets/style/app_style.h"
#include "widgets/text/kit_text.h"

namespace manual_payment_instructions_detail {
const QColor kText = QColor(0x21, 0x21, 0x21);
const QColor kGrey = KitColors::mutedText; // reads on the page and on the faint blue card
const QColor kBlue = QColor(0x15, 0x65, 0xC0);
const QColor kGreen = QColor(0x2E, 0x7D, 0x32);
const QColor kOrange = QColor(0xFB, 0x8C, 0x00);

// Returns the label it was given, so it can wrap the call that creates one. Word wrap lets a long
// text grow downwards instead of forcing the column wider.
QLabel *centred(QLabel *l) {
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    return l;
}

QWidget *step(const QString &number, const QString &text, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 4, 0, 4);
    h->setSpacing(10);
    auto *circle = SettingsUi::label(number, 12, Qt::white, 700);
    circle->setObjectName(QStringLiteral("howToPayStepNumber"));
    // Half of 24 is the 12px corner radius set below, which turns the square into a circle; change
    // both together.
    circle->setFixedSize(24, 24);
    circle->setAlignment(Qt::AlignCenter);
    // The style sheet names the white again: set alone, the background dropped it and the number was black on blue.
    circle->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 12px;").arg(KitColors::css(kBlue)));
    KitAccessibility::setDecorative(circle);
    h->addWidget(circle, 0, Qt::AlignTop);
    auto *label = SettingsUi::label(text, 14, kText);
    label->setObjectName(QStringLiteral("howToPayStep"));
    // The circle is hidden from screen readers, so the number is put into the label's name
    // instead: step 3 is read as "3. Quote your reference number when paying".
    label->setAccessibleName(number + QStringLiteral(". ") + text);
    label->setWordWrap(true);
    h->addWidget(label, 1);
    return row;
}
} // namespace manual_payment_instructions_detail

// The page's own layout computes this size. With the Minimum vertical policy set in the
// constructor, a layout treats it as the least height, not as a wish.
QSize ManualPaymentInstructions::sizeHint() const { return m_page->sizeHint(); }

QString ManualPaymentInstructions::amountText(Money amount) { return MoneyFormat{.grouping = false}.format(amount); }

ManualPaymentInstructions::ManualPaymentInstructions(QString reference, Money amount, QString description,
                                                     std::function<void()> onDone, QWidget *parent)
    : QWidget(parent) {
    using namespace manual_payment_instructions_detail;
    setObjectName(QStringLiteral("manualPaymentInstructions"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    // Lets the page follow the width of the scroll area. Without it the page would keep its own
    // size and the column could not centre itself in a wide window.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *page = new QWidget(scroll);
    // sizeHint reads through this pointer without a null check, so it is set as soon as the page
    // exists.
    m_page = page;
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum); // never shorter than its column
    auto *centre = new QHBoxLayout(page);
    auto *columnHost = new QWidget(page);
    columnHost->setMaximumWidth(500);
    centre->addStretch(1);
    // The column takes nearly all the width until it reaches its 500 pixel limit, then the two
    // stretches share the rest equally. Margins aside, a page 1000 wide leaves 250 on each side.
    centre->addWidget(columnHost, 100);
    centre->addStretch(1);
    auto *column = new QVBoxLayout(columnHost);
    column->setContentsMargins(16, 24, 16, 24);
    column->setSpacing(12);

    auto *icon = SettingsUi::icon("receipt", 40, Qt::white);
    icon->setFixedSize(80, 80);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 40px;").arg(KitColors::css(kOrange)));
    KitAccessibility::setDecorative(icon);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto *title = centred(SettingsUi::label(QStringLiteral("Order Created"), 22, kText, 700));
    title->setObjectName(QStringLiteral("orderCreatedTitle"));
    // Bold type alone tells a screen reader nothing, so the heading role is set explicitly.
    KitAccessibility::setRole(title, QAccessible::Heading);
    column->addWidget(title);
    auto *sub = centred(SettingsUi::label(QStringLiteral("Please pay at the school finance office"), 14, kGrey));
    sub->setObjectName(QStringLiteral("orderCreatedSubtitle"));
    column->addWidget(sub);

    // The reference card.
    auto *refBody = new QWidget();
    auto *refColumn = new QVBoxLayout(refBody);
    refColumn->setSpacing(8);
    refColumn->addWidget(centred(SettingsUi::label(QStringLiteral("Payment Reference"), 13, kGrey)));
    m_reference = centred(SettingsUi::label(reference, 24, kText, 700));
    m_reference->setObjectName(QStringLiteral("paymentReference"));
    m_reference->setAccessibleName(QStringLiteral("Payment Reference"));
    // The name says what the label is and the description carries the value, so both can be read
    // out.
    m_reference->setAccessibleDescription(reference);
    // A widget's font can only be changed by setting a new one: copy it, alter the copy, set it
    // back. The absolute spacing adds 2 pixels between characters, whatever the font size.
    QFont f = m_reference->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    m_reference->setFont(f);
    m_reference->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    KitText::setSelectableText(m_reference, reference); // a long reference breaks over lines, copied as written
    // Must stay after setTextInteractionFlags, which sets a focus policy of its own. StrongFocus
    // lets the Tab key reach the reference, which selecting it by keyboard requires.
    m_reference->setFocusPolicy(Qt::StrongFocus);
    m_reference->setContextMenuPolicy(Qt::DefaultContextMenu);
    refColumn->addWidget(m_reference);
    auto *amountLabel = centred(SettingsUi::label(amountText(amount), 20, kGreen, 700));
    amountLabel->setObjectName(QStringLiteral("paymentAmount"));
    // The style sheet names the green again: set alone, the band dropped it and the amount was black.
    amountLabel->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 6px; padding: 6px;")
                                   .arg(KitColors::css(QColor(0xE8, 0xF5, 0xE9)), KitColors::css(kGreen)));
    refColumn->addWidget(amountLabel);
    auto *desc = centred(SettingsUi::label(description, 13, kGrey));
    desc->setObjectName(QStringLiteral("paymentDescription"));
    // The description is the caller's text. By default a QLabel guesses whether its text is rich,
    // and something like "<b>" would be taken as markup instead of shown.
    desc->setTextFormat(Qt::PlainText);
    refColumn->addWidget(desc);
    // The margins are zero because the column's spacing of 12 already separates the cards.
    column->addWidget(new KRoundedContainer(refBody, {.color = QColor(0xF3, 0xF8, 0xFE), .margin = {0, 0, 0, 0}}));

    // How to pay.
    auto *howBody = new QWidget();
    auto *howColumn = new QVBoxLayout(howBody);
    auto *howHead = new QHBoxLayout();
    auto *infoIcon = SettingsUi::icon("info", 20, kBlue);
    KitAccessibility::setDecorative(infoIcon);
    howHead->addWidget(infoIcon);
    auto *howTitle = SettingsUi::label(QStringLiteral("How to Pay"), 15, kBlue, 700);
    howTitle->setObjectName(QStringLiteral("howToPayTitle"));
    KitAccessibility::setRole(howTitle, QAccessible::Heading);
    howHead->addWidget(howTitle, 1);
    howColumn->addLayout(howHead);
    const char *steps[] = {"Take note of your reference number above", "Visit the school finance office during office hours",
                           "Quote your reference number when paying", "Once payment is confirmed, your order will be processed"};
    // The bound must match the number of texts in steps. Index 0 becomes "1", and fromLatin1 reads
    // one byte as one character, so these texts have to stay plain ASCII.
    for (int i = 0; i < 4; ++i)
        howColumn->addWidget(step(QString::number(i + 1), QString::fromLatin1(steps[i]), howBody));
    column->addWidget(new KRoundedContainer(howBody, {.margin = {0, 0, 0, 0}}));

    // EFT note.
    auto *eftBody = new QWidget();
    auto *eftRow = new QHBoxLayout(eftBody);
    auto *bank = SettingsUi::icon("account_balance", 20, kGreen);
    KitAccessibility::setDecorative(bank);
    // Aligned to the top, so the icon stays beside the first line when the note wraps.
    eftRow->addWidget(bank, 0, Qt::AlignTop);
    auto *eft = SettingsUi::label(QStringLiteral("You can also pay via EFT using the reference number above. The school will allocate your "
                                                 "payment once received."),
                                  13, kText);
    eft->setObjectName(QStringLiteral("eftNote"));
    eft->setWordWrap(true);
    eftRow->addWidget(eft, 1);
    column->addWidget(new KRoundedContainer(eftBody, {.color = QColor(0xF1, 0xF8, 0xF1), .elevation = 0, .margin = {0, 0, 0, 0}}));

    // onDone is captured by value because the constructor's parameter is gone by the time the
    // button is pressed. With an empty function the press does nothing.
    m_done = new KButton(QStringLiteral("Done"), {.onTap = [onDone] {
                                                       if (onDone)
                                                           onDone();
                                                   },
                                                   .height = 48});
    m_done->setObjectName(QStringLiteral("paymentInstructionsDone"));
    m_done->setAccessibleName(QStringLiteral("Done"));
    column->addWidget(m_done);
    // Takes up spare height at the bottom, so the cards stay together at the top.
    column->addStretch(1);
    // Called once the page has its layout and content, as QScrollArea expects; the scroll area
    // owns the page from here on.
    scroll->setWidget(page);
}
