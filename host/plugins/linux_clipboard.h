#pragma once
#include <QClipboard>
#include <QGuiApplication>

#include "plugins/i_clipboard.h"

class LinuxClipboard : public IClipboard {
public:
    void setText(const QString &text) override { QGuiApplication::clipboard()->setText(text); }
    QString text() const override { return QGuiApplication::clipboard()->text(); }
};
