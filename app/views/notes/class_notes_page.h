#pragma once
// Notes of one teacher or one class, newest due date first, with a category filter and a sort
// order. Administrators edit every note, teachers their own; everyone but a learner may add a
// personalised note.
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/notes/learner_notes_model.h"
#include "utils/gateway/sent_for.h"
#include "widgets/utils/keyboard_keeper.h"

class CardListFrame;
class QScrollArea;
class QVBoxLayout;

class ClassNotesPage : public QWidget {
    Q_OBJECT
public:
    ClassNotesPage(std::optional<int> teacherId, std::optional<int> classId, QString title, QWidget *parent = nullptr);

    // Only the newest load's reply is shown: an earlier one answered late changes nothing.
    QCoro::Task<> loadNotes();
    void setCategory(const QString &category);
    void setNewestFirst(bool newest);
    QList<LearnerNotesModel> filteredAndSortedNotes() const;
    static bool canEditNote(const LearnerNotesModel &note);
    // The media text's items: split at ",", trimmed, empty items and "0" dropped.
    static QStringList mediaItems(const QString &media);
    // The media grid's items: those of `media` that the note's voice-note, video-link and
    // teacher-video lists (or, without such a list, the media text's entries of that kind) do not
    // name (those have their own sections).
    static QStringList gridItems(const LearnerNotesModel &note);
    QCoro::Task<> editNote(LearnerNotesModel note);
    QCoro::Task<> showAddPersonalizedNoteDialog(LearnerNotesModel note);
    bool isLoading() const { return m_loading; }

private:
    void rebuild();
    QWidget *card(const LearnerNotesModel &note);
    QWidget *failedView(bool aboveNotes, const QString &message);
    // A personalised note was added to the note: its "Add Personalized Note" goes with the reload,
    // and the keyboard on it (left to the rebuild it went to another note's, where Space opened the
    // dialog for that note) moves to another control of the same note, else onto the list.
    void keyboardOffAddButton(const QString &noteId);
    std::optional<int> m_teacherId, m_classId;
    bool m_loading = true;
    bool m_loadFailed = false; // the newest load was refused or got no answer
    quint64 m_loadsAsked = 0;
    QList<LearnerNotesModel> m_notes;
    SentFor m_notesFor; // the session and school m_notes were read for
    // m_notes were read for another session or school than the one now current: they are dropped
    // (the page says they could not be loaded, with Retry) and true is answered.
    bool dropNotesFromBefore();
    QString m_category = QStringLiteral("All");
    bool m_newestFirst = true;
    QScrollArea *m_scroll = nullptr;
    // Loading, failed or nothing to show, above the notes' cards, built a batch at a time: two
    // thousand built at once held the window for seconds at every load, filter and sort.
    CardListFrame *m_frame = nullptr;
    QList<LearnerNotesModel> m_shown; // the notes the cards are built from
    QString m_openedId;               // the note whose control opened a page or dialog over this one
    // The cards are built again at every load and filter: the keyboard stays on its note's control.
    KeyboardKeeper m_keyboard{nullptr};
};
