#include "widgets/static/k_label.h"

#include "widgets/style/app_style.h"

KLabel::KLabel(const QString &text, Qt::Alignment alignment, QWidget *parent) : KWrapLabel(text, parent) {
    setTextFormat(Qt::PlainText); // also for later setText: the text as written
    KTextStyle{QString(), KitColors::black, 15, 700, 0.5}.applyTo(this);
    setAlignment(alignment);
    setContentsMargins(0, 0, 0, 0);
    setWordWrap(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}
