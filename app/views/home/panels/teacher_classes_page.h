#pragma once
// "/teacherClasses": the signed-in teacher's classes of one class type at a time (Academic, Sport,
// Admin). A card opens the class in the class management page; a class can be deleted after a
// confirmation or merged into another class of the same type after two confirmations.
#include <QList>
#include <QSet>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "models/learners/classes_model.h"
#include "widgets/utils/keyboard_keeper.h"

class QLabel;
class QVBoxLayout;
class QHBoxLayout;

class TeacherClassesPage : public QWidget {
    Q_OBJECT
public:
    static QString router() { return QStringLiteral("/teacherClasses"); }
    struct ClassType {
        QString label;
        QString icon;
        QRgb colour;
        QString code; // the classType sent
    };
    static const QList<ClassType> &classTypes();

    explicit TeacherClassesPage(QWidget *parent = nullptr);

    int selectedType() const { return m_type; }
    bool isLoading() const { return m_loading; }
    QList<ClassesModel> classes() const { return m_classes; }

    QCoro::Task<> loadTeacherClasses();
    void onClassTypeChanged(int index);
    QCoro::Task<> openClassManagement(ClassesModel c);
    // The delete and merge flows; the answers of their dialogs come from the user.
    QCoro::Task<> showDeleteConfirmation(ClassesModel c);
    QCoro::Task<> showMergeDialog(ClassesModel source);
    QCoro::Task<> deleteClass(ClassesModel c);
    QCoro::Task<> mergeClasses(ClassesModel source, ClassesModel target);
    // Merge candidates: the page's classes other than the source, in list order.
    QList<ClassesModel> mergeCandidates(const ClassesModel &source) const;

private:
    void renderTypes();
    void renderClasses();
    void fillClasses();
    void removeShown(const QString &id);
    QWidget *classCard(const ClassesModel &c);

    int m_type = 0;
    bool m_loading = false;
    bool m_loadFailed = false; // the last load could not read the classes
    quint64 m_loadsAsked = 0; // calls of loadTeacherClasses so far
    QList<ClassesModel> m_classes;
    // Classes whose delete or merge is on its way: not offered or sent again until it ends.
    QSet<QString> m_changing;
    bool changing(const ClassesModel &c) const { return m_changing.contains(c.id); }
    QHBoxLayout *m_types = nullptr;
    QVBoxLayout *m_list = nullptr;
    KeyboardKeeper m_keyboard{this};
};
