#pragma once
// The fee structures page (route "/fees_admin_structures"): the selected school's named amounts
// with their frequency, listed as cards, added and edited in a bottom sheet, deleted after a
// confirmation, each through one request of the callback fee service.
#include "models/fees/fee_structure.h"
#include "views/fee_admin/fee_admin_list_page.h"

class FeesAdminStructures : public FeeAdminListPage {
    Q_OBJECT
public:
    explicit FeesAdminStructures(QWidget *parent = nullptr);
    // The display row of a record: "id", "name", "description", "amount", "frequency", "status".
    static Row displayRow(const FeeStructure &s);
    // The localised word for amount on the cards.
    static QString amountLabel();

protected:
    void requestList() override;
    void requestSave(const std::optional<Row> &editing) override;
    void requestDelete(const QString &id) override;
    void fillForm(const Row &row) override;
    InputProblem checkInput() const override;
    QWidget *buildCard(const Row &row) override;
    QString unnamedRowLabel(const Row &row) const override;
};
