// The yardstick for the start-up benchmark: the plainest Qt Widgets window of the same size, which
// prints "first-frame-ms N" once its first frame is drawn and quits.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <cstdio>

namespace bare_window_detail {
class FirstExpose : public QObject {
public:
    explicit FirstExpose(const QElapsedTimer &t) : m_t(t) {}
    bool eventFilter(QObject *o, QEvent *e) override {
        if (!m_done && e->type() == QEvent::Expose && static_cast<QWindow *>(o)->isExposed()) {
            m_done = true;
            // The window paints while handling this event; report on the next turn.
            QTimer::singleShot(0, this, [this] {
                std::printf("first-frame-ms %lld\n", static_cast<long long>(m_t.elapsed()));
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    const QElapsedTimer &m_t;
    bool m_done = false;
};
} // namespace bare_window_detail

int main(int argc, char **argv) {
    QElapsedTimer t;
    t.start();
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.setGeometry(10, 10, 1280, 720);
    auto *layout = new QVBoxLayout(&window);
    auto *label = new QLabel(QStringLiteral("Bare window"), &window);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    window.winId();
    bare_window_detail::FirstExpose filter(t);
    window.windowHandle()->installEventFilter(&filter);
    window.show();
    return app.exec();
}
