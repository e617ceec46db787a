#pragma once
// The ground under a logo made for a light page. The logo keeps its true colours in dark mode,
// where its deep indigo lettering all but vanished on the dark page: there the plate paints white
// around the drawn picture. In light mode it paints nothing.
#include <QPointer>
#include <QWidget>

class SafeImageView;

class LogoPlate : public QWidget {
    Q_OBJECT
public:
    // Lays `logo` into a new plate (8 px of it above and below the picture) and returns the plate.
    static LogoPlate *around(SafeImageView *logo, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    LogoPlate(SafeImageView *logo, QWidget *parent);
    QPointer<SafeImageView> m_logo;
};
