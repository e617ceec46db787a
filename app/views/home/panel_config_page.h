#pragma once
// "Panel Permissions": per role (Learner, Parent, Teacher) a switch per home panel item; each
// change is saved at once and the app's cached rules are reloaded. Reads the backend itself
// each time it opens.
#include <QHash>
#include <QMap>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "widgets/utils/keyboard_keeper.h"

class QTabBar;

class PanelConfigPage : public QWidget {
    Q_OBJECT
public:
    struct Item {
        const char *group;
        const char *name;
        const char *text;
        const char *icon;
    };
    static const QList<Item> &panelItems();
    static const QList<std::pair<int, QString>> &panelRoles();

    explicit PanelConfigPage(QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    // The school's rules could not be read: every tab says so, with Retry, and shows no switch
    // (an item shown as visible by default would save over the rule the school keeps).
    bool loadFailed() const { return m_loadFailed; }
    bool isVisible(int role, const QString &item) const { return m_visibility.value(role).value(item, true); }
    // The page's reading of a reply: the last rule of a role and item wins; unknown roles are skipped.
    static QMap<int, QHash<QString, bool>> readVisibility(const QList<Json> &rules);
    // A user's switch change (none while the rules are not read), saved for the school the rules
    // were read for.
    void setItemVisible(int role, const QString &item, bool visible);

private:
    QCoro::Task<> load();
    QCoro::Task<> save(int role, QString item, bool visible, bool old);
    void rebuild();

    bool m_loading = true;
    bool m_loadFailed = false;
    QString m_sid;      // the school whose rules are shown
    quint64 m_loads = 0; // loads so far; only the newest one's reply is shown
    // The newest save of each switch ("role/item"): only its refusal turns the switch back.
    QHash<QString, quint64> m_newestSave;
    quint64 m_saves = 0;
    QMap<int, QHash<QString, bool>> m_visibility;
    QTabBar *m_tabs = nullptr;
    QList<class QVBoxLayout *> m_lists;
    KeyboardKeeper m_keyboard{nullptr}; // the switch that had the keyboard takes it again once rebuilt
};
