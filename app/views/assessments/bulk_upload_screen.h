#pragma once
// "/assessments/bulk-upload": one PDF holding a whole class's scripts (each led by a QR cover
// sheet) is checked, uploaded with its real progress, and the backend's splitting job is then
// read every 2 s until it ends (or the screen closes), with its results per learner.
#include <QString>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "plugins/i_file_picker.h"
#include "widgets/utils/keyboard_keeper.h"

class ClockTimer;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

class BulkUploadScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kMaxFileBytes = 104857600; // 100 MiB, itself accepted
    static constexpr int kPollMs = 2000;
    // An upload the backend took without a processing job to follow: the file stays chosen.
    static constexpr const char *kNoJobText = "The server did not start processing the PDF. Please try again.";
    // An upload that went out whole and got no reply in time: the school may be processing it, so
    // it is not told as failed; the file stays chosen and nothing is sent again by itself.
    static constexpr const char *kNoReplyText = "No reply came in time: the PDF may have been uploaded and may be processing. "
                                                "Please check the learners' scripts before uploading it again.";
    // Status reads in a row that got no answer or were refused before the screen says so and stops
    // asking; Retry asks again for the same job.
    static constexpr int kMaxUnreadStatus = 3;
    static constexpr const char *kStatusUnreadText =
        "The processing status could not be read. The upload is kept: press Retry to check it again.";

    BulkUploadScreen(int assessmentId, QString assessmentTitle, QWidget *parent = nullptr);

    // "512 B", "1.5 KB", "100.0 MB".
    static QString formatFileSize(qint64 bytes);
    // Why a picked file cannot be sent (empty, not a PDF, a PDF that cannot be opened); empty
    // when it can.
    static QString fileProblem(const PickedFile &file);

    QCoro::Task<> selectFile();
    QCoro::Task<> uploadFile();
    QCoro::Task<> checkProcessingStatus();

    // What the screen shows, for tests.
    QString titleText() const;
    std::optional<PickedFile> selectedFile() const { return m_file; }
    bool isUploading() const { return m_uploading; }
    // The chosen PDF is being opened to be checked (on a worker), before it is taken or sent.
    bool isChecking() const { return m_checking; }
    bool isProcessing() const { return m_processing; }
    bool isPolling() const;
    double uploadProgress() const { return m_progress; }
    std::optional<Json> processingStatus() const { return m_status; }
    QString statusTitle() const; // empty without a status
    // The last reads of the job's status failed: the screen says so and offers Retry.
    bool isStatusUnread() const { return m_statusUnread; }
    QPushButton *retryStatusButton() const { return m_retryStatus; }
    QStringList resultLines() const;
    QPushButton *chooseButton() const { return m_choose; }
    QPushButton *startButton() const { return m_start; }

private:
    void render();
    void setUploadProgress(double fraction);
    void startStatusPolling();
    void stopStatusPolling();
    QWidget *fileCard();
    QWidget *uploadProgressCard();
    QWidget *processingStatusCard();
    QWidget *resultsCard();
    QWidget *statusUnreadCard();
    void retryStatus();

    int m_assessmentId;
    QString m_title;
    QLabel *m_titleLabel = nullptr;
    QVBoxLayout *m_dynamic = nullptr;
    QPushButton *m_choose = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_retryStatus = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_progressText = nullptr;
    std::optional<PickedFile> m_file;
    bool m_uploading = false;
    bool m_checking = false;
    double m_progress = 0;
    std::optional<qint64> m_jobId;
    bool m_processing = false;
    bool m_checkRunning = false;
    int m_unreadInRow = 0;      // status reads in a row that failed or were refused
    bool m_statusUnread = false; // so many that the screen stopped asking
    ClockTimer *m_statusTimer = nullptr;
    std::optional<Json> m_status;
    std::optional<qint64> m_statusJob; // the job m_status is of
    KeyboardKeeper m_keyboard{this}; // the keyboard stays on a control built again
};
