#pragma once
// The categories of the selected school with one follow switch each. The user's choices are read
// when the screen opens and every flip is saved at once; a flip the backend refuses turns back
// and says so, unless the user has flipped that switch again meanwhile (the last choice stands). Choices that could not be read are not shown as all off: the screen says so and offers to read them again.
#include <QMap>
#include <QWidget>
#include <memory>
#include <qcoro/qcorotask.h>

#include "models/news/news_category.h"


class NewsNotificationSettings : public QWidget {
    Q_OBJECT
public:
    explicit NewsNotificationSettings(QWidget *parent = nullptr);
    QCoro::Task<> loadData();
    QCoro::Task<> toggleSubscription(NewsCategory category, bool value);
    bool isFollowing(int categoryId) const { return m_following.value(QString::number(categoryId), false); }
    bool isLoading() const { return m_loading; }
    bool loadFailed() const { return m_loadFailed; }

private:
    void rebuild();
    QMap<QString, bool> m_following;
    // Per category, the number of the newest flip: only its reply may turn the switch back or
    // speak of a refusal, so a late reply to an earlier flip never undoes the user's last choice
    // (kept apart from the page, for replies that come after it has closed).
    std::shared_ptr<QMap<QString, quint64>> m_flips = std::make_shared<QMap<QString, quint64>>();
    // Per category, the newest flip the school confirmed: the feed takes a confirmation only when
    // it is newer, so a late one for an earlier flip never overrides the last confirmed choice
    // (kept apart from the page, for replies that come after it has closed).
    std::shared_ptr<QMap<QString, quint64>> m_confirmed = std::make_shared<QMap<QString, quint64>>();
    quint64 m_reads = 0; // reads of the choices started: only the newest one's answer is shown
    bool m_loading = true;
    bool m_loadFailed = false;
    QWidget *m_holder = nullptr; // holds the category list under the introduction
    QWidget *m_list = nullptr;
};
