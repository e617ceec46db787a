#include "utils/k_toasties.h"

#include "core/toaster.h"

namespace k_toasties_detail {
void showToast(const QString &title, const QString &message, quint32 argb) {
    ToastRequest toast;
    toast.title = title;
    toast.message = message;
    toast.argb = argb;
    toast.position = ToastRequest::Position::Bottom;
    toast.durationMs = 2000;
    Toaster::post(toast);
}
} // namespace k_toasties_detail

void KToasties::successful(const QString &message) { k_toasties_detail::showToast(QStringLiteral("Success"), message, kGreen); }
void KToasties::error(const QString &message) { k_toasties_detail::showToast(QStringLiteral("Error"), message, kRed); }
void KToasties::warning(const QString &message) { k_toasties_detail::showToast(QStringLiteral("Warning"), message, kOrange); }
