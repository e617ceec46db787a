#pragma once
// The empty state of a list: an open-folder icon over a grey message.
#include <QWidget>

class QLabel;

class NoContentWidget : public QWidget {
    Q_OBJECT
public:
    explicit NoContentWidget(const QString &message = QString(), QWidget *parent = nullptr);
    QString message() const;

private:
    QLabel *m_message = nullptr;
};
