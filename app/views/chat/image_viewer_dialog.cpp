#include "views/chat/image_viewer_dialog.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "core/async.h"
#include "ui/navigator.h"
#include "views/chat/chat_message_list.h"
#include "views/chat/chat_ui.h"
#include "widgets/style/material_icons.h"

namespace image_viewer_dialog_detail {
class ZoomView : public QGraphicsView {
public:
    using QGraphicsView::QGraphicsView;

protected:
    void wheelEvent(QWheelEvent *e) override {
        const qreal f = e->angleDelta().y() > 0 ? 1.15 : 1 / 1.15;
        scale(f, f);
        e->accept();
    }
};
} // namespace image_viewer_dialog_detail

ImageViewerDialog::ImageViewerDialog(const QString &address, std::function<void()> onDownload, QWidget *parent)
    : QWidget(parent), m_address(address) {
    setObjectName(QStringLiteral("imageViewer"));
    setAccessibleName(QStringLiteral("Image viewer"));
    // See-through over the dimmed screen: filled with the window's light grey, the white close and
    // download icons and "Failed to load image" could not be read.
    setStyleSheet(QStringLiteral("#imageViewer{background:transparent;}"));
    if (QWidget *host = Navigator::instance().host())
        resize(host->size() * 0.92);
    else
        resize(800, 600);
    m_view = new image_viewer_dialog_detail::ZoomView(this);
    m_view->setScene(new QGraphicsScene(m_view));
    m_view->setDragMode(QGraphicsView::ScrollHandDrag);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setStyleSheet(QStringLiteral("background:transparent;"));
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    m_view->setAccessibleName(QStringLiteral("Picture"));
    m_item = m_view->scene()->addPixmap(QPixmap());
    m_item->setTransformationMode(Qt::SmoothTransformation);
    // Centred over the picture's place: a progress bar while the picture comes (its share once
    // the size is known), or a broken picture over "Failed to load image".
    m_state = new QWidget(this);
    m_state->setObjectName(QStringLiteral("viewerState"));
    auto *sl = new QVBoxLayout(m_state);
    sl->addStretch();
    m_progress = ChatUi::busyBar();
    m_progress->setObjectName(QStringLiteral("viewerProgress"));
    sl->addWidget(m_progress, 0, Qt::AlignCenter);
    m_failed = new QWidget;
    m_failed->setObjectName(QStringLiteral("viewerFailed"));
    auto *fl = new QVBoxLayout(m_failed);
    fl->setSpacing(8);
    QLabel *broken = MaterialIcons::label(MaterialIcons::brokenImage, 64, Qt::white);
    broken->setObjectName(QStringLiteral("viewerBrokenImage"));
    fl->addWidget(broken, 0, Qt::AlignCenter);
    QLabel *failedText = ChatUi::label(QStringLiteral("Failed to load image"), 16, Qt::white, 500);
    failedText->setAlignment(Qt::AlignCenter);
    fl->addWidget(failedText);
    m_failed->hide();
    sl->addWidget(m_failed, 0, Qt::AlignCenter);
    sl->addStretch();
    m_state->setAttribute(Qt::WA_TransparentForMouseEvents); // the picture is dragged beneath it

    m_buttons = new QWidget(this);
    auto *bl = new QHBoxLayout(m_buttons);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(16);
    auto *download = ChatUi::iconButton(0xf090 /* download */, QStringLiteral("Download"), Qt::white, std::move(onDownload), m_buttons, 32);
    download->setObjectName(QStringLiteral("viewerDownload"));
    auto *close = ChatUi::iconButton(MaterialIcons::close, QStringLiteral("Close"), Qt::white,
                                     [] { Navigator::instance().back(); }, m_buttons, 32);
    close->setObjectName(QStringLiteral("viewerClose"));
    bl->addWidget(download);
    bl->addWidget(close);

    fireAndForget(load(), QStringLiteral("image viewer"));
}

bool ImageViewerDialog::isShowingImage() const { return !m_item->pixmap().isNull(); }

// The viewer lays its parts out itself and has no layout to ask a size of: the dialog layer sized
// it by an empty hint (280 by 0, so only the dimmed screen showed). It asks for all the room it
// opens in, which the dialog layer bounds by the window again whenever the window is resized.
QSize ImageViewerDialog::sizeHint() const {
    if (const QWidget *room = parentWidget())
        return room->size();
    if (const QWidget *host = Navigator::instance().host())
        return host->size();
    return size();
}

QString ImageViewerDialog::stateText() const {
    if (m_state->isHidden())
        return QString();
    return m_failed->isHidden() ? QStringLiteral("Loading") : QStringLiteral("Failed to load image");
}

QCoro::Task<> ImageViewerDialog::load() {
    QPointer<ImageViewerDialog> alive(this);
    // The bubbles hold the picture only at their size: the viewer asks for the whole of it.
    const QPixmap picture = co_await ChatImageCache::whole(m_address, m_progress);
    if (!alive)
        co_return;
    if (picture.isNull()) {
        m_progress->hide();
        m_failed->show();
        co_return;
    }
    m_item->setPixmap(picture);
    m_view->scene()->setSceneRect(m_item->boundingRect());
    m_state->hide();
    fit();
}

void ImageViewerDialog::fit() {
    if (!m_item->pixmap().isNull())
        m_view->fitInView(m_item, Qt::KeepAspectRatio);
}

void ImageViewerDialog::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    m_view->setGeometry(rect());
    m_state->setGeometry(rect());
    m_buttons->adjustSize();
    m_buttons->move(width() - 16 - m_buttons->width(), 16);
    m_buttons->raise();
    fit();
}

void ImageViewerDialog::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Plus || e->key() == Qt::Key_Equal)
        m_view->scale(1.15, 1.15);
    else if (e->key() == Qt::Key_Minus)
        m_view->scale(1 / 1.15, 1 / 1.15);
    else
        QWidget::keyPressEvent(e);
}
