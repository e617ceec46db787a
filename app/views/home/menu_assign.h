#pragma once
// "Assign Permissions | <role or user>": the school's whole menu as cards; the administrator marks
// the entries to grant (granted ones come marked) and sends the selection with "Add".
#include <QList>
#include <QStringList>
#include <QWidget>

class QVBoxLayout;
class MenuCard;

class MenuAssign : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kCompulsory = 0x803279B6;
    static constexpr QRgb kSelected = 0xFF5CB75C;

    explicit MenuAssign(QWidget *parent = nullptr);

    bool isRole() const { return m_isRole; }
    QStringList selectedMenuIds() const { return m_selected; }
    void toggle(const QString &id);
    // Expands or collapses the top-level menu at `index`.
    void toggleExpanded(int index);
    // The granted list: each selected ID followed by ",".
    QString grantedList() const;
    void add();
    QList<MenuCard *> cards() const;

private:
    void rebuild();
    QColor colorFor(const class MenuModel &entry) const;

    QStringList m_selected;
    QList<int> m_expanded;
    bool m_isRole = false;
    QString m_assigneeName, m_assigneeUserId, m_assigneeRoleId;
    QVBoxLayout *m_menu = nullptr;
    bool m_sending = false;
};
