#pragma once
// Step 5: six fee categories as tiles switched on or off; the setup controller's list always
// holds the categories switched on, as {"name", "enabled": true}.
#include "views/accounting/setup_wizard/setup_step.h"

#include <QList>

class QGridLayout;

class Step05FeeCategories : public SetupStep {
    Q_OBJECT
public:
    Step05FeeCategories(AccountingSetupController *controller, std::function<void(bool)> onValidationChanged,
                        QWidget *parent = nullptr);
    static Json defaultCategories();
    void _updateController();
    void _toggleCategory(int position);
    void setAll(bool on);
    void defaultsOnly();
    const Json &categories() const { return m_categories; }

private:
    void rebuild();
    void edited();

    Json m_defaults;
    Json m_categories;
    Json m_others = Json::array(); // the held list's categories that are no tile, kept as they came
    QGridLayout *m_grid = nullptr;
    QLabel *m_count = nullptr;
    QList<bool> m_shownOn; // each tile's look as last shown: a tile changing it is animated
};
