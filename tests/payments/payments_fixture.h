#pragma once
// The payments test world: a signed-in parent of school 77, the Pay Now deployment settings, and a
// URL launcher that records what it is asked to open.
#include <QByteArray>
#include <QLabel>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <memory>

#include "accessibility_audit.h"
#include "backend_test.h"
#include "core/settings.h"
#include "plugins/i_url_launcher.h"
#include "plugins/plugins.h"
#include "recording_url_launcher.h"


using testutil::LocalZone;

class PaymentsTest : public BackendTest {
public:
    static constexpr const char *kVendorKey = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    static constexpr const char *kServiceKey = "f1e2d3c4-b5a6-4978-8a9b-0c1d2e3f4a5b";
    static constexpr const char *kPayNowPage = "https://paynow.example.test/site/paynow.aspx";

protected:

    void SetUp() override {
        BackendTest::SetUp();
        signIn();
        Settings::setOverride(QStringLiteral("netcash_vendor_key"), QString::fromLatin1(kVendorKey));
        Settings::setOverride(QStringLiteral("netcash_paynow_url"), QString::fromLatin1(kPayNowPage));
        launcher = std::make_shared<RecordingUrlLauncher>();
        Plugins::registerPlugin<IUrlLauncher>(launcher);
    }
    void TearDown() override {
        Plugins::resetForTests();
        BackendTest::TearDown();
    }
    // No console line holds the session token or a key.
    void expectNoSecretsLogged() {
        for (const QString &secret : {QString::fromLatin1(kToken), QString::fromLatin1(kVendorKey), QString::fromLatin1(kServiceKey),
                                      QStringLiteral("paynow.example.test")})
            EXPECT_FALSE(consoleHasSecret(secret)) << secret.toStdString();
    }

    std::shared_ptr<RecordingUrlLauncher> launcher;
};
