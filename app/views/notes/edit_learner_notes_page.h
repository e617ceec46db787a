#pragma once
// The editor of one stored learner note: title, category, due date, short description, rich
// text, removing the media it has and attaching new media. "Update Note" uploads the new files
// one after another, then sends the whole note; the page closes with true once the backend
// confirmed it. Leaving with any change asks first.
#include <QStringList>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/notes/learner_notes_model.h"
#include "utils/gateway/sent_for.h"

class AttachmentSlotsPanel;
class KButton;
class KDropDown;
class KTextField;
class QVBoxLayout;
class RichTextBox;
class UploadRunner;

class EditLearnerNotesPage : public QWidget {
    Q_OBJECT
public:
    explicit EditLearnerNotesPage(LearnerNotesModel note, QWidget *parent = nullptr);

    // Every editable value; two equal snapshots mean nothing was changed.
    struct Snapshot {
        QString title, description, category, dueDate, content;
        QList<QStringList> existing; // images, PDFs, voice notes, video links, teacher videos
        bool operator==(const Snapshot &o) const = default;
    };
    Snapshot snapshot() const;
    bool hasUnsavedChanges() const;
    // The leave rule: true when the page may close (no changes, or the user discards them).
    QCoro::Task<bool> confirmDiscardChanges();
    QCoro::Task<> leave();
    QCoro::Task<> saveNote();
    QCoro::Task<> pickDueDate();
    void removeExisting(int kind, int index);

    UploadRunner *runner() const { return m_runner; }
    AttachmentSlotsPanel *attachments() const { return m_panel; }
    const QList<QStringList> &existing() const { return m_existing; }
    static std::optional<QString> extractYouTubeVideoId(const QString &link);
    // Opens the video's watch address; false (nothing opened) when the link holds no video id.
    static bool openVideoLink(const QString &link);

private:
    // Opened at another school or in another session than the one now current: said, and true.
    bool openedElsewhere() const;
    void buildExistingMedia();
    LearnerNotesModel m_note;
    QString m_category;
    QString m_due;
    QList<QStringList> m_existing;
    bool m_contentUnread = false; // the stored rich text could not be read into the editor
    Snapshot m_initial;
    // The new media entries the last confirmed update carried (they are no unsaved change).
    std::optional<QString> m_savedMedia;
    bool m_saving = false;
    SentFor m_openedFor = SentFor::now(); // the session and school the note was opened at
    bool m_leaveWhenAnswered = false; // Back pressed while the update was out
    bool m_updated = false; // an update was confirmed (or kept to be sent) on this visit
    UploadRunner *m_runner = nullptr;
    KTextField *m_title = nullptr;
    KDropDown *m_categoryBox = nullptr;
    KTextField *m_dueDate = nullptr;
    KTextField *m_description = nullptr;
    RichTextBox *m_content = nullptr;
    QWidget *m_existingBox = nullptr;
    QVBoxLayout *m_existingLayout = nullptr;
    AttachmentSlotsPanel *m_panel = nullptr;
    KButton *m_save = nullptr;
};
