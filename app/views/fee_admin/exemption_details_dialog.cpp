/*
 * Shows one exemption as label and value rows and offers the actions its status allows. The
 * constructor builds everything once from the dialog's own copy of the exemption and nothing is
 * redrawn later, so an answered status change closes the dialog and leaves the new status to the
 * reload callback. changeStatus serves both approve and reject: before sending it checks the
 * session and school noted at opening, and when the answer comes it checks a second note taken at
 * sending. After the wait it touches members only once it knows the dialog still exists.
 */
#include "views/fee_admin/exemption_details_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/async.h"
#include "services/fees/fees_exception.h"
#include "services/fees/fees_service.h"
#include "utils/gateway/sent_for.h"
#include "utils/http_service.h"
#include "utils/type_util.h"
#include "views/fee_admin/fee_admin_ui.h"
#include "widgets/kit_modal.h"
#include "widgets/style/material_icons.h"

namespace exemption_details_dialog_detail {
// The shared focus and disabled rules are appended to the caller's style, so that style must
// consist of complete rules with their selectors, not of bare properties.
QPushButton *action(const QString &label, const char *name, const QString &style) {
    auto *b = new QPushButton(label);
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(label);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(36);
    b->setStyleSheet(style + QStringLiteral("QPushButton:focus { border: 2px solid #424242; }"
                                            "QPushButton:disabled { color: #BDBDBD; }"));
    return b;
}
// The %1 is the text colour, filled in with arg for each button.
const QString kFlat = QStringLiteral("QPushButton { border: none; padding: 6px 14px; font-weight: 600; color: %1; border-radius: 6px; }");
} // namespace exemption_details_dialog_detail

// The shown day can differ from the day in the text: a time read as 22:30 UTC on 1 March 2025
// shows as "Mar 02, 2025" on a machine two hours ahead of UTC.
QString ExemptionDetailsDialog::displayDate(const QString &text) {
    const auto when = TypeUtil::parseDateTime(Json(text));
    if (!when)
        return text;
    // The day here: a date-time sent with its time zone is not read by its UTC clock.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(when->toLocalTime().date(), QStringLiteral("MMM dd, yyyy"));
}

// Only a null type reads "Unknown". An empty one, like any type not listed here, comes back
// unchanged.
QString ExemptionDetailsDialog::typeDisplay(const QString &type) {
    if (type.isNull())
        return QStringLiteral("Unknown");
    if (type == QLatin1String("full"))
        return QStringLiteral("Full Exemption");
    if (type == QLatin1String("partial"))
        return QStringLiteral("Partial Exemption");
    if (type == QLatin1String("category_specific"))
        return QStringLiteral("Category Specific");
    return type;
}

ExemptionDetailsDialog::ExemptionDetailsDialog(FeeExemption exemption, std::function<void()> reload,
                                               std::function<void()> certificate, QWidget *parent)
    : QWidget(parent), m_e(std::move(exemption)), m_reload(std::move(reload)), m_certificate(std::move(certificate)) {
    using namespace exemption_details_dialog_detail;
    setObjectName(QStringLiteral("exemptionDetailsDialog"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#exemptionDetailsDialog { background: white; border-radius: 12px; }"));
    setMinimumWidth(380);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 16);
    col->addWidget(FeeAdminUi::text(QStringLiteral("Fee Exemption Details"), 20, QColor(0x21, 0x21, 0x21), 700));

    QList<QPair<QString, QString>> rows;
    rows << qMakePair(QStringLiteral("Learner"), m_e.learnerName.isNull() ? QStringLiteral("N/A") : m_e.learnerName);
    rows << qMakePair(QStringLiteral("Category"), m_e.getCategoryDisplay());
    rows << qMakePair(QStringLiteral("Type"), typeDisplay(m_e.exemptionType));
    rows << qMakePair(QStringLiteral("Value"), m_e.getExemptionValue());
    rows << qMakePair(QStringLiteral("Status"), m_e.getStatusDisplay());
    // Dates and the approver are left out only when null, so an empty text still makes a row with
    // a blank value; reason and notes are left out when empty too.
    if (!m_e.startDate.isNull())
        rows << qMakePair(QStringLiteral("Start Date"), displayDate(m_e.startDate));
    if (!m_e.endDate.isNull())
        rows << qMakePair(QStringLiteral("End Date"), displayDate(m_e.endDate));
    if (!m_e.approvedBy.isNull())
        rows << qMakePair(QStringLiteral("Approved By"), m_e.approvedBy);
    if (!m_e.approvalDate.isNull())
        rows << qMakePair(QStringLiteral("Approval Date"), displayDate(m_e.approvalDate));
    if (!m_e.reason.isEmpty())
        rows << qMakePair(QStringLiteral("Reason"), m_e.reason);
    if (!m_e.notes.isEmpty())
        rows << qMakePair(QStringLiteral("Notes"), m_e.notes);
    auto *body = new QWidget();
    auto *grid = new QGridLayout(body);
    grid->setColumnMinimumWidth(0, 120);
    int r = 0;
    for (const auto &[label, value] : rows) {
        grid->addWidget(FeeAdminUi::text(label + QLatin1Char(':'), 13, QColor(0x75, 0x75, 0x75), 700), r, 0, Qt::AlignTop);
        grid->addWidget(FeeAdminUi::text(value, 13), r, 1);
        m_rows << label + QStringLiteral(": ") + value;
        ++r;
    }
    auto *scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    col->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    QPointer<ExemptionDetailsDialog> self(this);
    // The status picks the buttons: approved gives Certificate and Close, pending gives Reject and
    // Approve, anything else gives Close alone. m_approve and m_reject stay null unless the
    // exemption is pending.
    if (m_e.status == QLatin1String("approved")) {
        auto *cert = action(QStringLiteral("Certificate"), "exemptionCertificate", kFlat.arg(QStringLiteral("#388E3C")));
        cert->setIcon(MaterialIcons::icon(MaterialIcons::byName(QStringLiteral("verified")), QColor(0x38, 0x8E, 0x3C), 18));
        connect(cert, &QPushButton::clicked, this, [self] {
            if (!self)
                return;
            // The callback is copied out first because closing may end the dialog and its members
            // with it. The modal is closed before the callback runs, so whatever that opens does
            // not sit on top of this dialog.
            const auto certificate = self->m_certificate;
            KitModal::close(self);
            if (certificate)
                certificate();
        });
        m_actions << cert;
    } else if (m_e.status == QLatin1String("pending")) {
        m_reject = action(QStringLiteral("Reject"), "exemptionReject", kFlat.arg(QStringLiteral("#D32F2F")));
        m_approve = action(QStringLiteral("Approve"), "exemptionApprove",
                           QStringLiteral("QPushButton { background: #3279B6; color: white; border: none; border-radius: 6px; padding: 6px 16px; }"));
        connect(m_reject, &QPushButton::clicked, this, [self] {
            if (self)
                fireAndForget(self->changeStatus(QStringLiteral("rejected")), QStringLiteral("Reject exemption"));
        });
        connect(m_approve, &QPushButton::clicked, this, [self] {
            if (self)
                fireAndForget(self->changeStatus(QStringLiteral("approved")), QStringLiteral("Approve exemption"));
        });
        m_actions << m_reject << m_approve;
    }
    // A pending exemption has no Close button; it is left by Escape or a click outside, which show
    // allows in its options.
    if (m_e.status != QLatin1String("pending")) {
        auto *close = action(QStringLiteral("Close"), "exemptionClose", kFlat.arg(QStringLiteral("#1565C0")));
        connect(close, &QPushButton::clicked, this, [self] { KitModal::close(self); });
        m_actions << close;
    }
    for (QPushButton *b : m_actions)
        buttons->addWidget(b);
    col->addLayout(buttons);
}

QStringList ExemptionDetailsDialog::actionTexts() const {
    QStringList out;
    for (QPushButton *b : m_actions)
        out << b->text();
    return out;
}

// The status is taken by value because the coroutine is still suspended on the request when the
// click handler's temporary string is gone.
QCoro::Task<> ExemptionDetailsDialog::changeStatus(QString status) {
    QPointer<ExemptionDetailsDialog> alive(this);
    if (m_busy)
        co_return;
    // Left open through a sign-out or a change of school: the last school's exemption is not
    // approved or rejected under the next one; the dialog goes.
    if (!m_openedFor.stillHere()) {
        KitModal::close(this);
        co_return;
    }
    // Set before the first wait, so a second call made while the request is out ends at the check
    // above.
    m_busy = true;
    // The button pressed goes off while the change is out: the keyboard waits on the dialog and,
    // after a refusal, is back on the button, so Space tries again.
    QPointer<QPushButton> pressed;
    for (QPushButton *b : {m_approve, m_reject})
        if (b && b->hasFocus())
            pressed = b;
    // Focus moves before the buttons are disabled, since Qt takes the focus off a widget that is
    // disabled and it could land elsewhere in the window.
    if (pressed)
        setFocus(Qt::OtherFocusReason);
    if (m_approve)
        m_approve->setEnabled(false);
    if (m_reject)
        m_reject->setEnabled(false);
    // The choice and the id are kept as locals because the code after the wait may run when the
    // dialog, and m_e with it, no longer exists.
    const bool approve = status == QLatin1String("approved");
    const qint64 id = m_e.exemptionId;
    // The dialog stays until the change is answered: closed meanwhile, its card kept the old
    // status and could be sent a second change.
    KitModal::setBusy(this, true);
    // Answered after a sign-out or a move to another school, the outcome is no one's there: the
    // next user or the other school is told nothing, and the dialog goes without the list being
    // read again under them.
    const SentFor sender = SentFor::now();
    try {
        co_await services::FeesService::instance().updateExemptionStatus(id, status);
    } catch (const std::exception &e) {
        if (!sender.stillHere()) {
            if (alive)
                KitModal::close(this);
            co_return;
        }
        if (FeesException::outcomeUnknownOf(e)) {
            // No reply in time: the status may have changed. The list read again shows which, and
            // this dialog, with the old status and both choices, goes.
            FeeAdminUi::notice(GatewayReply::stillRunningText(approve ? QStringLiteral("approving the exemption")
                                                                      : QStringLiteral("rejecting the exemption")),
                               true);
            if (!alive)
                co_return;
            const auto reload = m_reload;
            KitModal::close(this);
            if (reload)
                reload();
            co_return;
        }
        // A refusal is told even if the dialog has gone; only restoring the buttons needs it
        // alive.
        FeeAdminUi::notice(approve ? QStringLiteral("Failed to approve exemption") : QStringLiteral("Failed to reject exemption"), true);
        if (!alive)
            co_return;
        // A plain refusal left the status as it was, so the dialog becomes usable again with the
        // same two choices instead of closing.
        KitModal::setBusy(this, false);
        m_busy = false;
        m_approve->setEnabled(true);
        m_reject->setEnabled(true);
        // The button gets the focus back only if it still rests on the dialog, where it was parked
        // before sending; a user who has moved on is not pulled back.
        if (pressed && window()->focusWidget() == this)
            pressed->setFocus(Qt::OtherFocusReason);
        co_return;
    }
    if (!sender.stillHere()) {
        if (alive)
            KitModal::close(this);
        co_return;
    }
    if (!alive)
        co_return;
    // Same order as for an unknown outcome: copy the callback, close, then reload. From the close
    // on, only locals are used, so the notice below does not depend on the dialog.
    const auto reload = m_reload;
    KitModal::close(this);
    if (reload)
        reload();
    // Both outcomes are titled "Success"; a rejection is shown on light red.
    FeeAdminUi::titledNotice(QStringLiteral("Success"), approve ? QStringLiteral("Exemption approved") : QStringLiteral("Exemption rejected"),
                             !approve);
}

QCoro::Task<> ExemptionDetailsDialog::show(FeeExemption exemption, std::function<void()> reload, std::function<void()> certificate) {
    // The dialog is created without a parent and handed to KitModal. The coroutine stays suspended
    // until the modal is done, and d is not touched after that.
    auto *d = new ExemptionDetailsDialog(std::move(exemption), std::move(reload), std::move(certificate));
    KitModal::Options o;
    o.dismissible = true;
    o.escapeCloses = true;
    o.maxWidth = 520;
    co_await KitModal::show(d, o);
}
