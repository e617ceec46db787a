/*
 * Builds the permission slip form and records the slip it describes. open() either shows a refusal
 * or puts the form up as a popup, and the constructor fills it with the present time and with
 * texts kept from an earlier attempt. add() checks the two texts, marks the form settled, closes
 * it and hands copies to process(), which marks the learners before the slip is sent. A form that
 * closes any other way reaches keepUnfinished() after the popup ends or from the destructor, and
 * m_settled lets the texts be kept just once.
 */
#include "views/classroom/class_permission_slip_form.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <utility>

#include "controllers/classroom/learner_actions.h"
#include "controllers/classroom/permission_slip.h"
#include "controllers/learners/class_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "core/toaster.h"
#include "l10n/app_localizations.h"
#include "utils/formatters.h"
#include "views/classroom/classroom_ui.h"
#include "widgets/calendar/k_date_pickers.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/kit_keyboard.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/relabel_on_language.h"
#include "widgets/dialogs/window_fit.h"

namespace class_permission_slip_form_detail {
// White text: its errors go on a dark red (0xFFC62828), on which it reads at 5.6:1.
void bar(const QString &title, const QString &message, quint32 argb) {
    Toaster::post({.title = title, .message = message, .argb = argb, .position = ToastRequest::Position::Top,
                   .durationMs = 3000, .textArgb = 0xFFFFFFFF});
}
// The leading space belongs to the result, so callers append it straight to the number. A count
// below 2 gives the singular.
QString learnersWord(qsizetype n) { return n >= 2 ? QStringLiteral(" learners") : QStringLiteral(" learner"); }

// A button instead of a text field, so a time can come only from the picker. It starts without
// text; syncBoxes() writes the time on it and adds that time to the accessible name set here.
QPushButton *timeField(const QString &label, const QString &name) {
    auto *b = new QPushButton;
    b->setObjectName(name);
    b->setAccessibleName(label);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 8px; border: 1px solid #BDBDBD; border-radius: 6px; }"));
    return b;
}
// Drops the bool of process() to give fireAndForget a plain Task<>. The arguments are taken by
// value and so live in the coroutine's own frame, which matters because the form they came from
// closes as this starts.
QCoro::Task<> runProcess(QList<LearnersModal> learners, QString reason, QTime start, QString where) {
    co_await ClassPermissionSlipForm::process(std::move(learners), std::move(reason), start, std::move(where));
}
// Shows the form; closed without Add, what it holds is kept at once.
QCoro::Task<> showKeepingUnfinished(QPointer<ClassPermissionSlipForm> form) {
    // Resumes once the popup has ended. If the form was destroyed by then, the QPointer is null
    // and the destructor has already made the same call.
    co_await KPopupStateful::popUp(form);
    if (form)
        form->keepUnfinished();
}
} // namespace class_permission_slip_form_detail

// True means only that the form was started, not that a slip was recorded: the popup runs on after
// this returns.
bool ClassPermissionSlipForm::open(const QList<LearnersModal> &learners) {
    if (const std::optional<QString> refused = PermissionSlip::refusal(learners, false)) {
        PermissionSlip::showRefusal(*refused);
        return false;
    }
    auto *form = new ClassPermissionSlipForm(learners);
    fireAndForget(class_permission_slip_form_detail::showKeepingUnfinished(form), QStringLiteral("permission slip form"));
    return true;
}

ClassPermissionSlipForm::ClassPermissionSlipForm(QList<LearnersModal> learners, QWidget *parent)
    : QWidget(parent), m_learners(std::move(learners)), m_openedBy(PermissionSlip::currentSender()) {
    using namespace class_permission_slip_form_detail;
    setObjectName(QStringLiteral("classPermissionSlipForm"));
    const QTime now = Clock::now().time();
    // Seconds are dropped so that times compare by the minute. Opened at 10:15:40 the start is
    // 10:15:00, and an end of 10:15 is accepted; with the seconds kept it would count as earlier
    // than the start.
    m_start = QTime(now.hour(), now.minute());
    m_end = m_start;
    // Shares of the window as it is now, and again when it is resized.
    new WindowFit(this, [this](QSize window) {
        // A window 1000 wide gives a minimum width of 560, since 900 is more than the cap, and one
        // 500 wide gives 450. The height limit of a window 800 high is 640.
        setMinimumWidth(qMin(560, int(window.width() * 0.9)));
        setMaximumHeight(int(window.height() * 0.8));
    });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    QLabel *title = ClassroomUi::label(titleText(), 20, ClassroomUi::kBrand, 700);
    title->setObjectName(QStringLiteral("slipFormTitle"));
    outer->addWidget(title);

    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    m_reason = new QLineEdit;
    m_reason->setObjectName(QStringLiteral("formReason"));
    m_reason->setPlaceholderText(QStringLiteral("Reason"));
    m_reason->setAccessibleName(QStringLiteral("Reason"));
    col->addWidget(m_reason);
    m_needToGo = new QCheckBox(QString::fromUtf8(PermissionSlip::kNeedToGo));
    m_needToGo->setObjectName(QStringLiteral("formNeedToGo"));
    m_needToGo->setAccessibleName(m_needToGo->text());
    // Connected to clicked, not toggled: setChecked() in syncBoxes() emits toggled but never
    // clicked, so updating the boxes cannot run this again. A click on a ticked box unticks it for
    // a moment, then syncBoxes() ticks it again because the quick reason still matches.
    connect(m_needToGo, &QCheckBox::clicked, this, [this] {
        m_quickReason = m_needToGo->text();
        m_reason->setText(m_quickReason);
        m_reason->setAccessibleDescription(QString()); // filled: no longer said to be missing
        syncBoxes();
    });
    col->addWidget(m_needToGo);
    col->addWidget(ClassroomUi::divider());
    m_where = new QLineEdit;
    m_where->setObjectName(QStringLiteral("formWhere"));
    m_where->setPlaceholderText(QStringLiteral("Where"));
    m_where->setAccessibleName(QStringLiteral("Where"));
    col->addWidget(m_where);
    // Enter in Reason goes on to Where, and in Where presses Add.
    for (QLineEdit *f : {m_reason, m_where}) {
        KitText::keepOneLine(f); // a pasted line break would reach the parents' message
        QObject::connect(f, &QLineEdit::returnPressed, f, [f] { KitKeyboard::submitFrom(f); });
    }
    for (const char *preset : {"Bathroom", "Office", "To Teacher"}) {
        auto *b = new QCheckBox(QString::fromUtf8(preset));
        b->setObjectName(QStringLiteral("form ") + b->text());
        b->setAccessibleName(b->text());
        connect(b, &QCheckBox::clicked, this, [this, b] {
            // One string holds the chosen preset for the three boxes, so picking Office after
            // Bathroom unticks Bathroom in syncBoxes().
            m_quickWhere = b->text();
            m_where->setText(m_quickWhere);
            m_where->setAccessibleDescription(QString());
            syncBoxes();
        });
        m_whereBoxes << b;
        col->addWidget(b);
    }
    col->addWidget(ClassroomUi::divider());
    col->addWidget(ClassroomUi::label(QStringLiteral("Time (Optional)"), 13, QColor(0x21, 0x21, 0x21), 700));
    auto *times = new QHBoxLayout;
    m_startField = timeField(QStringLiteral("Start Time"), QStringLiteral("formStartTime"));
    m_endField = timeField(QStringLiteral("End Time"), QStringLiteral("formEndTime"));
    connect(m_startField, &QPushButton::clicked, this, [this] { fireAndForget(pickStart(), QStringLiteral("start time")); });
    connect(m_endField, &QPushButton::clicked, this, [this] { fireAndForget(pickEnd(), QStringLiteral("end time")); });
    for (auto [label, field] : {std::pair{"Start Time", m_startField}, std::pair{"End Time", m_endField}}) {
        auto *c = new QVBoxLayout;
        c->addWidget(ClassroomUi::label(QString::fromUtf8(label), 11, QColor(0x61, 0x61, 0x61)));
        c->addWidget(field);
        times->addLayout(c, 1);
    }
    col->addLayout(times);
    // Only the fields scroll. The title and the buttons sit in the outer layout, so they stay in
    // view when the height limit leaves too little room.
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    auto *row = new QHBoxLayout;
    // Nothing is saved here: closing the popup leads to keepUnfinished(), the same way as for
    // Escape or a click outside.
    QPushButton *cancel = ClassroomUi::button(QString(), QStringLiteral("formCancel"), ClassroomUi::kBrand, [] { KPopup::closeTop(); });
    QPushButton *addButton = ClassroomUi::button(QString(), QStringLiteral("formAdd"), ClassroomUi::kBrand, [this] { add(); });
    KitKeyboard::setMainButton(addButton); // Enter in Reason goes on to Where, Enter in Where adds
    row->addWidget(cancel);
    row->addWidget(addButton);
    outer->addLayout(row);
    const auto relabel = [cancel, addButton] {
        const AppLocalizations l10n = AppLocalizations::of();
        for (auto [b, text] : {std::pair{cancel, l10n.cancel()}, std::pair{addButton, l10n.add()}}) {
            b->setText(KitKeyboard::shownAsWritten(text)); // a downloaded text: an '&' is no shortcut mark
            b->setAccessibleName(text);
        }
    };
    // The buttons were made with empty text, so the labels must be set once now as well as at each
    // language change.
    relabel();
    relabelOnLanguageChange(this, relabel);
    // Must come before syncBoxes(), so that a kept "Bathroom" ticks its box again while a typed
    // "Library" ticks none. Only the two texts are restored; the times stay at the minute of this
    // opening.
    if (const auto kept = PermissionSlip::takeUnsent(m_learners)) {
        m_quickReason = kept->reason;
        m_reason->setText(kept->reason);
        m_quickWhere = kept->where;
        m_where->setText(kept->where);
    }
    syncBoxes();
}

// The fields can still be read here, because QWidget deletes its children only after this body has
// run.
ClassPermissionSlipForm::~ClassPermissionSlipForm() { keepUnfinished(); }

void ClassPermissionSlipForm::keepUnfinished() {
    // Another slip that was not recorded, waiting already, is not replaced.
    const QString reason = m_reason->text().trimmed();
    const QString where = m_where->text().trimmed();
    // The texts are trimmed first, so spaces alone count as nothing typed. Returning here leaves
    // m_settled as it was, so a later call from the destructor checks the conditions afresh.
    if (m_settled || (reason.isEmpty() && where.isEmpty()) || PermissionSlip::holdsUnsent())
        return;
    m_settled = true;
    PermissionSlip::Slip slip;
    slip.learners = PermissionSlip::withIds(m_learners);
    slip.reason = reason;
    slip.where = where;
    // Kept under the sender read when the form opened, as the current one may differ by the time
    // it closes.
    PermissionSlip::keepUnsent(slip, m_openedBy);
}

// Three learners give "Permission Slip - 3 learners".
QString ClassPermissionSlipForm::titleText() const {
    return QStringLiteral("Permission Slip - ") + QString::number(m_learners.size()) +
           class_permission_slip_form_detail::learnersWord(m_learners.size());
}

// Redraws the ticks and times from the members, which hold the real state. Call it after changing
// a quick text or a time, or the form goes on showing the old one.
void ClassPermissionSlipForm::syncBoxes() {
    m_needToGo->setChecked(m_quickReason == m_needToGo->text());
    for (QCheckBox *b : m_whereBoxes)
        b->setChecked(m_quickWhere == b->text());
    m_startField->setText(Formatters::formatTimeOfDay(m_start));
    m_endField->setText(Formatters::formatTimeOfDay(m_end));
    // Said with the time it holds, not by its label alone.
    m_startField->setAccessibleName(QStringLiteral("Start Time, ") + m_startField->text());
    m_endField->setAccessibleName(QStringLiteral("End Time, ") + m_endField->text());
}

QCoro::Task<> ClassPermissionSlipForm::pickStart() {
    QPointer<ClassPermissionSlipForm> alive(this);
    const std::optional<QTime> t = co_await KDatePickers::pickTime(m_start);
    // The form may have been destroyed while the picker was open, so this is tested before any
    // member is touched. No time means the picker gave none, and the start stays.
    if (!alive || !t)
        co_return;
    m_start = *t;
    // Keeps the end from falling before the start. With 10:00 to 10:30, a start of 10:45 moves the
    // end to 10:45, while a start of 10:15 leaves it at 10:30.
    if (m_end < m_start)
        m_end = m_start; // the end follows a start moved past it
    syncBoxes();
}

QCoro::Task<> ClassPermissionSlipForm::pickEnd() {
    QPointer<ClassPermissionSlipForm> alive(this);
    const std::optional<QTime> t = co_await KDatePickers::pickTime(m_end);
    if (!alive || !t)
        co_return;
    // An end equal to the start is allowed. With a start of 10:15, picking 10:10 is refused and
    // m_end keeps its earlier value.
    if (*t < m_start) {
        const QString problem = QStringLiteral("The end time cannot be before the start time.");
        class_permission_slip_form_detail::bar(QStringLiteral("Error"), problem, 0xFFC62828);
        KitKeyboard::toRefusedField(m_endField, problem); // said until an end is taken
        co_return;
    }
    m_end = *t;
    m_endField->setAccessibleDescription(QString());
    syncBoxes();
}

void ClassPermissionSlipForm::add() {
    using namespace class_permission_slip_form_detail;
    const QString reason = m_reason->text().trimmed();
    const QString where = m_where->text().trimmed();
    if (reason.isEmpty() || where.isEmpty()) {
        const QString problem = QStringLiteral("Please add a reason and where.");
        bar(QStringLiteral("Error"), problem, 0xFFC62828);
        // With both fields empty the reason is dealt with first.
        KitKeyboard::toRefusedField(reason.isEmpty() ? m_reason : m_where, problem);
        return;
    }
    // Copied before the popup closes, since closing may destroy the form. After closeTop() only
    // local values are used.
    const QList<LearnersModal> learners = m_learners;
    const QTime start = m_start;
    // Set before closing: otherwise keepUnfinished() would store the slip being sent as an
    // unfinished one.
    m_settled = true;
    KPopup::closeTop();
    fireAndForget(runProcess(learners, reason, start, where), QStringLiteral("permission slip"));
}

QCoro::Task<bool> ClassPermissionSlipForm::process(QList<LearnersModal> learners, QString reason, QTime start, QString where) {
    using namespace class_permission_slip_form_detail;
    // The learners are looked up and checked again because their status may have changed since
    // open() accepted them.
    learners = PermissionSlip::asListedNow(learners);
    // Nobody to record: nothing is marked or sent.
    if (const std::optional<QString> refused = PermissionSlip::refusal(learners, false)) {
        PermissionSlip::showRefusal(*refused);
        co_return false;
    }
    PermissionSlip::Slip slip;
    slip.learners = PermissionSlip::withIds(learners);
    slip.reason = reason;
    slip.where = where;
    // The date is that of the moment of recording; the form supplies only the time of day.
    slip.startTime = PermissionSlip::slipTime(Clock::now().date(), start);
    slip.alertTime = Formatters::formatTimeOfDay(start);
    // Marking comes before sending, so the class page shows the change without waiting. The
    // snapshots go on to sendAndSettle() for putting the statuses back.
    const QMap<QString, StatusSnapshot> snapshots = PermissionSlip::markOnSlip(slip);
    // Without a registered controller only the page refresh is skipped; the slip is still sent.
    if (auto *c = Di::tryFind<ClassController>())
        c->update();
    // The form has closed: what became of the slip is told in bars at the top.
    PermissionSlip::SettleTexts texts;
    // Counted from the slip's own learners, and built before the slip is moved into
    // sendAndSettle().
    texts.processed =
        QStringLiteral("Permission slip processed for ") + QString::number(slip.learners.size()) + learnersWord(slip.learners.size());
    texts.failed = QStringLiteral("Failed to create permission slip - status reverted");
    texts.error = QStringLiteral("Error processing permission slip");
    texts.errorArgb = 0xFFC62828;
    texts.atTop = true;
    co_return co_await PermissionSlip::sendAndSettle(std::move(slip), snapshots, std::move(texts));
}
