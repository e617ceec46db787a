#pragma once
// A card of the fee screens saying a read failed: a red error icon, the message, and a "Retry"
// button that loads again.
#include <QColor>
#include <QString>
#include <functional>

class QWidget;

namespace FeeRetryBox {
// `messageName` and `retryName` are the object names of the message and the button.
QWidget *make(const QString &message, const QString &messageName, const QString &retryName, std::function<void()> onRetry,
              const QColor &iconColour = QColor(0xDC, 0x26, 0x26));
} // namespace FeeRetryBox
