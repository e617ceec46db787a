#include "host_window.h"

#include <QAccessible>
#include <algorithm>
#include <QAccessibleWidget>
#include <QEvent>
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace host_window_detail {
// Assistive technology sees the main window as the program's frame (a plain widget would read as a
// filler), named by its title.
QAccessibleInterface *accessibleWindow(const QString &className, QObject *object) {
    if (className == QLatin1String("HostWindow") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    return nullptr;
}
} // namespace host_window_detail

// The icons and the splash picture's logo are packed into the executable.
static void initLauncherResources() { Q_INIT_RESOURCE(launcher_assets); }

HostWindow::HostWindow(QWidget *parent) : QWidget(parent) {
    static const bool once = [] {
        QAccessible::installFactory(host_window_detail::accessibleWindow);
        initLauncherResources();
        return true;
    }();
    Q_UNUSED(once);
    setWindowTitle(QStringLiteral("Quorvale"));
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    setMinimumSize(minimumFor(available));
    setGeometry(initialGeometry(available));
}

QSize HostWindow::minimumFor(const QRect &available) {
    const QSize least(800, 600);
    return available.isValid() ? least.boundedTo(available.size()) : least;
}

QRect HostWindow::initialGeometry(const QRect &available) {
    const QRect wanted(10, 10, 1280, 720);
    if (!available.isValid() || available.contains(wanted))
        return wanted;
    const QSize size = wanted.size().boundedTo(available.size());
    const int x = std::clamp(wanted.x(), available.left(), available.left() + available.width() - size.width());
    const int y = std::clamp(wanted.y(), available.top(), available.top() + available.height() - size.height());
    return {QPoint(x, y), size};
}

HostWindow::~HostWindow() = default;

// The icons are read as PNG straight away: left to guess, Qt would first load every image-format
// plug-in (and the libraries they need) to ask each whether it knows the file.
QIcon HostWindow::appIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256}) {
        QImageReader reader(QStringLiteral(":/quorvale/icons/quorvale-%1.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

// Window opacity is a request to the X11 compositor; other platforms have no such thing.
bool HostWindow::usesOpacity() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// How the window avoids ever showing empty:
// - The module has built its widgets before this runs, and the layout is settled first, so the first
//   paint already holds the real content.
// - Qt paints a widget window synchronously while it handles the window's first expose event and
//   flushes it straight away; "first frame drawn" is the turn of the event loop after that.
// - On X11 with a compositor, the window is mapped fully transparent and made opaque only after that
//   first frame, so the compositor never shows the unpainted surface. Without a compositor the
//   opacity is ignored, but then nothing shows before Qt paints the exposed area either.
// - On Wayland a surface appears only when its first painted buffer is committed, which is the same
//   guarantee; the opacity call is a no-op there.
void HostWindow::revealAfterFirstFrame() {
    if (m_revealing)
        return;
    m_revealing = true;
    ensurePolished();
    if (layout())
        layout()->activate();
    winId(); // creates the native window, so the filter applies before mapping
    if (QWindow *w = windowHandle())
        w->installEventFilter(this);
    if (usesOpacity())
        setWindowOpacity(0.0);
    show();
    // Should a platform never report the window exposed, it must not stay invisible for good.
    if (usesOpacity()) {
        QTimer::singleShot(3000, this, [this] {
            if (!m_firstFrameDrawn)
                setWindowOpacity(1.0);
        });
    }
}

bool HostWindow::eventFilter(QObject *watched, QEvent *event) {
    if (!m_firstFrameDrawn && event->type() == QEvent::Expose && watched == windowHandle() &&
        windowHandle()->isExposed()) {
        // The paint happens inside the expose handling that follows this filter.
        QTimer::singleShot(0, this, &HostWindow::markFrameDrawn);
    }
    return QWidget::eventFilter(watched, event);
}

void HostWindow::markFrameDrawn() {
    if (m_firstFrameDrawn)
        return;
    m_firstFrameDrawn = true;
    if (QWindow *w = windowHandle())
        w->removeEventFilter(this);
    if (usesOpacity())
        setWindowOpacity(1.0);
    Q_EMIT firstFrameDrawn();
    // The icon is decoded only now, after what waits for the first frame has started: it is not
    // needed for that frame.
    QApplication::setWindowIcon(appIcon());
}
