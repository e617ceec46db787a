#pragma once
// The payment plans the school set up for the signed-in parent: per plan its total, what is
// still open, a progress bar and, when the card is opened, its instalment schedule. Made afresh
// each time the tab is shown; loads on creation, on refresh and on "Retry" (only the newest
// load's reply is shown). At most one card is open; the open plan (known by its "plan_id") stays
// open across reloads wherever it now stands, and none is open when it is gone or had no id.
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "widgets/utils/keyboard_keeper.h"

class QVBoxLayout;

class PaymentPlansTab : public QWidget {
    Q_OBJECT
public:
    explicit PaymentPlansTab(QWidget *parent = nullptr);

    QCoro::Task<> fetchPaymentPlans();
    // A tap on the card at `position`: opens it, or closes it when it is the open one.
    void toggle(int position);

    const QList<Json> &plans() const { return m_plans; }
    std::optional<int> expanded() const { return m_expanded; }
    bool isLoading() const { return m_loading; }
    QString error() const { return m_error; }
    QWidget *body() const { return m_bodyWidget; }

    // "N/A" for nothing, "05 Mar 2025" for a date, anything else unchanged.
    static QString formatDate(const QString &text);
    static QColor statusColor(const QString &status);
    static QColor installmentStatusColor(const QString &status);
    static QString installmentIcon(const QString &status);

private:
    void render();
    void renderBody();
    QWidget *buildPlanCard(int position, const Json &plan);
    QWidget *buildInstallmentRow(const Json &installment);

    QList<Json> m_plans;
    bool m_loading = false;
    QString m_error;
    std::optional<int> m_expanded;
    QString m_expandedId; // the open plan's "plan_id" (empty when it has none)
    quint64 m_plansAsked = 0; // loads started so far; only the newest one's reply is shown
    QWidget *m_bodyWidget = nullptr;
    QVBoxLayout *m_body = nullptr;
    KeyboardKeeper m_keyboard{nullptr}; // the keyboard stays on a plan card built again
};
