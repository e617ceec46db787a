/*
 * Builds a fixed page of an app bar, an icon and a notice; it keeps no state, starts no work and
 * has nothing to press except what the bar brings.
 */
#include "views/assessments/qr_scan_screen.h"

#include <QLabel>
#include <QVBoxLayout>

#include "routes/page_registry.h"
#include "views/assessments/assessment_ui.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/style/app_style.h"

namespace qr_scan_screen_detail {
// The route context is ignored: the page looks the same whatever arguments it is opened with.
const PageRegistry::Add route(QStringLiteral("/assessments/qr-scan"), [](const RouteCtx &) { return new QRScanScreen(); });
constexpr char16_t kDesktop = 0xe30c;
} // namespace qr_scan_screen_detail

QRScanScreen::QRScanScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("qrScanScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new PlainAppBar(QStringLiteral("Scan QR Coversheet"), true, {}, this));
    // This stretch and the equal one after the notice share the spare height, which keeps the icon
    // and text in the middle at any window size.
    outer->addStretch(1);
    outer->addWidget(AssessmentUi::iconLabel(qr_scan_screen_detail::kDesktop, AssessmentUi::kGrey, 64, this), 0, Qt::AlignHCenter);
    auto *notice = AssessmentUi::label(QStringLiteral("QR scanning is not available on desktop"), QStringLiteral("color: %1; font-size: 16px;").arg(KitColors::mutedText.name()), this);
    notice->setObjectName(QStringLiteral("qrScanNotice"));
    notice->setAlignment(Qt::AlignCenter);
    outer->addWidget(notice);
    outer->addStretch(1);
}
