#include "widgets/text/k_clamped_label.h"

#include <QEvent>
#include <QRegularExpression>
#include <algorithm>

#include "widgets/text/kit_text.h"

KClampedLabel::KClampedLabel(const QString &text, int lines, QWidget *parent)
    : QLabel(parent), m_full(text), m_lines(std::max(1, lines)) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setAccessibleName(m_full);
    setText(m_full);
}

void KClampedLabel::setFullText(const QString &text) {
    if (text == m_full)
        return;
    m_full = text;
    setAccessibleName(m_full);
    setText(m_full);
    fit();
    updateGeometry();
}

int KClampedLabel::heightForWidth(int w) const {
    const QMargins m = contentsMargins();
    return int(shownLines(w - m.left() - m.right()).size()) * fontMetrics().lineSpacing() + m.top() + m.bottom();
}

QSize KClampedLabel::sizeHint() const { return {fontMetrics().averageCharWidth() * 20, heightForWidth(width())}; }

QSize KClampedLabel::minimumSizeHint() const { return {0, fontMetrics().lineSpacing()}; }

void KClampedLabel::resizeEvent(QResizeEvent *e) {
    QLabel::resizeEvent(e);
    fit();
}

void KClampedLabel::changeEvent(QEvent *e) {
    QLabel::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        fit();
        updateGeometry();
    }
}

// The text broken at word boundaries into the lines that fit `width`, as many as allowed.
QStringList KClampedLabel::shownLines(int width) const {
    if (width <= 0 || m_full.isEmpty())
        return {m_full};
    // A line break in the text starts a new line among those allowed: the layout takes only the
    // line separator as one, and a plain '\n' left inside a line was drawn as a line more than the
    // label's height, over what lies below it.
    QString text = m_full;
    text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator)).replace(QLatin1Char('\n'), QChar::LineSeparator);
    return KitText::linesWithin(text, font(), width, m_lines);
}

void KClampedLabel::fit() {
    const QString shown = shownLines(contentsRect().width()).join(QLatin1Char('\n'));
    if (text() != shown)
        setText(shown);
    refreshToolTip(shown);
}

void KClampedLabel::refreshToolTip(const QString &shown) {
    static const char *const kOwnTip = "kitClampedTip"; // the tip the label set itself, if any
    const QString own = property(kOwnTip).toString();
    // Broken over lines, the words shown are still all of them unless the last line was cut.
    static const QRegularExpression blanks(QStringLiteral("\\s"));
    const auto letters = [](QString t) { return t.remove(blanks); };
    const bool cut = contentsRect().width() > 0 && letters(shown) != letters(m_full);
    const QString wanted = cut ? KitText::plainToolTip(m_full) : QString();
    if (wanted == own || (!toolTip().isEmpty() && toolTip() != own))
        return;
    setProperty(kOwnTip, wanted);
    setToolTip(wanted);
}
