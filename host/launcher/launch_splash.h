#pragma once
// The window's first frame: the splash picture (the product's name and logo on the brand blue with a
// turning progress ring), drawn by the executable before the heavy libraries are loaded. It is the
// picture the application module shows while it starts, built from the same parts (SplashPicture)
// with the logo read without the widget kit; the module may take this one over as its own.
#include <QWidget>

class LaunchSplash : public QWidget {
    Q_OBJECT
public:
    // Covers `window` and follows its size.
    explicit LaunchSplash(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;
};
