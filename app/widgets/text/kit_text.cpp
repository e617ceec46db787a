#include "widgets/text/kit_text.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QTextLayout>
#include <algorithm>

#include "utils/formatters.h"

QLabel *KitText::plainLabel(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QLabel *KitText::styledLabel(const QString &text, int pointSize, const QColor &color, int weight, QWidget *parent) {
    QLabel *l = plainLabel(text, parent);
    QFont f = l->font();
    f.setPointSize(pointSize);
    f.setWeight(QFont::Weight(weight));
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    l->setWordWrap(true);
    return l;
}

QString KitText::plainToolTip(const QString &text) { return Formatters::plainToolTip(text); }

void KitText::setPlainToolTip(QWidget *w, const QString &text) { w->setToolTip(plainToolTip(text)); }

QStringList KitText::linesWithin(const QString &text, const QFont &font, int width, int maxLines) {
    QStringList out;
    if (width <= 0 || text.isEmpty())
        return text.isEmpty() ? out : QStringList{text};
    const QFontMetricsF fm(font);
    QTextLayout layout(text, font);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    const int most = std::max(1, maxLines);
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (out.size() == most - 1) {
            // The last allowed line takes the rest of the text, cut with an ellipsis.
            out << fm.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        out << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}
