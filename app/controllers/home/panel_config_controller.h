#pragma once
// The selected school's panel visibility rules, cached in the key-value store for an hour per
// school ("panel_config_<SID>" and its "_time"). Rules only hide: an item without a rule shows.
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "core/json.h"
#include "core/rx.h"

class PanelConfigController : public Controller {
    Q_OBJECT
public:
    using Item = QPair<QString, QString>; // item name, display text

    Rx<QList<Json>> configList;
    // True while the rules of the school held are being fetched (a cached copy is read at once).
    // Until then no one knows which items they hide; false again once the read has ended, also
    // when it failed (no rules: every item shows).
    Rx<bool> reading{false};
    QString currentSid; // null: none

    void onInit() override;

    QCoro::Task<> loadConfig(QString sid);
    void clearConfig();
    // Role 1 sees everything; other roles see the items no rule hides, in their order.
    QList<Item> filterItems(int roleId, const QList<Item> &items) const;
    bool isItemVisible(int roleId, const QString &item) const;

    static QString cacheKey(const QString &sid) { return QStringLiteral("panel_config_") + sid; }
    // Fresh while fewer than 60 whole minutes have passed (a time ahead of now is fresh).
    static bool isFresh(const QString &timeText);

private:
    QString m_fetchingSid; // the school whose rules are being read now
    quint64 m_reads = 0;   // reads asked so far
    QHash<QString, quint64> m_newestRead; // per school, the read asked last (only its answer counts)
};
