#pragma once
// The school picker ("/SwitchChannels"): the user's schools to enter or leave, the search to
// join others and, for accounts allowed to, the form to create one. The schools come from the
// store at once and from the backend when it answers.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/keys_in_flight.h"
#include "models/channels/channels_model.h"

class ChannelCreateView;
class ChannelSearchJoinView;
class CustomAppBar;
class KChannelsCard;
class KTabController;
class QVBoxLayout;

class SwitchChannels : public QWidget {
    Q_OBJECT
public:
    explicit SwitchChannels(QWidget *parent = nullptr);

    // The accounts allowed to create schools: the "school_creator_accounts" setting, a comma list
    // of e-mail addresses, empty unless configured.
    static bool maySchoolsBeCreatedBy(const QString &email);

    CustomAppBar *frame() const { return m_frame; }
    KTabController *tabController() const { return m_tabController; }
    QStringList tabTitles() const;
    bool isInitialising() const { return m_initialising; }
    // The first load has ended (whatever it found).
    bool hasLoaded() const { return m_loaded; }
    QWidget *switchTab() const { return m_switchTab; }
    ChannelSearchJoinView *joinView() const { return m_joinView; }
    ChannelCreateView *createView() const { return m_createView; }
    QList<KChannelsCard *> cards() const;

    // Loads the stored lists, builds the tabs, then reloads from the backend when online (at
    // most 15 s) and starts the first school search.
    QCoro::Task<> initializeData();
    // Builds the tab list anew (order by whether the user has schools; Create for creators).
    void initPlatform();
    // Enters a school with one role: selects it and checks a parent's details.
    QCoro::Task<> enterSchool(ChannelsModel school);
    // Asks and leaves the school.
    QCoro::Task<> unfollow(ChannelsModel school);

protected:
    void showEvent(QShowEvent *e) override;

private:
    // Reads both lists; once they are read (however late), builds the tabs and the list again.
    QCoro::Task<> readLists();
    // Whether the user's schools could not be read yet: the newest read got no answer, or the
    // page stopped waiting while it is still out.
    bool schoolsUnread() const;
    void rebuildSwitchList();
    void checkRefreshMarker();
    void leftAction();
    // Names the left button after what leftAction() does now: "Back" (to the page below or the
    // chosen school's home screen) or "Open menu".
    void nameLeftButton();
    // The tab names and the title in the language in force (a switch made while the page is open).
    void retranslate();

    // Schools whose leave is being asked or sent: their cross does nothing meanwhile.
    KeysInFlight<QString> m_leaving;
    // The schools of the cards shown, in order, and the school whose cross the keyboard pressed to
    // leave it: the card at its place takes the focus once it has gone, even when the cards were
    // built again while the question was open (the cross pressed, to which the focus would have
    // gone back, is then gone).
    QStringList m_shownSchools;
    QString m_focusAfterLeave;
    QVBoxLayout *m_layout = nullptr;
    CustomAppBar *m_frame = nullptr;
    KTabController *m_tabController = nullptr;
    QList<QPair<QString, QWidget *>> m_tabs;
    QWidget *m_switchTab = nullptr;
    QVBoxLayout *m_switchList = nullptr;
    ChannelSearchJoinView *m_joinView = nullptr;
    ChannelCreateView *m_createView = nullptr;
    bool m_initialising = false;
    bool m_loaded = false;
    bool m_listsOut = false; // a read of the lists started here has not ended
    bool m_markerCheckQueued = false;
};
