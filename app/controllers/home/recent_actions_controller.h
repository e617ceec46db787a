#pragma once
// The signed-in user's recently opened items in the selected school, newest first, at most 20,
// kept in the key-value store under "RECENT_ACTIONS_<user>_<school>". Follows the signed-in user
// and the selected school; while either is unknown (nobody signed in, no school) nothing is read
// or written. A sign-out empties the list shown; the stored lists stay for their users.
#include <QList>
#include <QString>

#include "core/controller.h"
#include "core/rx.h"
#include "models/home/recent_action_model.h"

class RecentActionsController : public Controller {
    Q_OBJECT
public:
    static constexpr int kMaxActions = 20;
    static constexpr int kMaxPerPanel = 10;

    Rx<QList<RecentActionModel>> recentActions;
    QString currentKey; // null until a list was loaded

    void onInit() override;

    void loadRecentActions();
    void trackAction(const RecentActionModel &action);
    // The first 10 actions recorded by `panelSource`, newest first.
    QList<RecentActionModel> getRecentForPanel(const QString &panelSource) const;
    QString storageKey() const;

private:
    void persistActions();
    void reloadIfKeyChanged();
    void forgetUser();
};
