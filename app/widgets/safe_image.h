#pragma once
// One way for every screen to show a picture: packed with the application, from a web address, or
// through a disk cache. Every picture is shown in true colours under the app-wide dark-mode
// inversion (wrapped by `SafeImage::guard`). A failing or slow picture never blocks the page.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class DiskImageCache;

struct SafeImageOptions {
    std::optional<int> width;
    std::optional<int> height;
    std::optional<Qt::AspectRatioMode> fit; // none: natural size, scaled down to fit the box
    int cacheWidth = 0;                     // decode at this size (0: natural; one side keeps the ratio)
    int cacheHeight = 0;
    QColor color;                           // blended over the picture when valid
    QPainter::CompositionMode colorBlendMode = QPainter::CompositionMode_SourceIn;
    std::function<QWidget *()> loadingBuilder;                    // shown while the picture loads
    std::function<QWidget *(const QString &error)> errorBuilder; // replaces the picture when it fails
};

// Shows one picture in a box; the loading and error displays are overlay parts.
class SafeImageView : public QWidget {
    Q_OBJECT
public:
    enum class State { Loading, Shown, Failed };
    explicit SafeImageView(SafeImageOptions options, QWidget *parent = nullptr);

    State state() const { return m_state; }
    QString errorText() const { return m_error; }
    const QPixmap &pixmap() const { return m_pixmap; }
    const SafeImageOptions &options() const { return m_o; }

    void setPicture(const QPixmap &pixmap, bool fadeIn = false);
    void setFailed(const QString &error);
    void setLoading();
    // Low filter quality for packed and plain web pictures.
    void setSmooth(bool on) { m_smooth = on; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int w) const override;

Q_SIGNALS:
    void stateChanged(SafeImageView::State state);
    // Bytes of a web picture received so far, and of all (0 while the server has not said).
    void loadProgress(qint64 received, qint64 total);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void setOverlay(QWidget *w);

    SafeImageOptions m_o;
    State m_state = State::Loading;
    QString m_error;
    QPixmap m_pixmap;
    QWidget *m_overlay = nullptr;
    qreal m_opacity = 1;
    bool m_smooth = false;
};

class SafeImage {
public:
    // A picture packed with the application ("assets/images/x.png"); an absolute path is read as is.
    static SafeImageView *asset(const QString &path, SafeImageOptions options = {});
    // A picture from a web address (http or https), without a disk cache.
    static SafeImageView *network(const QString &url, SafeImageOptions options = {});
    // A picture through the default disk cache, faded in when it arrives.
    static SafeImageView *cachedNetwork(const QString &url, Qt::AspectRatioMode fit, std::function<QWidget *()> placeholder,
                                        std::function<QWidget *(const QString &error)> errorBuilder,
                                        std::optional<int> width = {}, std::optional<int> height = {});
    // Marks a part to keep its true colours under the dark-mode inversion; returns the part.
    static QWidget *guard(QWidget *part);
    // Turns a stored image reference that is not a web address (a path under the backend's
    // images, a storage-bucket path) into one before it is loaded; throws when it cannot.
    using AddressResolver = std::function<QCoro::Task<QString>(QString reference)>;
    static void setAddressResolver(AddressResolver resolver);
    // Whether the part or one of its parents is marked to keep its true colours.
    static bool isGuarded(const QWidget *part);
    // A photo as a part paints it itself (a row's avatar, a card's picture) so that it shows in its
    // true colours: inverted in advance when the part is drawn through the dark-mode inversion
    // (an odd number of inverting layers above it), else as it is.
    static QPixmap trueColoursIn(const QPixmap &photo, const QWidget *paintedIn);
    // Whether a part paints through the dark-mode inversion (an odd number of inverting layers
    // above it): what it draws in true colours it then draws inverted in advance.
    static bool drawnInverted(const QWidget *paintedIn);
    // A colour a part paints that is to show as it is: inverted in advance when drawnInverted.
    static QColor trueColourIn(const QColor &colour, const QWidget *paintedIn);
    // The property the dark-mode layer reads on a marked part.
    static constexpr const char *kTrueColoursProperty = "darkModeBypass";

    // A packed picture: from the application's resources, else beside the program ("data/", ".",
    // ".."). `decodeSize` decodes at that size (one side 0 keeps the ratio). Null when absent.
    static QPixmap loadAsset(const QString &path, QSize decodeSize = {});
    // Picture bytes decoded to cover `box` (device pixels; the longer side overhangs), its EXIF
    // orientation applied. A larger picture is reduced while it is read, so a phone photo is never
    // held whole; a smaller one keeps its size. Safe on any thread; null when the bytes are no picture.
    static QImage decodeCovering(QByteArray bytes, QSize box);
    // The same on a worker of the global pool: the window's thread only waits.
    static QCoro::Task<QImage> decodeCoveringOffThread(QByteArray bytes, QSize box);
    // Where the default disk cache of cachedNetwork comes from (tests may replace it).
    static void setCache(DiskImageCache *cache);
};
