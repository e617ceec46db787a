#pragma once
// The camera page. The desktop client takes no photos: it says so and never hands a photo back.
#include <QByteArray>
#include <QWidget>
#include <functional>

class TakePictureScreen : public QWidget {
    Q_OBJECT
public:
    static const QString text; // "Camera is not available on desktop"
    explicit TakePictureScreen(std::function<void(const QByteArray &)> onImageCaptured = {}, QWidget *parent = nullptr);

private:
    std::function<void(const QByteArray &)> m_onImageCaptured; // never called here
};
