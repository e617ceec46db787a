#pragma once
// "Help & Support": fixed guidance in tabs chosen by the role in the selected school (administrator
// four tabs, teacher three, parent two, anyone else "Getting Started") and a contact-support
// dialog. Route "/help". English only.
#include <QStringList>
#include <QWidget>

class QTabWidget;

class HelpPage : public QWidget {
    Q_OBJECT
public:
    explicit HelpPage(QWidget *parent = nullptr);
    // The tabs shown for a role id ("1" administrator, "2" teacher, "3" parent, else other).
    static QStringList tabsForRole(const QString &roleId);
    QTabWidget *tabs() const { return m_tabs; }
    // Opens the contact dialog.
    void showContactDialog();
    // The support chat with "Good Day Quorvale, I need help with:" (GroupedSettingsMenu::supportChatUrl).
    static QString supportChatUrl();
    static QString supportEmail();
    // The tabs' least height; a larger window gives them the room it has. Small enough that at
    // 800x600 they end above Contact Support, which floats in the room left below them.
    static constexpr int kMinTabsHeight = 320;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTabWidget *m_tabs = nullptr;
    QWidget *m_banner = nullptr;
};
