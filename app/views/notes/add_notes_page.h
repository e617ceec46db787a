#pragma once
// The page on which a teacher writes one note for the learners chosen beforehand (the class
// controller's selected learners): category, title, due date, rich text and attachments. Save
// uploads the attachments one after another under the progress overlay, then hands the note
// to the class controller, which closes the page once the backend confirmed it.
#include <QWidget>
#include <qcoro/qcorotask.h>

class AttachmentSlotsPanel;
class KButton;
class KDropDown;
class KTextField;
class QLabel;
class RichTextBox;
class UploadRunner;

class AddNotesPageImproved : public QWidget {
    Q_OBJECT
public:
    explicit AddNotesPageImproved(QWidget *parent = nullptr);

    QCoro::Task<> handleSave();
    QCoro::Task<> pickDueDate();
    // Anything typed, picked or recorded that Save has not sent.
    bool hasUnsavedInput() const;
    // Back: asks before unsaved input is discarded.
    QCoro::Task<> leave();

    AttachmentSlotsPanel *attachments() const { return m_panel; }
    UploadRunner *runner() const { return m_runner; }
    QString progressText() const { return m_progressText; }
    bool isUploading() const { return m_uploading; }
    void setCategory(const QString &category);

private:
    void setUploading(bool on);
    static constexpr const char *kDefaultCategory = "General";
    QString m_category = QLatin1String(kDefaultCategory);
    QString m_initialDue;
    bool m_saving = false;
    bool m_handedOver = false; // the save has handed the note to the class controller
    bool m_saved = false;      // and it was confirmed (or kept to be sent)
    bool m_uploading = false;
    QString m_progressText;
    UploadRunner *m_runner = nullptr;
    KDropDown *m_categoryBox = nullptr;
    KTextField *m_title = nullptr;
    KTextField *m_dueDate = nullptr;
    RichTextBox *m_content = nullptr;
    AttachmentSlotsPanel *m_panel = nullptr;
    KButton *m_save = nullptr;
    QWidget *m_overlay = nullptr;
    QLabel *m_progress = nullptr;
};
