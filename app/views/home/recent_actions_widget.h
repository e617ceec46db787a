#pragma once
// The "Recently Used" strip of one panel: up to 10 chips of the actions that panel recorded,
// newest first; a chip hands its action back to the caller. Nothing at all while there are none.
// A panel whose items follow the school's rules says which actions it still offers: a chip of an
// item the school has hidden since would open nothing.
#include <QWidget>
#include <functional>

#include "models/home/recent_action_model.h"
#include "widgets/utils/keyboard_keeper.h"

class QHBoxLayout;

class RecentActionsWidget : public QWidget {
    Q_OBJECT
public:
    RecentActionsWidget(const QString &panelSource, std::function<void(const RecentActionModel &)> onTap,
                        QWidget *parent = nullptr);

    struct Look {
        char16_t icon;
        QRgb background;
        QRgb iconColor;
    };
    // A decimal iconName is a Material Icons code point on light blue; otherwise the panel item
    // type of that name (unknown names look like BooksOut).
    static Look lookFor(const QString &iconName);
    QStringList chipLabels() const;
    // The actions the panel offers now (all when not set); refresh() once its items change.
    void setOffered(std::function<bool(const RecentActionModel &)> offered);
    void refresh() { rebuild(); }

private:
    void rebuild();
    QString m_panel;
    std::function<void(const RecentActionModel &)> m_onTap;
    std::function<bool(const RecentActionModel &)> m_offered;
    QHBoxLayout *m_row = nullptr;
    QWidget *m_box = nullptr;
    KeyboardKeeper m_keyboard{nullptr};
};
