#include "widgets/text/k_elided_label.h"

#include <QPainter>
#include <QStyle>

#include "widgets/text/kit_text.h"

KElidedLabel::KElidedLabel(const QString &text, QWidget *parent) : QLabel(text, parent) { setTextFormat(Qt::PlainText); }

QSize KElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

// The label of a field (a buddy) reads its text with shortcut marks, as QLabel draws it.
int KElidedLabel::markFlags() const {
    if (!buddy())
        return 0;
    return Qt::TextShowMnemonic | (style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, this) ? 0 : Qt::TextHideMnemonic);
}

QString KElidedLabel::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width(), markFlags());
}

void KElidedLabel::paintEvent(QPaintEvent *) {
    // A text set after the last resize (a title that follows the page's state) is checked here.
    refreshToolTip();
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(foregroundRole()));
    p.drawText(contentsRect(), int(alignment()) | markFlags(), shownText());
}

void KElidedLabel::resizeEvent(QResizeEvent *e) {
    QLabel::resizeEvent(e);
    refreshToolTip();
}

void KElidedLabel::refreshToolTip() {
    const QString whole = buddy() ? KitText::withoutShortcutMarks(text()) : text();
    const QString tip = KitText::plainToolTip(shownText() == text() ? QString() : whole);
    if (tip != toolTip())
        setToolTip(tip);
}
