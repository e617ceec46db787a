#pragma once
// Pieces the fee administration pages share: their notices, labels, chips, the list panel with
// its progress and empty states, the add/edit bottom sheet frame and the delete confirmation.
#include <QColor>
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <QPointer>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "utils/gateway/sent_for.h"
#include "widgets/cards/k_rounded_container.h"

class QLabel;
class QPushButton;
class QVBoxLayout;
class QStackedWidget;
class LoadFailedView;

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

// A thin grey line across a column.
QWidget *divider();

// The column of a tool section (DoE reports, the means test): 16 around, 14 between its rows.
QVBoxLayout *sectionColumn(QWidget *section);
// The section's tinted box: a large icon, the bold title and the explaining line.
QWidget *infoBox(const QString &iconName, const QColor &iconColor, const QString &title, const QString &line, const QColor &background);
// The section's tall button with a white icon: `fill` ("#RRGGBB"), `disabledFill` while off and a
// `focusBorder` while focused.
QPushButton *sectionButton(const QString &label, const QString &objectName, const QString &iconName, const QString &fill,
                           const QString &disabledFill, const QString &focusBorder);
// Removes the section's result panel, if any, and forgets it.
void dropPanel(QWidget *&panel);
// The result panel around `body`, named `objectName`, added to `holder`.
QWidget *addPanel(QVBoxLayout *holder, QWidget *body, const QString &objectName, KRoundedContainerOptions options = {});
// The reply `call` gives when it succeeded; otherwise its message (or `refusedText`), or
// `errorPrefix` and the failure, in an error notice. Nothing is shown once `owner` has gone, nor,
// given `sender`, once another school is chosen or another session signed in.
QCoro::Task<std::optional<Json>> succeededReply(QPointer<QObject> owner, QCoro::Task<Json> call, QString refusedText, QString errorPrefix,
                                                std::optional<SentFor> sender = std::nullopt);

// The white rounded list panel with a heading and three states: progress, empty, rows.
class ListPanel : public QWidget {
public:
    ListPanel(const QString &heading, char16_t emptyIcon, const QString &emptyTitle, const QString &emptyLine,
              QWidget *parent = nullptr);
    void showLoading();
    // Replaces the rows with these widgets (empty: the empty state).
    void showRows(const QList<QWidget *> &rows);
    // A list that could not be read, with Retry running `retry` (not the empty state: the school
    // may hold entries that would be added twice).
    void showFailed(const QString &message, std::function<void()> retry);
    bool isShowingLoading() const;
    bool isShowingEmpty() const;
    bool isShowingFailed() const;
    QWidget *rowsBox() const { return m_rows; }

    // The keyboard on a row's button goes with the rows as they are read again: it waits on the
    // panel meanwhile and comes back to the button of that name in the row of the same key (a
    // row's "feeAdminRowKey" property), else in the row that took its place, else to `emptyFocus`.
    // `pressed` is the button a write started from when the keyboard has left it for a dialog.
    void holdFocus(QWidget *pressed);
    void setEmptyFocus(QWidget *w) { m_emptyFocus = w; }

private:
    struct HeldFocus {
        QString button, key;
        int row = 0;
    };
    void returnFocus();

    std::optional<HeldFocus> m_held;
    QPointer<QWidget> m_emptyFocus;
    QStackedWidget *m_stack = nullptr;
    LoadFailedView *m_failed = nullptr;
    std::function<void()> m_retry;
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
// The sheet's buttons, connected with `context` (the page): Cancel closes the sheet, then runs
// `onCancel`; Save closes it and runs `onSave` once `accepted` agrees (else the sheet stays open
// with what was typed).
void connectSheet(FormSheet *sheet, QObject *context, std::function<bool()> accepted, std::function<void()> onCancel,
                  std::function<void()> onSave);
// A list page under its app bar titled `pageTitle`: the large `heading` with the round add button
// (read out as `addName`, running `onAdd`) over `panel`.
void listPage(QWidget *page, const QString &pageTitle, const QString &heading, const QString &addName, std::function<void()> onAdd,
              ListPanel *panel);
// Shows a sheet over the window at this share of its height; completes when it closes: true when
// by its Cancel or save button, false when put aside (Escape, a click beside it, Back).
QCoro::Task<bool> showSheet(FormSheet *sheet, double heightFraction);
void closeSheet(FormSheet *sheet, const QVariant &result = {});

// The delete confirmation: the title, the message, "CANCEL" ("feeAdminConfirmCancel") and a red
// "DELETE" ("feeAdminConfirmDelete"). True only for DELETE; dismissing is no.
QCoro::Task<bool> confirmDelete(QString title, QString message);
} // namespace FeeAdminUi
