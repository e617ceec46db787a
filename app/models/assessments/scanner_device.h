#pragma once
// A document scanner a scanner service offers, and its kind. Only the device camera (a virtual
// scanner) exists in this build.
#include <QString>

#include "core/json.h"

enum class ScannerType { Virtual };

struct ScannerDevice {
    QString id;           // "id"
    QString name;         // "name"
    QString manufacturer; // "manufacturer"
    ScannerType type = ScannerType::Virtual; // "type": the value's name ("virtual")
    bool isAvailable = false;    // "isAvailable"
    bool supportsADF = false;    // "supportsADF"
    bool supportsDuplex = false; // "supportsDuplex"

    static QString typeName(ScannerType type);
    // The manufacturer, a blank and the name.
    QString toString() const;
    static ScannerDevice fromJson(const Json &j);
    Json toJson() const;
    bool operator==(const ScannerDevice &) const = default;
};
