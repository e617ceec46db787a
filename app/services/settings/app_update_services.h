#pragma once
// Update checks of the background start-up phase. The desktop has neither a store's in-app update
// facility nor a code-push patch facility, so those two checks log their first step's failure;
// DesktopUpdateService reads the desktop update feed (the updater plug-in) at start and then once
// a day, and offers a newer version once per run.
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

#include "plugins/i_updater.h"

class ClockTimer;

class InAppUpdateService {
public:
    static QCoro::Task<> checkForUpdate();
    static QCoro::Task<> installDownloadedUpdate();
};

class PatchUpdateService {
public:
    static QCoro::Task<> checkForUpdate();
};

class DesktopUpdateService : public QObject {
    Q_OBJECT
public:
    static constexpr int kCheckIntervalMs = 24 * 3600 * 1000;
    // Offers a found version to the user (the UI layer installs it).
    using Presenter = std::function<void(const UpdateInfo &)>;
    static void setPresenter(Presenter presenter);

    static DesktopUpdateService &instance();
    // Checks now, then every day.
    void start();
    void stop();
    // One check: the newer version when the feed has one (already offered ones count as found).
    QCoro::Task<std::optional<UpdateInfo>> checkNow();
    static void resetForTests();

private:
    explicit DesktopUpdateService(QObject *parent = nullptr);
    ClockTimer *m_timer = nullptr;
    QSet<QString> m_offered;
    bool m_checking = false;
};
