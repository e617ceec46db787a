#pragma once
// Step 6: the fees the school charges (name, category, amount, frequency, VAT), added through a
// dialog and removed from the list; optional. An amount that does not read is refused in the
// dialog rather than stored as 0.
#include "views/accounting/setup_wizard/setup_step.h"
#include <qcoro/qcorotask.h>

class KTextController;
class KTextField;
class QVBoxLayout;

class Step06FeeStructures : public SetupStep {
    Q_OBJECT
public:
    Step06FeeStructures(AccountingSetupController *controller, std::function<void(bool)> onValidationChanged,
                        QWidget *parent = nullptr);
    QCoro::Task<> _showAddFeeStructureDialog();
    bool _saveFeeStructure();
    void _removeFeeStructure(int position);
    static QString _formatFrequency(const QString &frequency);
    // The names of the enabled categories, or "School Fees" and "Transport" when there is none.
    QStringList offeredCategories() const;

private:
    void rebuildList();

    KTextController *m_name;
    KTextController *m_amount;
    QString m_frequency = QStringLiteral("monthly");
    QString m_category = QStringLiteral("School Fees");
    bool m_vat = false;
    QPointer<KTextField> m_amountField;
    QVBoxLayout *m_list = nullptr;
};
