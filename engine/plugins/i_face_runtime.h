#pragma once
// The inference runtime behind face embeddings: an interpreter made from a model's bytes that
// turns one 1 x 112 x 112 x 3 input of reals into one 1 x 192 output, off the UI thread.
#include <QByteArray>
#include <QList>
#include <memory>
#include <qcoro/qcorotask.h>

class IFaceInterpreter {
public:
    virtual ~IFaceInterpreter() = default;
    // Fails with PluginError.
    virtual QCoro::Task<QList<float>> run(QList<float> input) = 0;
    virtual QCoro::Task<> close() = 0;
};

class IFaceRuntime {
public:
    static constexpr const char *kPluginName = "FaceRuntime";
    virtual ~IFaceRuntime() = default;
    // Fails with PluginError when the model cannot be read or the runtime is missing.
    virtual std::shared_ptr<IFaceInterpreter> createInterpreter(const QByteArray &model) = 0;
};
