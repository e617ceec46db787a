#pragma once
// The timetable editors' dialogs: "Remove slot?" and "Scheduling Conflict". Each completes with
// true for its confirming button, false for "Cancel" and null when dismissed.
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <qcoro/qcorotask.h>

class TimetableDialog : public QWidget {
    Q_OBJECT
public:
    // objectNames of the buttons: "timetableDialogCancel", "timetableDialogConfirm".
    static QCoro::Task<QVariant> confirmRemove(QString text);
    static QCoro::Task<QVariant> conflicts(QStringList messages);
    // What the editors say after a slot write that went out and got no reply in time: it may
    // have been made, so it is not said to have failed; the grid is read again.
    static QString noReplyText(bool adding);

private:
    explicit TimetableDialog(QWidget *parent = nullptr) : QWidget(parent) {}
};
