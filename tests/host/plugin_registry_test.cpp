/*
 * Exercises the process-wide plug-in registry: registration calls fill it with ready plug-ins and
 * with named places, and Plugins::get hands them out by interface type. A place is filled by a
 * shared PluginSupplier, which runs on the first get that needs it, so the tests count its runs
 * and compare the names before and after. The supplier is swapped between in-process registration,
 * a lambda that registers nothing and a real or broken shared library. Since the registry is
 * static state, each test starts and ends with a reset and then registers what it needs.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

#include "core/console.h"
#include "device_module.h"
#include "devices/device_plugins.h"
#include "platform_plugins.h"
#include "plugins/i_audio_player.h"
#include "plugins/i_barcode_decoder.h"
#include "plugins/i_browser.h"
#include "plugins/i_camera.h"
#include "plugins/i_camera_stream.h"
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
#include "plugins/i_pdf_document_writer.h"
#include "plugins/i_permissions.h"
#include "plugins/i_qr_scanner.h"
#include "plugins/i_recorder.h"
#include "plugins/i_restart.h"
#include "plugins/i_secure_storage.h"
#include "plugins/i_share.h"
#include "plugins/i_updater.h"
#include "plugins/i_url_launcher.h"
#include "plugins/i_video_player.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "test_util.h"

namespace plugin_registry_test {
// The registry outlives a single test. Resetting on both sides keeps plug-ins left by earlier code
// out of a test, and keeps this test's suppliers, some of which capture locals by reference, from
// being reachable after it ends.
class Fixture : public ::testing::Test {
protected:
    void SetUp() override { Plugins::resetForTests(); }
    void TearDown() override { Plugins::resetForTests(); }
};

// The value is public so that a test can check through its own pointer what was written through
// the registry.
class FakeClipboard : public IClipboard {
public:
    void setText(const QString &t) override { value = t; }
    QString text() const override { return value; }
    QString value;
};

// The device plug-ins supplied in-process (as the device module does), counting the supplies.
struct CountingDevices {
    // Atomic because the supply runs on whichever thread asks first, while the test thread reads
    // the count.
    std::atomic<int> runs{0};
    // The supplier captures this object by address, so the CountingDevices must still exist
    // whenever the supplier can run. The tests declare it first for that reason.
    std::shared_ptr<PluginSupplier> supplier() {
        return std::make_shared<PluginSupplier>([this] {
            ++runs;
            registerDevicePlugins();
        });
    }
};
} // namespace plugin_registry_test

using PluginRegistry = plugin_registry_test::Fixture;

TEST_F(PluginRegistry, PlatformPluginsAreRegisteredInTheirFixedOrder) {
    plugin_registry_test::CountingDevices devices;
    const auto supplier = devices.supplier();
    registerPlatformPlugins({}, supplier);
    // The names are complete before any supply has run: AudioPlayer is listed first although its
    // plug-in comes from the supplier, because its place is kept at registration.
    EXPECT_EQ(Plugins::registeredNames(),
              (QStringList{"AudioPlayer", "Updater", "Connectivity", "FileSaver", "FilePicker", "CloudIdentity",
                           "CloudCore", "CloudStorage", "SecureStorage", "Geolocation", "LocalAuth", "PdfRenderer",
                           "Permissions", "Restart", "Share", "PdfViewer", "UrlLauncher"}));
    registerDeviceFacilities(supplier);
    const QStringList names = Plugins::registeredNames();
    ASSERT_EQ(names.size(), 28);
    // The 17 platform names come first, so mid(17) leaves the 11 that registerDeviceFacilities
    // adds: 17 + 11 = 28.
    EXPECT_EQ(names.mid(17), (QStringList{"Camera", "QrScanner", "BarcodeDecoder", "Nfc", "Recorder", "Clipboard", "Browser", "DocumentOpener",
                                          "VideoPlayer", "CameraStream", "PdfDocumentWriter"}));

    // The first of these requests, IAudioPlayer, sets off the supply; the later ones find their
    // places already filled.
    EXPECT_TRUE(Plugins::get<IAudioPlayer>() && Plugins::get<IUpdater>() && Plugins::get<IConnectivity>() &&
                Plugins::get<IFileSaver>() && Plugins::get<IFilePicker>() && Plugins::get<ICloudIdentity>() &&
                Plugins::get<ICloudCore>() && Plugins::get<ICloudStorage>() && Plugins::get<ISecureStorage>() &&
                Plugins::get<IGeolocation>() && Plugins::get<ILocalAuth>() && Plugins::get<IPdfRenderer>() &&
                Plugins::get<IPermissions>() && Plugins::get<IRestart>() && Plugins::get<IShare>() &&
                Plugins::get<IPdfViewer>() && Plugins::get<IUrlLauncher>());
    EXPECT_TRUE(Plugins::get<ICamera>() && Plugins::get<IQrScanner>() && Plugins::get<IBarcodeDecoder>() &&
                Plugins::get<IRecorder>() && Plugins::get<IVideoPlayer>() && Plugins::get<ICameraStream>() &&
                Plugins::get<IPdfDocumentWriter>());
    // Supplied once, and the supply kept every place.
    EXPECT_EQ(devices.runs, 1);
    // The names were taken before the supply, so equality shows that the supplied plug-ins went
    // into their kept places and were not appended or reordered.
    EXPECT_EQ(Plugins::registeredNames(), names);

    // Places kept again for the same supplier after it ran leave its plug-ins in place.
    const auto camera = Plugins::get<ICamera>();
    registerDeviceFacilities(supplier);
    // Comparing pointers, not just non-null, shows that the same camera object survived the second
    // registration.
    EXPECT_EQ(Plugins::get<ICamera>(), camera);
    EXPECT_EQ(devices.runs, 1);
}

// The device plug-ins are registered only when first asked for (or when the host supplies them
// after its first frame), from whichever thread asks first, and only once.
TEST_F(PluginRegistry, DevicePluginsAreSuppliedOnceOnFirstRequest) {
    plugin_registry_test::CountingDevices devices;
    const auto supplier = devices.supplier();
    registerPlatformPlugins({}, supplier);
    registerDeviceFacilities(supplier);
    EXPECT_EQ(devices.runs, 0);
    EXPECT_FALSE(supplier->hasRun());
    // IUrlLauncher is registered directly, without a place that waits for the supplier, so asking
    // for it must not set off the supply.
    EXPECT_TRUE(Plugins::get<IUrlLauncher>());
    EXPECT_EQ(devices.runs, 0) << "a plug-in registered at once does not load the devices";

    std::atomic<int> found{0};
    std::vector<std::thread> askers;
    // Odd threads ask for ICameraStream, kept by registerDeviceFacilities, and even ones for
    // IAudioPlayer, kept by registerPlatformPlugins. That makes four of each, racing for one
    // supplier shared by both sets of places. A thread that loses the race must still get its
    // plug-in, not null.
    for (int i = 0; i < 8; ++i)
        askers.emplace_back([&found, i] {
            const bool present = i % 2 ? bool(Plugins::get<ICameraStream>()) : bool(Plugins::get<IAudioPlayer>());
            found += present ? 1 : 0;
        });
    // The threads hold a reference to found, so all must be joined before the total is read and
    // before the locals go away.
    for (auto &t : askers)
        t.join();
    EXPECT_EQ(found, 8);
    EXPECT_EQ(devices.runs, 1);
    EXPECT_TRUE(supplier->hasRun());
    // An explicit run after the supply has happened does nothing more: the count stays at 1 below.
    supplier->run();
    EXPECT_TRUE(Plugins::get<IGeolocation>());
    EXPECT_EQ(devices.runs, 1);
}

// A supply that registers nothing (a module that could not be loaded) leaves the plug-ins absent:
// null, asked for again without a new attempt; a supply that asks for its own plug-ins meanwhile
// sees them absent rather than waiting for itself.
TEST_F(PluginRegistry, AFailedSupplyLeavesThePluginsAbsent) {
    int runs = 0;
    bool askedInside = false;
    std::shared_ptr<ICamera> seenInside;
    const auto supplier = std::make_shared<PluginSupplier>([&] {
        ++runs;
        askedInside = true;
        // This get happens while the supply it would wait for is still running on the same thread.
        // Waiting here would never end, so null is the expected answer.
        seenInside = Plugins::get<ICamera>();
    });
    registerDeviceFacilities(supplier);
    EXPECT_EQ(Plugins::get<ICamera>(), nullptr);
    // A second interface of the same supplier must not start another attempt, hence one run after
    // two requests.
    EXPECT_EQ(Plugins::get<IPdfDocumentWriter>(), nullptr);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(askedInside);
    EXPECT_EQ(seenInside, nullptr);
    EXPECT_TRUE(Plugins::get<IClipboard>()) << "the plug-ins registered at once are unaffected";
    // The 11 names stay listed although the supply brought nothing: a name stands for a place, not
    // for a plug-in that is present.
    EXPECT_EQ(Plugins::registeredNames().size(), 11);
}

// The device module as the host loads it: the reason on the console when it is missing, broken or
// has no entry (the plug-ins stay absent, nothing crashes); the built module registers them all.
TEST_F(PluginRegistry, DeviceModuleLoadsOrSaysWhyNot) {
    QTemporaryDir dir;
    QFile notElf(dir.filePath("libdevices.so"));
    ASSERT_TRUE(notElf.open(QIODevice::WriteOnly));
    notElf.write("this is not an ELF file");
    // Closing flushes the buffered text, so the loader finds the written bytes and fails on their
    // content and not on an empty file.
    notElf.close();
    const struct {
        const char *label;
        QString path;
        const char *message;
    } cases[] = {
        {"missing", dir.filePath("data/libdevices.so"), "is missing"},
        {"not a library", dir.filePath("libdevices.so"), "cannot load the device module"},
        {"no entry", QStringLiteral(QUORVALE_NO_ENTRY_MODULE), "has no entry quorvale_devices_register"},
    };
    for (const auto &c : cases) {
        // Each case needs its own empty places; otherwise the camera would still be tied to the
        // supplier of the case before.
        Plugins::resetForTests();
        // The capture has to exist before the first get, since loading, and with it the message,
        // happens only on that request.
        Console::Capture console;
        const auto module = std::make_shared<DeviceModule>(c.path);
        registerDeviceFacilities(DeviceModule::supplier(module));
        EXPECT_EQ(Plugins::get<ICamera>(), nullptr) << c.label;
        // Only a fragment is compared because the full text varies with the case; the next check
        // then ties the console line to exactly this text.
        EXPECT_TRUE(module->errorText().contains(c.message)) << c.label << ": " << module->errorText().toStdString();
        EXPECT_TRUE(console.contains(QStringLiteral("Quorvale: ") + module->errorText())) << c.label;
    }

    Plugins::resetForTests();
    Console::Capture console;
    const auto module = std::make_shared<DeviceModule>(QStringLiteral(QUORVALE_DEVICE_MODULE));
    // Both registrations draw on the same module object, so errorText covers the loading for the
    // platform places as well as for the device ones.
    registerPlatformPlugins({}, DeviceModule::supplier(module));
    registerDeviceFacilities(DeviceModule::supplier(module));
    EXPECT_TRUE(Plugins::get<IAudioPlayer>() && Plugins::get<IGeolocation>() && Plugins::get<ICamera>() &&
                Plugins::get<IQrScanner>() && Plugins::get<IBarcodeDecoder>() && Plugins::get<IRecorder>() &&
                Plugins::get<IVideoPlayer>() && Plugins::get<ICameraStream>() && Plugins::get<IPdfDocumentWriter>())
        << module->errorText().toStdString();
    EXPECT_TRUE(module->errorText().isEmpty());
    // A successful load must be silent; the captured lines are printed if it is not.
    EXPECT_TRUE(console.lines().isEmpty()) << console.lines().join('\n').toStdString();
}

TEST_F(PluginRegistry, AbsentIsNullAndAFakeReplacesInPlace) {
    EXPECT_EQ(Plugins::get<IClipboard>(), nullptr);
    registerDeviceFacilities(std::make_shared<PluginSupplier>(registerDevicePlugins));
    auto fake = std::make_shared<plugin_registry_test::FakeClipboard>();
    Plugins::registerPlugin<IClipboard>(fake);
    // Writing through the registry and reading through the test's own pointer proves that the
    // registry hands out the fake itself.
    Plugins::get<IClipboard>()->setText("copied");
    EXPECT_EQ(fake->value, "copied");
    // Clipboard follows Camera, QrScanner, BarcodeDecoder, Nfc and Recorder, so its index is 5.
    // With the size still 11, the fake took over that place and was not added at the end.
    EXPECT_EQ(Plugins::registeredNames().indexOf("Clipboard"), 5);
    EXPECT_EQ(Plugins::registeredNames().size(), 11);
}

TEST_F(PluginRegistry, DesktopAnswersForMissingFacilities) {
    registerPlatformPlugins({}, std::make_shared<PluginSupplier>(registerDevicePlugins));
    auto auth = Plugins::get<ILocalAuth>();
    EXPECT_FALSE(testutil::await(auth->canCheckBiometrics()));
    EXPECT_FALSE(testutil::await(auth->isDeviceSupported()));
    try {
        // The failure arrives as an exception out of await. If none comes, FAIL records it and
        // leaves the test at once, so the later checks do not run.
        testutil::await(auth->authenticate("Unlock Quorvale", LocalAuthOptions{}));
        FAIL() << "authenticate should fail without a user check";
    } catch (const PluginError &e) {
        EXPECT_EQ(e.code(), PluginError::kUnavailable);
    }
    try {
        testutil::await(Plugins::get<ICloudCore>()->initializeApp(CloudOptions{}));
        FAIL() << "the cloud service has no desktop options";
    } catch (const PluginError &e) {
        // The code differs from the one for authentication: kUnsupported here, kUnavailable there.
        // Callers can tell the two apart, so both are pinned.
        EXPECT_EQ(e.code(), PluginError::kUnsupported);
    }
    EXPECT_FALSE(Plugins::get<ICloudCore>()->isInitialized());
    // Storage is asked after the failed initialisation and must answer with a PluginError; only
    // the type is checked, not the code.
    EXPECT_THROW(testutil::await(Plugins::get<ICloudStorage>()->downloadUrl("a/b.png")), PluginError);
}
