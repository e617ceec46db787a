#pragma once
// The home screen of a selected school: news, the role's panel, polls, the menu and contact as
// tabs, chosen by the school's roles. "/home" checks the school and loads what the tabs need;
// "/homeSR" (after a school switch, which loaded them) only picks the first tab.
#include <QList>
#include <QPointer>
#include <QWidget>

#include "controllers/home/menu_access.h"
#include "models/channels/channels_model.h"

class CustomAppBar;
class KTabController;

class Home : public QWidget {
    Q_OBJECT
public:
    explicit Home(bool skipReload, QWidget *parent = nullptr);

    // App-wide values other screens read: the role flags and the home tab last selected.
    static bool isParent, isTeacher, isLearner, isDriver;
    static int lastSelectedTabIndex;

    QList<HomeTabs::Tab> tabs() const { return m_tabs; }
    QStringList tabLabels() const;
    KTabController *tabController() const { return m_controller; }
    CustomAppBar *frame() const { return m_frame; }
    static QString tabLabel(HomeTabs::Tab tab);
    // True until the screen has chosen its first tab from the school's news: a feed that is still
    // empty meanwhile leaves the choice to it (its news may be on the way).
    bool choosingInitialTab() const { return m_choosingTab; }

private:
    QWidget *tabPage(HomeTabs::Tab tab);
    void setRoleFlags();
    void loadRoleRecord();
    QCoro::Task<> loadAggregatedDashboard();
    QCoro::Task<> determineInitialTab();
    QCoro::Task<> chooseInitialTab();
    void setInitialTabBasedOnRole();
    // The news tab chosen as the first, unless the tab shown has changed since `shownAtStart`.
    void showNewsTab(int shownAtStart);
    void startLoads();
    void remindAboutNotificationsAfterFirstFrame();
    // The tab names and the title in the language in force.
    void retranslate();

    bool m_skipReload;
    bool m_redirect = false;
    bool m_choosingTab = true;
    ChannelsModel m_school;
    QList<HomeTabs::Tab> m_tabs;
    KTabController *m_controller = nullptr;
    CustomAppBar *m_frame = nullptr;
    QString m_version = QStringLiteral("1.9.62");
};
