#pragma once
// Enrols the faces of the school's learners in one pass from their photos: lists the learners
// with their enrolment state, searches them, enrols every learner not yet enrolled (with progress
// and Stop) and then starts a full face-data sync. Without a face model every enrolment fails;
// the page then says so instead of claiming success.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <memory>
#include <qcoro/qcorotask.h>

#include "models/learners/learners_modal.h"
#include "utils/gateway/sent_for.h"

class LoadFailedView;
class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTimer;

// What the page needs of face enrolment; the page owns one, tests hand in a fake.
class FaceEnroller {
public:
    virtual ~FaceEnroller() = default;
    virtual QCoro::Task<> init() = 0;
    // False when the face model could not be loaded: every enrolment then fails.
    virtual bool modelReady() const = 0;
    // The learners with face data at any school (read once for a whole list, off the window's thread).
    virtual QCoro::Task<QSet<qint64>> enrolledLearners() = 0;
    virtual QCoro::Task<bool> enrollFromPhoto(qint64 learnerId, qint64 sid, QString photoUrl) = 0;
    virtual QCoro::Task<> fullSync() = 0;
    virtual QCoro::Task<> dispose() = 0;
};

class FaceEnrollmentPage : public QWidget {
    Q_OBJECT
public:
    enum class EnrollStatus { NotEnrolled, Processing, Enrolled, Failed, NoPhoto, AddressRefused };

    // Without an enroller the page makes its own over the face enrolment service.
    explicit FaceEnrollmentPage(std::shared_ptr<FaceEnroller> enroller = {}, QWidget *parent = nullptr);
    ~FaceEnrollmentPage() override;

    QCoro::Task<> loadLearners();
    QCoro::Task<> enrollAll();
    void stopEnrolling();

    // The learner's photo on the assets host, with the session's token; empty without a school or
    // an admission number/ID.
    static QString photoUrl(const LearnersModal &learner);
    static QString displayName(const LearnersModal &learner);
    QList<LearnersModal> filteredLearners() const;
    EnrollStatus status(const QString &learnerId) const { return m_statuses.value(learnerId, EnrollStatus::NotEnrolled); }
    QString statusText(const QString &learnerId) const;
    bool isLoading() const { return m_loading; }
    bool isEnrolling() const { return m_enrolling; }
    int enrolledCount() const { return m_enrolledCount; }
    int failedCount() const { return m_failedCount; }
    int processedCount() const { return m_processed; }
    int passTotal() const { return m_total; }
    bool rowSpinnerTurning() const;

private:
    void recountEnrolled();
    void rebuild(); // showState() and showRows()
    void showState(); // the counts, the button, the progress and the summary
    void showRows();
    void showRow(const QString &learnerId);
    void showStatusOn(QStandardItem *item) const;
    void spinWhileProcessing(); // the row spinner turns while a learner is being enrolled
    static qint64 passSid();

    std::shared_ptr<FaceEnroller> m_enroller;
    QList<LearnersModal> m_learners;
    SentFor m_learnersFor; // the session and school m_learners were read for
    QHash<QString, EnrollStatus> m_statuses;
    bool m_loading = true;
    bool m_loadFailed = false; // the newest read of the learners was refused or got no answer
    bool m_enrolling = false;
    bool m_passRunning = false; // a stopped pass may still be finishing its current learner
    bool m_modelMissing = false;
    bool m_passDone = false;
    int m_enrolledCount = 0;
    int m_failedCount = 0;
    int m_processed = 0;
    int m_total = 0;
    int m_passEnrolled = 0;
    QString m_search;

    QLabel *m_badge = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_already = nullptr;
    QLabel *m_summary = nullptr;
    QPushButton *m_button = nullptr;
    char16_t m_buttonMark = 0; // the mark the button shows: a face, or a stop mark while enrolling
    QLineEdit *m_searchField = nullptr;
    QProgressBar *m_progress = nullptr;
    QWidget *m_busy = nullptr; // the spinner while the learners are read
    LoadFailedView *m_failed = nullptr;
    QListView *m_list = nullptr;
    QStandardItemModel *m_model = nullptr;
    QMultiHash<QString, int> m_rowOf; // a learner's id -> their rows in m_model
    QTimer *m_spinTimer = nullptr;
    int m_spinAngle = 0;
};
