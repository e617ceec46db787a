#pragma once
// Sizes a dialog's box from the window it is shown in.
#include <QObject>
#include <QPointer>
#include <QSize>
#include <functional>

class QWidget;

// Sizes taken from the window (a share of its height, a width by its width) are given by `fit`,
// run now (for the window the dialogs measure), again once the widget is shown in a window, and
// whenever that window is resized, so a dialog opened in a small window grows with the window (and
// shrinks with it) instead of keeping the size it opened at. Owned by the widget.
class WindowFit : public QObject {
public:
    WindowFit(QWidget *widget, std::function<void(QSize)> fit);
    // Runs `fit` again for the window the widget is in now (its content having grown or shrunk).
    void refit();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    QWidget *m_widget;
    std::function<void(QSize)> m_fit;
    QPointer<QWidget> m_window;
};
