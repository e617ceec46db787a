/*
 * Builds the marks pages' labels and note banner, each without a parent, so the caller must place
 * it in a layout or own it. infoBanner gets its text from wrapLabel and its ink from hex.
 */
#include "views/marks/marks_ui.h"

#include <QColor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

#include "widgets/style/material_icons.h"
#include "widgets/text/k_wrap_label.h"

QLabel *MarksUi::label(const QString &text, const QString &style, const char *name) {
    auto *l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(style);
    if (name)
        l->setObjectName(QString::fromLatin1(name));
    return l;
}

QLabel *MarksUi::wrapLabel(const QString &text, const QString &style, const char *name) {
    auto *l = new KWrapLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setStyleSheet(style);
    if (name)
        l->setObjectName(QString::fromLatin1(name));
    return l;
}

// Changes the label it is given and returns the same pointer, so it can wrap a call to wrapLabel.
QLabel *MarksUi::centred(QLabel *l) {
    l->setAlignment(Qt::AlignHCenter);
    return l;
}

QWidget *MarksUi::infoBanner(const QString &text, const char *name) {
    const QString id = QString::fromLatin1(name);
    auto *banner = new QFrame();
    banner->setObjectName(id);
    // The #name selector keeps the fill off the labels inside, which are QFrames too; name is
    // therefore required here.
    banner->setStyleSheet(QStringLiteral("QFrame#%1 { background: #E3F2FD; border-radius: 6px; }").arg(id));
    auto *row = new QHBoxLayout(banner);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    const QColor ink(0x0D, 0x47, 0xA1);
    row->addWidget(MaterialIcons::label(MaterialIcons::info, 20, ink), 0, Qt::AlignTop);
    const QByteArray textName = QByteArray(name) + "Text";
    row->addWidget(wrapLabel(text, QStringLiteral("color: %1; background: transparent;").arg(hex(ink)), textName.constData()), 1);
    return banner;
}

// Alpha is dropped: the banner's ink gives "#0d47a1" at any opacity.
QString MarksUi::hex(const QColor &c) { return c.name(QColor::HexRgb); }
