#include "widgets/text/k_wrap_label.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <algorithm>

namespace k_wrap_label_detail {
// Below this many average characters a label keeps QLabel's own narrowest width (its longest word);
// a longer word is broken rather than holding the label wider.
constexpr int kLongWordChars = 20;
} // namespace k_wrap_label_detail

KWrapLabel::KWrapLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {}

bool KWrapLabel::hasLongWord() const {
    if (!wordWrap() || textFormat() != Qt::PlainText || !pixmap().isNull() || buddy() ||
        (textInteractionFlags() & ~Qt::LinksAccessibleByMouse & ~Qt::LinksAccessibleByKeyboard) != Qt::NoTextInteraction)
        return false;
    return longestWord() > narrowest();
}

int KWrapLabel::longestWord() const {
    ensurePolished();
    if (m_longest < 0 || m_measured != text() || m_measuredFont != font()) {
        m_measured = text();
        m_measuredFont = font();
        const QFontMetrics fm(font());
        int longest = 0;
        qsizetype start = -1;
        for (qsizetype i = 0; i <= m_measured.size(); ++i) {
            const bool gap = i == m_measured.size() || m_measured.at(i).isSpace();
            if (gap && start >= 0) {
                longest = std::max(longest, fm.horizontalAdvance(m_measured.mid(start, i - start)));
                start = -1;
            } else if (!gap && start < 0) {
                start = i;
            }
        }
        m_longest = longest;
    }
    return m_longest;
}

int KWrapLabel::narrowest() const { return fontMetrics().averageCharWidth() * k_wrap_label_detail::kLongWordChars; }

int KWrapLabel::sideRoom() const {
    const QMargins m = contentsMargins();
    return m.left() + m.right() + 2 * margin() + std::max(0, indent());
}

QSize KWrapLabel::minimumSizeHint() const {
    QSize s = QLabel::minimumSizeHint();
    if (hasLongWord())
        s.setWidth(std::min(s.width(), narrowest() + sideRoom()));
    return s;
}

QSize KWrapLabel::sizeHint() const {
    QSize s = QLabel::sizeHint();
    if (!hasLongWord())
        return s;
    // As wide as QLabel would make a wrapped text of ordinary words, the long word broken in it.
    const int w = std::min({s.width(), fontMetrics().averageCharWidth() * 80 + sideRoom(), maximumWidth()});
    return {w, heightForWidth(w)};
}

int KWrapLabel::heightForWidth(int w) const {
    // QLabel measures here with the font it has: unpolished, that was the one from before its style
    // sheet (a line of 17 px for one of 22), while its size hints polish it first.
    ensurePolished();
    if (!hasLongWord() || longestWord() <= w - sideRoom())
        return QLabel::heightForWidth(w);
    const QMargins m = contentsMargins();
    const QStringList lines = linesAt(w - sideRoom());
    const QFontMetrics fm = fontMetrics();
    return fm.boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft, lines.join(QLatin1Char('\n'))).height() + m.top() +
           m.bottom() + 2 * margin();
}

QStringList KWrapLabel::linesAt(int width) const {
    QStringList out;
    const QString shown = text();
    for (const QString &para : shown.split(QLatin1Char('\n'))) {
        if (para.isEmpty() || width <= 0) {
            out << para;
            continue;
        }
        QTextLayout layout(para, font());
        QTextOption opt;
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(opt);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            QString part = para.mid(line.textStart(), line.textLength());
            while (!part.isEmpty() && part.back().isSpace())
                part.chop(1);
            out << part;
        }
        layout.endLayout();
    }
    return out;
}

void KWrapLabel::paintEvent(QPaintEvent *e) {
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    if (!hasLongWord() || longestWord() <= room.width() - std::max(0, indent())) {
        QLabel::paintEvent(e);
        return;
    }
    // The text drawn as QLabel draws it, over the lines broken here.
    QPainter p(this);
    drawFrame(&p);
    QRect cr = room;
    if (indent() > 0) {
        const Qt::Alignment a = QStyle::visualAlignment(layoutDirection(), alignment());
        if (a & Qt::AlignLeft)
            cr.setLeft(cr.left() + indent());
        if (a & Qt::AlignRight)
            cr.setRight(cr.right() - indent());
    }
    const int flags = int(QStyle::visualAlignment(layoutDirection(), alignment()));
    style()->drawItemText(&p, cr, flags, palette(), isEnabled(), linesAt(cr.width()).join(QLatin1Char('\n')),
                          foregroundRole());
}
