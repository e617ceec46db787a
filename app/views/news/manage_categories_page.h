#pragma once
// The school's news categories: list, add, rename and delete. The list shown is always the news
// controller's, reloaded after every write, so a refused write leaves the stored state on screen
// beside its error. Only users with the news-editor right may use it.
#include <QPointer>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/news/news_category.h"

class QLineEdit;
class QPushButton;
class QScrollArea;

class ManageCategoriesPage : public QWidget {
    Q_OBJECT
public:
    explicit ManageCategoriesPage(QWidget *parent = nullptr);
    bool isAllowed() const { return m_allowed; }

    // `fresh`: after a write, never joining a read sent before it.
    QCoro::Task<> loadCategories(bool fresh = false);
    // Opens the add (no category) or edit dialog.
    QCoro::Task<> showCategoryDialog(std::optional<NewsCategory> category = std::nullopt);
    // Saves `name` as a new category or as the remembered one's new name; true when stored.
    QCoro::Task<bool> saveCategory(QString name);
    // Why the last save refused the name (empty, or refused by the school), said with the name
    // field; empty when it was stored or failed for another reason (no reply, no connection).
    QString nameRefusal() const { return m_nameRefusal; }
    QCoro::Task<> deleteCategory(NewsCategory category);

private:
    // A row's Edit or Delete button, by its name, its category and its row.
    struct RowButton {
        QString name;
        int categoryId = 0;
        int row = 0;
    };
    void rebuild();
    // Gives the keyboard to the row button it was on before the list was built again: the same
    // button of the same category, else (the category deleted) of the row now in its place or the
    // last row, else the Add button. False while the list shows no rows.
    bool focusRowButton(const RowButton &was);
    // The same once a delete started from that button has ended (the list was built again
    // meanwhile), unless the keyboard has gone on to another page or dialog; while the list
    // shows no rows the keyboard waits on it.
    void returnToRowButton(const RowButton &was);
    static std::optional<RowButton> rowButtonOf(const QWidget *w);
    std::optional<RowButton> rowButtonInList(const QWidget *w) const;
    // The school whose categories are shown: the selected one, else the teacher record's; empty
    // while neither is known (nothing is read for no school).
    static QString schoolToRead();
    bool m_allowed = false;
    bool m_waitingForSchool = false;
    bool m_changed = false;
    std::optional<NewsCategory> m_editing;
    QString m_nameRefusal;
    QScrollArea *m_scroll = nullptr; // the frame's scrolling body
    QWidget *m_holder = nullptr;     // in the body: holds the list built last
    QPointer<QWidget> m_list;
    QPushButton *m_add = nullptr;
    // The row button the keyboard is to come back to once the list has been built again.
    std::optional<RowButton> m_rowFocus;
};
