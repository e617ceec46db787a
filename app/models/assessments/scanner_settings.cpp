/*
 * Supplies the names, labels and offering order of the colour modes, and writes one scan's
 * settings as a JSON object in which the mode travels as its name, not its number.
 */
#include "models/assessments/scanner_settings.h"

const QList<ColorMode> &ScannerSettings::colorModes() {
    // Built once on the first call and shared afterwards, so the returned reference stays valid
    // for callers.
    static const QList<ColorMode> modes = {ColorMode::Grayscale, ColorMode::Color, ColorMode::BlackAndWhite};
    return modes;
}

QString ScannerSettings::colorModeName(ColorMode mode) {
    switch (mode) {
    case ColorMode::Grayscale: return QStringLiteral("grayscale");
    case ColorMode::Color: return QStringLiteral("color");
    case ColorMode::BlackAndWhite: return QStringLiteral("blackAndWhite");
    }
    // Reached only with a value outside the enumerators; the result is a null text.
    return {};
}

QString ScannerSettings::colorModeLabel(ColorMode mode) {
    switch (mode) {
    case ColorMode::Grayscale: return QStringLiteral("Grayscale");
    case ColorMode::Color: return QStringLiteral("Color");
    case ColorMode::BlackAndWhite: return QStringLiteral("Black & White");
    }
    return {};
}

Json ScannerSettings::toJson() const {
    Json j = Json::object();
    j["resolution"] = resolution;
    j["colorMode"] = colorModeName(colorMode);
    j["autoRotate"] = autoRotate;
    j["blankPageRemoval"] = blankPageRemoval;
    j["duplexScanning"] = duplexScanning;
    j["timeoutSeconds"] = timeoutSeconds;
    return j;
}
