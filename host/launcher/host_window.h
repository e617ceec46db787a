#pragma once
// The main window: titled "Quorvale" at (10, 10), 1280 × 720 logical pixels (Qt scales them by
// the screen's device pixel ratio), shown only once its first frame has been drawn.
#include <QRect>
#include <QWidget>

class HostWindow : public QWidget {
    Q_OBJECT
public:
    explicit HostWindow(QWidget *parent = nullptr);
    ~HostWindow() override;

    // Shows the window so that it never appears empty; emits firstFrameDrawn once the first frame
    // is on screen. See the .cpp for how.
    void revealAfterFirstFrame();
    bool hasDrawnFirstFrame() const { return m_firstFrameDrawn; }

    // The program's icon (set on the window once its first frame is drawn).
    static QIcon appIcon();

    // Where the window opens: at (10, 10), 1280 by 720, moved and shrunk just enough to lie
    // inside `available` (the screen without its panels) when the screen is smaller.
    static QRect initialGeometry(const QRect &available);
    // The least the window may be shrunk to: 800 × 600, the smallest size every page is laid out
    // for, or the whole available area of a smaller screen.
    static QSize minimumFor(const QRect &available);

Q_SIGNALS:
    void firstFrameDrawn();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void markFrameDrawn();
    static bool usesOpacity();

    bool m_revealing = false;
    bool m_firstFrameDrawn = false;
};
