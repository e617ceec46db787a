#pragma once
// The school's news categories: list, add, rename and delete. The list shown is always the news
// controller's, reloaded after every write, so a refused write leaves the stored state on screen
// beside its error. Only users with the news-editor right may use it.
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

    QCoro::Task<> loadCategories();
    // Opens the add (no category) or edit dialog.
    QCoro::Task<> showCategoryDialog(std::optional<NewsCategory> category = std::nullopt);
    // Saves `name` as a new category or as the remembered one's new name; true when stored.
    QCoro::Task<bool> saveCategory(QString name);
    QCoro::Task<> deleteCategory(NewsCategory category);

private:
    void rebuild();
    // The school whose categories are shown: the selected one, else the teacher record's; empty
    // while neither is known (nothing is read for no school).
    static QString schoolToRead();
    bool m_allowed = false;
    bool m_waitingForSchool = false;
    bool m_changed = false;
    std::optional<NewsCategory> m_editing;
    QScrollArea *m_scroll = nullptr;
    QPushButton *m_add = nullptr;
};
