#pragma once
// A note's picture or PDF may lie in one of two media folders. These viewers start with the
// first address, switch once to the second when it fails, and show "not found" when that fails
// too: only when both folders answered, else the file could not be loaded (no connection, a
// server error, a broken transfer). Only http(s) addresses are fetched.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QLabel;
class KPdfPage;

class FallbackImage : public QWidget {
    Q_OBJECT
public:
    enum class State { Loading, Shown, NotFound, Unreachable };
    static inline const QString kUnreachableText = QStringLiteral("Could not be loaded");
    FallbackImage(QString primary, QString fallback, Qt::AspectRatioMode fit, QString notFoundText = QStringLiteral("Image not found"),
                  QWidget *parent = nullptr);
    QString currentAddress() const { return m_current; }
    bool usedFallback() const { return m_usedFallback; }
    State state() const { return m_state; }
    QSize imageSize() const { return m_image.size(); }

Q_SIGNALS:
    void stateChanged(FallbackImage::State state);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QCoro::Task<> load();
    void setState(State s);
    // The screen's size in device pixels: the most the picture is ever drawn at.
    QSize coverBox() const;
    QString m_primary, m_fallback, m_current, m_notFound;
    Qt::AspectRatioMode m_fit;
    bool m_usedFallback = false;
    State m_state = State::Loading;
    QImage m_image;
    QLabel *m_text = nullptr;
};

class FallbackPdfViewer : public QWidget {
    Q_OBJECT
public:
    enum class State { Loading, Shown, NotFound, Unreachable };
    static inline const QString kUnreachableText =
        QStringLiteral("The PDF could not be loaded. Please check the connection and try again.");
    static inline const QString kTooLargeText = QStringLiteral("This document is too large to open here.");
    FallbackPdfViewer(QString primary, QString fallback, QWidget *parent = nullptr);
    QString currentAddress() const { return m_current; }
    bool usedFallback() const { return m_usedFallback; }
    State state() const { return m_state; }
    KPdfPage *pdf() const { return m_pdf; }

Q_SIGNALS:
    void stateChanged(FallbackPdfViewer::State state);
    // Both addresses failed, or the document is too large to open: the page holding the viewer closes.
    void notFound();

private:
    QCoro::Task<> load();
    void setState(State s);
    QString m_primary, m_fallback, m_current;
    bool m_usedFallback = false;
    State m_state = State::Loading;
    KPdfPage *m_pdf = nullptr;
    QLabel *m_text = nullptr;
    QWidget *m_retry = nullptr; // shown when the PDF could not be loaded
};

namespace FallbackMedia {
// The most a note's picture or PDF may be (as an attachment may): a larger reply is cut off
// rather than read whole into memory.
constexpr qint64 kMaxBytes = qint64(50) * 1024 * 1024;
// The bytes at an http(s) address, or the failure's text.
struct Fetched {
    QByteArray bytes;
    QString error;         // empty on success
    bool tooLarge = false; // cut off past kMaxBytes
    // No answer about the file: no connection, a server error or a broken transfer. A refusal
    // (such as 404) or bytes that do not open say the folder does not hold it.
    bool unreachable = false;
};
QCoro::Task<Fetched> fetch(QString url);
} // namespace FallbackMedia
