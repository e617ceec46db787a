#include "views/marks/marks_ui.h"

#include <QColor>
#include <QLabel>

#include "widgets/text/k_wrap_label.h"

QLabel *MarksUi::label(const QString &text, const QString &style, const char *name) {
    auto *l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(style);
    if (name)
        l->setObjectName(QString::fromLatin1(name));
    return l;
}

QLabel *MarksUi::wrapLabel(const QString &text, const QString &style, const char *name) {
    auto *l = new KWrapLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setStyleSheet(style);
    if (name)
        l->setObjectName(QString::fromLatin1(name));
    return l;
}

QLabel *MarksUi::centred(QLabel *l) {
    l->setAlignment(Qt::AlignHCenter);
    return l;
}

QString MarksUi::hex(const QColor &c) { return c.name(QColor::HexRgb); }
