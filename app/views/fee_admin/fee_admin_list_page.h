#pragma once
// The shape the fee structures and fee discounts pages share: a header with the add button, a
// panel of cards in the backend's order, an add/edit bottom sheet of four text fields, a delete
// confirmation, and one callback request per operation. Each page says what it sends, how a
// row reads and how its card looks.
//
// A write the backend refuses comes back through the error callback: the page shows its error
// notice with the backend's words, keeps the form and does not reload, and the sheet opens again
// with the input kept. A write that got no reply in time may have been made: the page says so,
// reads the list again to show whether it was, and (for a save) keeps the input.
//
// A sheet put aside with changes (Escape, a click beside it) keeps them: the next add, or the
// next edit of that row, opens on what was typed rather than empty or on the stored row.
// A save refused (or unanswered) after another entry's sheet was opened keeps its input the same
// way: the open sheet stays as it is and the refused entry waits for its row's next edit.
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "services/fees/fees/fees_service.h"
#include "utils/gateway/sent_for.h"
#include "widgets/input/k_text_field.h"

class KTextController;
class QHBoxLayout;
class QLabel;
namespace FeeAdminUi {
class ListPanel;
class FormSheet;
}

class FeeAdminListPage : public QWidget {
    Q_OBJECT
public:
    using Row = QMap<QString, QString>;
    struct Field {
        QString label, hint;
        bool required = false;
        KInputKind kind = KInputKind::Text;
        bool digitsOnly = false;
    };
    struct Texts {
        QString pageTitle, header, addName, panelHeading;
        char16_t emptyIcon = 0;
        QString emptyTitle, emptyLine, addTitle, editTitle;
        QList<Field> fields; // four
        QString created, updated, deleted;
        QString loadError, createError, updateError, deleteError, saveError;
        QString loadFailed; // in place of the list when it could not be read
        QString deleteTitle, deleteText;
        QString thing; // "the fee structure": what a write that got no reply in time was about
    };

    // The page's operations.
    void load();
    void edit(const Row &row);
    void openAdd();  // clears the form (or brings back an add put aside) and opens the sheet
    void save();     // checks the form and sends a create or update
    void clearForm();
    QCoro::Task<> remove(QString id); // asks, then deletes

    // State for tests.
    const QList<Row> &rows() const { return m_rows; }
    bool isLoading() const { return m_loading; }
    KTextController *field(int i) const { return m_fields.value(i); }
    std::optional<Row> editing() const { return m_editing; }
    FeeAdminUi::ListPanel *panel() const { return m_panel; }
    FeeAdminUi::FormSheet *sheet() const { return m_sheet; }

protected:
    explicit FeeAdminListPage(Texts texts, QWidget *parent = nullptr);
    // Subclasses start exactly one request, answering through the on* functions below.
    virtual void requestList() = 0;
    virtual void requestSave(const std::optional<Row> &editing) = 0;
    virtual void requestDelete(const QString &id) = 0;
    // The form from a row (the four fields).
    virtual void fillForm(const Row &row) = 0;
    // A check of the filled form beyond the required fields: the notice text (empty when fine) and
    // the field it is about (its index, -1 for none), which takes the keyboard with it.
    struct InputProblem {
        QString text;
        int field = -1;
    };
    virtual InputProblem checkInput() const { return {}; }
    virtual QWidget *buildCard(const Row &row) = 0;
    // The two buttons at the bottom right of a card, named after the row they act on.
    QWidget *cardButtons(const Row &row);
    // What a card's buttons say they act on: the row's name, or what the card shows in its place
    // when the record has none, so a screen reader still tells the rows apart.
    QString rowLabel(const Row &row) const;
    virtual QString unnamedRowLabel(const Row &row) const { return row.value(QStringLiteral("description")).trimmed(); }
    // The top line of a card: the name in bold, a green chip at the top right.
    static QHBoxLayout *cardTop(const QString &name, const QString &chip);

    // The callbacks a request answers through; each holds the page weakly. The list's two answer
    // for the newest load only: an earlier load's reply landing later is dropped. A write's four
    // still tell its outcome once the page has gone, so its request is sent without the page as
    // its context.
    std::function<void(const QList<Row> &)> onListed();
    fees::FeesService::OnError onListError();
    fees::FeesService::OnError onSaveError(bool update);
    std::function<void(const Json &)> onSaved(bool update);
    fees::FeesService::OnError onDeleteError();
    std::function<void()> onDeleted();

    // What a save sent: the entry it was for and the form as typed and as opened.
    struct SentForm {
        std::optional<Row> editing;
        QStringList texts, opened;
    };
    // `form`: the save whose entry opens again (none for a load or a delete).
    // `reasonShown`: a refusal whose reason the gateway has shown ("Error: Locked"), not said again.
    void failed(const QString &prefix, const QString &text, const std::optional<SentForm> &form, bool reasonShown = false);
    void noReply(const QString &job, const std::optional<SentForm> &form);
    void saved(bool update);
    void deleted();
    const Texts &texts() const { return m_t; }

private:
    QCoro::Task<> openSheet();
    // The refused save's entry back in the sheet, or put aside when another entry's sheet is open.
    void reopen(const SentForm &form);
    bool sheetOpen() const; // the add/edit sheet is on screen
    // The required fields and checkInput; false (with the notice shown) when the form is refused.
    bool inputAccepted();
    void showRows();
    void listed(const QList<Row> &rows);
    QStringList formTexts() const;
    void setFormTexts(const QStringList &texts);
    // Opens the sheet on the form as it is, or on the changes put aside for `key`.
    void openForm(const QString &key);

    // Drops the list read for another session or school, with any sheet open on it: its ids are
    // not shown, edited, deleted or saved under the school chosen since, and the page says the list
    // could not be read, with Retry. Says whether it was dropped.
    bool forgetForeignList();
    // An answer sent for another session or school: nothing of it is listed or told here, and a
    // list of that school still shown goes (`list`: a list's answer, so the list is unread).
    void foreignAnswer(bool list);

    Texts m_t;
    QList<Row> m_rows;
    SentFor m_listFor; // whom the list held was read for
    bool m_loading = false;
    int m_loadSeq = 0; // counts the loads started
    bool m_listRead = false;   // a list has been read; a failed reload keeps it
    bool m_listFailed = false; // the newest list read failed
    QList<KTextController *> m_fields;
    std::optional<Row> m_editing;
    QStringList m_openedTexts;            // the form as the add or edit opened it
    QMap<QString, QStringList> m_putAside; // a sheet's changes put aside, by row id ("" an add)
    FeeAdminUi::ListPanel *m_panel = nullptr;
    QPointer<FeeAdminUi::FormSheet> m_sheet;
};
