#pragma once
// The collections workflow: the school's collection cases under a stage and a status filter, the
// counters and total over them, and the note a user adds to one case.
#include <QList>
#include <QPointer>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>

#include "controllers/fee_collections/filtered_list.h"
#include "core/controller.h"
#include "models/fees/collection_case.h"
#include "utils/money/money.h"

class CollectionsController : public Controller {
    Q_OBJECT
public:
    explicit CollectionsController(QObject *parent = nullptr);

    bool isLoading() const { return m_loading; }
    const QList<CollectionCase> &cases() const { return m_cases.items(); }
    QString stage() const { return m_stage; }
    QString status() const { return m_status; }
    qsizetype countWithStatus(const QString &status) const;
    Money totalBalance() const;

    // "fees_getCollectionCases" with "stage", then "status", each unless "all"; a failure shows
    // "Failed to load collection cases" and keeps the list when it was read under the same
    // filters (other filters' cases are dropped, not shown under these). Only the newest call's
    // reply changes the list: an older filter answered late is not shown.
    QCoro::Task<> loadCollectionCases();
    // The last load failed and nothing is held for the chosen filters: no list, counts or total to show.
    bool nothingRead() const { return m_cases.nothingRead(); }
    // Store the filter; false when it is already the chosen one (nothing to reload).
    bool setStage(const QString &stage);
    bool setStatus(const QString &status);

    // Unknown: no reply came in time, so the note may be on the case. LeftBehind: answered once the
    // session or school had changed, whatever became of it; nothing was said.
    enum class NoteResult { Blank, Added, Failed, Unknown, LeftBehind };
    // Adds the trimmed text as a "note" activity of the case. Blank text sends nothing and says
    // nothing; success shows "Activity added successfully", failure "Failed to add activity", no
    // reply in time the house no-reply text, only while the same session is signed in at the same
    // school (`shownBy`, the dialog, shown or not).
    // A case without its id (0) sends nothing and says "Case ID is missing".
    static QCoro::Task<NoteResult> addNote(qint64 caseId, QString text, QPointer<QObject> shownBy);

private:
    bool m_loading = false;
    quint64 m_casesAsked = 0; // calls of loadCollectionCases so far
    FilteredList<CollectionCase, std::pair<QString, QString>> m_cases; // read under a stage and a status
    QString m_stage = QStringLiteral("all");
    QString m_status = QStringLiteral("all");
};
