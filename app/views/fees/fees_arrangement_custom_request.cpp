#include "views/fees/fees_arrangement_custom_request.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "core/async.h"
#include "utils/http_service.h"
#include "core/clock.h"
#include "services/fees/fee_arrangements_service.h"
#include "utils/formatters.h"
#include "utils/gateway/sent_for.h"
#include "utils/type_util.h"
#include "views/fees/fee_snack.h"
#include "views/fees/fee_tap_card.h"
#include "views/fees/fees_arrangement_plans.h"
#include "widgets/buttons/k_button.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_keyboard.h"
#include "widgets/settings/settings_ui.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"

namespace fees_arrangement_custom_request_detail {
const QColor kInk(0x0F, 0x17, 0x2A);
const QColor kMuted(0x64, 0x74, 0x8B);
const QColor kBlue(0x32, 0x79, 0xB6);

QToolButton *stepButton(char16_t icon, const QString &name, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setIcon(MaterialIcons::icon(icon, kBlue, 28));
    b->setIconSize(QSize(28, 28));
    b->setAutoRaise(true);
    b->setAccessibleName(name);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

QWidget *page(CustomAppBar **frame, const QString &title, QWidget *content, QWidget *owner) {
    CustomAppBarOptions o;
    o.children = QList<QWidget *>{content};
    *frame = new CustomAppBar(title, o, owner);
    return *frame;
}
} // namespace fees_arrangement_custom_request_detail

FeesArrangementCustomRequest::FeesArrangementCustomRequest(qint64 invoiceId, QString invoiceNumber, QWidget *parent)
    : QWidget(parent), m_invoiceId(invoiceId), m_invoiceNumber(std::move(invoiceNumber)), m_start(Clock::now().addDays(1)) {
    namespace d = fees_arrangement_custom_request_detail;
    setObjectName(QStringLiteral("FeesArrangementCustomRequest"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(6);
    column->addWidget(SettingsUi::label(QStringLiteral("Request a different plan"), 20, d::kInk, 800));
    column->addWidget(SettingsUi::label(FeesArrangementPlans::invoiceLine(m_invoiceNumber, m_invoiceId), 14, KitColors::mutedText)); // on the page's grey, not a card

    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("customRequestForm"));
    form->setAttribute(Qt::WA_StyledBackground);
    form->setStyleSheet(QStringLiteral("#customRequestForm { background: white; border-radius: 12px; }"));
    auto *f = new QVBoxLayout(form);
    f->setContentsMargins(16, 14, 16, 16);
    f->setSpacing(8);
    f->addWidget(SettingsUi::label(QStringLiteral("Number of instalments"), 14, d::kInk, 700));
    auto *stepper = new QHBoxLayout;
    m_minus = d::stepButton(MaterialIcons::removeCircle, QStringLiteral("Fewer instalments"), form);
    m_minus->setObjectName(QStringLiteral("customRequestMinus"));
    m_count = new QLineEdit(QStringLiteral("2"), form);
    m_count->setObjectName(QStringLiteral("customRequestCount"));
    m_count->setAccessibleName(QStringLiteral("Number of instalments"));
    m_count->setFixedWidth(90);
    m_count->setAlignment(Qt::AlignCenter);
    m_count->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,3}")), m_count));
    m_plus = d::stepButton(MaterialIcons::addCircle, QStringLiteral("More instalments"), form);
    m_plus->setObjectName(QStringLiteral("customRequestPlus"));
    stepper->addWidget(m_minus);
    stepper->addWidget(m_count);
    stepper->addWidget(m_plus);
    stepper->addStretch();
    f->addLayout(stepper);
    m_countError = SettingsUi::label(QString(), 12, QColor(0xD3, 0x2F, 0x2F));
    m_countError->setObjectName(QStringLiteral("customRequestCountError"));
    m_countError->hide();
    f->addWidget(m_countError);
    connect(m_minus, &QToolButton::clicked, this, [this] { stepInstalments(-1); });
    connect(m_plus, &QToolButton::clicked, this, [this] { stepInstalments(+1); });
    connect(m_count, &QLineEdit::textChanged, this, [this] { refresh(); });
    // Enter goes on to the note, as in the kit's fields (Submit is the form's main button).
    connect(m_count, &QLineEdit::returnPressed, m_count, [f = m_count] { KitKeyboard::submitFrom(f); });

    f->addWidget(SettingsUi::label(QStringLiteral("Preferred start date"), 14, d::kInk, 700));
    auto *dateBox = new FeeTapCard(QStringLiteral("Preferred start date"), form);
    m_dateBox = dateBox;
    dateBox->setObjectName(QStringLiteral("customRequestDate"));
    dateBox->setBorder(QColor(0xCB, 0xD5, 0xE1), 1);
    auto *dateRow = new QHBoxLayout(dateBox);
    dateRow->setContentsMargins(12, 10, 12, 10);
    dateRow->addWidget(MaterialIcons::label(0xe916, 20, d::kBlue, dateBox));
    m_dateLabel = SettingsUi::label(QString(), 14, d::kInk);
    m_dateLabel->setObjectName(QStringLiteral("customRequestDateText"));
    dateRow->addWidget(m_dateLabel, 1);
    dateBox->onTap = [this] { fireAndForget(pickDate(), QStringLiteral("custom request date")); };
    f->addWidget(dateBox);

    f->addWidget(SettingsUi::label(QStringLiteral("Optional note"), 13, d::kMuted));
    m_note = new QPlainTextEdit(form);
    m_note->setObjectName(QStringLiteral("customRequestNote"));
    m_note->setAccessibleName(QStringLiteral("Optional note"));
    m_note->setTabChangesFocus(true);
    m_note->setFixedHeight(5 * m_note->fontMetrics().lineSpacing() + 16);
    m_note->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid #CBD5E1; border-radius: 8px; padding: 4px; }"));
    f->addWidget(m_note);
    m_noteCounter = SettingsUi::label(QString(), 11, d::kMuted);
    m_noteCounter->setObjectName(QStringLiteral("customRequestNoteCounter"));
    m_noteCounter->setAlignment(Qt::AlignRight);
    f->addWidget(m_noteCounter);
    connect(m_note, &QPlainTextEdit::textChanged, this, [this] {
        // Counted and limited in letters as the user sees them: an emoji is one, not two.
        const QString t = m_note->toPlainText();
        qsizetype letters = Formatters::letterCount(t);
        if (letters > kNoteLimit) {
            QSignalBlocker block(m_note);
            m_note->setPlainText(Formatters::leftLetters(t, kNoteLimit));
            m_note->moveCursor(QTextCursor::End);
            letters = kNoteLimit;
        }
        m_noteCounter->setText(QStringLiteral("%1/%2").arg(letters).arg(kNoteLimit));
    });
    m_noteCounter->setText(QStringLiteral("0/%1").arg(kNoteLimit));

    m_submit = new KButton(QStringLiteral("Submit request"), {.onTap = [this] { fireAndForget(submit(), QStringLiteral("custom request submit")); },
                                                              .color = d::kBlue, .height = 44, .icon = 0xe163, .mainAction = true});
    m_submit->setObjectName(QStringLiteral("customRequestSubmit"));
    // In a box of its own: pressed from the keyboard, Submit goes off while the request is out, and
    // Qt handed the keyboard on round to the instalments field, where the next keys changed the count.
    auto *submitBox = new QWidget(form);
    auto *submitRow = new QVBoxLayout(submitBox);
    submitRow->setContentsMargins(0, 0, 0, 0);
    submitRow->addWidget(m_submit);
    m_submitKeyboard = KeyboardKeeper(submitBox);
    f->addWidget(submitBox);
    column->addWidget(form);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(d::page(&m_frame, QStringLiteral("Custom Request"), content, this));
    refresh();
}

int FeesArrangementCustomRequest::numInstalments() const {
    return TypeUtil::intFromText(m_count->text()).value_or(kMin);
}

void FeesArrangementCustomRequest::stepInstalments(int step) {
    m_count->setText(QString::number(std::clamp(numInstalments() + step, kMin, kMax)));
    refresh();
}

QString FeesArrangementCustomRequest::validateCount() const {
    const auto n = TypeUtil::intFromText(m_count->text());
    return n && *n >= kMin && *n <= kMax ? QString() : QStringLiteral("2-12");
}

QCoro::Task<> FeesArrangementCustomRequest::pickDate() {
    QPointer<FeesArrangementCustomRequest> alive(this);
    const QDate today = Clock::now().date();
    const QDate initial = m_start.date() < today ? today : m_start.date();
    const std::optional<QDate> picked = co_await KTextField::pickDate(today, initial, today.addDays(kDaysAhead));
    if (!alive || !picked)
        co_return;
    m_start = QDateTime(*picked, QTime(0, 0));
    refresh();
}

QCoro::Task<> FeesArrangementCustomRequest::submit() {
    QPointer<FeesArrangementCustomRequest> alive(this);
    if (m_submitting || m_thanked || m_maybeSent)
        co_return;
    const QString invalid = validateCount();
    m_countError->setText(invalid);
    m_countError->setVisible(!invalid.isEmpty());
    // The message is said with the field, and the keyboard goes to it: Submit pressed from the
    // keyboard sent nothing and left nothing a screen reader would say.
    m_count->setAccessibleDescription(invalid);
    if (!invalid.isEmpty()) {
        m_count->setFocus(Qt::OtherFocusReason);
        co_return;
    }
    m_submitting = true;
    refresh();
    const QString note = m_note->toPlainText().trimmed();
    std::optional<QString> parentNote;
    if (!note.isEmpty())
        parentNote = note;
    const SentFor sentFor = SentFor::now();
    QString error;
    bool unknown = false;
    bool shown = false; // a reason the gateway has shown is not said a second time
    try {
        co_await FeeArrangementsService::instance().submitCustomRequest(m_invoiceId, numInstalments(), parentNote, m_start.date());
    } catch (const FeesException &e) {
        error = e.refusal().isEmpty() ? e.message() : e.refusal(); // a refusal says the backend's reason
        unknown = e.outcomeUnknown();
        shown = e.refusalShown();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what()).replace(QRegularExpression(QStringLiteral("^Exception: ")), QString());
    }
    if (!alive) {
        // Left (Back) while the request was out: it went all the same, so what became of it is
        // still said (unsaid, a refused one passed for sent, and one taken was sent again). Not
        // once the session that sent it has ended or another school is chosen.
        if (!sentFor.stillHere())
            co_return;
        if (unknown)
            FeeSnack::showRed(GatewayReply::stillRunningText(QStringLiteral("your request")));
        else if (!error.isEmpty()) {
            if (!shown)
                FeeSnack::showRed(error);
        } else
            FeeSnack::show(FeeSnack::Kind::Success, QStringLiteral("Your request for a different plan has been sent for review."));
        co_return;
    }
    m_submitting = false;
    if (error.isEmpty()) {
        showThankYou();
        co_return;
    }
    if (unknown) {
        // The finance office may have the request already: Submit stays off, so it is not sent twice.
        m_maybeSent = true;
        error = GatewayReply::stillRunningText(QStringLiteral("your request"));
    }
    if (!shown)
        FeeSnack::showRed(error);
    refresh();
}

void FeesArrangementCustomRequest::refresh() {
    const auto n = TypeUtil::intFromText(m_count->text());
    const bool minusOn = n && *n >= 3, plusOn = numInstalments() < kMax;
    // A step button that reaches its end goes off; the keyboard on it stays in the stepper, on the
    // count (Qt handed it on: from plus to the start date, whose next Space opened the date picker).
    if ((m_minus->hasFocus() && !minusOn) || (m_plus->hasFocus() && !plusOn))
        m_count->setFocus(Qt::OtherFocusReason);
    m_minus->setEnabled(minusOn);
    m_plus->setEnabled(plusOn);
    m_dateLabel->setText(QLocale(QLocale::English, QLocale::UnitedStates).toString(m_start.date(), QStringLiteral("dd MMM yyyy")));
    // The date is said with the field's name: the name alone is all a screen reader reads.
    m_dateBox->setAccessibleName(QStringLiteral("Preferred start date: ") + m_dateLabel->text());
    m_submit->setText(m_submitting ? QStringLiteral("Submitting...") : QStringLiteral("Submit request"));
    m_submit->setSpinning(m_submitting);
    m_submit->setAccessibleName(m_submit->text());
    const bool submitOff = m_submitting || m_maybeSent;
    if (submitOff || !m_submit->hasFocus()) // Submit keeping the keyboard is not moved off and back
        m_submitKeyboard.note();
    m_submit->setDisabledState(submitOff);
    m_submitKeyboard.restore();
}

void FeesArrangementCustomRequest::showThankYou() {
    namespace d = fees_arrangement_custom_request_detail;
    m_thanked = true;
    // The request page gives way to the confirmation, so going back lands on the plans.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("customRequestThanks"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#customRequestThanks { background: white; border-radius: 12px; }"));
    auto *c = new QVBoxLayout(card);
    c->setContentsMargins(20, 28, 20, 28);
    c->setSpacing(10);
    c->addWidget(MaterialIcons::label(MaterialIcons::checkCircle, 64, QColor(0x05, 0x96, 0x69), card), 0, Qt::AlignHCenter);
    auto *title = SettingsUi::label(QStringLiteral("Your request has been sent for review."), 16, d::kInk, 700);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    c->addWidget(title);
    auto *text = SettingsUi::label(QStringLiteral("The school's finance office will contact you."), 14, d::kMuted);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    c->addWidget(text);
    column->addWidget(card);
    CustomAppBar *old = m_frame;
    QWidget *focused = QApplication::focusWidget();
    const bool keyboardHere = focused && old->isAncestorOf(focused);
    layout()->addWidget(d::page(&m_frame, QStringLiteral("Request Sent"), content, this));
    layout()->removeWidget(old);
    m_frame->show();
    // The keyboard was on Submit, which goes with the form: it stays in the page, on the
    // confirmation, rather than nowhere (Tab began again at the window's top).
    if (keyboardHere)
        KitKeyboard::parkOn(card);
    old->hide();
    old->deleteLater();
    setObjectName(QStringLiteral("CustomRequestThankYouScreen"));
    // The page changes in place: a screen reader hears that the request went, as it would a message.
    KitAccessibility::announce(card);
}
