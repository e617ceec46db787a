#pragma once
// The create-journal dialog: date, reference, description and two or more lines of an account
// with a debit or a credit. Totals and the balance are worked out in cents over the lines that
// will be sent; the entry is saved (as a draft, or posted at once) only while it balances, and a
// failed save keeps everything typed.
#include <QPointer>
#include <QMap>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "controllers/forms/k_text_controller.h"
#include "models/accounting/journal_draft.h"
#include "widgets/utils/keyboard_keeper.h"

class KButton;
class KTextField;
class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

class JournalEntryEditor : public QWidget {
    Q_OBJECT
public:
    explicit JournalEntryEditor(QWidget *parent = nullptr);

    // Shows a new dialog and completes when it closes.
    static QCoro::Task<> open();

    const JournalDraft &draft() const { return m_draft; }
    // The save button's action: checks, sends, and closes the dialog only once the entry exists.
    QCoro::Task<> save();
    void addLine();
    void removeLine(int index);
    KButton *saveButton() const { return m_save; }

private:
    // keyboardTo: the line control to give the keyboard to once the lines are made again.
    void rebuildLines(const QString &keyboardTo = {});
    void refresh();
    void typed(int line, bool debit, const QString &text);

    JournalDraft m_draft;
    KTextController m_description;
    KTextController m_reference;
    KTextField *m_descriptionField = nullptr;
    QPushButton *m_date = nullptr;
    QVBoxLayout *m_lines = nullptr;
    QWidget *m_addLine = nullptr;
    QWidget *m_linesBox = nullptr;
    // The lines are made again (a line removed, the chart read again): the control that had the
    // keyboard gives it to its new self.
    KeyboardKeeper m_linesKeyboard{nullptr};
    QWidget *m_accountsFailed = nullptr; // the chart could not be read: said, with Retry
    QLabel *m_totalDebit = nullptr;
    QLabel *m_totalCredit = nullptr;
    QLabel *m_balance = nullptr;
    QCheckBox *m_autoPost = nullptr;
    KButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr; // off while the entry is being sent
    bool m_saving = false;
    // The text of each amount field whose text was refused, by line and side (0 debit, 1 credit):
    // the entry is not saved while any is, since the line would be sent without the amount the
    // user sees typed, and the fields made again (a chart read again, a line added or removed)
    // show it with its message.
    QMap<std::pair<int, int>, QString> m_refusedAmounts;
};
