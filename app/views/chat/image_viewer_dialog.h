#pragma once
// The picture of an image attachment over the dimmed screen: fitted whole, zoomed with the wheel
// or + and -, panned by dragging; close at the upper right and download beside it.
#include <QGraphicsView>
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

class QGraphicsPixmapItem;
class QLabel;

class ImageViewerDialog : public QWidget {
    Q_OBJECT
public:
    ImageViewerDialog(const QString &address, std::function<void()> onDownload, QWidget *parent = nullptr);
    bool isShowingImage() const;
    QString stateText() const; // "Loading", "Failed to load image" or empty once shown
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
    QLabel *m_state = nullptr;
    QWidget *m_buttons = nullptr;
};
