#pragma once
// The app's busy animation: three green dots bouncing in turn (1.4 s a cycle), in a box half the
// window's height.
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

class KLoadingIcon : public QWidget {
    Q_OBJECT
public:
    explicit KLoadingIcon(QWidget *parent = nullptr);
    // Half the height of the window (or screen) the icon is shown in.
    int boxHeight() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;
    bool event(QEvent *e) override;

private:
    QTimer m_timer;
    QElapsedTimer m_elapsed;
};
