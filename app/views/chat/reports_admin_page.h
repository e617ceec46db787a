#pragma once
// "/admin/reports", titled "Chat Reports": the selected school's chat reports by status, each
// resolved or dismissed with notes and the choice to unblock the user. Only administrators of
// the selected school see and load reports; others get the permission notice.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/rx.h"
#include "models/chat/report_model.h"
#include "utils/gateway/sent_for.h"
#include "widgets/utils/keyboard_keeper.h"

class BatchedCards;
class QButtonGroup;
class QStackedWidget;
class QVBoxLayout;

class ReportsAdminPage : public QWidget {
    Q_OBJECT
public:
    explicit ReportsAdminPage(QWidget *parent = nullptr);

    Rx<QList<ReportModel>> reports;
    Rx<bool> isLoading{false};
    Rx<QString> selectedStatus{QStringLiteral("pending")};
    bool isAllowed() const { return m_allowed; }

    QCoro::Task<> loadReports();
    void chooseStatus(const QString &status);
    QCoro::Task<> resolveReport(ReportModel report, QString action);

private:
    void rebuildList();
    QWidget *reportCard(const ReportModel &r);

    bool m_allowed = false;
    bool m_loadFailed = false; // the newest answered read got no list
    quint64 m_reportsAsked = 0;    // calls of loadReports so far: only the newest one's reply is shown
    quint64 m_reportsAnswered = 0; // the newest call answered so far
    SentFor m_listedFor;           // the session and school the reports shown were read for
    // What was typed and chosen for a resolve or dismiss that failed, offered again.
    struct Unsent {
        QString notes;
        bool unblock = true;
    };
    QHash<int, Unsent> m_unsent; // by report id
    QSet<int> m_decidedOffline;  // by report id: a resolution or dismissal the offline queue holds
    QButtonGroup *m_filter = nullptr;
    QStackedWidget *m_stack = nullptr;
    QVBoxLayout *m_cards = nullptr;
    BatchedCards *m_batched = nullptr;
    QWidget *m_empty = nullptr;
    KeyboardKeeper m_keyboard{nullptr}; // a report's button stays with the keyboard as the list is built again
};
