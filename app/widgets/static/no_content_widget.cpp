#include "widgets/static/no_content_widget.h"

#include <QLabel>
#include <QVBoxLayout>

#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"

NoContentWidget::NoContentWidget(const QString &message, QWidget *parent) : QWidget(parent) {
    auto *col = new QVBoxLayout(this);
    col->addStretch(1);
    col->addWidget(MaterialIcons::label(MaterialIcons::folderOpen, 80, KitColors::grey400, this), 0, Qt::AlignHCenter);
    m_message = KitText::plainLabel(message.isEmpty() ? QStringLiteral("No content found") : message, this);
    m_message->setObjectName(QStringLiteral("noContentMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    KTextStyle{QString(), KitColors::mutedText, 24, 400}.applyTo(m_message);
    col->addWidget(m_message);
    col->addStretch(1);
}

QString NoContentWidget::message() const { return m_message->text(); }
