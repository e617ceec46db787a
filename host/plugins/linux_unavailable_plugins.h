#pragma once
// Facilities this desktop build has no device or library for. Each answers the way a desktop
// without the facility should: availability questions say no, actions fail with PluginError
// ("unavailable", or "unsupported" for the cloud service, which has no desktop configuration).
#include "plugins/i_cloud_core.h"
#include "plugins/i_cloud_identity.h"
#include "plugins/i_cloud_storage.h"
#include "plugins/i_local_auth.h"
#include "plugins/i_nfc.h"
#include "plugins/i_pdf_renderer.h"
#include "plugins/plugin_error.h"

class LinuxCloudIdentity : public ICloudIdentity {
public:
    QCoro::Task<CloudUser> signInWithProvider(QString) override {
        throw PluginError::unavailable(QStringLiteral("Cloud sign-in"));
        co_return CloudUser{};
    }
    QCoro::Task<> signOut() override { co_return; }
    std::optional<CloudUser> currentUser() const override { return std::nullopt; }
};

// The cloud service has no options for the desktop, so starting it always fails.
class LinuxCloudCore : public ICloudCore {
public:
    QCoro::Task<> initializeApp(CloudOptions) override {
        throw PluginError(PluginError::kUnsupported,
                          QStringLiteral("the cloud service has no options configured for this platform"));
        co_return;
    }
    bool isInitialized() const override { return false; }
};

class LinuxCloudStorage : public ICloudStorage {
public:
    QCoro::Task<QString> downloadUrl(QString) override {
        throw PluginError::unavailable(QStringLiteral("Cloud file storage"));
        co_return QString();
    }
    QCoro::Task<QString> upload(QString, QByteArray, QString) override {
        throw PluginError::unavailable(QStringLiteral("Cloud file storage"));
        co_return QString();
    }
};

// No biometric or device-PIN check is offered to programs on this desktop.
class LinuxLocalAuth : public ILocalAuth {
public:
    QCoro::Task<bool> canCheckBiometrics() override { co_return false; }
    QCoro::Task<bool> isDeviceSupported() override { co_return false; }
    QCoro::Task<QStringList> availableBiometrics() override { co_return QStringList(); }
    QCoro::Task<bool> authenticate(QString, LocalAuthOptions) override {
        throw PluginError::unavailable(QStringLiteral("Local authentication"));
        co_return false;
    }
};

// No PDF rendering library in this build.
class LinuxPdfRenderer : public IPdfRenderer {
public:
    bool isAvailable() const override { return false; }
    QCoro::Task<int> pageCount(QByteArray) override {
        throw PluginError::unavailable(QStringLiteral("PDF rendering"));
        co_return 0;
    }
    QCoro::Task<RenderedPage> renderPage(QByteArray, int, double) override {
        throw PluginError::unavailable(QStringLiteral("PDF rendering"));
        co_return RenderedPage{};
    }
};

// No NFC reader on this desktop: every call to the facility fails.
class LinuxNfc : public INfc {
public:
    QCoro::Task<bool> isAvailable() override {
        throw PluginError::unavailable(QStringLiteral("NFC"));
        co_return false;
    }
    void startSession(std::function<void(const Json &)>, std::function<void(const QString &)>) override {
        throw PluginError::unavailable(QStringLiteral("NFC"));
    }
    void stopSession(const QString &) override { throw PluginError::unavailable(QStringLiteral("NFC")); }
};

