#pragma once
// The white rounded box the home panels' dialogs are drawn in.
#include <QWidget>

class PanelDialogBox : public QWidget {
    Q_OBJECT
public:
    explicit PanelDialogBox(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
};
