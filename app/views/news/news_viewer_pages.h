#pragma once
// The two pages a media tile opens: a picture on black that pans and zooms, and a PDF fetched
// from its address into the kit's PDF page.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QLabel;
class QScrollArea;
class KPdfPage;
class LoadFailedView;
class SafeImageView;

class NewsImageViewerPage : public QWidget {
    Q_OBJECT
public:
    explicit NewsImageViewerPage(const QString &url, QWidget *parent = nullptr);
    QString address() const { return m_url; }
    void zoomBy(double factor);
    double zoom() const { return m_zoom; }

protected:
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void applyZoom();
    QString m_url;
    QScrollArea *m_area = nullptr;
    SafeImageView *m_picture = nullptr;
    double m_zoom = 1.0;
};

class NewsPdfViewerPage : public QWidget {
    Q_OBJECT
public:
    explicit NewsPdfViewerPage(const QString &url, QWidget *parent = nullptr);
    // Read whole into memory: a host sending more (announced or arrived) is cut off. No larger
    // document can be attached to an article.
    static constexpr qint64 kMaxDocumentBytes = qint64(50) * 1024 * 1024;
    QString address() const { return m_url; }
    KPdfPage *pdf() const { return m_pdf; }
    QLabel *status() const { return m_status; }
    LoadFailedView *failed() const { return m_failed; }

private:
    QCoro::Task<> load();
    QString m_url;
    KPdfPage *m_pdf = nullptr;
    QLabel *m_status = nullptr;
    LoadFailedView *m_failed = nullptr; // a fetch that failed, with Retry
};
