#pragma once
// The face screens of this desktop: the live enrolment screen, which only says that enrolment from
// the camera is not available here, and the diagnostic face recognition test screen
// ("/debug/face-test"), which shows what the camera and the face detector report.
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <qcoro/qcorotask.h>

#include "services/media/face_embedding_service.h"
#include "services/media/face_enrollment_service.h"

class ICameraStreamController;
struct CameraFrame;
class QLabel;
class QPushButton;

class LiveFaceEnrollScreen : public QWidget {
    Q_OBJECT
public:
    // learnerName: FullName, else Name; "Learner" when both are empty.
    explicit LiveFaceEnrollScreen(const QString &learnerName, QWidget *parent = nullptr);
    ~LiveFaceEnrollScreen() override;
    QString title() const { return m_title; }

private:
    QString m_title;
    FaceDetectionService m_detection;
    std::shared_ptr<FaceEmbeddingService> m_embeddings = std::make_shared<FaceEmbeddingService>();
    std::shared_ptr<FaceEnrollmentService> m_enrollment = std::make_shared<FaceEnrollmentService>();
};

class FaceRecognitionTestScreen : public QWidget {
    Q_OBJECT
public:
    explicit FaceRecognitionTestScreen(QWidget *parent = nullptr);
    ~FaceRecognitionTestScreen() override;

    QCoro::Task<> init();
    QCoro::Task<> captureAndCompare();
    void reset();
    QString statusText() const;
    QString resultText() const;
    // The white spinner shown in the preview's place until the camera is initialised.
    bool previewWaiting() const;

    // The preview's picture: none until the camera's first picture has been shown.
    QPixmap previewPicture() const;

private:
    void showFrame(const CameraFrame &frame);

    std::shared_ptr<ICameraStreamController> m_camera;
    FaceDetectionService m_detection;
    std::shared_ptr<FaceEmbeddingService> m_embeddings = std::make_shared<FaceEmbeddingService>();
    bool m_capturing = false;
    bool m_hasReference = false;
    QLabel *m_status = nullptr;
    QLabel *m_result = nullptr;
    QLabel *m_preview = nullptr;
    QWidget *m_previewSpinner = nullptr;
    QPushButton *m_capture = nullptr;
};
