#pragma once
// Plain text held to a number of lines at the label's width, broken at words, the last line cut
// with an ellipsis. It is said whole to a screen reader and, while it is cut, shown whole in its
// tool tip (a tip the caller set is kept); its height follows its width.
#include <QLabel>

class KClampedLabel : public QLabel {
public:
    KClampedLabel(const QString &text, int lines, QWidget *parent = nullptr);

    QString fullText() const { return m_full; }
    void setFullText(const QString &text);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    QStringList shownLines(int width) const;
    void fit();
    void refreshToolTip(const QString &shown);

    QString m_full;
    int m_lines;
};
