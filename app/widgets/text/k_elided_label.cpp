#include "widgets/text/k_elided_label.h"

#include <QPainter>

#include "widgets/text/kit_text.h"

KElidedLabel::KElidedLabel(const QString &text, QWidget *parent) : QLabel(text, parent) { setTextFormat(Qt::PlainText); }

QSize KElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

QString KElidedLabel::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void KElidedLabel::paintEvent(QPaintEvent *) {
    // A text set after the last resize (a title that follows the page's state) is checked here.
    refreshToolTip();
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(foregroundRole()));
    p.drawText(contentsRect(), int(alignment()), shownText());
}

void KElidedLabel::resizeEvent(QResizeEvent *e) {
    QLabel::resizeEvent(e);
    refreshToolTip();
}

void KElidedLabel::refreshToolTip() {
    const QString tip = KitText::plainToolTip(shownText() == text() ? QString() : text());
    if (tip != toolTip())
        setToolTip(tip);
}
