#include "widgets/buttons/k_button_info_text.h"

#include <QGraphicsDropShadowEffect>

KButtonInfoText::KButtonInfoText(const QString &text, QWidget *parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText); // also for later setText: the text as written
    setStyleSheet("QLabel { color: black; background: white; border: 1px solid #3279B6; border-radius: 5px; padding: 4px 8px; }");
    castShadow(this);
}

void KButtonInfoText::castShadow(QWidget *chip) {
    auto *shadow = new QGraphicsDropShadowEffect(chip);
    shadow->setBlurRadius(6);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 50));
    chip->setGraphicsEffect(shadow);
}
