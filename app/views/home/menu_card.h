#pragma once
// A full-width coloured card naming one menu entry: tinted with its colour at 20 % and framed in
// it (white stays white). Only a card with a tap action takes focus and reacts.
#include <QColor>
#include <QMargins>
#include <QPushButton>
#include <functional>
#include <optional>

class MenuCard : public QPushButton {
    Q_OBJECT
public:
    MenuCard(const QString &title, QColor color, std::function<void()> onTap = {}, bool trailingCheck = false,
             std::optional<QMargins> margin = std::nullopt, QWidget *parent = nullptr);
    QColor color() const { return m_color; }
    QMargins margin() const { return m_margin; }

private:
    QColor m_color;
    QMargins m_margin;
};
