#pragma once
// A 200 x 100 picture through the "learner_images" disk cache, fitted whole, with a spinner while
// it loads; an empty address or a failure shows the packed product logo instead. True colours.
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

class DiskImageCache;

class LazyLoadImage : public QWidget {
    Q_OBJECT
public:
    enum class State { Loading, Shown, Logo };
    static constexpr const char *kLogoAsset = "assets/images/varnoke_logo.jpg";

    explicit LazyLoadImage(const QString &address, QWidget *parent = nullptr);

    State state() const { return m_state; }
    const QPixmap &pixmap() const { return m_pixmap; }
    // Where the files come from ("learner_images" unless replaced, e.g. by tests).
    static void setCache(DiskImageCache *cache);

Q_SIGNALS:
    void stateChanged(LazyLoadImage::State state);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QCoro::Task<> load(QString address);
    void showLogo();
    void setState(State s);

    State m_state = State::Loading;
    QPixmap m_pixmap;
    QWidget *m_spinner = nullptr;
};
