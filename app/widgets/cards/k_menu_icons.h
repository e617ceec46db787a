#pragma once
// A menu tile: a tinted rounded square with an icon, and a label under it.
#include <QColor>
#include <QWidget>
#include <functional>

class KMenuIcons : public QWidget {
    Q_OBJECT
public:
    // iconOwnColor: the icon's own colour, if it has one (invalid for none).
    KMenuIcons(const QString &label, std::function<void()> onTap, char16_t icon, QColor iconOwnColor = {},
               QColor backgroundColor = QColor::fromRgba(0xFFE3F2FD), QColor iconColor = QColor::fromRgba(0xFF1565C0),
               QWidget *parent = nullptr);
    // The icon's own colour when it has one that is not black, else iconColor.
    QColor effectiveIconColor() const { return m_effective; }

protected:
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    std::function<void()> m_onTap;
    QColor m_effective;
};
