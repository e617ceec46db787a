#pragma once
// A raised button that shows a spinner (and ignores taps) while its caller is saving.
#include <QAbstractButton>
#include <functional>

class CustomButton : public QAbstractButton {
    Q_OBJECT
public:
    CustomButton(const QString &text, std::function<void()> onPressed, QColor color, bool isLoading = false,
                 QWidget *parent = nullptr);
    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void timerEvent(QTimerEvent *) override;

private:
    QColor m_color;
    bool m_loading = false;
    int m_timer = 0;
    int m_angle = 0;
};
