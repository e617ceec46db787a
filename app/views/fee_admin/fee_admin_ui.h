#pragma once
// Pieces the fee administration pages share: their notices, labels, chips, the list panel with
// its progress and empty states, the add/edit bottom sheet frame and the delete confirmation.
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QStackedWidget;

namespace FeeAdminUi {
enum class Where { Bottom, Top };

// The fee administration notice: "Success" (light green, dark green text) or "Error" (light red,
// dark red text) over the message, 3 seconds, 16 from the window's edges.
void notice(const QString &message, bool isError, Where where = Where::Bottom);
// The same with a title of the caller's ("Validation Error").
void titledNotice(const QString &title, const QString &message, bool isError, Where where = Where::Bottom);

QLabel *text(const QString &s, int px, const QColor &color = QColor(0x21, 0x21, 0x21), int weight = 400);
// A flat button with an icon and a coloured label ("Edit", "Delete").
QPushButton *textButton(const QString &label, char16_t icon, const QColor &color, const QString &objectName);
// A small rounded chip.
QLabel *chip(const QString &s, const QColor &background, const QColor &foreground);
// A small round blue add button with a white plus.
QPushButton *addButton(const QString &accessibleName);
// A white rounded card around a widget.
QWidget *card(QWidget *content, const QString &objectName = QStringLiteral("feeAdminCard"));

// The white rounded list panel with a heading and three states: progress, empty, rows.
class ListPanel : public QWidget {
public:
    ListPanel(const QString &heading, char16_t emptyIcon, const QString &emptyTitle, const QString &emptyLine,
              QWidget *parent = nullptr);
    void showLoading();
    // Replaces the rows with these widgets (empty: the empty state).
    void showRows(const QList<QWidget *> &rows);
    bool isShowingLoading() const;
    bool isShowingEmpty() const;
    QWidget *rowsBox() const { return m_rows; }

private:
    QStackedWidget *m_stack = nullptr;
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
};

// The add/edit bottom sheet: a drag handle, the title, a scrolling column and the two equal
// buttons "Cancel" (objectName "feeAdminSheetCancel") and the save button ("feeAdminSheetSave").
class FormSheet : public QWidget {
    Q_OBJECT
public:
    FormSheet(const QString &title, const QList<QWidget *> &column, const QString &saveLabel, QWidget *parent = nullptr);
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *saveButton() const { return m_save; }

signals:
    void cancelPressed();
    void savePressed();

private:
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
};
// Shows a sheet over the window at this share of its height; completes when it closes.
QCoro::Task<> showSheet(FormSheet *sheet, double heightFraction);
void closeSheet(FormSheet *sheet);

// The delete confirmation: the title, the message, "CANCEL" ("feeAdminConfirmCancel") and a red
// "DELETE" ("feeAdminConfirmDelete"). True only for DELETE; dismissing is no.
QCoro::Task<bool> confirmDelete(QString title, QString message);
} // namespace FeeAdminUi
