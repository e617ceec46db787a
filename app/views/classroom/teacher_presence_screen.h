#pragma once
// The teacher's presence screens. Both take location permission and a position when they open,
// show the distance to the school against its sign-in range, and allow signing in only within
// that range; sign-out, leave and early departure are accepted anywhere.
// - TeachersPresent ("/teachersPresent"): "Mark as present", "Sign Out", "I'm absent today".
// - MarkPresentPage (the teachers panel's "Teacher Roll Call"): "Sign In", "Sign Out" and
//   "Early Departure", each greyed out while the device's last presence is that kind.
#include <QPointer>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/classroom/presence_reason.h"
#include "widgets/utils/keyboard_keeper.h"

class KButton;
class KTextController;
class KTextField;
class QLabel;
class QVBoxLayout;

class TeacherPresenceScreen : public QWidget {
    Q_OBJECT
public:
    enum class Kind { TeachersPresent, MarkPresent };
    static constexpr int kFixTimeLimitMs = 15000;

    explicit TeacherPresenceScreen(Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    bool hasLocation() const { return m_hasLocation; }
    std::optional<double> distance() const { return m_distance; }
    QString statusText() const { return m_status; }
    // The location box's lines as shown.
    QStringList boxLines() const;
    // Sign-in and the other steps, as the buttons run them.
    QCoro::Task<> signIn();
    QCoro::Task<> signOut();
    QCoro::Task<> leave();
    void openEarlyDeparture();
    QCoro::Task<> continueEarlyDeparture(bool isForCptd);
    KTextController *reasonController() const { return m_reason; }

private:
    QCoro::Task<> opening();
    QCoro::Task<bool> takePosition();
    void updateDistance();
    void renderBox();
    void renderButtons();
    static void setBusy(bool on);
    PresenceReason savedReason() const;
    static QString teacherId();

    Kind m_kind;
    double m_latitude = 0;
    double m_longitude = 0;
    bool m_hasLocation = false;
    bool m_signingIn = false; // Sign In's own fix and its step are under way
    std::optional<double> m_distance;
    QString m_status = QStringLiteral("Getting location...");
    KTextController *m_reason = nullptr;
    QPointer<KTextField> m_reasonField; // the early departure sheet's reason, while it is open
    QWidget *m_box = nullptr;
    QVBoxLayout *m_boxLayout = nullptr;
    QVBoxLayout *m_buttons = nullptr;
    KeyboardKeeper m_buttonsKeyboard{nullptr}; // the keyboard stays on a button built again
    QLabel *m_signInHint = nullptr;
};

class TeachersPresent : public TeacherPresenceScreen {
    Q_OBJECT
public:
    explicit TeachersPresent(QWidget *parent = nullptr) : TeacherPresenceScreen(Kind::TeachersPresent, parent) {}
};

class MarkPresentPage : public TeacherPresenceScreen {
    Q_OBJECT
public:
    explicit MarkPresentPage(QWidget *parent = nullptr) : TeacherPresenceScreen(Kind::MarkPresent, parent) {}
};
