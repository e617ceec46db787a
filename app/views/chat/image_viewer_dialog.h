#pragma once
// The picture of an image attachment over the dimmed screen: fitted whole, zoomed with the wheel
// or + and -, panned by dragging; close at the upper right and download beside it.
#include <QGraphicsView>
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

class QGraphicsPixmapItem;
class QLabel;
class QProgressBar;

class ImageViewerDialog : public QWidget {
    Q_OBJECT
public:
    ImageViewerDialog(const QString &address, std::function<void()> onDownload, QWidget *parent = nullptr);
    bool isShowingImage() const;
    // "Loading" while the progress bar shows, "Failed to load image" under the broken-picture icon,
    // empty once the picture is shown.
    QString stateText() const;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QCoro::Task<> load();
    void fit();

    QString m_address;
    QGraphicsView *m_view = nullptr;
    QGraphicsPixmapItem *m_item = nullptr;
    QWidget *m_state = nullptr; // the progress bar, or the broken picture over its words
    QProgressBar *m_progress = nullptr;
    QWidget *m_failed = nullptr;
    QWidget *m_buttons = nullptr;
};
