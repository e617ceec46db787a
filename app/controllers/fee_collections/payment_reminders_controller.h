#pragma once
// Payment reminders: the school's overdue invoices (most overdue first), a selection kept in the
// order the user made it, the reminder tone and the request that sends the reminders.
#include <QList>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "models/fees/fee_invoice.h"

class PaymentRemindersController : public Controller {
    Q_OBJECT
public:
    explicit PaymentRemindersController(QObject *parent = nullptr);

    bool isLoading() const { return m_loading; }
    // The last load failed (the invoices shown, if any, are an earlier load's).
    bool loadFailed() const { return m_loadFailed; }
    bool isSending() const { return m_sending; }
    const QList<FeeInvoice> &invoices() const { return m_invoices; }
    // Days overdue of each listed invoice, computed once per load.
    const QList<qint64> &daysOverdue() const { return m_days; }
    const QList<qint64> &selection() const { return m_selection; }
    bool isSelected(qint64 invoiceId) const { return m_selected.contains(invoiceId); }
    QString reminderType() const { return m_type; }

    // The "outstanding" report, kept to invoices overdue by at least a day, most overdue first;
    // ticks on invoices it no longer lists are dropped. A failure keeps the list and the ticks
    // and shows "Failed to load overdue invoices.". Only the newest call's reply changes the list
    // and ends the busy state: an older load answered late (one sent before a send) is not shown.
    QCoro::Task<> loadOverdueInvoices();

    // An id of 0 (a row without "invoice_id") is never selected.
    void setSelected(qint64 invoiceId, bool on);
    void toggle(qint64 invoiceId) { setSelected(invoiceId, !isSelected(invoiceId)); }
    // "Deselect All" when every listed invoice with an id is selected (also with none listed), else
    // "Select All".
    QString selectAllLabel() const;
    // Empties the selection, or selects every listed invoice with an id in list order.
    void pressSelectAll();
    // "gentle", "firm" or "final"; other values are ignored.
    void setReminderType(const QString &type);
    // "Send 3 Reminders", "Send 1 Reminder", "Sending..." while a send runs.
    QString sendLabel() const;

    // Sends the selected ids in selection order with the tone. An empty selection warns and sends
    // nothing; success takes the sent ids out of the selection (ids ticked during the send stay),
    // failure keeps it. True when the backend took it. What became of a send still out when the page
    // goes is said as well, unless the session or the school has changed meanwhile.
    QCoro::Task<bool> sendReminders();

private:
    qsizetype selectableCount() const; // distinct listed ids other than 0
    bool m_loading = false;
    bool m_loadFailed = false;
    bool m_sending = false;
    quint64 m_loadsAsked = 0; // calls of loadOverdueInvoices so far
    QList<FeeInvoice> m_invoices;
    QList<qint64> m_days;
    QList<qint64> m_selection;
    QSet<qint64> m_selected;
    QString m_type = QStringLiteral("gentle");
};
