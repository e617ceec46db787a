#pragma once
// A round floating button that keeps itself at the right edge of its parent page, 20 px above the
// bottom (and clear of the bottom safe area, which a desktop window does not have).
#include <QAbstractButton>
#include <functional>

class SafeFloatingActionButton : public QAbstractButton {
    Q_OBJECT
public:
    SafeFloatingActionButton(char16_t icon, std::function<void()> onPressed, QColor backgroundColor,
                             QWidget *page);
    QSize sizeHint() const override { return {56, 56}; }

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void place();
    char16_t m_icon;
    QColor m_color;
};
