#include <gtest/gtest.h>

#include "platform_plugins.h"
#include "plugins/i_audio_player.h"
#include "plugins/i_browser.h"
#include "plugins/i_clipboard.h"
#include "plugins/i_cloud_core.h"
#include "plugins/i_cloud_identity.h"
#include "plugins/i_cloud_storage.h"
#include "plugins/i_connectivity.h"
#include "plugins/i_file_picker.h"
#include "plugins/i_file_saver.h"
#include "plugins/i_geolocation.h"
#include "plugins/i_local_auth.h"
#include "plugins/i_pdf_renderer.h"
#include "plugins/i_pdf_viewer.h"
#include "plugins/i_permissions.h"
#include "plugins/i_restart.h"
#include "plugins/i_secure_storage.h"
#include "plugins/i_share.h"
#include "plugins/i_updater.h"
#include "plugins/i_url_launcher.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "test_util.h"

namespace plugin_registry_test {
class Fixture : public ::testing::Test {
protected:
    void SetUp() override { Plugins::resetForTests(); }
    void TearDown() override { Plugins::resetForTests(); }
};

class FakeClipboard : public IClipboard {
public:
    void setText(const QString &t) override { value = t; }
    QString text() const override { return value; }
    QString value;
};
} // namespace plugin_registry_test

using PluginRegistry = plugin_registry_test::Fixture;

TEST_F(PluginRegistry, PlatformPluginsAreRegisteredInTheirFixedOrder) {
    registerPlatformPlugins({});
    EXPECT_EQ(Plugins::registeredNames(),
              (QStringList{"AudioPlayer", "Updater", "Connectivity", "FileSaver", "FilePicker", "CloudIdentity",
                           "CloudCore", "CloudStorage", "SecureStorage", "Geolocation", "LocalAuth", "PdfRenderer",
                           "Permissions", "Restart", "Share", "PdfViewer", "UrlLauncher"}));
    EXPECT_TRUE(Plugins::get<IAudioPlayer>() && Plugins::get<IUpdater>() && Plugins::get<IConnectivity>() &&
                Plugins::get<IFileSaver>() && Plugins::get<IFilePicker>() && Plugins::get<ICloudIdentity>() &&
                Plugins::get<ICloudCore>() && Plugins::get<ICloudStorage>() && Plugins::get<ISecureStorage>() &&
                Plugins::get<IGeolocation>() && Plugins::get<ILocalAuth>() && Plugins::get<IPdfRenderer>() &&
                Plugins::get<IPermissions>() && Plugins::get<IRestart>() && Plugins::get<IShare>() &&
                Plugins::get<IPdfViewer>() && Plugins::get<IUrlLauncher>());

    registerDeviceFacilities();
    const QStringList names = Plugins::registeredNames();
    ASSERT_EQ(names.size(), 28);
    EXPECT_EQ(names.mid(17), (QStringList{"Camera", "QrScanner", "BarcodeDecoder", "Nfc", "Recorder", "Clipboard", "Browser", "DocumentOpener",
                                          "VideoPlayer", "CameraStream", "PdfDocumentWriter"}));
}

TEST_F(PluginRegistry, AbsentIsNullAndAFakeReplacesInPlace) {
    EXPECT_EQ(Plugins::get<IClipboard>(), nullptr);
    registerDeviceFacilities();
    auto fake = std::make_shared<plugin_registry_test::FakeClipboard>();
    Plugins::registerPlugin<IClipboard>(fake);
    Plugins::get<IClipboard>()->setText("copied");
    EXPECT_EQ(fake->value, "copied");
    EXPECT_EQ(Plugins::registeredNames().indexOf("Clipboard"), 5);
    EXPECT_EQ(Plugins::registeredNames().size(), 11);
}

TEST_F(PluginRegistry, DesktopAnswersForMissingFacilities) {
    registerPlatformPlugins({});
    auto auth = Plugins::get<ILocalAuth>();
    EXPECT_FALSE(testutil::await(auth->canCheckBiometrics()));
    EXPECT_FALSE(testutil::await(auth->isDeviceSupported()));
    try {
        testutil::await(auth->authenticate("Unlock Quorvale", LocalAuthOptions{}));
        FAIL() << "authenticate should fail without a user check";
    } catch (const PluginError &e) {
        EXPECT_EQ(e.code(), PluginError::kUnavailable);
    }
    try {
        testutil::await(Plugins::get<ICloudCore>()->initializeApp(CloudOptions{}));
        FAIL() << "the cloud service has no desktop options";
    } catch (const PluginError &e) {
        EXPECT_EQ(e.code(), PluginError::kUnsupported);
    }
    EXPECT_FALSE(Plugins::get<ICloudCore>()->isInitialized());
    EXPECT_THROW(testutil::await(Plugins::get<ICloudStorage>()->downloadUrl("a/b.png")), PluginError);
}
