/*
 * Shows the learner and teacher pickers and the learner cards on made-up records. Before any
 * picker is created, the section installs its own search functions in SchoolDirectory, and these
 * filter the sample lists in memory. Each search builds the sample records afresh, so nothing
 * changed in one result reaches the next. The pickers keep their text in controllers owned by the
 * section widget, while the cards are filled with fixed text.
 */
#include "widgets/gallery/kit_c_gallery_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/async.h"
#include "core/console.h"
#include "services/learners/school_directory.h"
#include "widgets/cards/k_card_name.h"
#include "widgets/cards/k_small_student_card.h"
#include "widgets/cards/k_student_card.h"
#include "widgets/dialogs/k_learner_search_picker.h"
#include "controllers/forms/k_text_controller.h"
#include "widgets/input/learner_auto_complete.h"
#include "widgets/input/teacher_auto_complete_modal.h"
#include "widgets/style/app_style.h"

namespace kit_c_gallery_detail {
// Columns are name, surname, admission number, grade and class. The admission number also serves
// as the ID, so the third learner, who has no number, has an empty ID and grade too and shows how
// incomplete records look.
QList<LearnersModal> sampleLearners() {
    const char *rows[][5] = {{"Thandi", "Mokoena", "A1001", "7", "7B"}, {"Sipho", "Dlamini", "A1002", "8", "8A"},
                             {"Anika", "van Wyk", "", "", "None"},    {"Lerato", "Khumalo", "A1004", "12", "12C"}};
    QList<LearnersModal> out;
    for (const auto &r : rows) {
        LearnersModal l = LearnersModal::fromJson(Json{{"ID", r[2]}, {"Name", r[0]}, {"Surname", r[1]}, {"Toelatingsnommer", r[2]},
                                                       {"Graad", r[3]}, {"RegKlas", r[4]}});
        // Set by hand after parsing, as name, one space, surname.
        l.fullName = l.name + QLatin1Char(' ') + l.surname;
        out << l;
    }
    return out;
}

QList<TeachersModel> sampleTeachers() {
    // Lives until the function returns, so it is in force while both records are parsed in the
    // return statement.
    Console::Capture quiet; // the record's diagnostic lines are not wanted here
    // The first record has every field used here; the second leaves out department, class and
    // email to show a teacher with gaps.
    return {TeachersModel::fromJson(Json{{"ID", "1"}, {"Title", "Ms"}, {"Name", "Lindi"}, {"Surname", "Dube"}, {"Afkorting", "LD"},
                                         {"Department", "Maths"}, {"RegKlas", "5A"}, {"Email", "lindi@school.test"}}),
            TeachersModel::fromJson(Json{{"ID", "2"}, {"Title", "Mr"}, {"Name", "Pieter"}, {"Surname", "Botha"}, {"Afkorting", "PB"}})};
}

// Points the shared directory at the samples. The setters are static and nothing here puts earlier
// functions back, so the effect is not tied to the life of the section widget.
void installSampleDirectory() {
    SchoolDirectory::setSelectedSidProvider([] { return QStringLiteral("1"); });
    // Matches anywhere in "name surname number", ignoring case. "a100" finds three learners, since
    // the third has no number, and an empty query finds all four. The result is always a list,
    // possibly empty, and never nullopt.
    SchoolDirectory::setLearnerSearch([](QString q) -> QCoro::Task<std::optional<QList<LearnersModal>>> {
        QList<LearnersModal> out;
        for (const auto &l : sampleLearners())
            if ((l.name + QLatin1Char(' ') + l.surname + QLatin1Char(' ') + l.toelatingsnommer).contains(q, Qt::CaseInsensitive))
                out << l;
        co_return out;
    });
    // Only the query is used; the other three arguments are ignored, so each call returns all the
    // matches at once. A teacher matches on the full name or on afkorting, so "pb" finds the
    // second one.
    SchoolDirectory::setTeacherFetch([](QString, int, int, QString q) -> QCoro::Task<std::optional<QList<TeachersModel>>> {
        QList<TeachersModel> out;
        for (const auto &t : sampleTeachers())
            if (t.fullName.contains(q, Qt::CaseInsensitive) || t.afkorting.contains(q, Qt::CaseInsensitive))
                out << t;
        co_return out;
    });
}

// Returned without a parent. Each card gets its own, since a widget can sit in only one place.
QLabel *logoPlaceholder() {
    auto *l = new QLabel(QStringLiteral("Q"));
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("background: #E3F2FD; color: #3279B6; font-size: 48px; font-weight: 700; border-radius: 11px;"));
    return l;
}
} // namespace kit_c_gallery_detail

QWidget *buildKitCGallerySection() {
    using namespace kit_c_gallery_detail;
    // Comes first, so that the pickers below find the sample searches already in place.
    installSampleDirectory();
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("kitCGallery"));
    auto *root = new QVBoxLayout(w);
    root->setSpacing(16);

    // One controller per picker, so choosing in one leaves the others alone.
    auto *learnerCtrl = new KTextController({}, w);
    // The same widget appears twice: here with useModal off, and below with it on.
    root->addWidget(new LearnerAutoComplete({.controller = learnerCtrl, .label = QStringLiteral("Learner Name or Admission Number"),
                                             .required = true, .debounceMs = 300, .suffixIcon = {{0xef6b, [] {}}},
                                             .useModal = false}));
    auto *modalCtrl = new KTextController({}, w);
    root->addWidget(new LearnerAutoComplete(
        {.controller = modalCtrl, .label = QStringLiteral("Learner to Sign Out"), .debounceMs = 300, .useModal = true}));
    auto *teacherCtrl = new KTextController({}, w);
    root->addWidget(new TeacherAutoCompleteModal({.controller = teacherCtrl, .label = QStringLiteral("Teachers")}));

    auto *pick = new QPushButton(QStringLiteral("Find Learner"), w);
    QObject::connect(pick, &QPushButton::clicked, pick, [] {
        // The inner coroutine drops what the picker returns, leaving a plain task for
        // fireAndForget. It is called at once and its lambda object is gone before the picker
        // finishes, so it must not capture anything.
        fireAndForget([]() -> QCoro::Task<> { co_await KLearnerSearchPicker::pick({}); }(), QStringLiteral("gallery picker"));
    });
    root->addWidget(pick, 0, Qt::AlignLeft);

    auto *cards = new QHBoxLayout;
    using Lines = QList<QMap<QString, QString>>;
    // The Lines alias gives the nested braces a definite type: a list of maps, one map per line on
    // the card.
    cards->addWidget(new KCardName(KitColors::chosenGreen, Lines{{{"title", "Name"}, {"desc", "Thandi Mokoena"}}, {{"title", "Class"}, {"desc", "7B"}}},
                                   QString(), logoPlaceholder()));
    cards->addWidget(new KCardName(KitColors::red, Lines{{{"title", "Name"}, {"desc", "Sipho Dlamini"}}}, QString(), logoPlaceholder(),
                                   {.attendence = KitColors::red}));
    // A card with no lines at all, with its height and width set explicitly.
    cards->addWidget(new KCardName(KitColors::divider, {}, QString(), logoPlaceholder(), {.heightCard = 206, .widthCard = 156}));
    cards->addStretch();
    root->addLayout(cards);
    root->addWidget(new KStudentCard({.name = QStringLiteral("Lindi Dube"), .detail = QStringLiteral("lindi@school.test")}));
    root->addWidget(new KSmallStudentCard(KitColors::chosenGreen, [] {}, QStringLiteral("Thandi Mokoena")));
    root->addStretch();
    return w;
}
