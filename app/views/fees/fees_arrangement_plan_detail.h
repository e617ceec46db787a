#pragma once
// "Plan Details": one offered plan's instalment schedule, laid out by month from its start date
// (a day past the month's end falls on its last day), the information on what accepting would
// do, and the accept button, which stays disabled until the debit-order mandate flow exists.
#include <QDate>
#include <QList>
#include <QWidget>

#include "core/json.h"
#include "utils/money/money.h"

class KButton;

struct FeeScheduleRow {
    int number = 0;   // 1-based
    QDate date;
    std::optional<Money> amount; // the deposit first, then the instalment; none when it does not read
};

class FeesArrangementPlanDetail : public QWidget {
    Q_OBJECT
public:
    FeesArrangementPlanDetail(Json plan, qint64 invoiceId, QString invoiceNumber, QString schoolName, QWidget *parent = nullptr);

    // The date k months after `date`, on the same day or the target month's last day.
    static QDate addMonths(QDate date, int k);
    // The plan's "start_date" (a date or date-time); `today` when absent or unreadable.
    static QDate parseStartDate(const Json &plan, QDate today);
    // One row per payment ("num_instalments"; none for 0 or less).
    static QList<FeeScheduleRow> schedule(const Json &plan, QDate today);
    // "R 1,000.00"; "—" for an amount that did not read or is too large to hold.
    static QString rowAmount(const std::optional<Money> &amount);
    static QString infoText(const QString &schoolName);

    KButton *acceptButton() const { return m_accept; }
    QList<FeeScheduleRow> rows() const { return m_rows; }
    void showDisabledReason();

private:
    QList<FeeScheduleRow> m_rows;
    KButton *m_accept = nullptr;
};
