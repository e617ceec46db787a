#pragma once
// The splash picture's parts: the product's name and logo on the brand blue with a turning progress
// ring. Shared by the application's splash and the executable's first frame, which links Qt Widgets
// only (this file must need nothing else), so the two look alike to the pixel.
#include <QString>

class QWidget;

namespace SplashPicture {
// Lays out `picture`: `logo` (80 by 80), the name, the tagline, the ring, `loadingText` and the version.
void build(QWidget *picture, QWidget *logo, const QString &loadingText);
// The brand blue, fading a little towards the bottom, over the whole of `picture`.
void paintBackground(QWidget *picture);
} // namespace SplashPicture
