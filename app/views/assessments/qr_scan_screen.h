#pragma once
// "/assessments/qr-scan": reading a script's QR cover sheet needs a device camera in the hand,
// so on the desktop the screen only says that it is not available here.
#include <QWidget>

class QRScanScreen : public QWidget {
    Q_OBJECT
public:
    explicit QRScanScreen(QWidget *parent = nullptr);
};
