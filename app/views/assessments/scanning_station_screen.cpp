/*
 * Runs a scanning session: pick a scanner, scan one student's pages at a time, and collect the
 * finished scripts in a list. The cards are rebuilt by render() from the members, so a method
 * changes state first and renders afterwards. Work on the scanner service runs in coroutines that
 * outlast a click and may outlast the page; each checks after waiting that the page still exists,
 * and counters let it tell whether its answer is still wanted. A scan ends through completion, a
 * stop or a failed start, and whichever comes first closes the run for the others.
 */
#include "views/assessments/scanning_station_screen.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/async.h"
#include "routes/page_registry.h"
#include "services/app_navigation.h"
#include "services/assessments/scanner_service.h"
#include "views/assessments/assessment_snack.h"
#include "views/assessments/assessment_ui.h"
#include "views/assessments/station_kit.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"

namespace scanning_station_screen_detail {
// The title is a route argument; a page opened without one is headed "Scanning Station -
// Assessment".
QWidget *build(const RouteCtx &c) {
    return new ScanningStationScreen(c.argString(QStringLiteral("assessmentTitle"), QStringLiteral("Assessment")));
}
const PageRegistry::Add route(QStringLiteral("/assessments/scanning-station"), &build);

constexpr char16_t kScanner = 0xe329;
constexpr char16_t kRefresh = 0xe5d5;
constexpr char16_t kCheckCircle = 0xe86c;
constexpr char16_t kStop = 0xe047;
constexpr char16_t kCloud = 0xe2c3;
constexpr char16_t kError = 0xe000;
constexpr char16_t kPending = 0xef64;
const QColor kRed{0xF4, 0x43, 0x36};

QLabel *bold(const QString &t) { return StationKit::label(t, QStringLiteral("font-weight: bold; font-size: 16px;")); }
// Callers keep a null QString for "nothing was thrown" and test isNull(), so the text of a caught
// exception is what marks the failure.
QString errorText(const std::exception &e) { return QString::fromUtf8(e.what()); }
} // namespace scanning_station_screen_detail

ScanningStationScreen::ScanningStationScreen(QString assessmentTitle, QWidget *parent)
    : QWidget(parent), m_title(std::move(assessmentTitle)), m_service(ScannerServiceFactory::create()) {
    setObjectName(QStringLiteral("scanningStationScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The pill sits in the app bar and not among the cards, so it is made once and only shown or
    // hidden by render(). It must exist before the first render(), as must m_cards, which
    // scrollBody fills in.
    m_pill = new QFrame;
    m_pill->setObjectName(QStringLiteral("scanningPill"));
    m_pill->setStyleSheet(QStringLiteral("#scanningPill { background: %1; border-radius: 12px; }").arg(AssessmentUi::hex(AssessmentUi::fillUnderWhite(AssessmentUi::kGreen))));
    auto *pillRow = new QHBoxLayout(m_pill);
    pillRow->setContentsMargins(10, 4, 10, 4);
    pillRow->addWidget(StationKit::spinner(14, Qt::white));
    pillRow->addWidget(AssessmentUi::label(QStringLiteral("Scanning..."), QStringLiteral("color: white; font-weight: bold;")));
    m_pill->hide();
    auto *bar = new PlainAppBar(QStringLiteral("Scanning Station - ") + m_title, true, {m_pill}, this);
    m_titleLabel = bar->titleLabel();
    outer->addWidget(bar);
    auto *scroll = StationKit::scrollBody(&m_cards, 16, 16, this);
    outer->addWidget(scroll, 1);
    render();
    fireAndForget(loadScanners(), QStringLiteral("load scanners"));
}

ScanningStationScreen::~ScanningStationScreen() {
    if (m_service) {
        // The service lives on until its own dispose has finished.
        std::shared_ptr<ScannerService> service(m_service.release());
        // The pointer is handed over as a parameter, not captured: a coroutine keeps its
        // parameters in its own frame, while the captures of this temporary lambda would be gone
        // at the end of the statement.
        fireAndForget([](std::shared_ptr<ScannerService> s) -> QCoro::Task<> { co_await s->dispose(); }(service),
                      QStringLiteral("dispose scanner service"));
    }
}

QString ScanningStationScreen::titleText() const { return m_titleLabel ? m_titleLabel->text() : QString(); }

// Resolution, colour mode and duplex come from the members; the rest is fixed for each scan. With
// blank page removal off, a script's empty backs are not asked to be dropped. The values are taken
// when a scan starts, and the boxes that change them are disabled while it runs.
ScannerSettings ScanningStationScreen::settings() const {
    ScannerSettings s;
    s.resolution = m_resolution;
    s.colorMode = m_colorMode;
    s.autoRotate = true;
    s.blankPageRemoval = false;
    s.duplexScanning = m_duplex;
    s.timeoutSeconds = 5;
    return s;
}

// Refresh stays enabled while a list is loading, so several calls can be waiting at once. Each
// takes the next number: if calls 3 and 4 are out, the answer to 3 no longer equals m_listAsked
// and is dropped, and the spinner stays until 4 comes back.
QCoro::Task<> ScanningStationScreen::loadScanners() {
    namespace d = scanning_station_screen_detail;
    QPointer<ScanningStationScreen> alive(this);
    const quint64 asked = ++m_listAsked;
    m_loading = true;
    render();
    QString error;
    QList<ScannerDevice> list;
    try {
        list = co_await m_service->getAvailableScanners();
    } catch (const std::exception &e) {
        error = d::errorText(e);
    }
    if (!alive || asked != m_listAsked)
        co_return; // a newer list was asked for meanwhile (Refresh): its answer is the one shown
    m_loading = false;
    if (!error.isNull()) {
        // m_scanners was not touched, so a failed refresh brings back the list shown before it.
        render();
        AssessmentSnack::failure(QStringLiteral("Error"), QStringLiteral("Failed to detect scanners: ") + error);
        co_return;
    }
    // The selection is left alone even if the chosen scanner is absent from the new list; the box
    // then falls back to its "Select Scanner" entry.
    m_scanners = list;
    render();
    if (list.isEmpty())
        AssessmentSnack::warning(QStringLiteral("No Scanners Found"),
                                 QStringLiteral("Please check that your scanner is connected and drivers are installed."));
}

// The scanner is taken by value, since a refresh may replace m_scanners while this waits. The call
// is refused during a scan, as the box is disabled then as well.
QCoro::Task<> ScanningStationScreen::selectScanner(std::optional<ScannerDevice> scanner) {
    namespace d = scanning_station_screen_detail;
    QPointer<ScanningStationScreen> alive(this);
    if (!scanner || m_scanning)
        co_return;
    const quint64 asked = ++m_selectAsked;
    QString error;
    bool ready = false;
    try {
        co_await m_service->selectScanner(*scanner);
        // Checked between the two waits too: the next line reads m_service, a member of a page
        // that may have been closed during the first.
        if (!alive)
            co_return;
        ready = co_await m_service->isReady();
    } catch (const std::exception &e) {
        error = d::errorText(e);
    }
    if (!alive || asked != m_selectAsked)
        co_return; // another scanner was chosen meanwhile: the service holds that one, and its answer decides
    if (!error.isNull()) {
        // m_selected still holds the earlier scanner, or none, and the box has already moved to
        // the one just picked. Building it again puts it back on the earlier entry.
        render();
        AssessmentSnack::failure(QStringLiteral("Error"), QStringLiteral("Failed to select scanner: ") + error);
        co_return;
    }
    // Both are set together, only after the service has answered both questions: m_selected brings
    // up the settings card and m_ready the scan button.
    m_selected = scanner;
    m_ready = ready;
    render();
    AssessmentSnack::success(QStringLiteral("Scanner Selected"), scanner->name + QStringLiteral(" is ready to scan"));
}

// Returns as soon as a scan is running or no scanner is ready, so a second press cannot start
// another run. The wait below covers only the start; a scan that started reports its end through
// onComplete.
QCoro::Task<> ScanningStationScreen::startScanning() {
    namespace d = scanning_station_screen_detail;
    QPointer<ScanningStationScreen> alive(this);
    if (m_scanning || !m_ready)
        co_return;
    m_scanning = true;
    // Cleared here as well as in closeStudent(), because a start that failed leaves its pages
    // uncounted and they must not go to the next student.
    m_pagesScanned = 0;
    // The number names this scan. If it is run 5, its end moves the counter to 6 and the next scan
    // is 7, so a page or completion still arriving for 5 matches neither.
    const quint64 run = ++m_scanRun;
    render();
    QPointer<ScanningStationScreen> self(this);
    // The service can outlive the page while it is being disposed of, so the callbacks hold a
    // guarded pointer and not a bare one, along with the number of their own run.
    ScannerService::PageFn onPage = [self, run](const ScannedPage &) {
        if (self)
            self->onPageScanned(run);
    };
    // The station has nothing to do with a scan error of its own beyond what the scan reports at its end.
    ScannerService::ErrorFn onError = [](const QString &) {};
    ScannerService::CompleteFn onComplete = [self, run] {
        if (self)
            self->onScanComplete(run);
    };
    QString error;
    try {
        co_await m_service->startScanning(settings(), onPage, onError, onComplete);
    } catch (const std::exception &e) {
        error = d::errorText(e);
    }
    // Without an error the run belongs to onScanComplete() or stopScanning(). An error that
    // arrives after one of those has closed the run is dropped too, as the student has already
    // been dealt with.
    if (!alive || error.isNull() || run != m_scanRun)
        co_return;
    m_scanning = false;
    // Closes the failed run, so that a late page or completion from it finds another number. No
    // student is added, since closeStudent() is not called here.
    ++m_scanRun;
    render();
    AssessmentSnack::failure(QStringLiteral("Scan Error"), QStringLiteral("Failed to start scanning: ") + error);
}

// Asks the service first and changes the page only once it has agreed: when the stop fails,
// m_scanning stays true and the Stop button remains to be pressed again.
QCoro::Task<> ScanningStationScreen::stopScanning() {
    namespace d = scanning_station_screen_detail;
    QPointer<ScanningStationScreen> alive(this);
    QString error;
    try {
        co_await m_service->stopScanning();
    } catch (const std::exception &e) {
        error = d::errorText(e);
    }
    if (!alive)
        co_return;
    if (!error.isNull()) {
        AssessmentSnack::failure(QStringLiteral("Error"), QStringLiteral("Failed to stop scanning: ") + error);
        co_return;
    }
    // The scan may have completed by itself during the wait. onScanComplete() has then added the
    // student and given its message, and a second one would contradict it.
    if (!m_scanning)
        co_return;
    m_scanning = false;
    ++m_scanRun; // what the stopped scan still delivers is dropped
    // Pages that came in before the stop are kept as a student, and before render() so that the
    // new row shows at once.
    closeStudent();
    render();
    AssessmentSnack::warning(QStringLiteral("Scanning Stopped"), QStringLiteral("Scanning has been stopped"));
}

// Only counts. The page is not rendered, since no card shows the running number; it is used when
// the scan ends.
void ScanningStationScreen::onPageScanned(quint64 run) {
    if (m_scanning && run == m_scanRun)
        ++m_pagesScanned;
}

void ScanningStationScreen::onScanComplete(quint64 run) {
    // Makes completion count once: a repeated call finds m_scanning false, and one from an earlier
    // scan brings an old number.
    if (!m_scanning || run != m_scanRun)
        return;
    m_scanning = false;
    ++m_scanRun;
    // Copied first, because closeStudent() sets the count back to 0 and the message would then say
    // "0 pages scanned".
    const int pages = m_pagesScanned;
    closeStudent();
    render();
    AssessmentSnack::success(QStringLiteral("Scan Complete"), QString::number(pages) + QStringLiteral(" pages scanned"));
}

// The pages of a finished scan are one learner's script, waiting to be uploaded.
void ScanningStationScreen::closeStudent() {
    // A scan that ended before its first page adds no student and uses up no number.
    if (m_pagesScanned <= 0)
        return;
    // The counter and the list grow together, one step for each script: the second scan with 4
    // pages becomes "Student 2", 4 pages, pending.
    ++m_studentsScanned;
    m_students.append(ScannedStudent{QStringLiteral("Student ") + QString::number(m_studentsScanned), m_pagesScanned,
                                     QStringLiteral("pending")});
    m_pagesScanned = 0;
}

void ScanningStationScreen::finishScanning() {
    // Set just before leaving the page, so a second press while it is still on screen does not go
    // back twice.
    if (m_finished)
        return;
    int uploaded = 0;
    for (const ScannedStudent &s : m_students)
        if (s.status == QLatin1String("uploaded"))
            ++uploaded;
    // Has to come before the comparison below: with no students that would be 0 < 0, which is
    // false, and the page would report a complete upload.
    if (m_students.isEmpty()) {
        AssessmentSnack::warning(QStringLiteral("Nothing Scanned"), QStringLiteral("No scripts have been scanned, so nothing was uploaded."));
        return;
    }
    if (uploaded < m_students.size()) {
        const int waiting = int(m_students.size()) - uploaded;
        AssessmentSnack::failure(QStringLiteral("Not Uploaded"),
                                 QString::number(waiting) + QStringLiteral(" scanned student") + (waiting == 1 ? QString() : QStringLiteral("s")) +
                                     QStringLiteral(" could not be uploaded: this station cannot upload scans yet."));
        return;
    }
    m_finished = true;
    AssessmentSnack::success(QStringLiteral("Upload Complete"),
                             QStringLiteral("All ") + QString::number(m_studentsScanned) + QStringLiteral(" students uploaded successfully"));
    AppNavigation::back();
}

// The object names in the order shown. The stretch at the end of the layout is an item without a
// widget and is passed over.
QStringList ScanningStationScreen::visibleCards() const {
    QStringList out;
    for (int i = 0; i < m_cards->count(); ++i)
        if (QWidget *w = m_cards->itemAt(i)->widget())
            out << w->objectName();
    return out;
}

// Builds the whole column anew from the members. Whatever must survive, such as the chosen scanner
// or resolution, therefore lives in a member and not in a widget. The keyboard position is noted
// before the old widgets go and restored after the new ones are in place.
void ScanningStationScreen::render() {
    m_keyboard.note();
    // Cleared before the widgets they point to. The card builders set them again, and a pointer
    // whose control is not built this time stays null: m_scannerBox while loading, for one.
    m_scannerBox = nullptr;
    m_resolutionBox = nullptr;
    m_colorBox = nullptr;
    m_scanButton = nullptr;
    m_refresh = nullptr;
    m_finish = nullptr;
    LayoutReset::clear(m_cards);
    m_pill->setVisible(m_scanning);
    m_cards->addWidget(infoCard());
    m_cards->addWidget(selectionCard());
    // The cards appear as the session moves on: settings once a scanner is chosen, controls once
    // it is ready, the progress card only during a scan, and the student list from the first
    // script on.
    if (m_selected)
        m_cards->addWidget(settingsCard());
    if (m_ready)
        m_cards->addWidget(controlsCard());
    if (m_scanning)
        m_cards->addWidget(currentScanCard());
    if (!m_students.isEmpty())
        m_cards->addWidget(studentsCard());
    m_cards->addStretch(1);
    m_keyboard.restore();
}

QWidget *ScanningStationScreen::infoCard() {
    namespace d = scanning_station_screen_detail;
    QVBoxLayout *col = nullptr;
    QWidget *card = StationKit::card(&col, QColor(0xE3, 0xF2, 0xFD));
    card->setObjectName(QStringLiteral("stationInfoCard"));
    auto *head = new QHBoxLayout();
    head->addWidget(AssessmentUi::iconLabel(d::kScanner, AssessmentUi::kBlue, 24));
    head->addWidget(d::bold(QStringLiteral("Direct Scanner Integration")), 1);
    col->addLayout(head);
    // The bullets are not ASCII, so the lines are decoded as UTF-8.
    for (const char *line : {"Scan student assessments one-by-one with automatic QR detection.", "• Select your scanner (USB or Network)",
                             "• Place assessment with QR coversheet face-up", "• Click \"Scan Next Student\"",
                             "• System automatically groups pages by student"})
        col->addWidget(StationKit::label(QString::fromUtf8(line)));
    return card;
}

QWidget *ScanningStationScreen::selectionCard() {
    namespace d = scanning_station_screen_detail;
    QVBoxLayout *col = nullptr;
    QWidget *card = StationKit::card(&col);
    card->setObjectName(QStringLiteral("stationSelectionCard"));
    auto *head = new QHBoxLayout();
    head->addWidget(d::bold(QStringLiteral("Scanner Selection")), 1);
    m_refresh = new QToolButton;
    m_refresh->setObjectName(QStringLiteral("stationRefresh"));
    m_refresh->setAccessibleName(QStringLiteral("Refresh scanner list"));
    m_refresh->setToolTip(QStringLiteral("Refresh scanner list"));
    m_refresh->setIcon(MaterialIcons::icon(d::kRefresh, AssessmentUi::kBlue, 22));
    m_refresh->setAutoRaise(true);
    m_refresh->setEnabled(!m_scanning);
    connect(m_refresh, &QToolButton::clicked, this, [this] { fireAndForget(loadScanners(), QStringLiteral("load scanners")); });
    head->addWidget(m_refresh);
    col->addLayout(head);
    // While loading, and again when the list is empty, the card ends early, without the box and
    // without the "Scanner ready" line.
    if (m_loading) {
        auto *loading = StationKit::spinner(28, AssessmentUi::kBlue);
        loading->setObjectName(QStringLiteral("stationScannersLoading"));
        loading->setAccessibleName(QStringLiteral("Loading scanners…"));
        col->addWidget(loading, 0, Qt::AlignHCenter);
        return card;
    }
    if (m_scanners.isEmpty()) {
        auto *box = new QFrame;
        box->setObjectName(QStringLiteral("noScannersBox"));
        box->setStyleSheet(QStringLiteral("#noScannersBox { border: 1px solid %1; border-radius: 8px; }").arg(AssessmentUi::hex(AssessmentUi::kOrange)));
        auto *inner = new QVBoxLayout(box);
        inner->addWidget(AssessmentUi::iconLabel(d::kScanner, AssessmentUi::kOrange, 48), 0, Qt::AlignHCenter);
        auto *title = StationKit::label(QStringLiteral("No scanners detected"), QStringLiteral("font-weight: bold;"));
        title->setAlignment(Qt::AlignCenter);
        inner->addWidget(title);
        auto *hint = StationKit::label(QStringLiteral("Make sure:\n• Scanner is powered on and connected\n• Scanner driver is installed\n"
                                                      "• Dynamsoft Service is running"));
        hint->setAlignment(Qt::AlignCenter);
        inner->addWidget(hint);
        col->addWidget(box);
        return card;
    }
    col->addWidget(StationKit::label(QStringLiteral("Select Scanner"), QStringLiteral("color: %1;").arg(KitColors::mutedText.name())));
    m_scannerBox = new QComboBox;
    m_scannerBox->setObjectName(QStringLiteral("stationScannerBox"));
    m_scannerBox->setAccessibleName(QStringLiteral("Select Scanner"));
    m_scannerBox->setMinimumHeight(52); // room for an entry's two lines
    m_scannerBox->addItem(QStringLiteral("Select Scanner"));
    int current = 0;
    // The placeholder holds entry 0, so scanner i sits at entry i + 1: the third scanner, i = 2,
    // is entry 3. The match is by id, as a refresh replaces the device objects.
    for (int i = 0; i < m_scanners.size(); ++i) {
        const ScannerDevice &s = m_scanners[i];
        m_scannerBox->addItem(MaterialIcons::icon(d::kScanner, AssessmentUi::kBlue, 20),
                              s.name + QStringLiteral("\n") + ScannerDevice::typeName(s.type).toUpper() + QStringLiteral(" • ") + s.manufacturer);
        if (m_selected && m_selected->id == s.id)
            current = i + 1;
    }
    // The placeholder can be shown but not picked. The cast holds for a QComboBox's default model,
    // and the check leaves the entry enabled if the model is ever another kind.
    if (auto *model = qobject_cast<QStandardItemModel *>(m_scannerBox->model()))
        model->item(0)->setEnabled(false);
    m_scannerBox->setCurrentIndex(current);
    m_scannerBox->setEnabled(!m_scanning);
    // activated comes only from the user's choice, so the setCurrentIndex() above does not select
    // a scanner at each render(). It also comes when the same entry is picked again, which selects
    // that scanner once more. The index is turned back with index - 1, and the placeholder's 0 is
    // refused.
    connect(m_scannerBox, &QComboBox::activated, this, [this](int index) {
        if (index >= 1 && index <= m_scanners.size())
            fireAndForget(selectScanner(m_scanners[index - 1]), QStringLiteral("select scanner"));
    });
    col->addWidget(m_scannerBox);
    if (m_selected) {
        auto *ok = new QFrame;
        ok->setObjectName(QStringLiteral("scannerReadyBox"));
        ok->setStyleSheet(QStringLiteral("#scannerReadyBox { background: #E8F5E9; border-radius: 8px; }"));
        auto *row = new QHBoxLayout(ok);
        row->addWidget(AssessmentUi::iconLabel(d::kCheckCircle, AssessmentUi::kGreen, 20));
        row->addWidget(StationKit::label(QStringLiteral("Scanner ready"), QStringLiteral("font-weight: bold;")), 1);
        col->addWidget(ok);
    }
    return card;
}

QWidget *ScanningStationScreen::settingsCard() {
    namespace d = scanning_station_screen_detail;
    QVBoxLayout *col = nullptr;
    QWidget *card = StationKit::card(&col);
    card->setObjectName(QStringLiteral("stationSettingsCard"));
    col->addWidget(d::bold(QStringLiteral("Scanner Settings")));
    auto *resRow = new QHBoxLayout();
    resRow->addWidget(StationKit::label(QStringLiteral("Resolution (DPI):")), 1);
    m_resolutionBox = new QComboBox;
    m_resolutionBox->setObjectName(QStringLiteral("stationResolution"));
    m_resolutionBox->setAccessibleName(QStringLiteral("Resolution (DPI)"));
    for (int dpi : kResolutions)
        m_resolutionBox->addItem(QString::number(dpi) + QStringLiteral(" DPI"), dpi);
    // indexOf gives -1 for a value that is not in the list, and the box then shows the first entry
    // instead of none.
    m_resolutionBox->setCurrentIndex(std::max<int>(0, int(kResolutions.indexOf(m_resolution))));
    m_resolutionBox->setEnabled(!m_scanning);
    // Kept in the member without a render(): the box already shows the choice, and the next scan
    // reads it through settings(). An index outside the list gives 200.
    connect(m_resolutionBox, &QComboBox::activated, this, [this](int index) {
        m_resolution = index >= 0 && index < kResolutions.size() ? kResolutions[index] : 200;
    });
    resRow->addWidget(m_resolutionBox);
    col->addLayout(resRow);
    auto *colorRow = new QHBoxLayout();
    colorRow->addWidget(StationKit::label(QStringLiteral("Color Mode:")), 1);
    m_colorBox = new QComboBox;
    m_colorBox->setObjectName(QStringLiteral("stationColorMode"));
    m_colorBox->setAccessibleName(QStringLiteral("Color Mode"));
    const QList<ColorMode> &modes = ScannerSettings::colorModes();
    // The entries follow the order of colorModes(), and the handler below finds the mode by
    // position alone; the two must keep using the same list.
    for (ColorMode m : modes)
        m_colorBox->addItem(ScannerSettings::colorModeLabel(m));
    m_colorBox->setCurrentIndex(std::max<int>(0, int(modes.indexOf(m_colorMode))));
    m_colorBox->setEnabled(!m_scanning);
    connect(m_colorBox, &QComboBox::activated, this, [this](int index) {
        const QList<ColorMode> &all = ScannerSettings::colorModes();
        m_colorMode = index >= 0 && index < all.size() ? all[index] : ColorMode::Grayscale;
    });
    colorRow->addWidget(m_colorBox);
    col->addLayout(colorRow);
    return card;
}

QWidget *ScanningStationScreen::controlsCard() {
    namespace d = scanning_station_screen_detail;
    QVBoxLayout *col = nullptr;
    QWidget *card = StationKit::card(&col);
    card->setObjectName(QStringLiteral("stationControlsCard"));
    // Stop and start are two buttons under one object name and one pointer, and only one of them
    // exists at a time. Each render() picks by m_scanning, so the handler always fits the text on
    // the button.
    if (m_scanning) {
        m_scanButton = StationKit::button(QStringLiteral("Stop Scanning"), d::kStop, d::kRed, QStringLiteral("stationScanButton"));
        m_scanButton->setMinimumHeight(56);
        connect(m_scanButton, &QPushButton::clicked, this, [this] { fireAndForget(stopScanning(), QStringLiteral("stop scanning")); });
        col->addWidget(m_scanButton);
        auto *note = StationKit::label(QStringLiteral("Scanner will automatically stop when QR code is detected and student is complete"),
                                       QStringLiteral("background: #FFF3E0; border-radius: 6px; padding: 8px;"));
        col->addWidget(note);
    } else {
        // The wording follows the list, not the number of attempts: after a first scan that
        // brought no pages it still says "Start Scanning".
        const QString text = m_students.isEmpty() ? QStringLiteral("Start Scanning") : QStringLiteral("Scan Next Student");
        m_scanButton = StationKit::button(text, d::kScanner, AssessmentUi::kGreen, QStringLiteral("stationScanButton"));
        m_scanButton->setMinimumHeight(56);
        connect(m_scanButton, &QPushButton::clicked, this, [this] { fireAndForget(startScanning(), QStringLiteral("start scanning")); });
        col->addWidget(m_scanButton);
    }
    return card;
}

QWidget *ScanningStationScreen::currentScanCard() {
    namespace d = scanning_station_screen_detail;
    QVBoxLayout *col = nullptr;
    QWidget *card = StationKit::card(&col, QColor(0xE3, 0xF2, 0xFD));
    card->setObjectName(QStringLiteral("stationCurrentScanCard"));
    auto *row = new QHBoxLayout();
    row->addWidget(StationKit::spinner(18, AssessmentUi::kBlue));
    row->addWidget(StationKit::label(QStringLiteral("Scanning in progress..."), QStringLiteral("font-weight: bold;")), 1);
    col->addLayout(row);
    return card;
}

QWidget *ScanningStationScreen::studentsCard() {
    namespace d = scanning_station_screen_detail;
    QVBoxLayout *col = nullptr;
    QWidget *card = StationKit::card(&col);
    card->setObjectName(QStringLiteral("stationStudentsCard"));
    auto *head = new QHBoxLayout();
    head->addWidget(d::bold(QStringLiteral("Scanned Students")), 1);
    // The number is the counter that closeStudent() raises with each row it adds, so it agrees
    // with the rows below.
    head->addWidget(AssessmentUi::chip(QString::number(m_studentsScanned) + QStringLiteral(" students"), QColor(0xE8, 0xF5, 0xE9),
                                       QColor(0x2E, 0x7D, 0x32)));
    col->addLayout(head);
    for (const ScannedStudent &s : m_students) {
        auto *line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
        col->addWidget(line);
        // Pending is the starting point, so a status that is none of the three tested below is
        // drawn as pending too. The statuses are plain strings and must be spelt as closeStudent()
        // and finishScanning() spell them.
        char16_t icon = d::kPending;
        QColor color = AssessmentUi::kGrey;
        if (s.status == QLatin1String("uploaded")) {
            icon = d::kCheckCircle;
            color = AssessmentUi::kGreen;
        } else if (s.status == QLatin1String("uploading")) {
            icon = d::kCloud;
            color = AssessmentUi::kBlue;
        } else if (s.status == QLatin1String("error")) {
            icon = d::kError;
            color = d::kRed;
        }
        auto *rowWidget = new QWidget;
        auto *row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(AssessmentUi::iconBadge(icon, color, 51, 36, true));
        auto *texts = new QVBoxLayout();
        texts->addWidget(StationKit::label(s.name, QStringLiteral("font-weight: bold;")));
        texts->addWidget(StationKit::label(QString::number(s.pageCount) + QStringLiteral(" pages"), QStringLiteral("color: grey;")));
        row->addLayout(texts, 1);
        if (s.status == QLatin1String("uploading")) {
            auto *uploading = StationKit::spinner(16, AssessmentUi::kBlue);
            uploading->setAccessibleName(QStringLiteral("Uploading…"));
            row->addWidget(uploading);
        }
        col->addWidget(rowWidget);
    }
    // Built with the list, so the button is absent until there is a first script. It is not
    // disabled during a scan.
    m_finish = StationKit::button(QStringLiteral("Finish & Upload All"), d::kCloud, AssessmentUi::kBlue, QStringLiteral("stationFinish"));
    connect(m_finish, &QPushButton::clicked, this, [this] { finishScanning(); });
    col->addWidget(m_finish);
    return card;
}
