#pragma once
// The still-picture dialog: the camera's live view with "Take picture" (Enter) and "Cancel"
// (Escape). The picture is the frame on view when "Take picture" is pressed, as JPEG.
#include <QByteArray>
#include <QDialog>
#include <QVideoFrame>
#include <memory>

class QCamera;
class QCameraDevice;
class QLabel;
class QMediaCaptureSession;
class QPushButton;
class QVideoSink;

class CameraPictureDialog : public QDialog {
    Q_OBJECT
public:
    explicit CameraPictureDialog(QWidget *parent = nullptr);
    ~CameraPictureDialog() override;

    // Starts the camera into the live view; a failure shows in the view (the user can cancel).
    void startCamera(const QCameraDevice &device);
    // The frames shown; tests feed it directly.
    QVideoSink *sink() const { return m_sink; }
    // The picture taken, JPEG; empty unless the dialog was accepted.
    QByteArray picture() const { return m_jpeg; }
    QPushButton *takeButton() const { return m_take; }
    QString viewText() const;
    // How long the dialog waits for the camera's first picture before it says none came.
    static constexpr int kFirstFrameLimitMs = 10000;

private:
    void frameArrived(const QVideoFrame &frame);
    void repaintView();
    void takePicture();
    void showProblem(const QString &text);
    void showCameraFailure(const QString &frameworkText);

    QVideoSink *m_sink = nullptr;
    QLabel *m_view = nullptr;
    QPushButton *m_take = nullptr;
    QPushButton *m_cancel = nullptr;
    QVideoFrame m_last;
    bool m_repaintPending = false;
    bool m_sawFrame = false;
    bool m_problemShown = false;
    QByteArray m_jpeg;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QCamera> m_camera;
};
