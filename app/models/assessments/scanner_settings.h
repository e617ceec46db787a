#pragma once
// The settings of one scan, and the colour modes a scanner offers (in the order offered).
#include <QList>
#include <QString>

#include "core/json.h"

enum class ColorMode { Grayscale, Color, BlackAndWhite };

struct ScannerSettings {
    int resolution = 200;                        // "resolution", dots per inch
    ColorMode colorMode = ColorMode::Grayscale;  // "colorMode": the value's name
    bool autoRotate = true;                      // "autoRotate"
    bool blankPageRemoval = false;               // "blankPageRemoval"
    bool duplexScanning = false;                 // "duplexScanning"
    int timeoutSeconds = 5;                      // "timeoutSeconds"

    static const QList<ColorMode> &colorModes();
    static QString colorModeName(ColorMode mode);  // "grayscale", "color", "blackAndWhite"
    static QString colorModeLabel(ColorMode mode); // "Grayscale", "Color", "Black & White"
    Json toJson() const;
    bool operator==(const ScannerSettings &) const = default;
};

// One page a scan delivered; it carries no content in this build.
struct ScannedPage {
    bool operator==(const ScannedPage &) const = default;
};
