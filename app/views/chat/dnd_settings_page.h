#pragma once
// "/settings/dnd", titled "Do Not Disturb": the user's chat quiet hours at the selected school.
// Saving stays off after a failed read until a read succeeds, so defaults never overwrite what
// the backend holds.
#include <QList>
#include <QTime>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/rx.h"
#include "models/chat/dnd_settings.h"
#include "utils/gateway/sent_for.h"

class KButton;
class LoadFailedView;
class KSwitch;
class QAbstractButton;
class QLabel;
class QPushButton;
class QStackedWidget;

class DNDSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit DNDSettingsPage(QWidget *parent = nullptr);

    Rx<bool> isLoadingSettings{true};
    Rx<bool> isSavingSettings{false};
    Rx<std::optional<DNDSettings>> loadedSettings;
    std::optional<QTime> quietStart;
    std::optional<QTime> quietEnd;
    Rx<bool> isDndEnabled{false};
    Rx<QList<int>> selectedDays;
    bool canSave() const { return m_loaded; }

    QCoro::Task<> loadSettings();
    QCoro::Task<> saveSettings();
    void setEnabled(bool on); // the switch
    QCoro::Task<> pickStartTime();
    QCoro::Task<> pickEndTime();
    void toggleDay(int day);
    void selectAllDays() { selectedDays.set({}); }
    void selectWeekdays() { selectedDays.set({1, 2, 3, 4, 5}); }
    void selectWeekend() { selectedDays.set({0, 6}); }

private:
    void refresh();

    bool m_loaded = false;
    SentFor m_loadedFor; // the session and school the hours shown were read for
    quint64 m_loadsAsked = 0; // reads of the settings started so far: only the newest one's answer counts
    QStackedWidget *m_stack = nullptr;
    KSwitch *m_toggle = nullptr;
    QAbstractButton *m_switch = nullptr; // its knob
    QLabel *m_switchSubtitle = nullptr;
    QWidget *m_sections = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_end = nullptr;
    QList<QPushButton *> m_days;
    KButton *m_save = nullptr;
    LoadFailedView *m_loadFailed = nullptr;
};
