#pragma once
// An icon followed by a text; the whole row shows a press highlight and runs onTap when given.
#include <QWidget>
#include <functional>
#include <optional>

#include "widgets/style/app_style.h"

class KClampedLabel;

class KIconText : public QWidget {
    Q_OBJECT
public:
    // The icon is reparented into the row.
    KIconText(QWidget *icon, const QString &text, std::optional<KTextStyle> style = std::nullopt,
              std::function<void()> onTap = {}, QWidget *parent = nullptr);
    QString text() const;
    bool isPressed() const { return m_pressed; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    KClampedLabel *m_label = nullptr;
    std::function<void()> m_onTap;
    bool m_pressed = false;
};
