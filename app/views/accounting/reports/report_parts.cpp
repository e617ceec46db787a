/*
 * Builds the widgets and the line model that accounting reports are put together from. The
 * functions keep no state: each makes new objects from its arguments and returns them for the
 * caller to place in a layout or a table. Amounts arrive as Json and are turned into text by
 * AccountingValues::rand, and object names are set so that single values can be found again.
 * heading() is built on tinted(), while section() leaves its middle part to a callback.
 */
#include "views/accounting/reports/report_parts.h"

#include <QColor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "models/accounting/accounting_values.h"
#include "utils/type_util.h"
#include "views/accounting/accounting_ui.h"
#include "widgets/text/kit_text.h"

namespace ReportParts {
// The selector carries the object name, so the background and radius do not spread to child
// widgets. Example: "tbStatusCard", "#E8F5E9" and 10 give "QWidget#tbStatusCard { background:
// #E8F5E9; border-radius: 10px; }". The name must therefore be usable as a style sheet id, and
// renaming the widget later would lose the style.
QWidget *tinted(const QString &name, const QString &background, int radius) {
    auto *w = new QWidget();
    w->setObjectName(name);
    // Makes Qt paint the style sheet's background on a plain QWidget.
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; border-radius: %3px; }").arg(name, background).arg(radius));
    return w;
}

QWidget *heading(const QString &name, const QString &background, char16_t icon, quint32 iconColor, const QString &title,
                 int titleSize, const QString &period, const QString &periodName) {
    QWidget *head = tinted(name, background);
    auto *hl = new QHBoxLayout(head);
    hl->addWidget(AccountingUi::icon(icon, 32, QColor(iconColor)));
    auto *hc = new QVBoxLayout();
    hc->addWidget(AccountingUi::text(title, titleSize, 700));
    auto *p = AccountingUi::text(period, 13, 400, QColor(0xFF616161));
    p->setObjectName(periodName);
    hc->addWidget(p);
    // The text column takes the spare width, which pushes a badge added afterwards to the right
    // edge.
    hl->addLayout(hc, 1);
    return head;
}

QWidget *section(const QString &title, char16_t icon, quint32 color, const QString &subtitle,
                 const std::function<void(QVBoxLayout *)> &fill, const QString &totalLabel, const Json &total, const QString &name) {
    auto *w = new QWidget();
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    auto *head = new QHBoxLayout();
    head->addWidget(AccountingUi::icon(icon, 22, QColor(color)));
    head->addWidget(AccountingUi::text(title, 16, 700, QColor(color)), 1);
    l->addLayout(head);
    if (!subtitle.isEmpty())
        l->addWidget(AccountingUi::text(subtitle, 12, 400, QColor(AccountingUi::kMuted)));
    auto *div = new QFrame();
    div->setFrameShape(QFrame::HLine);
    div->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    l->addWidget(div);
    // Called at once, between the two rules, so the callback may capture the caller's locals by
    // reference. What it adds to the layout stands above the total.
    fill(l);
    auto *thick = new QFrame();
    thick->setFrameShape(QFrame::HLine);
    thick->setLineWidth(2);
    l->addWidget(thick);
    auto *totalRow = new QHBoxLayout();
    totalRow->addWidget(AccountingUi::text(totalLabel, 14, 700), 1);
    // The total is shown as it was passed in; nothing here adds up the lines.
    auto *t = AccountingUi::text(AccountingValues::rand(total), 14, 700, QColor(color));
    t->setObjectName(name + QStringLiteral("Total"));
    totalRow->addWidget(t);
    l->addLayout(totalRow);
    return AccountingUi::card(w);
}

QLabel *emptyLine(const QString &text, const QString &name) {
    auto *e = AccountingUi::text(text, 13, 400, QColor(AccountingUi::kMuted));
    e->setObjectName(name + QStringLiteral("Empty"));
    return e;
}

// Rows keep the order of `rows`, so a model row number is also an index into that array as long as
// the view is not sorted. The name stands in column 1, the column ReportPage::fitHeight()
// stretches. Pass a parent, such as the table, to have the model deleted with it.
QStandardItemModel *accountLines(const Json &rows, quint32 color, QObject *parent) {
    auto *model = new QStandardItemModel(parent);
    model->setHorizontalHeaderLabels({QStringLiteral("Code"), QStringLiteral("Account"), QStringLiteral("Amount")});
    for (const Json &r : rows) {
        // A code or name the line lacks is empty, never the word "null".
        auto *code = new QStandardItem(TypeUtil::textOrNull(TypeUtil::field(r, "account_code")));
        code->setForeground(QColor(0xFF757575));
        auto *amount = new QStandardItem(AccountingValues::rand(TypeUtil::field(r, "balance")));
        amount->setForeground(QColor(color));
        amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        const QString name = TypeUtil::textOrNull(TypeUtil::field(r, "account_name"));
        auto *nameItem = new QStandardItem(name);
        nameItem->setToolTip(KitText::plainToolTip(name)); // whole when the column cuts it
        model->appendRow({code, nameItem, amount});
    }
    return model;
}

// Unlike ReportPage::figure(), it takes the raw amount, formats it itself and returns the column
// without a card, so several can share one line.
QWidget *centredFigure(const QString &label, const Json &value, quint32 color, const QString &name) {
    auto *w = new QWidget();
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    auto *lab = AccountingUi::text(label, 12, 400, QColor(AccountingUi::kMuted));
    lab->setAlignment(Qt::AlignCenter);
    l->addWidget(lab);
    auto *v = AccountingUi::text(AccountingValues::rand(value), 16, 700, QColor(color));
    v->setObjectName(name);
    v->setAlignment(Qt::AlignCenter);
    l->addWidget(v);
    return w;
}
} // namespace ReportParts
