#include "widgets/static/title_text.h"

#include "widgets/style/app_style.h"

TitleText::TitleText(const QString &text, QWidget *parent) : KWrapLabel(text, parent) {
    setTextFormat(Qt::PlainText); // also for later setText: the text as written
    KTextStyle{QString(), QColor(), 24, 700}.applyTo(this);
    setWordWrap(true);
}
