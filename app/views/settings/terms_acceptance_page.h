#pragma once
// The page a signed-in user must pass while the terms are not accepted: tick the box and
// Continue, or Log out.
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/rx.h"

class QCheckBox;
class KButton;

class TermsAcceptancePage : public QWidget {
    Q_OBJECT
public:
    explicit TermsAcceptancePage(QWidget *parent = nullptr);

    Rx<bool> accepted{false};
    Rx<bool> submitting{false};

    QCoro::Task<> handleContinue();
    void handleLogout();

private:
    void render();
    QCheckBox *m_box = nullptr;
    KButton *m_continue = nullptr;
};
