#pragma once
// An extended floating button with an icon and a label.
#include <QAbstractButton>
#include <functional>

class KFloatingActionButton : public QAbstractButton {
    Q_OBJECT
public:
    KFloatingActionButton(const QString &label, char16_t icon, QColor color, std::function<void()> onPressed,
                          QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    char16_t m_icon;
    QColor m_color;
};
