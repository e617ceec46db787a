#include "widgets/text/kit_text.h"

#include <QLabel>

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
