/*
 * Decides what to do with a stored file from its link: an image opens in a pop-up, a PDF is
 * fetched under a size cap and dropped, and any other kind ends in an error toast. Before that, a
 * shared busy flag, registered through setBusyFlag, can turn the call away. The link is awaited
 * first because both the file kind and the download address are worked out from it. The pop-up is
 * built only on the image path, and the task then lasts until the modal's own task completes.
 */
#include "widgets/files/stored_file_viewer.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QVBoxLayout>
#include <qcoro/qcoronetworkreply.h>

#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/reply_limit.h"
#include "utils/files/stored_files.h"
#include "utils/http_service.h"
#include "utils/urls.h"
#include "utils/k_toasties.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_modal.h"
#include "widgets/safe_image.h"
#include "widgets/static/loading_indicator.h"

namespace stored_file_viewer_detail {
// Watches the lifetime of the object behind g_flag. The QPointer turns null when that object is
// destroyed, so g_flag must be read through flag() and not directly.
QPointer<Notifier> g_flagOwner;
Rx<bool> *g_flag = nullptr;

Rx<bool> *flag() { return g_flagOwner ? g_flag : nullptr; }

void clearFlag() {
    if (auto *f = flag())
        f->set(false);
}
} // namespace stored_file_viewer_detail

// Both pointers are set together because flag() tests one and returns the other. Passing null
// switches the busy check off.
void StoredFileViewer::setBusyFlag(Rx<bool> *f) {
    stored_file_viewer_detail::g_flag = f;
    stored_file_viewer_detail::g_flagOwner = f;
}

// The path is taken by value so that it lives in the coroutine frame; a reference could dangle
// once the task suspends.
QCoro::Task<> StoredFileViewer::showFirebaseUploadedFile(QString storagePath) {
    if (auto *f = stored_file_viewer_detail::flag(); f && f->get()) {
        KToasties::error(QStringLiteral("File still loading"));
        // The refused call also arranges for the flag to be cleared 5 seconds later, so a flag
        // that stays set does not block viewing for good. The flag's owner is the timer's context.
        Clock::singleShot(5000, stored_file_viewer_detail::g_flagOwner.data(), [] { stored_file_viewer_detail::clearFlag(); });
        co_return;
    }
    stored_file_viewer_detail::clearFlag();
    const QString url = co_await StoredFiles::getDownloadedLink(storagePath);
    const std::optional<QString> download = StoredFiles::downloadLinkOf(url);
    switch (StoredFiles::kindOf(url)) {
    case StoredFiles::FileKind::Unsupported:
        KToasties::error(QStringLiteral("File not supported"));
        co_return;
    case StoredFiles::FileKind::Pdf: {
        // No viewer for stored PDFs: the bytes are fetched and nothing is shown.
        if (!URLS::isFetchableAddress(url)) {
            // Only the scheme: the rest of a storage address carries its access token.
            Console::line(QStringLiteral("Stored PDF not fetched: not an https address (%1)").arg(QUrl(url).scheme()));
            co_return;
        }
        // Braces are needed here: with round brackets the line would declare a function.
        QNetworkRequest request{QUrl(url)};
        // Redirects are followed, but not from https down to http.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setTransferTimeout(60000);
        // Deleted later, not here: a reply cut off at the size limit ends inside its abort(), which
        // goes on using the reply after this task has resumed and returned.
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(HttpService::instance().client().get(request),
                                                                        [](QNetworkReply *r) { r->deleteLater(); });
        // The result is read only after the await, when the transfer has ended. The cap is 50 *
        // 1024 * 1024 = 52428800 bytes.
        const auto oversize = ReplyLimit::cap(reply.get(), StoredFileViewer::kMaxPdfBytes);
        co_await reply.get();
        if (*oversize)
            Console::line(QStringLiteral("Stored PDF larger than ") + QString::number(StoredFileViewer::kMaxPdfBytes) +
                          QStringLiteral(" bytes, not fetched"));
        co_return;
    }
    case StoredFiles::FileKind::Image:
        break;
    }
    // Cleared again because the flag may have been set while the link was awaited.
    stored_file_viewer_detail::clearFlag();
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("storedFilePopup"));
    // Lets the style sheet paint this plain widget's background; the object name in the selector
    // keeps the white fill off the child widgets.
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("QWidget#storedFilePopup { background: white; border-radius: 8px; }"));
    auto *lay = new QVBoxLayout(box);
    auto *title = new QLabel(QStringLiteral("File"), box);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    lay->addWidget(title);
    SafeImageOptions o;
    o.height = 400;
    o.fit = Qt::KeepAspectRatioByExpanding;
    // A turning ring while the picture comes; the broken-picture icon when it fails.
    o.loadingBuilder = [] {
        auto *holder = new QWidget;
        auto *centred = new QVBoxLayout(holder);
        centred->addWidget(new LoadingIndicator(36, holder), 0, Qt::AlignCenter);
        holder->setObjectName(QStringLiteral("storedFileLoading"));
        return holder;
    };
    lay->addWidget(SafeImage::network(url, o));
    KButtonOptions b;
    // The optional link is copied into the handler. The button is shown even without a link, and
    // the lack of one is reported on tapping.
    b.onTap = [download] {
        if (!download) {
            KToasties::error(QStringLiteral("Unable to download"));
            return;
        }
        fireAndForget(StoredFiles::launchInBrowser(QUrl(*download)), QStringLiteral("Download stored file"));
    };
    auto *button = new KButton(QStringLiteral("Download"), b, box);
    button->setObjectName(QStringLiteral("storedFileDownload"));
    button->setAccessibleName(QStringLiteral("Download"));
    lay->addWidget(button);
    KitModal::Options mo;
    mo.maxWidth = 520;
    co_await KitModal::show(box, mo);
}
