#pragma once
// A spinner over a message, centred in the space it gets.
#include <QWidget>

class QLabel;

class LoadingWidget : public QWidget {
    Q_OBJECT
public:
    explicit LoadingWidget(const QString &message, QWidget *parent = nullptr);
    QString message() const;

private:
    QLabel *m_message = nullptr;
};
