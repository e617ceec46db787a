#pragma once
// The fee block of the principal dashboard: the collection rate with the expected, collected and
// outstanding totals, the learners paid, partly paid, outstanding and overdue with their shares,
// and the outstanding amount of every grade as a bar. Totals, status rows with learners and grade
// bars with an amount hand their key back for the fee drill-down.
#include <QWidget>
#include <functional>
#include <optional>

#include "core/json.h"

class QVBoxLayout;
class DashboardRow;

class FeeCollectionSection : public QWidget {
    Q_OBJECT
public:
    explicit FeeCollectionSection(std::function<void(const QString &)> onDrillDown, QWidget *parent = nullptr);
    void setData(const Json &data);
    bool cardsSideBySide() const;
    // Collected against expected in percent; 0 when nothing is expected, none when either total
    // is there but does not read (or is too large to hold).
    static std::optional<double> collectionRate(const Json &data);

private:
    void rebuild();
    QWidget *summary();
    QWidget *status();
    QWidget *byGrade();
    void tap(const QString &key) const;

    std::function<void(const QString &)> m_onDrillDown;
    Json m_data = Json::object();
    bool m_built = false;
    QVBoxLayout *m_column;
    DashboardRow *m_cards = nullptr;
};
