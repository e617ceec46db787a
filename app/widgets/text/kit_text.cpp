#include "widgets/text/kit_text.h"

#include <QLabel>

#include "utils/formatters.h"

QLabel *KitText::plainLabel(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QString KitText::plainToolTip(const QString &text) { return Formatters::plainToolTip(text); }

void KitText::setPlainToolTip(QWidget *w, const QString &text) { w->setToolTip(plainToolTip(text)); }
