#pragma once
// Turns a 112 x 112 face picture into a face embedding (192 reals) with the face network run by
// the inference runtime plug-in. The network file is read from the setting "face_model_path"
// (default "assets/models/mobilefacenet.tflite" beside the program); it is not shipped, and
// without it (or without a runtime) init leaves the service uninitialised with a console line.
#include <QImage>
#include <QList>
#include <memory>
#include <qcoro/qcorotask.h>

class IFaceInterpreter;

class FaceEmbeddingService {
public:
    static constexpr int kInputSide = 112;
    static constexpr int kEmbeddingSize = 192;
    static QString modelPath();

    // Safe to call repeatedly; never throws.
    QCoro::Task<> init();
    bool isInitialized() const { return m_interpreter != nullptr; }
    // Throws std::logic_error "FaceEmbeddingService.init() must be called before generateEmbedding()"
    // when uninitialised; passes the runtime's errors on.
    QCoro::Task<QList<float>> generateEmbedding(QImage face);
    QCoro::Task<> dispose();

    // Row by row, red, green, blue per pixel, each channel / 127.5 - 1.
    static QList<float> buildInput(const QImage &face);

private:
    std::shared_ptr<IFaceInterpreter> m_interpreter;
};

// The face detector of this desktop: unsupported, never reports a face.
class FaceDetectionService {
public:
    void init();
    void onCameraImage();
    void dispose() {}
    bool isSupported() const { return m_supported; }

private:
    bool m_initialized = false;
    bool m_supported = true;
    bool m_firstFrameLogged = false;
};
