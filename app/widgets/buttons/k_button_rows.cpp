#include "widgets/buttons/k_button_rows.h"

#include <QHBoxLayout>

#include "widgets/buttons/k_button.h"
#include "widgets/kit_env.h"

KButtonRows::KButtonRows(KButtonRowsOptions o, QWidget *parent) : QWidget(parent) {
    const QString left = o.leftText.isEmpty() ? KitEnv::localized("No", "Nee", "Cha") : o.leftText;
    const QString right = o.rightText.isEmpty() ? KitEnv::localized("Yes", "Ja", "Yebo") : o.rightText;
    KButtonOptions lo;
    lo.onTap = o.onLeftTap;
    if (o.leftColor.isValid())
        lo.color = o.leftColor;
    KButtonOptions ro;
    ro.onTap = o.onRightTap;
    if (o.rightColor.isValid())
        ro.color = o.rightColor;
    m_left = new KButton(left, lo, this);
    m_left->setObjectName("leftButton");
    m_right = new KButton(right, ro, this);
    m_right->setObjectName("rightButton");
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_left, 5);
    row->addStretch(1);
    row->addWidget(m_right, 5);
}

QSize KButtonRows::sizeHint() const {
    // Laid out 5 : 1 : 5, each button gets 5/11 of the row, whatever its label: the row asks for
    // the width at which the longer label still shows whole (the sum of the two cut that one).
    const QSize l = m_left->sizeHint(), r = m_right->sizeHint();
    const int widest = qMax(l.width(), r.width());
    return {(widest * 11 + 4) / 5, qMax(l.height(), r.height())};
}
