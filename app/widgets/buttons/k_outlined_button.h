#pragma once
// A full-width option line of option dialogs ("Learner Info", "Remove Learner").
#include <QAbstractButton>
#include <functional>

class KOutlinedButton : public QAbstractButton {
    Q_OBJECT
public:
    KOutlinedButton(const QString &text, std::function<void()> onTap, bool disabled = false, QColor color = {},
                    QWidget *parent = nullptr);
    bool isOptionDisabled() const { return m_disabled; }
    QColor fillColor() const;
    QSize sizeHint() const override { return {200, 45 + 16}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::function<void()> m_onTap;
    bool m_disabled;
    QColor m_color;
};
