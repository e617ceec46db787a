#include "widgets/kit_modal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

namespace kit_modal_detail {
// A window holding one content widget; emits `done` once, with the result it was closed with.
class ModalWindow : public QWidget {
    Q_OBJECT
public:
    ModalWindow(QWidget *content, const KitModal::Options &o) : QWidget(nullptr, Qt::Dialog), m_o(o) {
        setAttribute(Qt::WA_DeleteOnClose);
        m_content = content;
        auto *lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(content);
        QWidget *anchor = QApplication::activeWindow();
        const QSize avail = anchor ? anchor->size() : QSize(1000, 800);
        if (o.maxWidth > 0)
            setMaximumWidth(o.maxWidth);
        if (o.sheet && o.heightFraction > 0)
            resize(avail.width(), int(avail.height() * o.heightFraction));
        else
            adjustSize();
    }
    QWidget *content() const { return m_content; }
    void finish(const QVariant &result) {
        if (m_done)
            return;
        m_done = true;
        Q_EMIT done(result);
        close();
    }

Q_SIGNALS:
    void done(const QVariant &result);

protected:
    void closeEvent(QCloseEvent *e) override {
        if (!m_done) {
            m_done = true;
            Q_EMIT done(QVariant());
        }
        e->accept();
    }
    void keyPressEvent(QKeyEvent *e) override {
        if (e->key() == Qt::Key_Escape && m_o.dismissible) {
            finish(QVariant());
            return;
        }
        QWidget::keyPressEvent(e);
    }

private:
    KitModal::Options m_o;
    QPointer<QWidget> m_content;
    bool m_done = false;
};

QList<QPointer<ModalWindow>> &windows() {
    static QList<QPointer<ModalWindow>> w;
    return w;
}

ModalWindow *windowOf(QWidget *content) {
    for (auto &w : windows())
        if (w && w->content() == content)
            return w;
    return nullptr;
}
} // namespace kit_modal_detail

namespace KitModal {
using namespace kit_modal_detail;

QCoro::Task<QVariant> show(QWidget *content, Options o) {
    QPointer<ModalWindow> w = new ModalWindow(content, o);
    windows().append(w);
    w->show();
    const QVariant result = co_await qCoro(w.data(), &ModalWindow::done);
    windows().removeAll(w);
    windows().removeAll(nullptr);
    co_return result;
}

void close(QWidget *content, const QVariant &result) {
    if (auto *w = windowOf(content))
        w->finish(result);
}

QList<QWidget *> openContents() {
    QList<QWidget *> out;
    for (auto &w : windows())
        if (w && w->content())
            out.append(w->content());
    return out;
}
} // namespace KitModal

#include "kit_modal.moc"
