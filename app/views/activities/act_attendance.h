#pragma once
// "/actAttendance": staff pick an event and record learners' attendance by NFC tag (where a reader
// is available) or by a learner code entered on the QR scanner page.
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/activities/activities_model.h"
#include "widgets/utils/keyboard_keeper.h"

class KButton;
class QVBoxLayout;

class ActAttendance : public QWidget {
    Q_OBJECT
public:
    explicit ActAttendance(QWidget *parent = nullptr);

    QCoro::Task<> loadActivities();
    QCoro::Task<> checkNfc();
    // Chooses the event offered under this label (its name, with its start when another event
    // shares the name); false when none is.
    bool chooseActivity(const QString &name);
    const std::optional<ActivitiesModel> &selected() const { return m_selected; }
    bool nfcAvailable() const { return m_nfc; }
    // How many times the event drop-down was built, for tests.
    int buildCount() const { return m_builds; }
    QCoro::Task<> scanNfc();
    QCoro::Task<> scanQr();
    // Records one learner's attendance of the event; a failure shows an error naming the learner.
    // Each scan starts one without waiting for those before it.
    static QCoro::Task<> recordAttendance(QString learner, QString actId);

private:
    void renderActivities();
    bool requireActivity();
    // The event a scan was started for is still the one chosen; says so when it is not.
    bool stillSelected(const QString &actId);

    QWidget *m_activityPart = nullptr;
    QVBoxLayout *m_activityLayout = nullptr;
    KButton *m_nfcButton = nullptr;
    std::optional<ActivitiesModel> m_selected;
    bool m_nfc = false;
    int m_builds = 0;
    // What the activity part was built from: the events offered (ids and labels), their failed
    // read and the chosen event.
    struct Shown {
        QStringList ids;
        QStringList labels;
        bool failed = false;
        QString selected;
        bool operator==(const Shown &) const = default;
    };
    std::optional<Shown> m_shown;
    // The activity part is built again on every choice and change of the events: the keyboard
    // stays on its field.
    KeyboardKeeper m_keyboard{this};
};
