#pragma once
// "/assessments/scanning-station": scripts of one assessment are fed through a document scanner
// learner after learner; the station lists the scanners, takes the scan settings, runs and stops
// scans and shows the learners scanned. "Finish & Upload All" reports success only for scripts
// that were uploaded; with nothing scanned or nothing uploaded it says so and stays open.
#include <QList>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/assessments/scanner_device.h"
#include "models/assessments/scanner_settings.h"
#include "widgets/utils/keyboard_keeper.h"

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class ScannerService;

class ScanningStationScreen : public QWidget {
    Q_OBJECT
public:
    struct ScannedStudent {
        QString name;
        int pageCount = 0;
        QString status; // "uploaded", "uploading", "error", else waiting
    };
    static inline const QList<int> kResolutions = {150, 200, 300, 600};

    explicit ScanningStationScreen(QString assessmentTitle, QWidget *parent = nullptr);
    ~ScanningStationScreen() override;

    QCoro::Task<> loadScanners();
    QCoro::Task<> selectScanner(std::optional<ScannerDevice> scanner);
    QCoro::Task<> startScanning();
    QCoro::Task<> stopScanning();
    void finishScanning();

    // What the station shows and holds, for tests.
    QString titleText() const;
    QList<ScannerDevice> scanners() const { return m_scanners; }
    std::optional<ScannerDevice> selectedScanner() const { return m_selected; }
    bool isScannerReady() const { return m_ready; }
    bool isScanning() const { return m_scanning; }
    int pagesScanned() const { return m_pagesScanned; }
    QList<ScannedStudent> scannedStudents() const { return m_students; }
    ScannerSettings settings() const;
    QStringList visibleCards() const; // object names of the cards shown, in order
    QComboBox *scannerBox() const { return m_scannerBox; }
    QComboBox *resolutionBox() const { return m_resolutionBox; }
    QComboBox *colorBox() const { return m_colorBox; }
    QPushButton *scanButton() const { return m_scanButton; }
    QToolButton *refreshButton() const { return m_refresh; }
    QPushButton *finishButton() const { return m_finish; }

private:
    void render();
    // A scan's pages and end count only for the scan running now (`run`): a stopped scan's late
    // ones are not the next learner's.
    void onPageScanned(quint64 run);
    void onScanComplete(quint64 run);
    void closeStudent();
    QWidget *infoCard();
    QWidget *selectionCard();
    QWidget *settingsCard();
    QWidget *controlsCard();
    QWidget *currentScanCard();
    QWidget *studentsCard();

    QString m_title;
    std::unique_ptr<ScannerService> m_service;
    QLabel *m_titleLabel = nullptr;
    QWidget *m_pill = nullptr;
    QVBoxLayout *m_cards = nullptr;
    KeyboardKeeper m_keyboard{this}; // the keyboard stays on a control built again
    QComboBox *m_scannerBox = nullptr;
    QComboBox *m_resolutionBox = nullptr;
    QComboBox *m_colorBox = nullptr;
    QPushButton *m_scanButton = nullptr;
    QToolButton *m_refresh = nullptr;
    QPushButton *m_finish = nullptr;

    QList<ScannerDevice> m_scanners;
    std::optional<ScannerDevice> m_selected;
    bool m_loading = false;
    bool m_ready = false;
    bool m_scanning = false;
    quint64 m_scanRun = 0; // scans started or stopped so far
    quint64 m_selectAsked = 0; // scanner choices so far: only the last one's answer is kept
    quint64 m_listAsked = 0;   // scanner lists asked for so far: only the newest one's answer is shown
    int m_studentsScanned = 0;
    int m_pagesScanned = 0;
    QList<ScannedStudent> m_students;
    int m_resolution = 200;
    ColorMode m_colorMode = ColorMode::Grayscale;
    bool m_duplex = false;
    bool m_finished = false;
};
