#pragma once
// NFC: reads the identifier of a tag held to the reader.
#include <QString>
#include <qcoro/qcorotask.h>

class INfc {
public:
    static constexpr const char *kPluginName = "Nfc";
    virtual ~INfc() = default;
    virtual QCoro::Task<bool> isAvailable() = 0;
    // The tag's identifier as upper-case hex. Fails with PluginError when there is no reader.
    virtual QCoro::Task<QString> readTagId(int timeoutMs) = 0;
};
