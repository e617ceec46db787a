#pragma once
// A plain-text label that, word-wrapped, also breaks a word longer than its line where the line
// ends. A word-wrapped QLabel breaks only at spaces: one unbroken word (a web or e-mail address, a
// long reference or file name) held the label, and its page, as wide as that word. Text whose words
// all fit is wrapped, sized and drawn exactly as by QLabel.
#include <QLabel>

class KWrapLabel : public QLabel {
    Q_OBJECT
public:
    explicit KWrapLabel(const QString &text = QString(), QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    // Whether the text is shown by this label's own rule (plain, wrapped, not selectable) and holds
    // a word wider than the narrowest room a label is held to.
    bool hasLongWord() const;
    int longestWord() const;
    int narrowest() const;
    int sideRoom() const;
    QStringList linesAt(int width) const;

    mutable QString m_measured;
    mutable QFont m_measuredFont;
    mutable int m_longest = -1;
};
