#include "widgets/documents/k_pdf_page.h"

#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfPageRenderer>
#include <QPdfView>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/async.h"
#include "utils/documents/document_saver.h"
#include "utils/top_snack_bar.h"
#include "widgets/kit_keyboard.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"

namespace k_pdf_page_detail {
constexpr qreal kZoomStep = 1.25;
constexpr qreal kMinZoom = 0.25;
constexpr qreal kMaxZoom = 6.0;

QCoro::Task<> save(QPointer<KPdfPage> page, QString name, QByteArray bytes, QStringList extensions, QString title) {
    const DocumentSaveOutcome out = co_await DocumentSaver::saveAs(name, bytes, extensions, title, false);
    if (!page)
        co_return;
    if (out.saved()) {
        // The dialog closes the same way after a save as after a cancel: say where the file went.
        TopSnackBar::success(QStringLiteral("Saved"), QStringLiteral("Saved to ") + QDir::toNativeSeparators(out.path));
        emit page->saved(out.path);
    } else if (!out.error.isEmpty()) {
        // A failed write must not look like a save: the dialog closes the same way either way.
        TopSnackBar::error(QStringLiteral("Error"), out.error);
        emit page->saveFailed(out.error);
    }
}
} // namespace k_pdf_page_detail

KPdfPage::KPdfPage(QWidget *parent) : QWidget(parent) {
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pdfToolbar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 4);
    m_prev = tool(MaterialIcons::byName(QStringLiteral("navigate_before")), QStringLiteral("Previous page"), "pdfPrevious");
    m_pageLabel = new QLabel(bar);
    m_pageLabel->setObjectName(QStringLiteral("pdfPageNumber"));
    m_next = tool(MaterialIcons::byName(QStringLiteral("navigate_next")), QStringLiteral("Next page"), "pdfNext");
    m_zoomOut = tool(MaterialIcons::byName(QStringLiteral("zoom_out")), QStringLiteral("Zoom out"), "pdfZoomOut");
    m_zoomIn = tool(MaterialIcons::byName(QStringLiteral("zoom_in")), QStringLiteral("Zoom in"), "pdfZoomIn");
    m_fit = tool(MaterialIcons::byName(QStringLiteral("fit_screen")), QStringLiteral("Fit to width"), "pdfFitWidth");
    m_save = tool(MaterialIcons::byName(QStringLiteral("save_alt")), QStringLiteral("Save"), "pdfSave");
    row->addWidget(m_prev);
    row->addWidget(m_pageLabel);
    row->addWidget(m_next);
    row->addStretch();
    row->addWidget(m_zoomOut);
    row->addWidget(m_zoomIn);
    row->addWidget(m_fit);
    row->addWidget(m_save);
    col->addWidget(bar);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("pdfError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_error->hide();
    col->addWidget(m_error);
    m_doc = new QPdfDocument(this);
    m_view = new QPdfView(this);
    m_view->setObjectName(QStringLiteral("pdfView"));
    m_view->setAccessibleName(QStringLiteral("Document"));
    m_view->setPageMode(QPdfView::PageMode::MultiPage);
    m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_view->setDocument(m_doc);
    col->addWidget(m_view, 1);
    connect(m_prev, &QToolButton::clicked, this, [this] { goToPage(currentPage() - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { goToPage(currentPage() + 1); });
    connect(m_zoomIn, &QToolButton::clicked, this, &KPdfPage::zoomIn);
    connect(m_zoomOut, &QToolButton::clicked, this, &KPdfPage::zoomOut);
    connect(m_fit, &QToolButton::clicked, this, &KPdfPage::fitWidth);
    connect(m_save, &QToolButton::clicked, this, &KPdfPage::save);
    connect(m_view->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this, &KPdfPage::refreshControls);
    m_view->viewport()->installEventFilter(this); // a fitted page's scale follows the width
    refreshControls();
}

bool KPdfPage::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        refreshControls();
    return QWidget::eventFilter(watched, event);
}

KPdfPage::~KPdfPage() {
    m_view->setDocument(nullptr);
    m_doc->close();
    // The view renders on a thread of its renderer, which Qt PDF stops but never deletes when the
    // renderer goes; switching the renderer to the window's thread stops and deletes it.
    for (auto *renderer : m_view->findChildren<QPdfPageRenderer *>())
        renderer->setRenderMode(QPdfPageRenderer::RenderMode::SingleThreaded);
}

QToolButton *KPdfPage::tool(char16_t icon, const QString &name, const char *objectName) {
    auto *b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setAccessibleName(name);
    b->setToolTip(name);
    b->setAutoRaise(true);
    if (icon)
        b->setIcon(MaterialIcons::icon(icon, KitColors::primary, 22));
    else
        b->setText(name);
    b->setIconSize(QSize(22, 22));
    return b;
}

bool KPdfPage::setDocument(const QByteArray &pdf, const QString &suggestedFileName) {
    m_view->setDocument(nullptr);
    m_doc->close();
    m_buffer.close();
    m_bytes = pdf;
    m_fileName = suggestedFileName;
    m_buffer.setData(m_bytes);
    m_buffer.open(QIODevice::ReadOnly);
    m_doc->load(&m_buffer);
    const bool ok = m_doc->status() == QPdfDocument::Status::Ready && m_doc->pageCount() > 0;
    m_error->setVisible(!ok);
    m_view->setVisible(ok);
    if (!ok) {
        m_error->setText(QStringLiteral("This document could not be opened."));
        m_bytes.clear();
    } else {
        m_view->setDocument(m_doc);
        m_view->pageNavigator()->jump(0, {}, m_view->zoomFactor());
    }
    refreshControls();
    return ok;
}

int KPdfPage::pageCount() const { return m_doc->status() == QPdfDocument::Status::Ready ? m_doc->pageCount() : 0; }
int KPdfPage::currentPage() const { return m_view->pageNavigator()->currentPage(); }
qreal KPdfPage::zoomFactor() const { return shownZoom(); }

void KPdfPage::goToPage(int page) {
    if (pageCount() == 0)
        return;
    page = std::clamp(page, 0, pageCount() - 1);
    m_view->pageNavigator()->jump(page, {}, m_view->zoomFactor());
    refreshControls();
}

qreal KPdfPage::shownZoom() const {
    // Fitted to the width, Qt PDF sizes the pages itself and leaves the zoom factor where it was;
    // the scale shown is the view's room over the current page's width, as the view works it out.
    if (m_view->zoomMode() != QPdfView::ZoomMode::FitToWidth || pageCount() == 0)
        return m_view->zoomFactor();
    const qreal pixelsPerPoint = QGuiApplication::primaryScreen()->logicalDotsPerInch() / 72.0;
    const qreal pageWidth = m_doc->pagePointSize(currentPage()).width() * pixelsPerPoint;
    const QMargins margins = m_view->documentMargins();
    const qreal room = m_view->viewport()->width() - margins.left() - margins.right();
    return pageWidth > 0 && room > 0 ? room / pageWidth : m_view->zoomFactor();
}

// The view keeps its scroll offset when the pages change size, which would show another page; the
// middle of the view stays at the same place of the document instead.
void KPdfPage::keepPlace(const std::function<void()> &rescale) {
    QScrollBar *bar = m_view->verticalScrollBar();
    const qreal length = bar->maximum() + bar->pageStep();
    const qreal at = length > 0 ? (bar->value() + bar->pageStep() / 2.0) / length : 0;
    rescale();
    bar->setValue(int(std::lround(at * (bar->maximum() + bar->pageStep()) - bar->pageStep() / 2.0)));
    refreshControls();
}

// A step goes from the scale shown, never the other way.
void KPdfPage::zoomIn() {
    const qreal from = shownZoom();
    keepPlace([&] {
        m_view->setZoomMode(QPdfView::ZoomMode::Custom);
        m_view->setZoomFactor(std::max(from, std::min(k_pdf_page_detail::kMaxZoom, from * k_pdf_page_detail::kZoomStep)));
    });
}

void KPdfPage::zoomOut() {
    const qreal from = shownZoom();
    keepPlace([&] {
        m_view->setZoomMode(QPdfView::ZoomMode::Custom);
        m_view->setZoomFactor(std::min(from, std::max(k_pdf_page_detail::kMinZoom, from / k_pdf_page_detail::kZoomStep)));
    });
}

void KPdfPage::fitWidth() {
    keepPlace([&] { m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth); });
}

void KPdfPage::refreshControls() {
    const int n = pageCount();
    const int cur = n ? currentPage() : 0;
    m_pageLabel->setText(n ? QStringLiteral("%1 / %2").arg(cur + 1).arg(n) : QString());
    m_pageLabel->setAccessibleName(n ? QStringLiteral("Page %1 of %2").arg(cur + 1).arg(n) : QString());
    const qreal zoom = n ? shownZoom() : 1.0;
    // Pressed from the keyboard up to its end, a button hands the keyboard to the one going back the
    // other way (left to Qt, the next Space zoomed out after the last page), or to the document.
    KitKeyboard::setSwitches({{m_prev, n && cur > 0, m_next},
                              {m_next, n && cur < n - 1, m_prev},
                              {m_zoomIn, n && zoom < k_pdf_page_detail::kMaxZoom, m_zoomOut},
                              {m_zoomOut, n && zoom > k_pdf_page_detail::kMinZoom, m_zoomIn},
                              {m_fit, n > 0},
                              {m_save, n > 0}},
                             m_view);
}

void KPdfPage::save() {
    if (m_bytes.isEmpty())
        return;
    const QStringList extensions{QStringLiteral("pdf")};
    fireAndForget(k_pdf_page_detail::save(QPointer<KPdfPage>(this), m_fileName, m_bytes, extensions, QStringLiteral("Save PDF")),
                  QStringLiteral("KPdfPage.save"));
}
