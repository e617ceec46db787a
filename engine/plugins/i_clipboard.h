#pragma once
// The system clipboard (text only).
#include <QString>

class IClipboard {
public:
    static constexpr const char *kPluginName = "Clipboard";
    virtual ~IClipboard() = default;
    virtual void setText(const QString &text) = 0;
    virtual QString text() const = 0;
};
