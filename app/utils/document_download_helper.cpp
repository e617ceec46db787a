#include "utils/document_download_helper.h"

#include "core/console.h"
#include "core/toaster.h"

namespace document_download_helper_detail {
constexpr quint32 kDownloadErrorRed = 0xFFF44336;
} // namespace document_download_helper_detail

QCoro::Task<bool> DocumentDownloadHelper::downloadDocument(QString url) {
    Q_UNUSED(url);
    // No storage directory is reachable on the desktop, so the phone path fails before any transfer.
    const QString error = QStringLiteral("Exception: Could not access storage directory");
    Console::line(QStringLiteral("❌ Mobile download error: ") + error);
    Console::line(QStringLiteral("❌ Error downloading document: ") + error);
    // The console keeps the error's form; the user reads the reason once, without "Exception: ".
    const ToastRequest toast{QStringLiteral("Download Error"),
                             QStringLiteral("Failed to download document: Could not access storage directory"),
                             document_download_helper_detail::kDownloadErrorRed, ToastRequest::Position::Top, 3000};
    Toaster::post(toast);
    co_return false;
}
