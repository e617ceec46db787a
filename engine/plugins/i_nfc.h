#pragma once
// NFC reader: reads one tag at a time for one caller. A session polls for ISO 14443, ISO 15693
// and ISO 18092 tags and hands each tag's data to onTag: a map from technology name ("nfca",
// "nfcb", "nfcf", "nfcv", "isodep", "mifare") to that technology's map, whose "identifier" is a
// list of byte values. Reader errors go to onError.
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

#include "core/json.h"

class INfc {
public:
    static constexpr const char *kPluginName = "Nfc";
    virtual ~INfc() = default;
    // Fails with PluginError when there is no reader.
    virtual QCoro::Task<bool> isAvailable() = 0;
    // Fails with PluginError when there is no reader.
    virtual void startSession(std::function<void(const Json &tagData)> onTag,
                              std::function<void(const QString &error)> onError) = 0;
    // Ends the running session (if any), with an error message to show when not empty.
    // Fails with PluginError when there is no reader.
    virtual void stopSession(const QString &errorMessage = QString()) = 0;
};
