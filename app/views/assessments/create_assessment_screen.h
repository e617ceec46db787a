#pragma once
// "/assessments/create": a new assessment's class and subject (the teacher's classes and the
// chosen class's subjects), title, description, total marks, storage location and sections.
// "Create" stays disabled until a class and a subject are chosen; the screen closes only when the
// backend created the assessment, and keeps everything typed otherwise; Back (and closing the
// window) asks before a filled form goes.
#include <QList>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "models/learners/classes_model.h"
#include "services/assessments/assessment_service.h"
#include "widgets/utils/keyboard_keeper.h"

class LoadFailedView;
class AssessmentController;
class KButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

class CreateAssessmentScreen : public QWidget {
    Q_OBJECT
public:
    explicit CreateAssessmentScreen(QWidget *parent = nullptr);

    struct Section {
        QString name;
        int order = 0;
        int marks = 0;
        QString marksText; // as typed: checked on Create, never read as 0
    };
    const QList<Section> &sections() const { return m_sections; }
    QString storageType() const { return m_storageType; }
    bool createEnabled() const;
    // The request the form would send now (what "Create Assessment" hands to the controller).
    NewAssessment request() const;

    void addSection();
    void submit();
    // Something typed into the form (or a section added) that creating has not taken yet.
    bool hasInput() const;
    // Back: asks first while the form holds input, then closes the page.
    QCoro::Task<> leave();

private:
    QCoro::Task<> loadClasses();
    void forgetSchoolsClasses();
    QCoro::Task<> loadSubjects(QString classId);
    QCoro::Task<> create();
    void renderStorage();
    void updateCreateState();
    bool validate();

    AssessmentController *m_controller = nullptr;
    QComboBox *m_class = nullptr;
    QComboBox *m_subject = nullptr;
    QLabel *m_classHint = nullptr;
    LoadFailedView *m_classFailed = nullptr; // the classes or the class's subjects could not be read
    void showClassFailure(const QString &message);
    QLineEdit *m_title = nullptr;
    QLabel *m_titleError = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QLineEdit *m_total = nullptr;
    QLabel *m_totalError = nullptr;
    QLabel *m_sectionsError = nullptr;
    QComboBox *m_storage = nullptr;
    QLabel *m_storageHint = nullptr;
    QLabel *m_cloudBadge = nullptr;
    QPushButton *m_setupCloud = nullptr;
    QVBoxLayout *m_sectionsLayout = nullptr;
    QPushButton *m_addSection = nullptr;
    QWidget *m_lastSectionField = nullptr; // the last section's marks, where Tab goes on to the next one's name
    KButton *m_create = nullptr;
    QList<ClassesModel> m_classes;
    QList<SubjectModal> m_subjects;
    QList<Section> m_sections;
    QString m_storageType = QStringLiteral("server");
    bool m_creating = false;
    bool m_created = false;
    // "Create Assessment" pressed from the keyboard is off while the request is out: the keyboard
    // waits on the page meanwhile and goes back to it.
    KeyboardKeeper m_keyboard{this};
    int m_classLoad = 0;
    int m_subjectLoad = 0;
};
