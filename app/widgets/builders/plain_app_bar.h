#pragma once
// The conventional single-row top bar of a few pages: centred white title on the app blue, an
// optional back arrow and action parts at the right end.
#include <QList>
#include <QWidget>

class QLabel;
class QToolButton;

class PlainAppBar : public QWidget {
    Q_OBJECT
public:
    PlainAppBar(const QString &title, bool back = false, QList<QWidget *> actions = {}, QWidget *parent = nullptr);
    QLabel *titleLabel() const { return m_title; }
    QToolButton *backButton() const { return m_back; }
    QSize sizeHint() const override { return {400, 56}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    QLabel *m_title = nullptr;
    QToolButton *m_back = nullptr;
    bool m_backFlag;
};
