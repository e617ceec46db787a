#pragma once
// The white rounded box the home panels' dialogs are drawn in.
#include <QPointer>
#include <QWidget>
#include <functional>

class PanelDialogBox : public QWidget {
    Q_OBJECT
public:
    explicit PanelDialogBox(QWidget *parent = nullptr);
    // Sizes taken from the window (a share of its height, a width by its width) are given by `fit`,
    // run now and again whenever the window the box is shown in is resized, so the box does not
    // keep the size it opened at (past the edges of a window made smaller).
    void fitToWindow(std::function<void(QSize)> fit);

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void paintEvent(QPaintEvent *) override;

private:
    std::function<void(QSize)> m_fit;
    QPointer<QWidget> m_window;
};
