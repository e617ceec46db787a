#include "app_entry.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int quorvale_app_main(AppHostContext *context) {
    if (!context || !context->window)
        return 1;
    auto *layout = new QVBoxLayout(context->window);
    auto *label = new QLabel(QStringLiteral("Quorvale"), context->window);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return 0;
}
