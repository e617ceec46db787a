/*
 * Loads the face network through the runtime plug-in and runs it on a picture to get a list of
 * floats of fixed length. The interpreter pointer is the embedding service's whole state: init()
 * fills it, generateEmbedding() throws while it is null, and dispose() empties it so that init()
 * can load again. The detector at the end only logs and looks at no frame.
 */
#include "services/media/face_embedding_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <stdexcept>

#include "core/console.h"
#include "core/settings.h"
#include "plugins/i_face_runtime.h"
#include "plugins/plugins.h"

QString FaceEmbeddingService::modelPath() {
    const QString path = Settings::get(QStringLiteral("face_model_path"), QStringLiteral("assets/models/mobilefacenet.tflite"));
    if (QDir::isAbsolutePath(path))
        return path;
    // A relative setting is resolved against the program's folder, so the working directory it was
    // started from does not matter.
    return QDir(QCoreApplication::applicationDirPath()).filePath(path);
}

QCoro::Task<> FaceEmbeddingService::init() {
    if (m_interpreter)
        co_return;
    try {
        QFile f(modelPath());
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error(("the face model could not be read: " + f.fileName()).toStdString());
        const QByteArray model = f.readAll();
        const auto runtime = Plugins::get<IFaceRuntime>();
        if (!runtime)
            throw std::runtime_error("no inference runtime is available");
        m_interpreter = runtime->createInterpreter(model);
    } catch (const std::exception &e) {
        m_interpreter.reset();
        Console::line(QStringLiteral("FaceEmbeddingService: init failed — ") + QString::fromUtf8(e.what()));
    }
}

QList<float> FaceEmbeddingService::buildInput(const QImage &face) {
    const QImage rgb = face.convertToFormat(QImage::Format_RGB888);
    QList<float> input;
    input.reserve(kInputSide * kInputSide * 3);
    for (int y = 0; y < kInputSide; ++y)
        for (int x = 0; x < kInputSide; ++x) {
            // The list always has 112 * 112 * 3 = 37632 values: a smaller picture is filled out
            // with black (-1 per channel), and of a larger one only the top left corner is read.
            const QRgb p = (x < rgb.width() && y < rgb.height()) ? rgb.pixel(x, y) : qRgb(0, 0, 0);
            input << float(qRed(p) / 127.5 - 1) << float(qGreen(p) / 127.5 - 1) << float(qBlue(p) / 127.5 - 1);
        }
    return input;
}

QCoro::Task<QList<float>> FaceEmbeddingService::generateEmbedding(QImage face) {
    // This copy keeps the interpreter object alive across the await, even if dispose() resets the
    // member meanwhile.
    const auto interpreter = m_interpreter;
    if (!interpreter)
        throw std::logic_error("FaceEmbeddingService.init() must be called before generateEmbedding()");
    QList<float> output = co_await interpreter->run(buildInput(face));
    // A shorter output is padded with zeros and a longer one cut, so callers can count on 192
    // values.
    output.resize(kEmbeddingSize, 0.0f);
    co_return output;
}

QCoro::Task<> FaceEmbeddingService::dispose() {
    const auto interpreter = m_interpreter;
    // Emptied before the await, so isInitialized() is false at once and a second dispose() has
    // nothing to close.
    m_interpreter.reset();
    if (interpreter)
        co_await interpreter->close();
}

void FaceDetectionService::init() {
    Console::line(QStringLiteral("FaceDetectionService: not supported on desktop"));
    m_supported = false;
}

void FaceDetectionService::onCameraImage() {
    if (m_firstFrameLogged)
        return;
    m_firstFrameLogged = true;
    Console::line(QStringLiteral(">>>>>> FACE_DEBUG: onCameraImage called"));
    Console::line(QStringLiteral(">>>>>> FACE_DEBUG: _isInitialized=%1, isSupported=%2")
                      .arg(m_initialized ? QStringLiteral("true") : QStringLiteral("false"),
                           m_supported ? QStringLiteral("true") : QStringLiteral("false")));
}
