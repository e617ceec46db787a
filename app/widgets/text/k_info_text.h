#pragma once
// One styled line (or a few) of text, optionally tappable: the most used text part of the screens.
#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

#include "widgets/style/app_style.h"

struct KInfoTextOptions {
    QColor color = Qt::black;                         // when no style is given
    int fontWeight = 400;                             // when no style is given
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter; // centre-left: left-aligned text, else centred
    std::function<void()> onTap;                      // makes the text tappable (" >" is appended)
    std::optional<KTextStyle> style;                  // replaces the built-in style whole
    int maxLines = 2;                                 // cut with an ellipsis after this many lines
};

class KInfoText : public QWidget {
    Q_OBJECT
public:
    explicit KInfoText(const QString &text, KInfoTextOptions options = {}, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    // The text as shown (with " >" when tappable).
    QString shownText() const;
    void setText(const QString &text);
    KTextStyle effectiveStyle() const;
    // The lines drawn at the current width, after cutting.
    QStringList visibleLines() const;
    bool isTappable() const { return bool(m_o.onTap); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void leaveEvent(QEvent *) override;

private:
    QStringList layoutLines(int width) const;
    Qt::Alignment textAlignment() const;

    QString m_text;
    KInfoTextOptions m_o;
    bool m_pressed = false;
};
