#pragma once
// "Aging Analysis" (route "/fees_admin_aging"): the school's outstanding invoices from the fee
// report, in five age buckets on the program's clock, with the total outstanding, each bucket's
// count, amount and share, and a bucket's invoices on a press. A failed load keeps what the last
// good load gave and offers "Retry".
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "utils/fee_reports/aging_buckets.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class FeeCardList;

class FeesAdminAging : public QWidget {
    Q_OBJECT
public:
    explicit FeesAdminAging(QWidget *parent = nullptr);

    // Only the newest call's reply changes the buckets, ends the spinner or tells of a failure:
    // an older load answered late (Refresh pressed while one was out) is dropped.
    QCoro::Task<> loadAgingData();
    void selectBucket(const QString &key); // ignored for an empty bucket
    void clearSelection();

    bool isLoading() const { return m_loading; }
    const QList<AgingBucket> &buckets() const { return m_buckets; }
    const std::optional<QString> &selected() const { return m_selected; }
    QLabel *totalLabel() const { return m_total; }
    QList<QPushButton *> bucketCards() const { return m_cards; }
    FeeCardList *invoiceList() const { return m_list; }
    QLabel *bucketHeading() const { return m_bucketTitle; }
    QLabel *bucketSummary() const { return m_bucketSummary; }
    QPushButton *backToSummary() const { return m_back; }

    static QColor bucketColor(const QString &key);

private:
    void refresh();
    void showFailure();

    bool m_loading = false;
    QList<AgingBucket> m_buckets; // empty until the first good load
    bool m_loadFailed = false;    // the newest load failed
    quint64 m_loadsAsked = 0;     // calls of loadAgingData so far
    std::optional<QString> m_selected;
    // Lives while the failure bar may be up: gone when a new load starts or the page closes, so
    // the bar (which waits for its Retry) does not stay over other screens nor hold back their messages.
    QObject *m_failureShown = nullptr;

    QStackedWidget *m_stack = nullptr;
    QLabel *m_total = nullptr;
    QList<QPushButton *> m_cards;
    QWidget *m_bucketHeader = nullptr;
    QLabel *m_bucketTitle = nullptr;
    QLabel *m_bucketSummary = nullptr;
    QPushButton *m_back = nullptr;
    FeeCardList *m_list = nullptr;
};
