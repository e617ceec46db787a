#pragma once
// Reports the user's activity anywhere in a window (pointer press, move, wheel, and key presses:
// someone working by keyboard alone is not idle) to the app activity service, without taking the
// events from the widgets that receive them.
#include <QObject>
#include <QPointer>

class QWidget;

class ActivityDetector : public QObject {
    Q_OBJECT
public:
    explicit ActivityDetector(QWidget *root);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_root;
};
