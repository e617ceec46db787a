#pragma once
// The state of the marks audit log page: pages of 50 entries appended in order, the learner
// search over the loaded entries, the date and subject filters, and the undo of one entry. The
// page owns one controller for as long as it is shown.
#include <QDate>
#include <QList>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "core/rx.h"
#include "core/json.h"

struct UndoResult {
    bool ok = false;
    QString text; // "Mark undone successfully", or why it failed
    bool sent = false; // false: nothing was asked of the backend
    bool refusalShown = false; // refused with a "desc", which the gateway has shown
};

class MarksAuditLogController : public Controller {
    Q_OBJECT
public:
    Rx<QList<Json>> entries;
    Rx<QList<Json>> shownEntries;
    Rx<int> totalCount{0};
    Rx<int> pageIndex{0};
    Rx<bool> hasMore{false};
    Rx<bool> loading{false};
    Rx<bool> loadingMore{false};
    Rx<std::optional<QString>> message;
    Rx<bool> undoing{false};
    Rx<std::optional<QDate>> dateFrom;
    Rx<std::optional<QDate>> dateTo;
    QString search;
    std::optional<QString> subjectId;
    std::optional<QString> subjectName;

    // One page appended (reset: the list emptied and its first page loaded). A reset starts the
    // list again: a page asked for before it is not added when it answers late.
    QCoro::Task<> fetchPage(bool reset);
    // The next page of the shown list; nothing while the list is (re)loading or has no more.
    QCoro::Task<> loadMore();
    void applyClientFilter();
    // Stores a picked date (moving the other end when the range would be reversed) and reloads.
    QCoro::Task<> pickFrom(QDate date);
    QCoro::Task<> pickTo(QDate date);
    QCoro::Task<> clearFilters();
    bool hasActiveFilters() const;
    bool canUndo(const Json &entry) const;
    // Undoes an entry already confirmed by the user; reloads from the first page when done.
    QCoro::Task<UndoResult> undo(Json entry);

    static QString roleId();
    // Holds the teacher role and not the administrator's: sees and undoes only their own changes.
    static bool asTeacher();
    // The signed-in teacher's record id ("" when none).
    static QString ownTeacherId();

private:
    quint64 m_generation = 0; // resets of the list so far
};
