/*
 * Feeds the person search sheet with the selected school's teachers. Each search() starts a
 * fetchTeachers(), which announces its query with beginSearch() and ends in settle(), unless the
 * sheet is gone or a newer query has taken over. rowChosen() then looks the row up by index in
 * m_teachers, the list handed to settle().
 */
#include "widgets/input/teacher_search_modal.h"

#include <QPointer>

#include "core/console.h"
#include "services/learners/school_directory.h"
#include "utils/gateway/sent_for.h"
#include "widgets/input/person_rows.h"

namespace teacher_search_modal_detail {
PersonSearchSheet::Texts texts(const QString &label) {
    PersonSearchSheet::Texts t;
    t.headerIcon = 0xe80c; // school
    t.title = QStringLiteral("Select ") + label;
    t.hint = QStringLiteral("Search by name or abbreviation...");
    t.searching = QStringLiteral("Searching teachers...");
    t.noun = QStringLiteral("teacher");
    t.empty = QStringLiteral("No teachers found");
    t.emptyHint = QStringLiteral("Try a different search term");
    t.failed = QStringLiteral("Failed to load teachers");
    return t;
}
} // namespace teacher_search_modal_detail

TeacherSearchModal::TeacherSearchModal(const QString &label, const QString &initialQuery, QWidget *parent)
    : PersonSearchSheet(teacher_search_modal_detail::texts(label), initialQuery, kDebounceMs, parent) {
    setObjectName(QStringLiteral("teacherSearchModal"));
    // Called here because virtual calls reach this class's search() only once the base constructor
    // is done.
    start();
}

void TeacherSearchModal::search(const QString &query) { fetchTeachers(query); }

QCoro::Task<> TeacherSearchModal::fetchTeachers(QString query) {
    QPointer<TeacherSearchModal> alive(this);
    beginSearch(query);
    const QString sid = SchoolDirectory::selectedSid();
    // With no school nothing is requested; an empty list is settled, not the nullopt that stands
    // for a failure.
    if (!SchoolDirectory::isSchoolSelected(sid)) {
        settle(m_teachers, QList<TeachersModel>(), &PersonRows::teacherRow);
        co_return;
    }
    // Taken before the wait, to be compared after it.
    const SentFor sent = SentFor::now();
    try {
        std::optional<QList<TeachersModel>> reply = co_await SchoolDirectory::fetchTeachersChannels(sid, kPageSize, 0, query);
        if (!alive || !isLatest(query))
            co_return; // the sheet is gone, or a newer search is under way
        if (!sent.unchanged())
            reply.reset(); // the last school's (or user's) teachers: not offered here
        settle(m_teachers, std::move(reply), &PersonRows::teacherRow);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error fetching teachers: ") + QString::fromUtf8(e.what()));
        if (!alive || !isLatest(query))
            co_return; // an older query's failure: the newest one settles the list
        settle(m_teachers, std::nullopt, &PersonRows::teacherRow);
    }
}

void TeacherSearchModal::rowChosen(int index) {
    // An index outside the list, such as 3 with three teachers, leaves the sheet open.
    if (index >= 0 && index < m_teachers.size())
        closeWith(QVariant::fromValue(m_teachers.at(index)));
}
