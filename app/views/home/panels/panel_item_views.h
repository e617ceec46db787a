#pragma once
// The views the panels' item dialogs hold and the Calendar page:
// - the Books Out view: the books issued to a learner (first 100), as details cards; a list that
//   could not be read says so, with Retry;
// - the Daily Activities view and the school calendar, built by their own areas when those are
//   part of this version (builder keys "dailyActivities_VIEW" and "CalendarComponent"), else the
//   not-available notice;
// - CalendarPage: the school calendar in a bordered white box under an accent title bar.
#include <QWidget>
#include <qcoro/qcorotask.h>

class QVBoxLayout;

class BooksOutView : public QWidget {
    Q_OBJECT
public:
    explicit BooksOutView(qint64 learnerId, QWidget *parent = nullptr);
    bool isLoading() const { return m_loading; }

private:
    QCoro::Task<> load();
    qint64 m_learnerId;
    bool m_loading = true;
    QVBoxLayout *m_layout = nullptr;
};

namespace PanelItemViews {
// The view of another area by its builder key with a learner id, or the notice.
QWidget *areaView(const QString &builderKey, qint64 learnerId);
QWidget *dailyActivitiesView(qint64 learnerId);
QWidget *notAvailableNotice(QWidget *parent = nullptr);
} // namespace PanelItemViews

class CalendarPage : public QWidget {
    Q_OBJECT
public:
    explicit CalendarPage(QWidget *parent = nullptr);
};
