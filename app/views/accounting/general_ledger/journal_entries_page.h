#pragma once
// The journal entries of the selected school ("/accounting_journal_entries"): counts by status,
// a status filter, the list, an entry's details with its lines, posting a draft and the
// create-journal dialog. Everything comes from the shared AccountingController.
#include <QPointer>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "core/keys_in_flight.h"
#include "widgets/utils/keyboard_keeper.h"

class AccountingController;
class QStackedWidget;
class QStandardItemModel;
class QTableView;
class QVBoxLayout;

class JournalEntriesPage : public QWidget {
    Q_OBJECT
public:
    explicit JournalEntriesPage(QWidget *parent = nullptr);

    // Journal entries (with the filter when set) and the chart of accounts together.
    QCoro::Task<> loadData();
    void setStatusFilter(std::optional<QString> status);
    std::optional<QString> statusFilter() const { return m_filter; }
    QCoro::Task<> showEntryDetails(Json entry);
    QCoro::Task<> postEntry(Json entry);
    QTableView *table() const { return m_table; }
    bool isLoading() const { return m_loading; }
    // The last load for the current filter failed, and the entries held are another filter's.
    bool loadFailed() const { return m_failed; }
    // The last load for the current filter failed, and the entries shown are an earlier read.
    bool refreshFailed() const { return m_stale; }

private:
    void rebuild();
    void fillContent();
    QWidget *buildCounts(const Json &entries);
    QWidget *buildChips();
    QWidget *buildEmptyState();

    QPointer<AccountingController> m_controller;
    std::optional<QString> m_filter;
    bool m_loading = true;
    quint64 m_loadsAsked = 0; // the newest load ends the busy state
    // The filter the held entries were loaded for ("*": all statuses; empty: none loaded yet).
    QString m_rowsFilter;
    bool m_failed = false;
    bool m_stale = false;
    KeysInFlight<qint64> m_posting; // entries whose post is out
    KeysInFlight<qint64> m_opening; // entries whose details are being read or shown
    QStackedWidget *m_stack = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QTableView *m_table = nullptr;
    QStandardItemModel *m_model = nullptr;
    // A chip (or Retry) pressed from the keyboard gives way to the spinner and is built again with
    // the list: its new self takes the keyboard back.
    KeyboardKeeper m_keyboard{nullptr};
};
