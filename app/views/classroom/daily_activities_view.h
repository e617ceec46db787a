#pragma once
// A learner's daily activities over a date range: a "Date Range" card with start and end date
// fields (each opens a date picker) above the "Activities" list. Every build starts at 1 January
// of this year up to today and asks for that range; a picked date asks again. The dates and the
// records live on ClassController. DailyActivitiesPage ("/dailyActivitiesPage") shows the view
// for ClassController's current learner (with none, the signed-in learner's own record) and
// builds it again whenever that learner changes; with no learner at all (an administrator opening it
// from the menu) it says that a learner is to be chosen.
#include <QDate>
#include <QWidget>
#include <qcoro/qcorotask.h>

class KTextField;
class QLabel;
class QVBoxLayout;

class DailyActivitiesView : public QWidget {
    Q_OBJECT
public:
    // NoneChosen: nobody was chosen (not a record without a valid id); nothing is read.
    enum class Learner { Chosen, NoneChosen };
    explicit DailyActivitiesView(qint64 learnerId, QWidget *parent = nullptr, Learner learner = Learner::Chosen);
    static constexpr int kMinimumHeight = 480; // the range and a few activities
    qint64 learnerId() const { return m_learnerId; }
    bool learnerChosen() const { return !m_noneChosen; }
    bool isLoading() const { return m_loading; }
    QCoro::Task<> pickStart();
    QCoro::Task<> pickEnd();
    // The default range's texts for today.
    static QString defaultStart(QDate today);
    static QString defaultEnd(QDate today);

private:
    void request();
    QCoro::Task<> load();
    void renderList();
    qint64 m_learnerId;
    bool m_noneChosen = false;
    bool m_loading = false;
    bool m_failed = false; // the last range could not be loaded: not "no activities"
    int m_generation = 0;
    QVBoxLayout *m_list = nullptr;
};

class DailyActivitiesPage : public QWidget {
    Q_OBJECT
public:
    explicit DailyActivitiesPage(QWidget *parent = nullptr);
    DailyActivitiesView *view() const { return m_view; }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void rebuild();
    void fitView();
    QVBoxLayout *m_slot = nullptr;
    QWidget *m_viewport = nullptr; // the frame's list area, whose height the view fills
    DailyActivitiesView *m_view = nullptr;
};
