/*
 * Converts a scanner description to and from JSON and gives it a display text. Its truth values
 * are read more strictly than those of the assessment records.
 */
#include "models/assessments/scanner_device.h"

#include "utils/type_util.h"

QString ScannerDevice::typeName(ScannerType type) {
    switch (type) {
    case ScannerType::Virtual: return QStringLiteral("virtual");
    }
    // Reached for a value without a case above; the result is a null QString.
    return {};
}

QString ScannerDevice::toString() const { return manufacturer + QLatin1Char(' ') + name; }

ScannerDevice ScannerDevice::fromJson(const Json &j) {
    ScannerDevice d;
    d.id = TypeUtil::toStr(TypeUtil::field(j, "id"), QString());
    d.name = TypeUtil::toStr(TypeUtil::field(j, "name"), QString());
    d.manufacturer = TypeUtil::toStr(TypeUtil::field(j, "manufacturer"), QString());
    // Only a JSON true counts: 1 and "true" both give false, as does a missing key.
    d.isAvailable = TypeUtil::field(j, "isAvailable") == Json(true);
    d.supportsADF = TypeUtil::field(j, "supportsADF") == Json(true);
    d.supportsDuplex = TypeUtil::field(j, "supportsDuplex") == Json(true);
    return d;
}

Json ScannerDevice::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["name"] = name;
    j["manufacturer"] = manufacturer;
    // Written for the receiver of the map; fromJson does not read it, so type keeps its initial
    // value there.
    j["type"] = typeName(type);
    j["isAvailable"] = isAvailable;
    j["supportsADF"] = supportsADF;
    j["supportsDuplex"] = supportsDuplex;
    return j;
}
