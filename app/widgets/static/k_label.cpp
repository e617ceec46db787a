#include "widgets/static/k_label.h"

#include "widgets/style/app_style.h"

KLabel::KLabel(const QString &text, Qt::Alignment alignment, QWidget *parent) : QLabel(text, parent) {
    KTextStyle{QString(), KitColors::black, 15, 700, 0.5}.applyTo(this);
    setAlignment(alignment);
    setContentsMargins(0, 0, 0, 0);
    setWordWrap(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}
