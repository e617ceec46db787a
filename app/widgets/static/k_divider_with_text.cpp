#include "widgets/static/k_divider_with_text.h"

#include <QHBoxLayout>

#include "widgets/static/k_divider.h"
#include "widgets/text/k_info_text.h"

KDividerWithText::KDividerWithText(const QString &text, QWidget *parent) : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new KDivider(QColor(), this), 8);
    row->addWidget(new KInfoText(text, {.alignment = Qt::AlignCenter, .style = kTextFieldStyle()}, this), 2);
    row->addWidget(new KDivider(QColor(), this), 8);
}
