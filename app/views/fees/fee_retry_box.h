#pragma once
// The fee screens' "a read failed" view: a red error icon, the message, and a "Retry" button that
// loads again. `make` is the card form shown inside a screen's list; `page` the larger form that
// stands in for a whole screen's content.
#include <QColor>
#include <QString>
#include <functional>

class QLabel;
class QWidget;

namespace FeeRetryBox {
// `messageName` and `retryName` are the object names of the message and the button.
QWidget *make(const QString &message, const QString &messageName, const QString &retryName, std::function<void()> onRetry,
              const QColor &iconColour = QColor(0xDC, 0x26, 0x26));
// The page form starts without a message: the screen sets it through `*message` on each refresh.
QWidget *page(QLabel **message, const QString &messageName, const QString &retryName, std::function<void()> onRetry);
} // namespace FeeRetryBox
