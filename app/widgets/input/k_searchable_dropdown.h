#pragma once
// A field that looks like a drop-down but opens a searchable dialog over a fixed list of texts and
// also accepts a text that is not in the list. The chosen text goes into the caller's controller.
#include <QMargins>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "controllers/forms/k_text_controller.h"

class QLabel;
class QLineEdit;
class QListWidget;

class KSearchableDropdown : public QWidget {
    Q_OBJECT
public:
    KSearchableDropdown(const QString &label, const QStringList &items, KTextController *controller,
                        char16_t icon = 0xe8b6, QMargins margin = {}, QWidget *parent = nullptr);
    QString shownValue() const; // the value, or "Select an option"
    QCoro::Task<> openSearchDialog();

protected:
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    void render();
    QString m_label;
    QStringList m_items;
    QPointer<KTextController> m_ctrl;
    QLabel *m_value = nullptr;
};

// The dialog of KSearchableDropdown: a search field, the matching entries and, for a typed text
// that matches no entry exactly, a "Use custom" row.
class SearchableDropdownDialog : public QWidget {
    Q_OBJECT
public:
    SearchableDropdownDialog(const QString &title, const QStringList &items, const QString &selectedValue,
                             QWidget *parent = nullptr);
    QStringList filteredItems() const { return m_filtered; }
    // The custom row's text (the trimmed search), empty when the row is not offered.
    QString customOption() const;
    bool showsNoMatch() const;
    QString highlighted() const; // the entry marked as selected, if listed
    QLineEdit *searchField() const { return m_search; }
    void choose(const QString &entry);
    void chooseCustom();
    void closeWithoutChoice();

private:
    void filterItems(const QString &text);
    void render();

    QStringList m_items;
    QString m_selected;
    QStringList m_filtered;
    QLineEdit *m_search = nullptr;
    QListWidget *m_list = nullptr;
    QLabel *m_noMatch = nullptr;
};
