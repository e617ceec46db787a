#pragma once
// The running application's version and build number, read once per run from the package
// information, with fixed fall-backs ("1.9.62", "434").
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

struct PackageInfo {
    QString version;
    QString buildNumber;
};

class VersionManager {
public:
    static constexpr const char *kFallbackVersion = "1.9.62";
    static constexpr const char *kFallbackBuild = "434";

    static QCoro::Task<QString> getVersion();
    static QCoro::Task<QString> getBuildNumber();

    // Where the package information comes from (tests: a reader that throws, or other values).
    static void setPackageInfoReader(std::function<PackageInfo()> reader);
    static void resetForTests();
};
