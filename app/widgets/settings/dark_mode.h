#pragma once
// Dark mode as one colour inversion of everything the application draws: DarkModeOverlay wraps
// the pages and runs them through InvertEffect while ThemeController::isDark() holds; it also
// inverts the windows and bars drawn outside it (menus, tool tips, snack bars). Pictures, logos,
// QR codes and brand colours are wrapped in DarkModeBypass, which inverts them a second time so
// they show their true colours. Nested bypasses add no further inversion.
#include <QGraphicsEffect>
#include <QPointer>
#include <QWidget>

// Every pixel's red, green and blue become 255 minus themselves; alpha is kept.
class InvertEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    // `opaque`: the source paints every pixel (the overlay's white ground), so the fast
    // composition path applies; otherwise transparency is kept pixel by pixel.
    explicit InvertEffect(QObject *parent = nullptr, bool opaque = false) : QGraphicsEffect(parent), m_opaque(opaque) {}
    static void invert(QImage &image);

protected:
    void draw(QPainter *painter) override;

private:
    bool m_opaque;
};

class DarkModeOverlay : public QWidget {
    Q_OBJECT
public:
    // Wraps child; `window` is the main window whose other children (snack bars) are inverted too.
    explicit DarkModeOverlay(QWidget *child, QWidget *window, QWidget *parent = nullptr);
    ~DarkModeOverlay() override;
    QWidget *child() const { return m_child; }
    bool inverting() const { return graphicsEffect() != nullptr; }
    // Follows ThemeController (and the desktop's appearance in System mode).
    void refresh();
    static bool darkNow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    void applyTo(QWidget *w, bool dark);
    bool outsideOverlay(QWidget *w) const;
    QWidget *m_child;
    QPointer<QWidget> m_window;
};

class DarkModeBypass : public QWidget {
    Q_OBJECT
public:
    explicit DarkModeBypass(QWidget *child, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }
    // True while this bypass inverts its child (dark, and no active bypass above it).
    bool active() const { return graphicsEffect() != nullptr; }
    // Whether an active bypass lies above w.
    static bool bypassActiveAbove(const QWidget *w);
    void refresh();

protected:
    bool event(QEvent *e) override;

private:
    friend class DarkModeOverlay;
    void decide(); // this bypass alone
    QWidget *m_child;
};
