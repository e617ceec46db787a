#pragma once
// The terms and conditions text in a dialog: header with a close icon, the twelve sections in a
// scrolling body, and a Close button.
#include <QWidget>
#include <qcoro/qcorotask.h>

class TermsDialog : public QWidget {
    Q_OBJECT
public:
    explicit TermsDialog(QWidget *parent = nullptr);
    // Shows the dialog; `dismissible` lets a tap outside close it.
    static QCoro::Task<> show(bool dismissible);
    static QString lastUpdatedLine(); // "Last updated: yyyy-MM-dd" (today)

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
};
