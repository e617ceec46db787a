#include "widgets/static/logo_plate.h"

#include <QPainter>
#include <QVBoxLayout>

#include "widgets/safe_image.h"
#include "widgets/settings/dark_mode.h"

LogoPlate::LogoPlate(SafeImageView *logo, QWidget *parent) : QWidget(parent), m_logo(logo) {}

LogoPlate *LogoPlate::around(SafeImageView *logo, QWidget *parent) {
    auto *plate = new LogoPlate(logo, parent);
    SafeImage::guard(plate); // its white stays white
    auto *l = new QVBoxLayout(plate);
    l->setContentsMargins(0, 8, 0, 8);
    l->addWidget(logo);
    return plate;
}

void LogoPlate::paintEvent(QPaintEvent *) {
    if (!DarkModeOverlay::darkNow() || !m_logo || m_logo->pixmap().isNull())
        return;
    const QSize drawn = m_logo->pixmap().deviceIndependentSize().toSize().scaled(m_logo->size(), Qt::KeepAspectRatio);
    QRect plate(QPoint(0, 0), drawn);
    plate.moveCenter(m_logo->geometry().center());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(plate.adjusted(-8, -8, 8, 8) & rect(), 16, 16);
}
