#pragma once
// A circular spinner (stroke 2 by default, the primary colour) in a square of `size`: turning while
// how much is done is unknown, else a ring filled to that share.
#include <QColor>
#include <QTimer>
#include <QWidget>
#include <optional>

class LoadingIndicator : public QWidget {
    Q_OBJECT
public:
    explicit LoadingIndicator(int size = 24, QWidget *parent = nullptr);
    // The 36-px ring a page shows in place of a list it is reading, named `objectName` and read
    // out as `spokenText`, so a screen reader still says what the turning ring means.
    static LoadingIndicator *forPage(const QString &objectName, const QString &spokenText = QStringLiteral("Loading…"),
                                     QWidget *parent = nullptr);
    void setColor(const QColor &c) { m_color = c; update(); }
    void setTrackColor(const QColor &c) { m_track = c; update(); }
    void setStroke(qreal s) { m_stroke = s; update(); }
    bool isSpinning() const { return m_timer.isActive(); }
    // The share done, 0 to 1; none turns the ring again.
    void setProgress(std::optional<qreal> fraction);
    std::optional<qreal> progress() const { return m_progress; }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    int m_size;
    qreal m_stroke = 2;
    QColor m_color;
    QColor m_track = Qt::transparent;
    int m_angle = 0;
    std::optional<qreal> m_progress;
    QTimer m_timer;
};
