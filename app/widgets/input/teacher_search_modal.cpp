#include "widgets/input/teacher_search_modal.h"

#include <QPointer>

#include "core/console.h"
#include "services/learners/school_directory.h"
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
    start();
}

void TeacherSearchModal::search(const QString &query) { fetchTeachers(query); }

QCoro::Task<> TeacherSearchModal::fetchTeachers(QString query) {
    QPointer<TeacherSearchModal> alive(this);
    m_latest = query;
    setLoading(true);
    const QString sid = SchoolDirectory::selectedSid();
    if (!SchoolDirectory::isSchoolSelected(sid)) {
        m_teachers.clear();
        showRows({});
        setLoading(false);
        co_return;
    }
    try {
        std::optional<QList<TeachersModel>> reply = co_await SchoolDirectory::fetchTeachersChannels(sid, kPageSize, 0, query);
        if (!alive || m_latest != query)
            co_return;
        if (!reply) {
            m_teachers.clear();
            showFailure();
            co_return;
        }
        m_teachers = *reply;
        QList<KPersonRow> rows;
        rows.reserve(m_teachers.size());
        for (const auto &t : m_teachers)
            rows.append(PersonRows::teacherRow(t));
        showRows(rows);
        setLoading(false);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error fetching teachers: ") + QString::fromUtf8(e.what()));
        if (!alive || m_latest != query)
            co_return; // an older query's failure: the newest one settles the list
        m_teachers.clear();
        showFailure();
    }
}

void TeacherSearchModal::rowChosen(int index) {
    if (index >= 0 && index < m_teachers.size())
        closeWith(QVariant::fromValue(m_teachers.at(index)));
}
