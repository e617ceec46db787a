#pragma once
// Small network pictures for lists and cards.
#include <QString>

class QWidget;

namespace ImageUtils {
constexpr int kThumbnailSide = 120;
constexpr quint32 kPlaceholderGrey = 0xFFF2F2F2;

// A 120 x 120 cover-fitted picture with its left corners rounded by 12, loaded through the safe
// network image. A light-grey box with a progress ring while it loads; the same box with an image
// icon when it fails or when there is no address at all ("", "null", "file:///", "/"), in which
// case nothing is requested.
QWidget *renderNetworkImage(const QString &url, QWidget *parent = nullptr);
// Fades a picture the widget paints at `opacity` (one of its members) in from nothing over `ms`,
// the widget drawn again at each step.
void fadeIn(QWidget *widget, qreal &opacity, int ms);
} // namespace ImageUtils
