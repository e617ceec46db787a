#pragma once
// The details of one fee exemption in a dialog, with approve and reject for a pending one and the
// certificate for an approved one. Approve and reject are off while their request runs, so one
// press sends one status change.
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

#include "models/fees/fee_exemption.h"
#include "utils/gateway/sent_for.h"

class QPushButton;

class ExemptionDetailsDialog : public QWidget {
    Q_OBJECT
public:
    ExemptionDetailsDialog(FeeExemption exemption, std::function<void()> reload, std::function<void()> certificate,
                           QWidget *parent = nullptr);

    // Shows the dialog for an exemption (closed also by clicking outside it).
    static QCoro::Task<> show(FeeExemption exemption, std::function<void()> reload, std::function<void()> certificate);
    // "MMM dd, yyyy" of a date text; the text as received when it does not read.
    static QString displayDate(const QString &text);
    static QString typeDisplay(const QString &type);

    // Rows shown, as "Label: value", in order (tests).
    QStringList rowTexts() const { return m_rows; }
    QStringList actionTexts() const;
    QCoro::Task<> changeStatus(QString status);
    bool isBusy() const { return m_busy; }

private:
    FeeExemption m_e;
    SentFor m_openedFor = SentFor::now(); // the session and school the exemption is theirs
    std::function<void()> m_reload, m_certificate;
    QStringList m_rows;
    QList<QPushButton *> m_actions;
    QPushButton *m_approve = nullptr;
    QPushButton *m_reject = nullptr;
    bool m_busy = false;
};
