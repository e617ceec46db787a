#pragma once
// The selected school's directory as the kit's learner and teacher pickers see it: the school id,
// the media base address, the learner search of the autocomplete fields and the teacher page
// request. Each is a hook with a working default, so pickers run (and are tested) before the
// channel controller is registered; the app shell points the hooks at the real sources.
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/learners/learners_modal.h"
#include "models/learners/teachers_model.h"

namespace SchoolDirectory {
// None when the search failed; an empty list when nothing matched.
using LearnerSearch = std::function<QCoro::Task<std::optional<QList<LearnersModal>>>(QString query)>;
// None when the request failed.
using TeacherFetch = std::function<QCoro::Task<std::optional<QList<TeachersModel>>>(
    QString sid, int pageSize, int pageIndex, QString search)>;

// The selected school's id as text (the gateway's school hook by default); empty when none.
QString selectedSid();
// A school counts as selected when its id is not empty, "0" or "null".
bool isSchoolSelected(const QString &sid);
// The base address of uploaded media ("https://" + active host + "/media").
QString mediaBase();
// Photo address of a learner: empty for no photo, a web address (URLS::isWebAddress) unchanged, else
// media base + "/" + SID + "/Learners/" + file (encoded as one segment).
QString learnerImageUrl(const LearnersModal &learner);

// At most 100 learners of the selected school matching the text; empty without a school, none
// when the search failed.
QCoro::Task<std::optional<QList<LearnersModal>>> fetchLearnersForAutocomplete(QString query);
// One page of the school's teachers ("getTeachersChannel"); none when the request failed.
QCoro::Task<std::optional<QList<TeachersModel>>> fetchTeachersChannels(QString sid, int pageSize, int pageIndex, QString search);

// The backend requests behind the defaults: "getLearnersChannel" ("SID", "pageSize", "pageIndex" 0,
// "search"; empty on a refusal, none when no reply came or it is of another shape) and
// "getTeachersChannel" ("SID", "pageSize", "pageIndex", "search"; none on failure, a teacher it
// cannot read, or an item that is no teacher with an ID).
QCoro::Task<std::optional<QList<LearnersModal>>> requestLearners(QString sid, int pageSize, QString search);
QCoro::Task<std::optional<QList<TeachersModel>>> requestTeachers(QString sid, int pageSize, int pageIndex, QString search);
// The learner reply: a list gives one learner per readable map item, a single map a list of one,
// null, 0 or "" an empty list; anything else (a text, a number, rows none of which is a learner)
// no answer.
std::optional<QList<LearnersModal>> readLearners(const Json &value);

void setSelectedSidProvider(std::function<QString()> provider);
void setMediaBaseProvider(std::function<QString()> provider);
void setLearnerSearch(LearnerSearch search);
void setTeacherFetch(TeacherFetch fetch);
// Back to the defaults.
void resetForTests();
} // namespace SchoolDirectory
