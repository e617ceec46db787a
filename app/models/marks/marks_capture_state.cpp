#include "models/marks/marks_capture_state.h"

#include <algorithm>

namespace marks_capture_state_detail {
QString idText(const std::optional<int> &id) { return id ? QString::number(*id) : QStringLiteral("null"); }
// The value under `key` of an object, or none.
const Json *member(const Json &object, const QString &key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key.toStdString());
    return it == object.end() ? nullptr : &*it;
}
// Takes out of `pending` (term -> id -> mark key -> text) every mark that `sent` holds with the
// same text, and the ids and terms left empty.
template <typename Erased>
void forgetSent(Json &pending, const Json &sent, Erased erased) {
    if (!pending.is_object() || !sent.is_object())
        return;
    for (const auto &[term, ids] : sent.items()) {
        const auto t = pending.find(term);
        if (t == pending.end() || !t->is_object() || !ids.is_object())
            continue;
        for (const auto &[id, marks] : ids.items()) {
            const auto i = t->find(id);
            if (i == t->end() || !i->is_object() || !marks.is_object())
                continue;
            for (const auto &[key, text] : marks.items()) {
                const auto m = i->find(key);
                if (m != i->end() && *m == text) {
                    i->erase(m);
                    erased(id, key);
                }
            }
            if (i->empty())
                t->erase(i);
        }
        if (t->empty())
            pending.erase(t);
    }
}
// Takes `id` out of every term of `pending`, and the terms left empty.
void eraseId(Json &pending, const std::string &id) {
    if (!pending.is_object())
        return;
    for (auto t = pending.begin(); t != pending.end();) {
        if (t->is_object())
            t->erase(id);
        t = t->is_object() && t->empty() ? pending.erase(t) : std::next(t);
    }
}
bool nonEmptyMap(const Json &j) {
    if (!j.is_object())
        return false;
    for (const auto &[k, v] : j.items())
        if (v.is_object() && !v.empty())
            return true;
    return false;
}
} // namespace marks_capture_state_detail

void MarksCaptureState::setLearners(const QList<LearnersModal> &learners) {
    m_gatheredTerm.reset();
    m_learners = learners;
    m_keys.clear();
    for (const LearnersModal &l : learners)
        m_keys << MarkRules::markKey(l);
}

QString MarksCaptureState::joinedMarkKeys() const {
    QStringList keys;
    for (const QString &k : m_keys)
        if (!k.isEmpty())
            keys << k;
    return keys.join(QLatin1Char(','));
}

QString MarksCaptureState::joinedLearnerIds() const {
    QStringList ids;
    for (const LearnersModal &l : m_learners)
        ids << l.id;
    return ids.join(QLatin1Char(','));
}

void MarksCaptureState::setRows(const QList<SubjectCriterionModel> &rows) {
    m_gatheredTerm.reset();
    const auto split = MarkRules::splitCriteria(rows, true);
    m_grouped = split.grouped;
    m_single = split.single;
    m_entries.clear();
    for (const auto &g : m_grouped) {
        CriterionItem item;
        item.kind = CriterionItem::Kind::Grouped;
        item.rows = g.second;
        item.criterionId = g.first;
        m_entries << item;
    }
    for (const SubjectCriterionModel &row : m_single) {
        CriterionItem item;
        item.row = row;
        item.criterionId = row.criterionId.value_or(0);
        m_entries << item;
    }
}

double MarksCaptureState::totalWeighting() const {
    double total = 0;
    for (const SubjectCriterionModel &row : m_single)
        total += row.weighting.value_or(0);
    for (const auto &g : m_grouped)
        if (!g.second.isEmpty())
            total += g.second.first().weighting.value_or(0);
    return total;
}

QString MarksCaptureState::criterionKey(const SubjectCriterionModel &row, const QString &markKey) {
    return marks_capture_state_detail::idText(row.criterionId) + QLatin1Char('_') + markKey;
}
QString MarksCaptureState::subTaskKey(const SubjectCriterionModel &row) {
    // The sub-task's id too: two sub-tasks of one criterion may share a name, and a mark typed
    // under one must never show, or be saved, under the other.
    return marks_capture_state_detail::idText(row.criterionId) + QLatin1Char('_') + row.activityName() + QLatin1Char('_') +
           marks_capture_state_detail::idText(row.activityId);
}
QString MarksCaptureState::subTaskFieldKey(const SubjectCriterionModel &row, const QString &markKey) {
    return subTaskKey(row) + QLatin1Char('_') + markKey;
}

void MarksCaptureState::fillCriterionMarks(const QList<LearnerCriterionData> &marks) {
    m_gatheredTerm.reset();
    // Each key is joined in one buffer sized once; a criterion's id is written once, not per learner.
    const auto joined = [](const QString &a, const QString &b) {
        QString key;
        key.reserve(a.size() + 1 + b.size());
        key.append(a).append(QLatin1Char('_')).append(b);
        return key;
    };
    QHash<QString, QString> first; // criterion id "_" learner key -> first mark
    first.reserve(marks.size());
    m_fields.reserve(m_fields.size() + m_single.size() * m_keys.size());
    const QString noId = QStringLiteral("null");
    for (const LearnerCriterionData &m : marks) {
        QString key = joined(m.criterionId ? *m.criterionId : noId, m.learnerId ? *m.learnerId : QString());
        if (!first.contains(key))
            first.emplace(std::move(key), m.mark.value_or(QString()));
    }
    // Marks still pending for this term are what a save sends, so they stay on screen over the
    // server's (a reload after switching subject or term and back).
    const Json *pendingTerm = marks_capture_state_detail::member(m_pendingCriterion, termKey());
    QList<SubjectCriterionModel> queued;
    for (const SubjectCriterionModel &row : m_single) {
        const QString id = marks_capture_state_detail::idText(row.criterionId);
        const Json *pending = pendingTerm ? marks_capture_state_detail::member(*pendingTerm, id) : nullptr;
        for (const QString &k : m_keys) {
            QString key = joined(id, k);
            const auto it = first.constFind(key);
            const Json *typed = pending && !k.isEmpty() ? marks_capture_state_detail::member(*pending, k) : nullptr;
            // Limited again: the task's maximum may have been lowered since (an edit of the task).
            if (typed && typed->is_string() && m_typed.contains(key))
                m_fields.insert(std::move(key), MarkRules::limitCriterionMark(typed->get<QString>(), row.criterionScore));
            else
                m_fields.insert(std::move(key), it == first.cend() ? QString() : *it);
        }
        if (pending)
            queued << row;
    }
    // The untouched fields a queued task holds are the server's now (after the loop: queueing
    // may drop the term the loop reads).
    for (const SubjectCriterionModel &row : std::as_const(queued))
        collectChangedValues(row);
}

void MarksCaptureState::fillSubTaskMarks(const SubjectCriterionModel &subTask, const QList<LearnerMarksAssignment> &marks,
                                         bool onlyEmpty) {
    m_gatheredTerm.reset();
    QHash<QString, QString> first;
    for (const LearnerMarksAssignment &m : marks)
        if (!first.contains(m.learnerId))
            first.insert(m.learnerId, m.rawMark == QLatin1String("-1") ? QStringLiteral("A") : m.rawMark);
    for (const QString &k : m_keys) {
        const QString key = subTaskFieldKey(subTask, k);
        if (onlyEmpty && !m_fields.value(key).isEmpty() && m_typed.contains(key)) {
            // Kept as typed, within the sub-task's maximum as it is now.
            m_fields.insert(key, MarkRules::limitSubTaskMark(m_fields.value(key), subTask.rawMark));
            continue;
        }
        m_fields.insert(key, first.value(k));
    }
    const Json *pendingTerm = marks_capture_state_detail::member(m_pendingSubTask, termKey());
    if (subTask.activityId && pendingTerm && marks_capture_state_detail::member(*pendingTerm, QString::number(*subTask.activityId)))
        collectChangedSubAssignments(subTask);
}

QString MarksCaptureState::editCriterionMark(const SubjectCriterionModel &row, int learner, const QString &typed) {
    if (learner < 0 || learner >= m_keys.size())
        return typed;
    const QString text = MarkRules::limitCriterionMark(typed, row.criterionScore);
    m_fields.insert(criterionKey(row, m_keys[learner]), text);
    m_typed.insert(criterionKey(row, m_keys[learner]));
    // Every criterion is gathered, as a save sends them all; when nothing else changed since they
    // last were, only this one can differ (a class of 60 with 40 tasks gathered 2,400 fields at
    // every keystroke).
    if (m_gatheredTerm == selectedTerm)
        collectChangedValues(row);
    else
        collectChangedValues();
    return text;
}

QString MarksCaptureState::editSubTaskMark(const SubjectCriterionModel &subTask, int learner, const QString &typed) {
    if (learner < 0 || learner >= m_keys.size() || subTaskReadOnly(learner))
        return field(subTaskFieldKey(subTask, learner < 0 || learner >= m_keys.size() ? QString() : m_keys[learner]));
    const QString text = MarkRules::limitSubTaskMark(typed, subTask.rawMark);
    m_gatheredTerm.reset();
    m_fields.insert(subTaskFieldKey(subTask, m_keys[learner]), text);
    m_typed.insert(subTaskFieldKey(subTask, m_keys[learner]));
    collectChangedSubAssignments(subTask);
    return text;
}

void MarksCaptureState::queueMarks(Json &pending, const std::string &term, const std::string &id, Json marks) {
    if (!marks.empty()) {
        if (!pending.contains(term))
            pending[term] = Json::object();
        pending[term][id] = std::move(marks);
        return;
    }
    // Every field cleared again: a mark typed and cleared is not sent after all, and a term left
    // with nothing is not sent as an empty entry.
    const auto queued = pending.find(term);
    if (queued == pending.end() || !queued->is_object())
        return;
    queued->erase(id);
    if (queued->empty())
        pending.erase(queued);
}

void MarksCaptureState::collectChangedValues() {
    for (const SubjectCriterionModel &row : m_single)
        collectChangedValues(row);
    m_gatheredTerm = selectedTerm;
}

void MarksCaptureState::collectChangedValues(const SubjectCriterionModel &row) {
    Json marks = Json::object();
    bool shown = false; // the criterion has fields: it was loaded (or typed into)
    for (const QString &k : m_keys) {
        if (k.isEmpty())
            continue; // nothing can be stored for a learner without a key
        const auto it = m_fields.constFind(criterionKey(row, k));
        if (it == m_fields.constEnd())
            continue;
        shown = true;
        if (!it->isEmpty())
            marks[k.toStdString()] = *it;
    }
    if (marks.empty() && !shown)
        return;
    queueMarks(m_pendingCriterion, termKey().toStdString(), marks_capture_state_detail::idText(row.criterionId).toStdString(),
               std::move(marks));
}

void MarksCaptureState::collectChangedSubAssignments(const SubjectCriterionModel &subTask) {
    if (!subTask.activityId)
        return; // nothing can be stored for a sub-task without an id
    Json marks = Json::object();
    for (const QString &k : m_keys) {
        if (k.isEmpty())
            continue;
        const auto it = m_fields.constFind(subTaskFieldKey(subTask, k));
        if (it != m_fields.constEnd() && !it->isEmpty())
            marks[k.toStdString()] = *it;
    }
    queueMarks(m_pendingSubTask, termKey().toStdString(), std::to_string(*subTask.activityId), std::move(marks));
}

MarkRules::GroupedTotal MarksCaptureState::groupedTotal(const QList<SubjectCriterionModel> &rows, int learner) const {
    const QString key = learner >= 0 && learner < m_keys.size() ? m_keys[learner] : QString();
    return MarkRules::groupedTotal(rows, [&](const SubjectCriterionModel &row) { return m_fields.value(subTaskFieldKey(row, key)); });
}

double MarksCaptureState::completion(const CriterionItem &entry) const {
    if (m_keys.isEmpty())
        return 0;
    int done = 0;
    const QString single = entry.grouped() ? QString() : criterionKey(entry.row, QString()); // the key without the mark key
    QString key = single; // one buffer: each learner's mark key replaces the last one's
    for (const QString &k : m_keys) {
        bool complete = true;
        if (entry.grouped()) {
            for (const SubjectCriterionModel &row : entry.rows)
                if (m_fields.value(subTaskFieldKey(row, k)).isEmpty()) {
                    complete = false;
                    break;
                }
        } else {
            key.truncate(single.size());
            key.append(k);
            complete = !m_fields.value(key).isEmpty();
        }
        done += complete ? 1 : 0;
    }
    return double(done) / double(m_keys.size());
}

bool MarksCaptureState::hasPendingSubTaskMarks() const { return marks_capture_state_detail::nonEmptyMap(m_pendingSubTask); }
bool MarksCaptureState::hasPending() const {
    return marks_capture_state_detail::nonEmptyMap(m_pendingCriterion) || hasPendingSubTaskMarks();
}
void MarksCaptureState::clearPendingSubTaskMarks() {
    QStringList discarded; // "_<activity id>_<mark key>": how a sub-task field's key ends
    for (const auto &[term, tasks] : m_pendingSubTask.items())
        if (tasks.is_object())
            for (const auto &[activity, marks] : tasks.items())
                if (marks.is_object())
                    for (const auto &[key, mark] : marks.items())
                        discarded << QLatin1Char('_') + QString::fromStdString(activity) + QLatin1Char('_') + QString::fromStdString(key);
    m_pendingSubTask = Json::object();
    m_gatheredTerm.reset();
    for (auto it = m_fields.begin(); it != m_fields.end();) {
        const QString &key = it.key();
        const bool drop = std::any_of(discarded.cbegin(), discarded.cend(), [&key](const QString &end) { return key.endsWith(end); });
        it = drop ? m_fields.erase(it) : std::next(it);
    }
    for (const QString &end : discarded)
        forgetTyped(end);
}

void MarksCaptureState::clearPending() {
    m_gatheredTerm.reset();
    m_pendingCriterion = Json::object();
    m_pendingSubTask = Json::object();
    m_typed.clear();
}
void MarksCaptureState::forgetTask(const SubjectCriterionModel &task) {
    m_gatheredTerm.reset();
    const QString id = marks_capture_state_detail::idText(task.criterionId);
    marks_capture_state_detail::eraseId(m_pendingCriterion, id.toStdString());
    const QString prefix = id + QLatin1Char('_'); // the task's fields and its sub-tasks' fields
    m_typed.removeIf([&prefix](const QString &key) { return key.startsWith(prefix); });
    for (const auto &g : std::as_const(m_grouped))
        if (task.criterionId && g.first == *task.criterionId)
            for (const SubjectCriterionModel &row : g.second)
                forgetSubTask(row);
}
void MarksCaptureState::forgetSubTask(const SubjectCriterionModel &subTask) {
    if (subTask.activityId)
        marks_capture_state_detail::eraseId(m_pendingSubTask, std::to_string(*subTask.activityId));
    const QString prefix = subTaskKey(subTask) + QLatin1Char('_');
    m_typed.removeIf([&prefix](const QString &key) { return key.startsWith(prefix); });
}
void MarksCaptureState::forgetTyped(const QString &ending) {
    m_typed.removeIf([&ending](const QString &key) { return key.endsWith(ending); });
}
void MarksCaptureState::forgetSaved(const Json &criterion, const Json &subTask) {
    m_gatheredTerm.reset();
    // A field saved as typed is the server's again; one typed anew during the save stays typed.
    marks_capture_state_detail::forgetSent(m_pendingCriterion, criterion, [this](const std::string &id, const std::string &key) {
        m_typed.remove(QString::fromStdString(id) + QLatin1Char('_') + QString::fromStdString(key));
    });
    marks_capture_state_detail::forgetSent(m_pendingSubTask, subTask, [this](const std::string &activity, const std::string &key) {
        forgetTyped(QLatin1Char('_') + QString::fromStdString(activity) + QLatin1Char('_') + QString::fromStdString(key));
    });
}
std::optional<MarksCaptureState::NotANumber> MarksCaptureState::subTaskMarkNotANumber() const {
    for (const auto &[term, tasks] : m_pendingSubTask.items()) {
        if (!tasks.is_object())
            continue;
        for (const auto &[activity, marks] : tasks.items()) {
            if (!marks.is_object())
                continue;
            for (const auto &[key, mark] : marks.items()) {
                const QString text = mark.is_string() ? mark.get<QString>() : QString();
                if (MarkRules::number(text) || MarkRules::isAbsent(text))
                    continue;
                // Only what was typed here: a task is queued whole, with the server's own texts.
                const QString ending = QLatin1Char('_') + QString::fromStdString(activity) + QLatin1Char('_') + QString::fromStdString(key);
                if (std::any_of(m_typed.cbegin(), m_typed.cend(), [&ending](const QString &k) { return k.endsWith(ending); }))
                    return NotANumber{QString::fromStdString(key), text, QString::fromStdString(activity)};
            }
        }
    }
    return std::nullopt;
}

QString MarksCaptureState::criterionDataString() const {
    return marks_capture_state_detail::nonEmptyMap(m_pendingCriterion) ? dumpJsonText(m_pendingCriterion) : QString();
}
QString MarksCaptureState::subTaskDataString() const {
    return hasPendingSubTaskMarks() ? dumpJsonText(m_pendingSubTask) : QString();
}

bool MarksCaptureState::inactive(int learner) const {
    const LearnersModal &l = m_learners[learner];
    return l.samsNr.isEmpty() && l.id.isEmpty();
}
bool MarksCaptureState::subTaskReadOnly(int learner) const { return inactive(learner); }
