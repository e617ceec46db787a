#include "widgets/static/subtitle_text.h"

#include "widgets/style/app_style.h"

SubtitleText::SubtitleText(const QString &text, QWidget *parent) : KWrapLabel(text, parent) {
    setTextFormat(Qt::PlainText); // also for later setText: the text as written
    KTextStyle{QString(), QColor(), 18, 500}.applyTo(this);
    setWordWrap(true);
}
