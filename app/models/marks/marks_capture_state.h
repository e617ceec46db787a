#pragma once
// What the marks capture page holds and computes, without widgets: the learners and their mark
// keys, the criteria of the loaded subject and term (grouped and single), the text of every mark
// field, the pending marks per term, the selection, and the rules applied when a field changes.
// The page draws from it; a keystroke touches one field, one learner's total and one entry's
// completion.
#include <QHash>
#include <QSet>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/json.h"
#include "models/learners/learners_modal.h"
#include "models/marks/mark_rules.h"
#include "models/marks/subject_criterion_model.h"

struct CriterionItem {
    enum class Kind { Grouped, Single };
    Kind kind = Kind::Single;
    QList<SubjectCriterionModel> rows; // grouped: the sub-task rows
    SubjectCriterionModel row;         // single: the criterion row
    int criterionId = 0;

    bool grouped() const { return kind == Kind::Grouped; }
    // The criterion row, or a grouped entry's first sub-task row.
    const SubjectCriterionModel &head() const { return grouped() && !rows.isEmpty() ? rows.first() : row; }
    QString description() const { return head().description.value_or(QString()); }
    double weighting() const { return head().weighting.value_or(0); }
};

class MarksCaptureState {
public:
    void setLearners(const QList<LearnersModal> &learners);
    const QList<LearnersModal> &learners() const { return m_learners; }
    const QStringList &markKeys() const { return m_keys; }
    // Mark keys of the learners that have one, joined by ","; learner IDs joined by ",".
    QString joinedMarkKeys() const;
    QString joinedLearnerIds() const;

    // Criteria of the loaded subject and term: grouped first (first appearance), then single.
    void setRows(const QList<SubjectCriterionModel> &rows);
    const QList<SubjectCriterionModel> &single() const { return m_single; }
    const QList<QPair<int, QList<SubjectCriterionModel>>> &grouped() const { return m_grouped; }
    const QList<CriterionItem> &entries() const { return m_entries; }
    double totalWeighting() const;

    // Field keys.
    static QString criterionKey(const SubjectCriterionModel &row, const QString &markKey);
    static QString subTaskKey(const SubjectCriterionModel &row); // criterion id "_" sub-task name "_" sub-task id
    static QString subTaskFieldKey(const SubjectCriterionModel &row, const QString &markKey);
    QString field(const QString &key) const { return m_fields.value(key); }
    bool hasField(const QString &key) const { return m_fields.contains(key); }
    void setField(const QString &key, const QString &text) {
        m_fields.insert(key, text);
        m_gatheredTerm.reset();
    }

    // Filling from the backend: the criterion marks replace the fields of every single criterion,
    // except marks still pending for the selected term, which stay as typed (within the maximum
    // the task has now); a sub-task's marks replace its fields (`onlyEmpty`: not the fields typed
    // since their last save, which are limited to the sub-task's maximum instead).
    void fillCriterionMarks(const QList<LearnerCriterionData> &marks);
    void fillSubTaskMarks(const SubjectCriterionModel &subTask, const QList<LearnerMarksAssignment> &marks, bool onlyEmpty);

    // A learner typed into a field: the text the field keeps (limited by the rules) after the
    // pending marks were gathered.
    QString editCriterionMark(const SubjectCriterionModel &row, int learner, const QString &typed);
    QString editSubTaskMark(const SubjectCriterionModel &subTask, int learner, const QString &typed);

    // Gathering into the pending marks of the selected term. A criterion or sub-task whose fields
    // are all empty again leaves the pending marks (an empty field is never sent).
    void collectChangedValues();
    void collectChangedValues(const SubjectCriterionModel &row);
    void collectChangedSubAssignments(const SubjectCriterionModel &subTask);
    // Puts `marks` (mark key -> text) under `term` and `id` of `pending`; empty marks take `id`
    // out instead, and its term too when nothing else is left in it.
    static void queueMarks(Json &pending, const std::string &term, const std::string &id, Json marks);

    MarkRules::GroupedTotal groupedTotal(const QList<SubjectCriterionModel> &rows, int learner) const;
    // Share of learners with a mark for the entry (every sub-task of a grouped entry); 0 without learners.
    double completion(const CriterionItem &entry) const;

    // Pending marks: term key -> criterion (or sub-task) id -> mark key -> text, keys in the
    // order first gathered.
    const Json &pendingCriterionMarks() const { return m_pendingCriterion; }
    const Json &pendingSubTaskMarks() const { return m_pendingSubTask; }
    bool hasPendingSubTaskMarks() const;
    bool hasPending() const;
    // Discards the sub-task marks typed and not saved, their fields too: the server's marks fill
    // them again rather than the discarded ones coming back (and being sent with the next edit).
    void clearPendingSubTaskMarks();
    void clearPending();
    // A task (with its sub-tasks) or a sub-task was deleted: its marks not yet saved go with it,
    // rather than being sent with every later save under an id that no longer exists.
    void forgetTask(const SubjectCriterionModel &task);
    void forgetSubTask(const SubjectCriterionModel &subTask);
    // A save of `criterion` and `subTask` (the pending marks as they were sent) was confirmed:
    // takes out every mark still pending as sent; a mark typed while the save ran stays pending.
    void forgetSaved(const Json &criterion, const Json &subTask);
    // A sub-task mark typed and pending that is neither a number nor absent ("12..5", "."): the
    // learner's mark key and the text; none when every one is.
    struct NotANumber {
        QString markKey;
        QString text;
        QString activity; // the sub-task's id
    };
    std::optional<NotANumber> subTaskMarkNotANumber() const;
    // The "dataString" texts ("" when nothing is pending of that kind).
    QString criterionDataString() const;
    QString subTaskDataString() const;

    int selectedTerm = 0;
    int selectedCriterion = 0;
    bool drillDown = false;
    std::optional<SubjectCriterionModel> selectedSubTask;
    QString selectedSubTaskKey;

    // A learner may not type sub-task marks without an SA-SAMS number and an ID.
    bool subTaskReadOnly(int learner) const;
    bool inactive(int learner) const; // neither SA-SAMS number nor ID

private:
    QString termKey() const { return QString::number(selectedTerm); }
    QList<LearnersModal> m_learners;
    QStringList m_keys;
    QList<SubjectCriterionModel> m_single;
    QList<QPair<int, QList<SubjectCriterionModel>>> m_grouped;
    QList<CriterionItem> m_entries;
    QHash<QString, QString> m_fields;
    Json m_pendingCriterion = Json::object();
    Json m_pendingSubTask = Json::object();
    // Field keys typed since their last confirmed save. A task is queued whole, so the pending
    // marks also hold fields nobody touched: on a reload only typed fields keep their text over
    // the server's (an undo in the mark history is not sent back).
    QSet<QString> m_typed;
    void forgetTyped(const QString &ending); // typed sub-task keys ending so
    // The term whose pending criterion marks were gathered from every single criterion's fields
    // and still hold what gathering them again would: a mark typed then gathers only its own
    // criterion. None once the fields, the criteria, the learners or the pending marks changed
    // otherwise.
    std::optional<int> m_gatheredTerm;
};
