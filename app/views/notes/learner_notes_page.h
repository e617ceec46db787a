#pragma once
// One learner's notes, newest due date first, with a category filter and a sort order. Each
// note shows its details, media and rich text; staff and parents may add a personalised note
// and staff may open a note in the editor.
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "models/notes/learner_notes_model.h"
#include "widgets/utils/keyboard_keeper.h"

class CardListFrame;
class LearnerNotesController;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

class LearnerNotesPage : public QWidget {
    Q_OBJECT
public:
    explicit LearnerNotesPage(QString learnerId, QWidget *parent = nullptr);
    ~LearnerNotesPage() override;

    void setCategory(const QString &category);
    void setNewestFirst(bool newest);
    QList<LearnerNotesModel> shownNotes() const;
    bool isLearner() const { return m_isLearner; }
    bool canEdit() const { return m_canEdit; }
    QCoro::Task<> reload();
    QCoro::Task<> editNote(LearnerNotesModel note);
    QCoro::Task<> addPersonalisedNote(LearnerNotesModel note);

private:
    void rebuild();
    QWidget *card(const LearnerNotesModel &note);
    QWidget *failedView(bool aboveNotes, const QString &message);
    QString m_learnerId;
    LearnerNotesController *m_controller = nullptr;
    bool m_isLearner = false;
    bool m_canEdit = false;
    QString m_category = QStringLiteral("All");
    bool m_newestFirst = true;
    QLabel *m_chip = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_header = nullptr;
    CardListFrame *m_frame = nullptr; // the loading, failure and empty texts above the cards
    QList<LearnerNotesModel> m_shown; // the notes the cards show, in order
    QString m_openedId;               // the note whose control opened the page or dialog on top
    // The cards are built again at every load and filter: the keyboard stays on its note's control.
    KeyboardKeeper m_keyboard{nullptr};
};
