#pragma once
// The white rounded box the home panels' dialogs are drawn in.
#include <QPointer>
#include <QWidget>
#include <functional>

class WindowFit;

class PanelDialogBox : public QWidget {
    Q_OBJECT
public:
    explicit PanelDialogBox(QWidget *parent = nullptr);
    // Sizes taken from the window (a share of its height, a width by its width) are given by `fit`,
    // run now and again whenever the window the box is shown in is resized, so the box does not
    // keep the size it opened at (past the edges of a window made smaller).
    void fitToWindow(std::function<void(QSize)> fit);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QPointer<WindowFit> m_fit;
};
