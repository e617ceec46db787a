#pragma once
// The fee categories page (route "/fees_admin_categories"): the selected school's fee categories
// with colour, icon, taxable flag, grades and sort order, listed as cards, added and edited in a
// bottom sheet with colour, icon and grade pickers, and deleted after a confirmation that warns
// when fee structures use the category. Every operation goes through the awaitable fee service.
// A sheet put aside with changes (Escape, a click beside it) keeps them: the next add, or the next
// edit of that category, opens on them.
#include <QList>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "utils/gateway/sent_for.h"
#include "models/fees/fee_category.h"

class KTextController;
class QColorDialog;
class QPushButton;
class KSwitch;
namespace FeeAdminUi {
class ListPanel;
class FormSheet;
}

class FeesAdminCategoriesPage : public QWidget {
    Q_OBJECT
public:
    explicit FeesAdminCategoriesPage(QWidget *parent = nullptr);

    static const QList<quint32> &colorOptions();
    static const QStringList &iconOptions();
    static const QStringList &gradeOptions();
    // The delete question, with the warning when structures use the category.
    static QString deleteMessage(qint64 structureCount);

    QCoro::Task<> loadCategories();
    void editCategory(const FeeCategory &category);
    void openAdd();
    QCoro::Task<> saveCategory();
    void clearForm();
    QCoro::Task<> deleteCategory(qint64 id, qint64 structureCount);
    // The map a save sends (without the service's "SID" and "school_id").
    Json categoryMap() const;

    // Form state.
    void selectColor(quint32 argb);
    void selectIcon(const QString &key);
    void setTaxable(bool on);
    void toggleGrade(const QString &grade);
    // Opens the custom colour dialog (alpha shown); every change selects the colour at once.
    QColorDialog *chooseCustomColor();

    // State for tests.
    const QList<FeeCategory> &categories() const { return m_categories; }
    bool isLoading() const { return m_loading; }
    KTextController *nameField() const { return m_name; }
    KTextController *descriptionField() const { return m_description; }
    KTextController *sortOrderField() const { return m_sortOrder; }
    std::optional<FeeCategory> editing() const { return m_editing; }
    quint32 selectedColor() const { return m_color; }
    QString selectedIcon() const { return m_icon; }
    bool taxable() const { return m_taxable; }
    QStringList selectedGrades() const { return m_grades; }
    FeeAdminUi::ListPanel *panel() const { return m_panel; }
    FeeAdminUi::FormSheet *sheet() const { return m_sheet; }

private:
    // What the sheet's form holds.
    struct Form {
        QString name, description, sortOrder;
        quint32 color = 0;
        QString icon;
        bool taxable = true;
        QStringList grades;
        bool operator==(const Form &) const = default;
    };
    Form form() const;
    void setForm(const Form &f);
    // Opens the sheet on the form as it is, or on the changes put aside for that category (-1 an add).
    void openForm(qint64 key);
    QCoro::Task<> openSheet();
    // A refused (or unanswered) save's form back in the sheet, as sent, or put aside for that
    // category's next edit when another entry's sheet is open.
    void reopen(const std::optional<FeeCategory> &editing, const Form &sent, const Form &opened);
    // The name check; false (with the notice shown) when the form is refused.
    bool inputAccepted();
    // Drops the categories read for another session or school, with any sheet open on them: their
    // ids are not edited, deleted or saved under the school chosen since, and the page says the
    // list could not be read, with Retry. Says whether they were dropped.
    bool forgetForeignList();
    // An answer sent for another session or school: nothing of it is listed or told here, and a
    // list of that school still shown goes (`list`: a list's answer, so the list is unread).
    void foreignAnswer(bool list);
    // A save's or delete's answer, the page still open: one for another session or school goes as
    // foreignAnswer says (false), else the list is shown again (and read again when `reload`).
    bool writeAnswered(const SentFor &sentFor, bool reload);
    void showList();
    void refreshPickers();
    QWidget *buildCard(const FeeCategory &c);

    bool m_loading = false;
    int m_loadSeq = 0; // counts the loads started
    bool m_categoriesRead = false; // a list has been read; a failed reload keeps it
    bool m_loadFailed = false;     // the newest read failed
    QList<FeeCategory> m_categories;
    SentFor m_listFor; // whom the categories held were read for
    KTextController *m_name = nullptr;
    KTextController *m_description = nullptr;
    KTextController *m_sortOrder = nullptr;
    std::optional<FeeCategory> m_editing;
    quint32 m_color = 0xFF2196F3;
    QString m_icon = QStringLiteral("category");
    bool m_taxable = true;
    QStringList m_grades;
    Form m_opened;               // the form as the add or edit opened it
    QMap<qint64, Form> m_putAside; // a sheet's changes put aside, by category id (-1 an add)

    FeeAdminUi::ListPanel *m_panel = nullptr;
    QPointer<FeeAdminUi::FormSheet> m_sheet;
    QList<QPointer<QPushButton>> m_swatches, m_iconTiles, m_gradeChips;
    QPointer<KSwitch> m_taxSwitch;
    QPointer<QColorDialog> m_colorDialog;
};
