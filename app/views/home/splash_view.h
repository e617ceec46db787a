#pragma once
// The splash screen's picture: the product's name and logo on the brand blue with a turning
// progress ring. Shown as the window's first frame while the start-up runs, and by the splash
// screen itself.
#include <QWidget>

class SplashView : public QWidget {
    Q_OBJECT
public:
    explicit SplashView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
};
