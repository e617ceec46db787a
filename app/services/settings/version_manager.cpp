#include "services/settings/version_manager.h"

#include "core/console.h"

namespace version_manager_detail {
struct State {
    std::optional<PackageInfo> info;
    QString version;
    QString build;
    std::function<PackageInfo()> reader;
};
State &state() {
    static State s;
    return s;
}
PackageInfo readPackageInfo() {
    auto &s = state();
    if (s.reader)
        return s.reader();
    return PackageInfo{QStringLiteral(QUORVALE_VERSION), QString::number(QUORVALE_BUILD_NUMBER)};
}
void initPackageInfo() {
    auto &s = state();
    if (s.info)
        return;
    s.info = readPackageInfo();
    if (s.version.isEmpty()) // a fall-back version already answered stays for the run
        s.version = s.info->version;
    s.build = s.info->buildNumber;
}
} // namespace version_manager_detail

void VersionManager::setPackageInfoReader(std::function<PackageInfo()> reader) {
    version_manager_detail::state().reader = std::move(reader);
}

void VersionManager::resetForTests() { version_manager_detail::state() = {}; }

QCoro::Task<QString> VersionManager::getVersion() {
    auto &s = version_manager_detail::state();
    if (!s.version.isEmpty())
        co_return QString(s.version); // a copy: co_return of a member would move it out
    try {
        version_manager_detail::initPackageInfo();
        if (s.version.isEmpty())
            co_return QString::fromLatin1(kFallbackVersion);
        co_return QString(s.version); // a copy: co_return of a member would move it out
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error reading version from package info: ") + QString::fromUtf8(e.what()));
        s.version = QString::fromLatin1(kFallbackVersion);
        co_return QString(s.version); // a copy: co_return of a member would move it out
    }
}

QCoro::Task<QString> VersionManager::getBuildNumber() {
    auto &s = version_manager_detail::state();
    if (!s.build.isEmpty())
        co_return QString(s.build);
    try {
        version_manager_detail::initPackageInfo();
        co_return s.build.isEmpty() ? QString::fromLatin1(kFallbackBuild) : QString(s.build);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error reading build number from package info: ") + QString::fromUtf8(e.what()));
        co_return QString::fromLatin1(kFallbackBuild);
    }
}
