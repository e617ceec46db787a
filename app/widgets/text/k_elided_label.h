#pragma once
// A one-line text cut with an ellipsis to its width (a page title, a bar's title): a long text
// neither widens its row past the window nor pushes what stands beside it off it. Its text and
// accessible name stay whole; while it is cut, the whole text is its tool tip. Plain text (with
// shortcut marks, as QLabel reads them, when it is a field's buddy).
#include <QLabel>

class KElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit KElidedLabel(const QString &text, QWidget *parent = nullptr);
    QSize minimumSizeHint() const override;
    // The text as drawn at the label's width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    int markFlags() const;
    void refreshToolTip();
};
