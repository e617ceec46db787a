#pragma once
// The dialog shown after a confirmed pickup call: who was called and the ten minutes left, blue
// while more than a minute remains and red in the last one, and the expiry warning one tick after
// 00:00. Escape asks before closing; closing stops the countdown.
#include <QStringList>
#include <QWidget>

class PickupCountdown;
class QLabel;
class QProgressBar;
class QFrame;

class LearnerPickupCountdownDialog : public QWidget {
    Q_OBJECT
public:
    LearnerPickupCountdownDialog(const QString &learnerName, const QStringList &learnerNames = {}, QWidget *parent = nullptr);
    // Shows the dialog (a click beside it does not close it).
    static void show(const QString &learnerName, const QStringList &learnerNames = {});

    PickupCountdown *countdown() const { return m_countdown; }
    QString titleText() const;
    QString timeText() const;
    QString hintText() const;
    bool showsLastMinute() const;
    // The back action: asks "Close Pickup Timer?"; closes when answered "Close".
    void askToClose();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void redraw();
    void showTimeoutWarning();
    void closeDialog();

    PickupCountdown *m_countdown = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_time = nullptr;
    QLabel *m_hint = nullptr;
    QProgressBar *m_bar = nullptr;
    QFrame *m_box = nullptr;
    bool m_warningOpen = false;
};
