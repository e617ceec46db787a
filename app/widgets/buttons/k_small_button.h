#pragma once
// A tab button: white label with a dot under the selected one. To a screen reader the buttons of
// a row are radio buttons, the selected one checked; only setSelected changes that (a click runs
// onTap, and the owner decides what is selected).
#include <QAbstractButton>
#include <functional>

class KSmallButton : public QAbstractButton {
    Q_OBJECT
public:
    KSmallButton(const QString &text, std::function<void()> onTap, bool selected = false, QWidget *parent = nullptr);
    bool isSelected() const { return m_selected; }
    void setSelected(bool s);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void nextCheckState() override {}

private:
    QFont labelFont() const;
    bool m_selected;
};
