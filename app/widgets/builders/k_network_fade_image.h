#pragma once
// A picture from a stored path: the path is resolved to a loadable address through the image
// address cache, the file comes through the shared disk cache and fades in; a grey box with a
// spinner while loading, and "Image not available" with a retry button when it cannot be had.
// Nothing here blocks the page: every step is asynchronous and results for a gone part are dropped.
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

class QLabel;
class QStackedLayout;
class QToolButton;
class DiskImageCache;

struct KNetworkFadeImageOptions {
    QString alternativePath;                       // used instead of the path when given
    Qt::AspectRatioMode fit = Qt::KeepAspectRatio; // contain
    qreal radius = 0;
    std::function<QWidget *()> fallback;           // replaces the built-in error displays
};

class KNetworkFadeImage : public QWidget {
    Q_OBJECT
public:
    enum class State { Loading, Failed, Resolved, Shown, FileFailed };

    explicit KNetworkFadeImage(const QString &path, KNetworkFadeImageOptions options = {}, QWidget *parent = nullptr);

    // Resolves a stored path to an address (AppImageCache.getImageUrl); throws on failure.
    using Resolver = std::function<QCoro::Task<QString>(QString path)>;
    static void setResolver(Resolver r);
    // Where the files come from (the shared cache unless replaced, e.g. by tests).
    static void setCache(DiskImageCache *cache);

    State state() const { return m_state; }
    QString errorText() const { return m_error; }
    QString resolvedUrl() const { return m_url; }
    int loadCount() const { return m_loads; }
    // The decoded picture kept: about the size shown (in device pixels), never a large photo whole.
    QSize pictureSize() const { return m_picture.size(); }
    // How often the copy drawn was made: once per size or fit, not per frame of the fade.
    int rescaleCount() const { return m_rescales; }
    // Changing either path loads again; changing fit or radius only redraws.
    void setPaths(const QString &path, const QString &alternativePath = {});
    void setFit(Qt::AspectRatioMode fit);
    void setRadius(qreal radius);
    void retry();

Q_SIGNALS:
    void stateChanged(KNetworkFadeImage::State state);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QCoro::Task<> load();
    QCoro::Task<> decodeLarger();
    QSize shownPixels() const;
    void setState(State s);
    void showError(bool withRetry);
    void fitErrorDisplay();

    QString m_path;
    KNetworkFadeImageOptions m_o;
    State m_state = State::Loading;
    QString m_error;
    QString m_url;
    QImage m_picture;      // decoded to cover m_decodedFor
    QByteArray m_bytes;    // kept only while a larger size could decode more detail
    QSize m_decodedFor;
    QPixmap m_scaled;      // what is drawn, for m_scaledFor and m_scaledFit
    QSize m_scaledFor;
    Qt::AspectRatioMode m_scaledFit = Qt::KeepAspectRatio;
    int m_rescales = 0;
    qreal m_opacity = 1;
    int m_loads = 0;
    int m_generation = 0;
    QWidget *m_overlay = nullptr;
};
