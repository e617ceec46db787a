#pragma once
// A card of the fee screens that does something when tapped: a white rounded box around its
// content, reachable by Tab and pressed with Enter or Space, with an optional coloured border
// (the selected card). A double click taps it once.
#include <QColor>
#include <QFrame>
#include <functional>

class FeeTapCard : public QFrame {
    Q_OBJECT
public:
    explicit FeeTapCard(const QString &accessibleName, QWidget *parent = nullptr);
    std::function<void()> onTap;
    // A border of the given colour and width; width 0 for none.
    void setBorder(const QColor &color, int width);
    int borderWidth() const { return m_borderWidth; }
    void setElevated(bool on);
    void tap();

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    QColor m_border;
    int m_borderWidth = 0;
    bool m_elevated = false;
    bool m_doubleClicked = false; // the release to come ends a double click's second press
};
