#pragma once
// A tab button: white label with a dot under the selected one.
#include <QAbstractButton>
#include <functional>

class KSmallButton : public QAbstractButton {
    Q_OBJECT
public:
    KSmallButton(const QString &text, std::function<void()> onTap, bool selected = false, QWidget *parent = nullptr);
    bool isSelected() const { return m_selected; }
    void setSelected(bool s) { m_selected = s; update(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QFont labelFont() const;
    bool m_selected;
};
