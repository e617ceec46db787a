#pragma once
// Identifies a learner by a code seen by the camera: frames of the picture stream are decoded,
// a code repeated within 4 seconds is ignored, an accepted code beeps and goes to the caller's
// handler (the scanner stays open and re-arms 2 seconds after the handler returns) or, with
// only onScanned, closes the scanner with the code as its result. On this desktop the body is a
// placeholder and the camera starts only when the application is resumed or the camera flipped.
#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "plugins/i_barcode_decoder.h"
#include "plugins/i_camera_stream.h"

class QLineEdit;

class UniversalLearnerScanner : public QWidget {
    Q_OBJECT
public:
    using Handler = std::function<void(const QString &)>;
    using AsyncHandler = std::function<QCoro::Task<>(QString)>;
    enum class Lifecycle { Detached, Resumed, Inactive, Hidden, Paused };

    struct Options {
        Handler onScanned;       // required: closes the scanner with the code
        Handler onIdentified;    // every accepted code; the scanner stays open
        AsyncHandler onScannedAsync; // awaited for every accepted code; takes precedence
        bool enableFace = false; // no effect on this desktop
        bool enableNfc = false;  // no effect on this desktop
        QString title;
        bool showAppBar = true;
        // A field for codes typed (or sent by a keyboard-wedge reader): Enter hands the code
        // over as if the camera had read it; one typed while a code is being handled waits
        // for the scanner to re-arm.
        bool typedCodes = false;
    };

    explicit UniversalLearnerScanner(Options options, QWidget *parent = nullptr);
    ~UniversalLearnerScanner() override;

    // The scanner titled "Scan" as the paged list's scan icon opens it.
    static void openForSearch(Handler onScanned);

    static constexpr qint64 kRepeatWindowUs = 4000000;
    static constexpr int kRearmMs = 2000;
    // A short tone of our own (120 ms at 1760 Hz), in the application's resources.
    static constexpr const char *kBeepAsset = ":/assets/audio/scan_beep.wav";

    // The NV21 input for the recogniser built from a YUV 4:2:0 frame; none with fewer than three planes.
    static std::optional<Nv21Picture> buildInputImage(const CameraFrame &frame, int sensorOrientation);

    // Steps a test (or the lifecycle) drives.
    QCoro::Task<> handleIdentified(QString code);
    QCoro::Task<> detectBarcode(CameraFrame frame);
    QCoro::Task<> initCamera();
    QCoro::Task<> flipCamera();
    void handleLifecycle(Lifecycle state);

    bool isProcessing() const { return m_processing; }
    QLineEdit *codeField() const { return m_codeField; }
    void submitTypedCode();
    bool hasCamera() const { return m_camera != nullptr; }
    std::optional<CameraDescription> currentCamera() const { return m_current; }
    bool faceEnabled() const { return false; }
    bool nfcEnabled() const { return false; }

private:
    void startStream();
    QCoro::Task<> releaseCamera();
    QCoro::Task<> playBeep();

    Options m_o;
    std::shared_ptr<ICameraStreamController> m_camera;
    std::optional<CameraDescription> m_current;
    // Each start, flip and pause of the camera takes a turn: a start or flip overtaken while it
    // waits (paused, resumed again, flipped) stops there, so no second camera is left running.
    int m_cameraTurn = 0;
    std::shared_ptr<IBarcodeDecoder> m_recogniser;
    bool m_detecting = false;
    bool m_processing = false;
    QString m_lastCode;
    qint64 m_lastAcceptedUs = 0; // 1 January 1970: the first code is always accepted
    QLineEdit *m_codeField = nullptr;
    QStringList m_typedWaiting; // typed while a code was handled, oldest first
};
