#pragma once
// A PDF shown in the window: zoom in and out, fit to width, previous and next page with the page
// number, and save (through the host's file saver).
#include <QBuffer>
#include <QByteArray>
#include <QWidget>
#include <functional>

class QLabel;
class QPdfDocument;
class QPdfView;
class QToolButton;

class KPdfPage : public QWidget {
    Q_OBJECT
public:
    explicit KPdfPage(QWidget *parent = nullptr);
    ~KPdfPage() override;
    // Shows the document; false (with the error text shown) when it is not a readable PDF.
    bool setDocument(const QByteArray &pdf, const QString &suggestedFileName = QStringLiteral("document.pdf"));
    int pageCount() const;
    int currentPage() const; // 0-based
    void goToPage(int page);
    void zoomIn();
    void zoomOut();
    void fitWidth();
    qreal zoomFactor() const; // the scale shown, also while fitted to the width
    QByteArray bytes() const { return m_bytes; }
    // Asks where to save the document and writes it there; the saved path, empty when cancelled.
    // A failed write is shown as a red "Error" bar and emitted as saveFailed.
    void save();

signals:
    void saved(const QString &path);
    void saveFailed(const QString &message);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshControls();
    // Runs a change of scale, the document's place in the middle of the view kept there.
    void keepPlace(const std::function<void()> &rescale);
    // The scale the pages are shown at, also while they are fitted to the width.
    qreal shownZoom() const;
    QToolButton *tool(char16_t icon, const QString &name, const char *objectName);

    QByteArray m_bytes;
    QBuffer m_buffer;
    QString m_fileName;
    QPdfDocument *m_doc = nullptr;
    QPdfView *m_view = nullptr;
    QLabel *m_pageLabel = nullptr;
    QLabel *m_error = nullptr;
    QToolButton *m_prev = nullptr, *m_next = nullptr, *m_zoomIn = nullptr, *m_zoomOut = nullptr, *m_fit = nullptr, *m_save = nullptr;
};
