#pragma once
// The modal layer over the learner list while an AI marking run is followed: the orbit
// animation, processed / total, the time left (or the paused note), failures, a progress bar,
// "Close" and "Pause"/"Resume".
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVariantAnimation;

// The three orbiting dots (spin t from 0 to 1).
class OrbitDots : public QWidget {
    Q_OBJECT
public:
    explicit OrbitDots(QWidget *parent = nullptr);
    double spin() const { return m_t; }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    QVariantAnimation *m_spin = nullptr;
    double m_t = 0;
};

class BulkMarkProgressOverlay : public QWidget {
    Q_OBJECT
public:
    BulkMarkProgressOverlay(std::function<void()> onTogglePause, std::function<void()> onClose, QWidget *parent = nullptr);

    void setState(int processed, int total, int failed, std::optional<qint64> msPerScript, bool paused);

    // "Wrapping up…", "Estimating…", "~ 2m remaining", "~ 30s remaining".
    static QString formatEta(int processed, int total, std::optional<qint64> msPerScript);

    QString statusText() const;
    QString countText() const;
    QString etaText() const;
    QString failedText() const; // empty when hidden
    QString toggleText() const;
    double barFraction() const;
    QPushButton *closeButton() const { return m_close; }
    QPushButton *toggleButton() const { return m_toggle; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override; // taps on the body stop here

private:
    QLabel *m_status = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_eta = nullptr;
    QLabel *m_failed = nullptr;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_close = nullptr;
    QPushButton *m_toggle = nullptr;
    double m_fraction = 0;
};
