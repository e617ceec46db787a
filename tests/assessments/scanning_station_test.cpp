// The scanning station with this build's camera scanner (one device, no pages), with a scanner
// that delivers pages or fails, "Finish & Upload All" reporting only what was uploaded, and the
// QR scan screen's desktop notice.
#include "answers_util.h"
#include "accessibility_audit.h"
#include "assessments_test_world.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <qcoro/qcorotimer.h>

#include "services/assessments/camera_scanner_service.h"
#include "views/assessments/qr_scan_screen.h"
#include "views/assessments/scanning_station_screen.h"

namespace scanning_station_test_detail {
// A scanner that delivers `pages` pages and completes when a scan starts, or fails where told.
class PagingScanner : public ScannerService {
public:
    int pages = 2;
    QString failOn;
    QList<ScannerSettings> started;
    std::shared_ptr<int> disposed = std::make_shared<int>(0); // outlives the scanner
    QCoro::Task<QList<ScannerDevice>> getAvailableScanners() override {
        check("list");
        QList<ScannerDevice> list{CameraScannerService::camera()};
        co_return list;
    }
    QCoro::Task<> selectScanner(ScannerDevice) override {
        check("select");
        co_return;
    }
    QCoro::Task<bool> isReady() override { co_return true; }
    QCoro::Task<> startScanning(ScannerSettings s, PageFn onPage, ErrorFn, CompleteFn onComplete) override {
        check("start");
        started << s;
        for (int i = 0; i < pages; ++i)
            onPage(ScannedPage{});
        onComplete();
        co_return;
    }
    QCoro::Task<> stopScanning() override { co_return; }
    QCoro::Task<> dispose() override {
        ++*disposed;
        co_return;
    }

private:
    void check(const char *step) {
        if (failOn == QLatin1String(step))
            throw std::runtime_error("device busy");
    }
};

// A scanner that keeps each scan's callbacks for the test to call, late or not.
class HeldScanner : public PagingScanner {
public:
    QList<PageFn> pages;
    QList<CompleteFn> completes;
    QCoro::Task<> startScanning(ScannerSettings, PageFn onPage, ErrorFn, CompleteFn onComplete) override {
        pages << onPage;
        completes << onComplete;
        co_return;
    }
};

// A scanner whose choice of a scanner named "Slow" answers only after the next one's: the
// service holds the scanner chosen last.
class SlowChoiceScanner : public PagingScanner {
public:
    QString active;
    QCoro::Task<QList<ScannerDevice>> getAvailableScanners() override {
        ScannerDevice slow = CameraScannerService::camera();
        slow.id = QStringLiteral("slow");
        slow.name = QStringLiteral("Slow");
        QList<ScannerDevice> list{slow, CameraScannerService::camera()};
        co_return list;
    }
    QCoro::Task<> selectScanner(ScannerDevice scanner) override {
        active = scanner.id;
        if (scanner.name == QLatin1String("Slow"))
            co_await QCoro::sleepFor(std::chrono::milliseconds(300));
    }
};
// A scanner whose first list, of none, answers only after the second, of one.
class SlowFirstListScanner : public PagingScanner {
public:
    int asked = 0;
    QCoro::Task<QList<ScannerDevice>> getAvailableScanners() override {
        if (++asked == 1) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(300));
            co_return QList<ScannerDevice>{};
        }
        QList<ScannerDevice> list{CameraScannerService::camera()};
        co_return list;
    }
};
} // namespace scanning_station_test_detail

using namespace scanning_station_test_detail;

TEST_F(AssessmentsTest, CameraStationScansUntilStoppedAndDeliversNothing) {
    ScanningStationScreen station("Algebra");
    EXPECT_EQ(station.titleText(), "Scanning Station - Algebra");
    ASSERT_TRUE(testutil::waitUntil([&] { return station.scannerBox() != nullptr; }));
    ASSERT_EQ(station.scanners().size(), 1);
    EXPECT_EQ(station.scanners()[0].toJson(),
              Json({{"id", "camera"}, {"name", "Device Camera"}, {"manufacturer", "Mobile"}, {"type", "virtual"}, {"isAvailable", true},
                    {"supportsADF", false}, {"supportsDuplex", false}}));
    EXPECT_EQ(station.scannerBox()->itemText(1), "Device Camera\nVIRTUAL • Mobile");
    EXPECT_EQ(station.visibleCards(), QStringList({"stationInfoCard", "stationSelectionCard"}));

    await(station.selectScanner(station.scanners()[0]));
    EXPECT_EQ(toastTexts(), QStringList{"Scanner Selected: Device Camera is ready to scan"});
    EXPECT_EQ(station.resolutionBox()->currentText(), "200 DPI");
    EXPECT_EQ(station.colorBox()->currentText(), "Grayscale");
    EXPECT_EQ(station.scanButton()->text(), "Start Scanning");

    await(station.startScanning());
    EXPECT_TRUE(station.isScanning());
    EXPECT_EQ(station.visibleCards(), QStringList({"stationInfoCard", "stationSelectionCard", "stationSettingsCard",
                                                   "stationControlsCard", "stationCurrentScanCard"}));
    EXPECT_FALSE(station.refreshButton()->isEnabled());
    EXPECT_FALSE(station.scannerBox()->isEnabled());
    EXPECT_FALSE(station.resolutionBox()->isEnabled());
    EXPECT_FALSE(station.colorBox()->isEnabled());
    EXPECT_EQ(station.scanButton()->text(), "Stop Scanning");

    QTest::mouseClick(station.scanButton(), Qt::LeftButton);
    ASSERT_TRUE(testutil::waitUntil([&] { return !station.isScanning(); }));
    EXPECT_TRUE(toastTexts().contains("Scanning Stopped: Scanning has been stopped"));
    EXPECT_EQ(station.pagesScanned(), 0);
    EXPECT_TRUE(station.scannedStudents().isEmpty());
    EXPECT_FALSE(station.finishButton()); // no scanned students, no finish button

    // Finishing with nothing scanned says so and keeps the station open.
    toaster.shown.clear();
    station.finishScanning();
    EXPECT_EQ(toastTexts(), QStringList{"Nothing Scanned: No scripts have been scanned, so nothing was uploaded."});
    EXPECT_FALSE(routes.contains("back"));
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(AssessmentsTest, DeliveredPagesAreListedButNeverReportedAsUploaded) {
    auto *scanner = new PagingScanner;
    std::unique_ptr<ScannerService> owned(scanner);
    ScannerServiceFactory::setForTests([&owned] { return std::move(owned); });
    auto station = std::make_unique<ScanningStationScreen>("Algebra");
    ASSERT_TRUE(testutil::waitUntil([&] { return station->scannerBox() != nullptr; }));
    await(station->selectScanner(station->scanners()[0]));
    station->resolutionBox()->setCurrentIndex(2);
    emit station->resolutionBox()->activated(2);
    emit station->colorBox()->activated(2);
    await(station->startScanning());
    ASSERT_EQ(scanner->started.size(), 1);
    EXPECT_EQ(scanner->started[0].toJson(), Json({{"resolution", 300}, {"colorMode", "blackAndWhite"}, {"autoRotate", true},
                                                 {"blankPageRemoval", false}, {"duplexScanning", false}, {"timeoutSeconds", 5}}));
    EXPECT_FALSE(station->isScanning());
    EXPECT_TRUE(toastTexts().contains("Scan Complete: 2 pages scanned"));
    ASSERT_EQ(station->scannedStudents().size(), 1);
    EXPECT_EQ(station->scannedStudents()[0].pageCount, 2);
    EXPECT_EQ(station->scanButton()->text(), "Scan Next Student");
    ASSERT_TRUE(station->finishButton());

    toaster.shown.clear();
    QTest::mouseClick(station->finishButton(), Qt::LeftButton);
    EXPECT_EQ(toastTexts(), QStringList{"Not Uploaded: 1 scanned student could not be uploaded: this station cannot upload scans yet."});
    EXPECT_FALSE(routes.contains("back"));

    // Failures of the service keep the station's state.
    toaster.shown.clear();
    scanner->failOn = "start";
    await(station->startScanning());
    scanner->failOn = "list";
    await(station->loadScanners());
    EXPECT_EQ(toastTexts(), QStringList({"Scan Error: Failed to start scanning: device busy", "Error: Failed to detect scanners: device busy"}));
    EXPECT_FALSE(station->isScanning());
    EXPECT_EQ(station->scanners().size(), 1);

    const std::shared_ptr<int> disposed = scanner->disposed;
    station.reset();
    ASSERT_TRUE(testutil::waitUntil([&] { return *disposed == 1; }));
}

// The station's cards are built again at each step: the control pressed from the keyboard went
// with them and the keyboard was left nowhere (Tab began again at the page's top). The control of
// the same name keeps it.
TEST_F(AssessmentsTest, TheStationKeepsTheKeyboardOnTheControlItRebuilds) {
    ScanningStationScreen station("Algebra");
    station.resize(800, 600);
    station.show();
    station.activateWindow();
    ASSERT_TRUE(testutil::waitUntil([&] { return station.scannerBox() != nullptr; }));
    station.scannerBox()->setFocus();
    QTest::keyClick(station.scannerBox(), Qt::Key_Down); // the camera, chosen from the keyboard
    ASSERT_TRUE(testutil::waitUntil([&] { return station.scanButton() != nullptr; }));
    EXPECT_EQ(station.focusWidget(), station.scannerBox());
    station.scanButton()->setFocus();
    QTest::keyClick(station.scanButton(), Qt::Key_Space); // "Start Scanning"
    ASSERT_TRUE(testutil::waitUntil([&] { return station.isScanning(); }));
    EXPECT_EQ(station.scanButton()->text(), "Stop Scanning");
    EXPECT_EQ(station.focusWidget(), station.scanButton());
    QTest::keyClick(station.scanButton(), Qt::Key_Space); // "Stop Scanning"
    ASSERT_TRUE(testutil::waitUntil([&] { return !station.isScanning(); }));
    EXPECT_EQ(station.focusWidget(), station.scanButton());
    EXPECT_EQ(station.scanButton()->text(), "Start Scanning");
}

TEST_F(AssessmentsTest, QrScanScreenShowsTheDesktopNotice) {
    QRScanScreen screen;
    auto *notice = screen.findChild<QLabel *>("qrScanNotice");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text(), "QR scanning is not available on desktop");
}

// The QR screen's notice stands on the page's light grey: it reads there at 4.5:1 or better (grey
// did at 3.4:1).
TEST_F(AssessmentsTest, TheScanNoticesReadOnThePage) {
    QRScanScreen screen;
    screen.resize(800, 600);
    screen.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(screen.findChild<QLabel *>("qrScanNotice")->isVisible());
    EXPECT_EQ(testutil::faintTexts(&screen).join("\n").toStdString(), "");
    // The scanning station's "Select Scanner" caption stands on its white card.
    ScanningStationScreen station("Algebra");
    station.resize(800, 600);
    station.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(testutil::faintTexts(&station).join("\n").toStdString(), "");
}

// A stopped scan's pages or end that arrive late are not the next learner's: they count nowhere,
// and the scan running now goes on with its own.
TEST_F(AssessmentsTest, AStoppedScansLatePagesAndEndCountIntoNoOtherScan) {
    auto *scanner = new HeldScanner;
    std::unique_ptr<ScannerService> owned(scanner);
    ScannerServiceFactory::setForTests([&owned] { return std::move(owned); });
    ScanningStationScreen station("Algebra");
    ASSERT_TRUE(testutil::waitUntil([&] { return station.scannerBox() != nullptr; }));
    await(station.selectScanner(station.scanners()[0]));
    await(station.startScanning());
    scanner->pages[0](ScannedPage{});
    await(station.stopScanning());
    ASSERT_EQ(station.scannedStudents().size(), 1); // the first learner: one page
    EXPECT_EQ(station.scannedStudents()[0].pageCount, 1);

    await(station.startScanning());
    ASSERT_EQ(scanner->pages.size(), 2);
    toaster.shown.clear();
    scanner->pages[0](ScannedPage{}); // the stopped scan, late
    scanner->pages[0](ScannedPage{});
    scanner->completes[0]();
    EXPECT_TRUE(station.isScanning());
    EXPECT_EQ(station.pagesScanned(), 0);
    EXPECT_EQ(station.scannedStudents().size(), 1);
    EXPECT_TRUE(toastTexts().isEmpty());

    scanner->pages[1](ScannedPage{});
    scanner->pages[1](ScannedPage{});
    scanner->pages[1](ScannedPage{});
    scanner->completes[1]();
    EXPECT_FALSE(station.isScanning());
    ASSERT_EQ(station.scannedStudents().size(), 2);
    EXPECT_EQ(station.scannedStudents()[1].pageCount, 3);
    EXPECT_TRUE(toastTexts().contains("Scan Complete: 3 pages scanned"));
}

// Two choices answered out of order: the station shows the scanner chosen last, the one the
// service holds, and says only that one is ready.
TEST_F(AssessmentsTest, TheScannerChosenLastIsTheOneShownSelected) {
    auto *scanner = new SlowChoiceScanner;
    std::unique_ptr<ScannerService> owned(scanner);
    ScannerServiceFactory::setForTests([&owned] { return std::move(owned); });
    ScanningStationScreen station("Algebra");
    ASSERT_TRUE(testutil::waitUntil([&] { return station.scanners().size() == 2; }));
    toaster.shown.clear();
    auto first = station.selectScanner(station.scanners()[0]);
    await(station.selectScanner(station.scanners()[1]));
    await(std::move(first));
    EXPECT_EQ(scanner->active, "camera");
    ASSERT_TRUE(station.selectedScanner());
    EXPECT_EQ(station.selectedScanner()->id, "camera");
    EXPECT_EQ(toastTexts(), QStringList{"Scanner Selected: Device Camera is ready to scan"});
}

// Refresh pressed while the first list is still on its way: the newest answer is the list shown,
// and the older one answered late neither empties it nor says that no scanner was found.
TEST_F(AssessmentsTest, AScannerListAnsweredLateDoesNotReplaceTheNewerOne) {
    auto *scanner = new SlowFirstListScanner;
    std::unique_ptr<ScannerService> owned(scanner);
    ScannerServiceFactory::setForTests([&owned] { return std::move(owned); });
    ScanningStationScreen station("Algebra");
    ASSERT_EQ(scanner->asked, 1);
    toaster.shown.clear();
    await(station.loadScanners());
    ASSERT_EQ(station.scanners().size(), 1);
    EXPECT_TRUE(testutil::waitForAnswers()); // the first answer arrives meanwhile
    EXPECT_EQ(station.scanners().size(), 1);
    EXPECT_FALSE(toastTexts().join("|").contains("No Scanners Found")) << toastTexts().join("|").toStdString();
    ASSERT_TRUE(station.scannerBox());
    EXPECT_EQ(station.scannerBox()->count(), 2); // the prompt and the one scanner
}

// The spinner shown while the scanners are listed had no name, so a screen reader met an unnamed
// element where the list goes.
TEST_F(AssessmentsTest, TheScannerListsSpinnerSaysWhatIsLoading) {
    auto *scanner = new SlowFirstListScanner;
    std::unique_ptr<ScannerService> owned(scanner);
    ScannerServiceFactory::setForTests([&owned] { return std::move(owned); });
    ScanningStationScreen station("Algebra");
    ASSERT_TRUE(testutil::waitUntil([&] { return station.findChild<QWidget *>("stationScannersLoading"); }));
    EXPECT_EQ(station.findChild<QWidget *>("stationScannersLoading")->accessibleName(), QStringLiteral("Loading scanners…"));
    EXPECT_TRUE(testutil::waitUntil([&] { return !station.findChild<QWidget *>("stationScannersLoading"); }));
}
