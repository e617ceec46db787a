#pragma once
// The body of the page shown once a pay-at-office order or payment has been recorded: the
// reference the payer quotes (selectable and copyable), the amount, what was ordered, the four
// steps of paying at the office and a "Done" button that runs the owner's action.
#include <QString>
#include <QWidget>
#include <functional>

#include "utils/money/money.h"

class QLabel;
class KButton;

class ManualPaymentInstructions : public QWidget {
    Q_OBJECT
public:
    ManualPaymentInstructions(QString reference, Money amount, QString description, std::function<void()> onDone,
                              QWidget *parent = nullptr);

    // "R 1234.50": exactly two decimals, no thousands separator.
    static QString amountText(Money amount);

    QLabel *referenceLabel() const { return m_reference; }
    KButton *doneButton() const { return m_done; }

    // The whole column's size, and never shorter: the owners list this part in their page's
    // scrolling body, where the scroll area's own hint (at most 24 lines high) hid the steps and
    // "Done" below an inner scroll over an empty page.
    QSize sizeHint() const override;

private:
    QWidget *m_page = nullptr;
    QLabel *m_reference = nullptr;
    KButton *m_done = nullptr;
};
