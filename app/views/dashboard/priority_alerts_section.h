#pragma once
// The "Priority Alerts" card: three alert groups (attendance, discipline, whereabouts) with their
// level by the sum of their counts, side by side when the section is wider than 900 pixels and
// stacked otherwise. A row with a count of 1 or more can be pressed and hands back its category
// and code.
#include <QFrame>
#include <QList>
#include <functional>

#include "core/json.h"
#include "widgets/utils/keyboard_keeper.h"

class QBoxLayout;
class QPushButton;
class QToolButton;

class PriorityAlertsSection : public QFrame {
    Q_OBJECT
public:
    PriorityAlertsSection(std::function<void()> onRefresh, std::function<void(const QString &, const QString &)> onAlert,
                          QWidget *parent = nullptr);
    void setData(const Json &alertData);

    // The row of a count key ("late_arrivals", ...), for tests.
    QPushButton *row(const QString &key) const;
    // The level text shown on a group (0 attendance, 1 discipline, 2 whereabouts).
    QString levelText(int group) const;
    bool sideBySide() const;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void rebuild();

    Json m_data = Json::object();
    std::function<void()> m_onRefresh;
    std::function<void(const QString &, const QString &)> m_onAlert;
    QBoxLayout *m_cards = nullptr;
    QList<QWidget *> m_groups;
    QStringList m_levels;
    KeyboardKeeper m_keyboard{this}; // the alert row that had the keyboard, across a rebuild
};
