/*
 * Builds a scrolling column of numbered text fields with a button below them, and registers it as
 * a route. Everything is laid out once in the constructor.
 */
#include "updating_entries.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "routes/page_registry.h"
#include "widgets/buttons/k_button.h"
#include "widgets/input/k_text_field.h"

UpdatingEntries::UpdatingEntries(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("updatingEntries"));
    setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    // Lets the list follow the width of the viewport; without it the list would keep its own size
    // hint.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget();
    auto *col = new QVBoxLayout(list);
    for (int i = 0; i < 10; ++i) {
        col->addSpacing(16);
        auto *field = new KTextField(QStringLiteral("Testing %1").arg(i), {}, list);
        // The names run from testingField0 to testingField9, matching the labels, so a field can
        // be found by its number.
        field->setObjectName(QStringLiteral("testingField%1").arg(i));
        col->addWidget(field);
    }
    col->addSpacing(16);
    KButtonOptions o;
    o.color = QColor::fromRgba(0xFF3279B6);
    o.textColor = Qt::white;
    o.height = 40;
    o.onTap = [] {};
    auto *button = new KButton(QStringLiteral("Update"), o, list);
    button->setObjectName(QStringLiteral("updateButton"));
    col->addWidget(button);
    // Takes the spare height when the window is taller than the list, so the fields stay together
    // at the top.
    col->addStretch(1);
    scroll->setWidget(list);
    outer->addWidget(scroll);
}

namespace updating_entries_detail {
const PageRegistry::Add page(QStringLiteral("/updatingEntries"), [](const RouteCtx &) { return new UpdatingEntries(); });
}
