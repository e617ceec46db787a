#pragma once
// Roll call by scanning learners' cards (or finding them by name) one at a time against a period
// and a day. With a class (opened with a `classId`, or without arguments while a class is
// selected) each learner is marked present in that class, and "Done" hands the class's learners
// who were not scanned to the absence page; without one, learners are marked present at school
// ("At School" mode) and "Done" closes the page. The day confirmed last is offered again the same
// day. Route "/rollcallScan" with the optional arguments classId, className, period and day.
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "controllers/classroom/mark_absent.h"
#include "core/json.h"
#include "core/keys_in_flight.h"
#include "models/learners/learners_modal.h"
#include "services/learners/class_service.h"

class CustomAppBar;
class QLabel;
class QPushButton;
class QVBoxLayout;

class RollcallScanPage : public QWidget {
    Q_OBJECT
public:
    explicit RollcallScanPage(Json arguments = {}, QWidget *parent = nullptr);
    ~RollcallScanPage() override;

    bool isAtSchool() const { return m_atSchool; }
    bool isReady() const { return m_ready; } // the mode is decided and the roster loaded
    std::optional<QString> period() const { return m_period; }
    std::optional<QString> day() const { return m_day; }
    const QList<LearnersModal> &scanned() const { return m_scanned; }
    const QList<LearnersModal> &roster() const { return m_roster; }
    bool rosterFailed() const { return m_rosterFailed; } // the class's learners could not be loaded
    QString titleText() const;
    QString slotText() const;
    QString elapsedShown() const;
    QPushButton *startButton() const { return m_start; }
    QPushButton *doneButton() const { return m_done; }

    // The scanner's code handler: looks the code up and processes the learner found.
    QCoro::Task<> handleScannedCode(QString code);
    // Marks a found learner present (true) or says why not (false).
    QCoro::Task<bool> processLearner(LearnersModal learner);
    QCoro::Task<> openManualLookup();
    QCoro::Task<> showSlotPicker(bool initial = false);
    QCoro::Task<> handleDonePressed();
    // "Start Scanning": the clock starts again and the learner scanner opens.
    QCoro::Task<> startScanning();
    void redraw();

private:
    QCoro::Task<> setup();
    QCoro::Task<bool> loadRoster();
    // The learner's roll call as sent (`ok` also when kept offline, then `queued`); a failure is said here.
    QCoro::Task<ClassService::Sent> record(LearnersModal learner);
    void setAtSchool();
    void rebuildList();
    QWidget *card(const QString &title, QVBoxLayout **column);

    Json m_args;
    bool m_hasArgs = false;
    bool m_atSchool = false;
    bool m_ready = false;
    QString m_className;
    std::optional<QString> m_period;
    std::optional<QString> m_day;
    QDateTime m_start0;
    QList<LearnersModal> m_scanned;
    QSet<QString> m_keptOffline; // scanned learners whose roll call waits offline to be sent
    // Learners whose roll call got no reply in time: they may be marked present, so Done does not
    // offer them to be recorded absent.
    QSet<QString> m_mayBePresent;
    QList<LearnersModal> m_roster;
    bool m_rosterFailed = false;
    KeysInFlight<QString> m_recording; // learners whose roll call is on its way
    int m_count = 0;
    // The reasons and dates picked on the absence page Done opened, for the next one after Back.
    std::shared_ptr<MarkAbsentForm::Picks> m_absencePicks = std::make_shared<MarkAbsentForm::Picks>();

    CustomAppBar *m_bar = nullptr;
    QPushButton *m_done = nullptr;
    QPushButton *m_slot = nullptr;
    QLabel *m_slotText = nullptr;
    QWidget *m_banner = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_manual = nullptr;
    QLabel *m_total = nullptr;
    QLabel *m_elapsed = nullptr;
    QVBoxLayout *m_list = nullptr;
};
