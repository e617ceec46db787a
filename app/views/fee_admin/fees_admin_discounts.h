#pragma once
// The fee discounts page (route "/fees_admin_discounts"): the selected school's percentage
// discounts with who qualifies, listed as cards, added and edited in a bottom sheet, deleted after
// a confirmation, each through one request of the callback fee service.
#include "core/json.h"
#include "views/fee_admin/fee_admin_list_page.h"

class FeesAdminDiscounts : public FeeAdminListPage {
    Q_OBJECT
public:
    explicit FeesAdminDiscounts(QWidget *parent = nullptr);
    // The display row of a reply map: "id", "name", "description", "percentage" (10% or R 150.00)
    // and "criteria", with the stored "value" and "type" kept for editing.
    static Row displayRow(const Json &discount);

protected:
    void requestList() override;
    void requestSave(const std::optional<Row> &editing) override;
    void requestDelete(const QString &id) override;
    void fillForm(const Row &row) override;
    InputProblem checkInput() const override;
    QWidget *buildCard(const Row &row) override;
    QString unnamedRowLabel(const Row &row) const override;
};
