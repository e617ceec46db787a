#pragma once
// Plain one-line snack bars of a screen: red (error) or green (success), 3 s.
#include <QString>

class QWidget;

namespace SnackbarUtils {
constexpr quint32 kRed = 0xFFF44336;
constexpr quint32 kGreen = 0xFF4CAF50;
void showErrorSnackbar(QWidget *context, const QString &message);
void showSuccessSnackbar(QWidget *context, const QString &message);
// The same bar told without its screen: the outcome of a write that was still out when the
// user left the screen.
void showDetachedSnackbar(const QString &message, bool isError);
} // namespace SnackbarUtils
