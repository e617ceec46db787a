#pragma once
// An article's content, read-only: stored rich text as a document (its web addresses as links),
// or plain text with its web and e-mail addresses as links. Links open in the desktop's
// application only when they are http, https or mailto addresses. The view is as tall as its
// text, so it sits inside the scrolling feed without a scroll bar of its own; a rich document has
// a thin rounded border.
#include <QTextBrowser>

class QUrl;

class NewsContentView : public QTextBrowser {
    Q_OBJECT
public:
    // Plain text beyond this many characters is cut (with an ellipsis) for display.
    static constexpr qsizetype kMaxPlainChars = 60000;

    // `textWidth`: the view's width when it is known beforehand, so the text is laid out once.
    explicit NewsContentView(const QString &message, QWidget *parent = nullptr, int textWidth = -1);
    bool isRichDocument() const { return m_rich; }
    // Opens the address when its scheme allows it; false (nothing opened) otherwise.
    static bool openLink(const QUrl &url);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    int fittingHeight() const;
    void fitHeight();
    bool m_rich = false;
    int m_inset = 0; // the border's width, rich documents only
};
