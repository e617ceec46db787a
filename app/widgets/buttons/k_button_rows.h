#pragma once
// Two KButtons side by side (flex 5 : 1 : 5) for a two-way choice; the labels default to the
// localised "No" and "Yes".
#include <QWidget>
#include <functional>

class KButton;

struct KButtonRowsOptions {
    QString leftText{};  // empty: localised "No"
    QString rightText{}; // empty: localised "Yes"
    QColor leftColor{};
    QColor rightColor{};
    std::function<void()> onLeftTap{};
    std::function<void()> onRightTap{};
};

class KButtonRows : public QWidget {
    Q_OBJECT
public:
    explicit KButtonRows(KButtonRowsOptions options, QWidget *parent = nullptr);
    KButton *leftButton() const { return m_left; }
    KButton *rightButton() const { return m_right; }
    QSize sizeHint() const override;

private:
    KButton *m_left = nullptr;
    KButton *m_right = nullptr;
};
