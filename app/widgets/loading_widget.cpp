/*
 * Stacks a spinner and a message label between two equal stretches, which keep the pair vertically
 * centred at any height; the label is the only store of the text, so message() reads it back from
 * there.
 */
#include "widgets/loading_widget.h"

#include <QLabel>
#include <QVBoxLayout>

#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"
#include "widgets/text/kit_text.h"

LoadingWidget::LoadingWidget(const QString &message, QWidget *parent) : QWidget(parent) {
    auto *col = new QVBoxLayout(this);
    col->setSpacing(16);
    col->addStretch(1);
    auto *spinner = new LoadingIndicator(36, this);
    spinner->setStroke(4);
    col->addWidget(spinner, 0, Qt::AlignHCenter);
    m_message = KitText::plainLabel(message, this);
    m_message->setAlignment(Qt::AlignCenter);
    KTextStyle{QString(), KitColors::withAlpha(KitColors::black, 0.87), 16, 500}.applyTo(m_message);
    col->addWidget(m_message);
    col->addStretch(1);
}

QString LoadingWidget::message() const { return m_message->text(); }
