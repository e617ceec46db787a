#pragma once
// The first marks page ("/MarksPage"): the selected class's subjects as tabs, four term chips,
// one collapsible tile per criterion of the selected subject and term with a mark field per
// learner, and "Save Marks", which sends every typed mark (grouped criteria included) and closes
// the page once the backend confirmed them. A class without subjects goes to mark setup.
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "models/learners/classes_model.h"
#include "models/learners/learners_modal.h"
#include "models/marks/subject_criterion_model.h"
#include "utils/gateway/sent_for.h"
#include "widgets/utils/keyboard_keeper.h"

class KButton;
class QLabel;
class QLineEdit;
class QScrollArea;
class QTabBar;
class QVBoxLayout;

class MarksPage : public QWidget {
    Q_OBJECT
public:
    explicit MarksPage(QWidget *parent = nullptr);

    QCoro::Task<> getSubjectCriteria(int index);
    QCoro::Task<> save();
    void tapTerm(int index);
    void tapSubject(int index);
    void setSearch(const QString &text);
    // Expands (or collapses) tile i; its fields are built on the first expansion.
    void toggleTile(int index);
    void collectChangedValues();
    // Back (the arrow, or the keyboard's back, which presses it): asks before typed marks that
    // are not saved go, then closes the page.
    QCoro::Task<> leave();

    bool isLoading() const { return m_loading; }
    int selectedTerm() const { return m_term; }
    int selectedSubject() const { return m_subject; }
    const QList<SubjectModal> &subjects() const { return m_subjects; }
    const Json &pendingMarks() const { return m_pending; }
    const QList<LearnersModal> &shownLearners() const { return m_learners; }
    QStringList tileTitles() const;
    // The fields of tile i the search shows, its lines not made yet made first.
    QList<QLineEdit *> fieldsOfTile(int index);
    QString fieldText(const QString &key) const { return m_fields.value(key); }

private:
    struct Tile {
        int criterionId = 0;
        QString description;
        std::optional<int> score;
        QStringList activities; // grouped: one chip per row
        bool grouped = false;
        QWidget *header = nullptr;
        QWidget *content = nullptr;
        // One line per learner of the class, in the class's order, made a batch at a time as the
        // open tile comes near the view (the first learners of the class so far); a search hides
        // the lines it does not find rather than building them again.
        QList<QWidget *> rows;
        // Under the lines made, the height of the lines still to come that the search shows, so the
        // page is as tall from the start and its scroll bar stays put as they are made.
        QWidget *reserve = nullptr;
        class QValidator *digits = nullptr;
        bool expanded = false;
    };
    QCoro::Task<> getSubjects();
    QCoro::Task<> askDiscard(int term, int subject);
    bool hasUnsavedMarks() const;
    void render();
    void buildTileContent(int index);
    // Makes the next lines of tile i, until `found` more of them are ones the search shows.
    void buildLines(int index, int found);
    // Makes the next lines of each open tile whose made lines end within two screens of the view.
    void fillOpenTiles();
    // The learners the search text finds (all for none), and which lines of an open tile show.
    void filterLearners(const QString &text);
    void showFoundRows(Tile &t) const;
    void reserveUnmade(Tile &t) const;
    void chainKeyboard();
    void onTyped(int tile, const QString &learnerId, QLineEdit *edit, const QString &text);

    QList<SubjectModal> m_subjects;
    QList<LearnersModal> m_allLearners;
    QList<LearnersModal> m_learners;
    QList<bool> m_found; // per learner of m_allLearners: in m_learners
    QList<Tile> m_tiles;
    QHash<QString, QString> m_fields; // "<criterion id>_<learner ID>" -> text
    Json m_pending = Json::object();
    QString m_savedMarks; // what the last confirmed save sent, while the page stays open after it
    int m_term = 0;
    int m_subject = 0;
    bool m_loading = true;
    bool m_saving = false;
    // The school and session the page was opened for: its learners and tasks are that school's.
    SentFor m_openedFor = SentFor::now();
    bool m_criteriaFailed = false; // the shown subject's tasks could not be read
    int m_generation = 0;
    bool m_fillDue = false;

    QLineEdit *m_search = nullptr;
    QTabBar *m_tabs = nullptr;
    QWidget *m_termRow = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_body = nullptr;
    // The term chips and tiles are built again for each load: the keyboard waits on the page and
    // goes back to the control of the same name (else Qt handed it on to Back).
    KeyboardKeeper m_bodyKeyboard{this};
    QVBoxLayout *m_bodyLayout = nullptr;
    QWidget *m_loadingBox = nullptr;
    QWidget *m_spinner = nullptr;
    QLabel *m_loadingLabel = nullptr;
    KButton *m_saveButton = nullptr;
};
