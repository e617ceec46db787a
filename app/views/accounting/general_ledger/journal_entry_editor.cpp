/*
 * Builds the journal entry form and keeps three things in step: the draft with its lines, the row
 * widgets made from it, and the texts refused as amounts. Edits to an account, an amount or the
 * posting choice write to the draft and then call refresh(), which works out the totals, the
 * balance and the state of the buttons again. A change in the number of lines or in the chart of
 * accounts goes through rebuildLines(), which makes the rows anew from the draft. save() copies
 * the two text controllers into the draft, checks it and sends it through the shared controller.
 * It and the date picker test a QPointer after their wait, since the dialog can be gone by then.
 */
#include "views/accounting/general_ledger/journal_entry_editor.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "controllers/accounting/accounting_controller.h"
#include "controllers/accounting/shared_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "models/accounting/accounting_values.h"
#include "utils/type_util.h"
#include "views/accounting/accounting_ui.h"
#include "widgets/buttons/k_button.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_modal.h"
#include "widgets/style/app_style.h"
#include "widgets/text/kit_text.h"
#include "widgets/toasts/form_checks.h"
#include "widgets/utils/layout_reset.h"
#include "widgets/kit_keyboard.h"
#include "widgets/utils/unsaved_input.h"

namespace journal_entry_editor_detail {
// Zero gives an empty text, so a side without an amount comes back blank when the rows are made
// again, not as a zero the user has to delete first.
QString amountText(Money m) { return m > Money() ? AccountingValues::plain(m) : QString(); }
} // namespace journal_entry_editor_detail

// The order matters: rebuildLines() near the end needs the lines box, the Add Line button and the
// check box for its tab order, and the refresh() it ends with writes to the totals, the balance
// label and the save button. A new control that either of them touches has to be created before
// that call.
JournalEntryEditor::JournalEntryEditor(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("JournalEntryEditor"));
    m_draft.entryDate = Clock::now().date();
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(24, 20, 24, 16);
    root->addWidget(AccountingUi::text(QStringLiteral("Create Journal Entry"), 20, 600));

    auto *form = new QWidget();
    auto *fl = new QVBoxLayout(form);
    fl->setSpacing(12);

    // Date and reference.
    auto *top = new QHBoxLayout();
    auto *dateCol = new QVBoxLayout();
    dateCol->addWidget(AccountingUi::text(QStringLiteral("Entry Date *"), 12, 500, QColor(0xFF616161)));
    m_date = AccountingUi::dateButton(QStringLiteral("Entry Date"), QStringLiteral("journalEntryDate"));
    AccountingUi::showDate(m_date, m_draft.entryDate);
    // The button callbacks below hold this guarded pointer and test it before use, so a callback
    // that comes after the editor has gone does nothing.
    QPointer<JournalEntryEditor> self(this);
    connect(m_date, &QPushButton::clicked, this, [self] {
        if (!self)
            return;
        // Read at the click and not when the dialog opened, so the range still fits a dialog left
        // open past midnight.
        const QDate today = Clock::now().date();
        // The lambda captures nothing and gets everything as parameters: a coroutine copies its
        // parameters into its own frame, while captures would live in the lambda object, which is
        // gone once the click handler returns.
        auto pick = [](QPointer<JournalEntryEditor> editor, QDate first, QDate initial, QDate last) -> QCoro::Task<> {
            const auto d = co_await AccountingUi::pickDate(first, initial, last);
            if (!editor || !d)
                co_return;
            editor->m_draft.entryDate = *d;
            AccountingUi::showDate(editor->m_date, *d);
        };
        // The picker starts at the date held now and offers days up to 365 days after today, so an
        // entry may be dated ahead.
        fireAndForget(pick(self, QDate(2020, 1, 1), self->m_draft.entryDate, today.addDays(365)),
                      QStringLiteral("journal entry date"));
    });
    dateCol->addWidget(m_date);
    top->addLayout(dateCol, 1);
    KTextFieldOptions ro;
    // The text stays in the controller until save() copies it to the draft. Unlike the amounts it
    // plays no part in the totals, so no handler follows it key by key.
    ro.controller = &m_reference;
    ro.hintText = QStringLiteral("Optional reference");
    ro.keyboardType = KInputKind::Text;
    auto *reference = new KTextField(QStringLiteral("Reference"), ro);
    reference->setObjectName(QStringLiteral("journalReference"));
    top->addWidget(reference, 1);
    fl->addLayout(top);

    KTextFieldOptions dop;
    dop.controller = &m_description;
    dop.hintText = QStringLiteral("Enter journal entry description");
    dop.keyboardType = KInputKind::Text;
    // Blanks alone are no description: the entry would be stored without one.
    dop.validator = [](const QString &t) { return FormChecks::isBlank(t) ? QStringLiteral("Description is required") : QString(); };
    m_descriptionField = new KTextField(QStringLiteral("Description *"), dop);
    m_descriptionField->setObjectName(QStringLiteral("journalDescription"));
    fl->addWidget(m_descriptionField);

    // Lines.
    auto *head = new QHBoxLayout();
    head->addWidget(AccountingUi::text(QStringLiteral("Journal Lines"), 16, 600));
    head->addStretch();
    auto *add = AccountingUi::textButton(QStringLiteral("Add Line"), 0xe145, [self] {
        if (self)
            self->addLine();
    }, QStringLiteral("journalAddLine"));
    m_addLine = add;
    head->addWidget(add);
    fl->addLayout(head);
    // Empty account choices with no word would read as a school without accounts to post to.
    m_accountsFailed = AccountingUi::choicesFailed(QStringLiteral("The accounts could not be loaded."),
                                             QStringLiteral("journalAccounts"), QStringLiteral("Retry loading the accounts"), [] {
        // The answer is not awaited here: a change in accounts or accountsFailed, both connected
        // further down, makes the rows again and shows or hides this message.
        if (auto *c = Di::tryFind<AccountingController>())
            fireAndForget(c->loadChartOfAccounts(), QStringLiteral("chart of accounts"));
    });
    fl->addWidget(m_accountsFailed);
    auto *columns = new QHBoxLayout();
    // Stretches of 3, 2 and 2 are repeated by the rows and the totals below, and the 40 at the end
    // leaves room for the remove button of each row. Changing one of the three places alone puts
    // the columns out of line.
    columns->addWidget(AccountingUi::text(QStringLiteral("Account"), 12, 600), 3);
    auto *dh = AccountingUi::text(QStringLiteral("Debit"), 12, 600);
    dh->setAlignment(Qt::AlignRight);
    columns->addWidget(dh, 2);
    auto *ch = AccountingUi::text(QStringLiteral("Credit"), 12, 600);
    ch->setAlignment(Qt::AlignRight);
    columns->addWidget(ch, 2);
    columns->addSpacing(40);
    fl->addLayout(columns);
    m_linesBox = new QWidget();
    // The keeper starts with a null widget and can be given its box only here, before the first
    // rebuildLines() calls note() on it.
    m_linesKeyboard = KeyboardKeeper(m_linesBox);
    m_lines = new QVBoxLayout(m_linesBox);
    m_lines->setContentsMargins(0, 0, 0, 0);
    fl->addWidget(m_linesBox);

    // Totals and balance.
    auto *totals = new QHBoxLayout();
    totals->addWidget(AccountingUi::text(QStringLiteral("Totals"), 14, 700), 3);
    m_totalDebit = AccountingUi::text(QString(), 14, 700);
    m_totalDebit->setObjectName(QStringLiteral("journalTotalDebit"));
    m_totalDebit->setAlignment(Qt::AlignRight);
    totals->addWidget(m_totalDebit, 2);
    m_totalCredit = AccountingUi::text(QString(), 14, 700);
    m_totalCredit->setObjectName(QStringLiteral("journalTotalCredit"));
    m_totalCredit->setAlignment(Qt::AlignRight);
    totals->addWidget(m_totalCredit, 2);
    totals->addSpacing(40);
    fl->addLayout(totals);
    m_balance = AccountingUi::text(QString(), 14, 700);
    m_balance->setObjectName(QStringLiteral("journalBalance"));
    m_balance->setMargin(10);
    fl->addWidget(m_balance);

    m_autoPost = new QCheckBox(QStringLiteral("Post immediately"));
    m_autoPost->setObjectName(QStringLiteral("journalAutoPost"));
    m_autoPost->setAccessibleName(QStringLiteral("Post immediately"));
    m_autoPost->setAccessibleDescription(QStringLiteral("Entry will be posted to the GL automatically"));
    connect(m_autoPost, &QCheckBox::toggled, this, [self](bool on) {
        if (!self)
            return;
        // Only the draft changes; refresh() then takes the save button's wording from it, "Create
        // & Post" or "Create Draft".
        self->m_draft.autoPost = on;
        self->refresh();
    });
    fl->addWidget(m_autoPost);
    fl->addWidget(AccountingUi::text(QStringLiteral("Entry will be posted to the GL automatically"), 12, 400,
                                     QColor(AccountingUi::kMuted)));

    // 700 x 500 where there is room; in a small window the form scrolls above the buttons.
    root->addWidget(AccountingUi::formScroll(form, QSize(700, 500)), 1);

    auto *actions = new QHBoxLayout();
    actions->addStretch();
    auto *cancel = AccountingUi::textButton(QStringLiteral("Cancel"), 0, [self] {
        if (self)
            KitModal::close(self);
    }, QStringLiteral("journalCancel"));
    // Kept so that refresh() can turn it off while a save is out.
    m_cancel = cancel;
    actions->addWidget(cancel);
    KButtonOptions so;
    so.color = QColor::fromRgba(0xFF3279B6);
    so.mainAction = true;
    so.onTap = [self] {
        if (self)
            fireAndForget(self->save(), QStringLiteral("journal entry save"));
    };
    m_save = new KButton(QStringLiteral("Create Draft"), so);
    m_save->setObjectName(QStringLiteral("journalSave"));
    actions->addWidget(m_save);
    root->addLayout(actions);

    // The callback is true while a save is out. A school left during that time is dealt with by
    // save() itself, once the reply is in.
    AccountingUi::closeAtSchoolSwitch(this, [self] { return self && self->m_saving; });
    auto &c = sharedAccountingController<AccountingController>();
    connect(&c.isLoading, &Notifier::changed, this, &JournalEntryEditor::refresh);
    // What has been typed outlives these rebuilds, because the rows are filled from the draft and
    // from m_refusedAmounts and not from the old widgets.
    connect(&c.accounts, &Notifier::changed, this, [this] { rebuildLines(); });
    connect(&c.accountsFailed, &Notifier::changed, this, [this] { rebuildLines(); });
    rebuildLines();
    // Escape asks before an entry begun here goes (Cancel is meant).
    UnsavedInput::watch(this, [this] {
        // No question while a save is out: save() decides then whether the dialog closes.
        if (m_saving)
            return false;
        // A line count other than the two of an untouched entry counts as input, even when the
        // lines are blank. A changed date or a ticked "Post immediately" does not count on its
        // own.
        if (!m_description.text().isEmpty() || !m_reference.text().isEmpty() || !m_refusedAmounts.isEmpty() || m_draft.lines.size() != 2)
            return true;
        for (const JournalLine &line : m_draft.lines)
            if (line.accountId || !line.debit.isZero() || !line.credit.isZero())
                return true;
        return false;
    });
}

QCoro::Task<> JournalEntryEditor::open() {
    auto *editor = new JournalEntryEditor();
    KitModal::Options o;
    o.dismissible = false;
    o.escapeCloses = true;
    co_await KitModal::show(editor, o);
}

// All the rows are made again, not just the new one: the tab order and the state of the remove
// buttons run across all of them. With a third line, the first two can be removed as well.
void JournalEntryEditor::addLine() {
    m_draft.lines.append(JournalLine{});
    rebuildLines();
}

// The entry keeps at least two lines. Line numbers are captured by the row handlers and used as
// keys of the refused texts, so after a removal both have to be renewed together.
void JournalEntryEditor::removeLine(int index) {
    if (m_draft.lines.size() <= 2 || index < 0 || index >= m_draft.lines.size())
        return;
    // Remove Line pressed from the keyboard goes with its line: the keyboard moves to the line
    // taking its place (the one before it when it was the last), on its Remove Line while there
    // are more than two lines, else on its account.
    const QWidget *focus = window()->focusWidget();
    // Asked before the rows are cleared, while the pressed button still exists. Its object name
    // carries the line number, which is how it is told from the other remove buttons.
    const bool fromKeyboard = focus && focus->objectName() == QStringLiteral("journalRemove_%1").arg(index);
    m_draft.lines.removeAt(index);
    // The refused texts of the lines below move up with them.
    QMap<std::pair<int, int>, QString> refused;
    for (auto it = m_refusedAmounts.cbegin(); it != m_refusedAmounts.cend(); ++it)
        if (it.key().first != index)
            refused.insert({it.key().first > index ? it.key().first - 1 : it.key().first, it.key().second}, it.value());
    m_refusedAmounts = refused;
    const int next = std::min(index, int(m_draft.lines.size()) - 1);
    rebuildLines(fromKeyboard ? QStringLiteral("%1_%2")
                                    .arg(m_draft.lines.size() > 2 ? QStringLiteral("journalRemove") : QStringLiteral("journalAccount"))
                                    .arg(next)
                              : QString());
}

// Throws the rows away and makes them again from m_draft and m_refusedAmounts. The keyboard is
// noted before the clearing and restored once the new rows and their tab order are in place; a
// control named by the caller is focused last, so it wins over the restored one.
void JournalEntryEditor::rebuildLines(const QString &keyboardTo) {
    m_linesKeyboard.note();
    LayoutReset::clear(m_lines);
    Json offered = Json::array();
    const auto *chart = Di::tryFind<AccountingController>();
    // Not a header, nor an account the school has closed (its "is_active" false, 0 or "0"): those
    // take no new postings. Their past entries stay in the ledger.
    if (chart)
        for (const Json &a : chart->accounts.get())
            if (!AccountingValues::isHeaderAccount(a) && AccountingValues::accountId(a) &&
                !AccountingValues::flagCleared(TypeUtil::field(a, "is_active"), true))
                offered.push_back(a);
    // Shown only when there is nothing to choose and the read failed. Accounts still held after a
    // failed read stay usable without the message, and a chart that was read but offers no account
    // does not show it either.
    m_accountsFailed->setVisible(offered.empty() && chart && chart->accountsFailed.get());
    QPointer<JournalEntryEditor> self(this);
    QList<QWidget *> tabOrder{m_addLine};
    for (int i = 0; i < m_draft.lines.size(); ++i) {
        // The reference serves only this pass of the loop. The handlers capture the number i and
        // look the line up again, since adding or removing lines can move the elements of the
        // list.
        JournalLine &line = m_draft.lines[i];
        auto *rowBox = new QWidget();
        rowBox->setObjectName(QStringLiteral("journalLine_%1").arg(i));
        auto *col = new QVBoxLayout(rowBox);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(2);
        auto *row = new QHBoxLayout();
        auto *account = new QComboBox();
        account->setObjectName(QStringLiteral("journalAccount_%1").arg(i));
        account->setAccessibleName(QStringLiteral("Account, line %1").arg(i + 1));
        // The first choice is blank with an invalid QVariant; it stands for "no account" and
        // becomes an empty accountId when it is picked.
        account->addItem(QString(), QVariant());
        for (const Json &a : offered) {
            const QString label = AccountingValues::accountLabel(a);
            // Labels are cut to 320 pixels so that a long account name does not widen the row; the
            // tooltip set next holds the whole label.
            account->addItem(account->fontMetrics().elidedText(label, Qt::ElideRight, 320), QVariant(*AccountingValues::accountId(a)));
            account->setItemData(account->count() - 1, KitText::plainToolTip(label), Qt::ToolTipRole);
        }
        if (line.accountId) {
            // Looked up by the account's id and not by its place in the list, which may have
            // changed since the chart was last read.
            const int at = account->findData(QVariant(*line.accountId));
            account->setCurrentIndex(at < 0 ? 0 : at);
            // An account the chart no longer offers (read again while the editor was open) shows
            // blank: the line must not go out, nor count, with an account the user cannot see.
            if (at < 0)
                line.accountId.reset();
        }
        // activated comes only from a choice made by the user, so setting the index in code never
        // writes to the draft through this handler.
        connect(account, &QComboBox::activated, this, [self, i, account](int index) {
            if (!self || i >= self->m_draft.lines.size())
                return;
            const QVariant v = account->itemData(index);
            self->m_draft.lines[i].accountId = v.isValid() ? std::optional<qint64>(v.toLongLong()) : std::nullopt;
            self->refresh();
        });
        row->addWidget(account, 3);
        auto *error = AccountingUi::text(QString(), 11, 400, QColor(AccountingUi::kRed));
        error->setObjectName(QStringLiteral("journalLineError_%1").arg(i));
        error->hide();
        QLineEdit *fields[2] = {};
        for (int side = 0; side < 2; ++side) {
            // A refused text is shown again as typed, with its message; an amount held in its form.
            const auto refused = m_refusedAmounts.constFind({i, side});
            auto *edit = new QLineEdit(refused != m_refusedAmounts.cend()
                                           ? *refused
                                           : journal_entry_editor_detail::amountText(side == 0 ? line.debit : line.credit));
            // Only the text is stored, so its message is worked out again from it. When both sides
            // are refused, the credit's message is set last and is the one shown.
            if (refused != m_refusedAmounts.cend())
                error->setText(TypedAmount::read(*refused).error);
            edit->setObjectName(QStringLiteral("%1_%2").arg(side == 0 ? QStringLiteral("journalDebit")
                                                                       : QStringLiteral("journalCredit"))
                                    .arg(i));
            edit->setAccessibleName(QStringLiteral("%1, line %2").arg(side == 0 ? QStringLiteral("Debit")
                                                                                 : QStringLiteral("Credit"))
                                        .arg(i + 1));
            edit->setAlignment(Qt::AlignRight);
            // Enter goes on to the next amount, and from the last field creates the entry.
            connect(edit, &QLineEdit::returnPressed, edit, [edit] { KitKeyboard::submitFrom(edit); });
            // "R " stands before the amount, typed or not (a hint of it went with the first digit).
            auto *amount = new QWidget();
            auto *al = new QHBoxLayout(amount);
            al->setContentsMargins(0, 0, 0, 0);
            al->setSpacing(2);
            al->addWidget(AccountingUi::text(QStringLiteral("R "), 14));
            al->addWidget(edit, 1);
            row->addWidget(amount, 2);
            fields[side] = edit;
        }
        // A second pass, because each handler needs the opposite field and both must exist before
        // either is connected.
        for (int side = 0; side < 2; ++side) {
            QLineEdit *mine = fields[side];
            QLineEdit *other = fields[1 - side];
            // textEdited is sent for the user's typing and not for clear() or setText(). Emptying
            // the other field below therefore does not run that field's handler, and what is held
            // for it has to be put right here.
            connect(mine, &QLineEdit::textEdited, this, [self, i, side, other, error](const QString &text) {
                if (!self || i >= self->m_draft.lines.size())
                    return;
                const TypedAmount a = TypedAmount::read(text);
                if (a.error.isEmpty())
                    self->m_refusedAmounts.remove({i, side});
                else
                    self->m_refusedAmounts.insert({i, side}, text);
                // The amount that was read goes to the draft even when the text is refused; the
                // refusal is held apart in m_refusedAmounts, and that is what keeps the entry from
                // being saved.
                if (side == 0)
                    self->m_draft.setDebit(i, a.amount);
                else
                    self->m_draft.setCredit(i, a.amount);
                // A line has a debit or a credit, not both: with 100 in Debit, typing 2 in Credit
                // blanks the debit field at that first digit. An emptied field or a typed 0 leaves
                // the other side alone.
                if (a.amount > Money()) {
                    other->clear();
                    self->m_refusedAmounts.remove({i, 1 - side}); // cleared with it: nothing refused is left there
                }
                // The line's message: this field's refusal, else the other field's that still stands.
                const auto otherRefused = self->m_refusedAmounts.constFind({i, 1 - side});
                const QString message = !a.error.isEmpty()                          ? a.error
                                        : otherRefused != self->m_refusedAmounts.cend() ? TypedAmount::read(*otherRefused).error
                                                                                       : QString();
                error->setText(message);
                error->setVisible(!message.isEmpty());
                self->refresh();
            });
        }
        auto *remove = new QToolButton();
        remove->setText(QStringLiteral("✕"));
        remove->setToolTip(QStringLiteral("Remove Line"));
        remove->setAccessibleName(QStringLiteral("Remove Line %1").arg(i + 1));
        remove->setObjectName(QStringLiteral("journalRemove_%1").arg(i));
        remove->setFocusPolicy(Qt::StrongFocus);
        // The same limit that removeLine() checks, so the button is never offered where pressing
        // it would do nothing.
        remove->setEnabled(m_draft.lines.size() > 2);
        // The captured number stays right because each removal makes all the rows, and so these
        // handlers, again.
        connect(remove, &QToolButton::clicked, this, [self, i] {
            if (self)
                self->removeLine(i);
        });
        row->addWidget(remove);
        tabOrder << account << fields[0] << fields[1] << remove;
        col->addLayout(row);
        col->addWidget(error);
        error->setVisible(!error->text().isEmpty()); // in its row now: shown there, not as a window of its own
        m_lines->addWidget(rowBox);
        if (m_linesBox->isVisible())
            rowBox->show(); // now, not from the event loop: its controls can take the keyboard at once
    }
    // Lines made again go to the end of the focus chain: Tab takes them after Add Line and before
    // "Post immediately", in the order they are shown, not after the Save button.
    tabOrder << m_autoPost;
    // Links the controls pair by pair. With two lines the list holds Add Line, four controls for
    // each line and the check box: 10 widgets, 9 pairs.
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    m_linesKeyboard.restore();
    // An empty name, or one no row carries, leaves the keyboard where restore() put it.
    if (QWidget *to = keyboardTo.isEmpty() ? nullptr : m_linesBox->findChild<QWidget *>(keyboardTo))
        to->setFocus(Qt::TabFocusReason);
    // Needed even when no amount has changed: a line may have lost its account above, which can
    // alter the totals and the balance.
    refresh();
}

// Derives all that is shown from the draft and from the busy state, and makes no widgets, so it
// can run at each key without taking the keyboard or the cursor from a field.
void JournalEntryEditor::refresh() {
    // An empty total means that the sum could not be worked out; a dash stands in its place, and
    // the balance line below gives the reason.
    const auto total = [](const std::optional<Money> &m) { return m ? QStringLiteral("R ") + AccountingValues::plain(*m) : QStringLiteral("—"); };
    m_totalDebit->setText(total(m_draft.totalDebit()));
    m_totalCredit->setText(total(m_draft.totalCredit()));
    const bool balanced = m_draft.isBalanced();
    if (balanced) {
        m_balance->setText(QStringLiteral("✔ Entry is balanced"));
        restyle(m_balance, QStringLiteral("color: #2E7D32; background: #E8F5E9; border-radius: 6px;")); // refreshed on every key
    } else {
        // The text tells only how far apart the sides are, so the sign is dropped: debits of 150
        // against credits of 100 read 50, and so does the reverse.
        std::optional<Money> diff = m_draft.difference();
        if (diff && diff->isNegative())
            diff = -*diff;
        m_balance->setText(diff ? QStringLiteral("⚠ Entry is out of balance by R ") + AccountingValues::plain(*diff)
                                : QStringLiteral("⚠ The amounts are too large to add up"));
        restyle(m_balance, QStringLiteral("color: #C62828; background: #FFEBEE; border-radius: 6px;"));
    }
    m_save->setText(m_draft.autoPost ? QStringLiteral("Create & Post") : QStringLiteral("Create Draft"));
    m_save->setAccessibleName(m_save->text());
    const auto *c = Di::tryFind<AccountingController>();
    const bool busy = m_saving || (c && c->isLoading.get());
    // Off while the entry is out of balance, a save or a load is running, or a refused text
    // stands. A missing description does not turn it off: save() points that out at the field.
    m_save->setDisabledState(!balanced || busy || !m_refusedAmounts.isEmpty());
    // Only a save of this entry turns Cancel off; while the controller is merely loading, the
    // dialog can still be left.
    if (m_cancel)
        m_cancel->setEnabled(!m_saving);
}

// Repeats the checks behind the button's state, since it can be called without the button. The
// description comes first so that its message appears; an entry out of balance or with a refused
// amount returns without a word, as the form already shows both.
QCoro::Task<> JournalEntryEditor::save() {
    QPointer alive(this);
    // One request at a time: m_saving is set before the wait below, so a second call made
    // meanwhile ends here and cannot create the entry twice.
    if (m_saving)
        co_return;
    m_draft.description = m_description.text();
    m_draft.reference = m_reference.text();
    m_descriptionField->markChecked();
    if (!KTextField::validateForm({m_descriptionField}))
        co_return;
    if (!m_draft.isBalanced() || !m_refusedAmounts.isEmpty())
        co_return;
    if (m_draft.validLines().size() < 2) {
        AccountingUi::snack(QStringLiteral("At least 2 valid lines required"), AccountingUi::kRed, 4000);
        co_return;
    }
    // The request is built before the wait and moved into the call, so what is sent is the draft
    // as it stood at this moment.
    Json fields = m_draft.request();
    m_saving = true;
    refresh();
    KitModal::setBusy(this, true); // the editor stays to tell how the write ended
    auto &c = sharedAccountingController<AccountingController>();
    // Taken before the wait, so that a change of school made while the request is out can be
    // noticed afterwards.
    const std::function<bool()> schoolLeft = AccountingUi::schoolLeftSince(this);
    const AccountingReplies::WriteAnswer created = co_await c.createJournalEntry(std::move(fields));
    // No member may be touched before this test, as the dialog may have gone during the wait.
    if (!alive)
        co_return;
    // The busy state is lifted before the outcomes are told apart: after a plain refusal the
    // dialog stays open and must be usable again, with the draft as it was typed.
    KitModal::setBusy(this, false);
    m_saving = false;
    refresh();
    if (created.outcomeUnknown) {
        // The entry may exist (posted, too, when asked): no editor is kept to save it twice.
        KitModal::close(this);
        AccountingUi::snack(QStringLiteral("No reply came in time: the journal entry may have been created. Please check "
                                           "the journal entries before creating it again."),
                            AccountingUi::kRed, 8000);
        co_return;
    }
    if (!created) {
        // Refused after another school was selected: the lines name the last school's accounts,
        // and sent again they would be written for the school selected now.
        if (schoolLeft())
            KitModal::close(this);
        // Told whether the dialog closed or stayed; when offline the message is given twice the
        // usual time.
        AccountingUi::snack(created.failedText(QStringLiteral("Failed to create journal entry")), AccountingUi::kRed,
                            created.offline() ? 8000 : 4000);
        co_return;
    }
    // The reference points into created, which lives to the end of the function. A null number
    // leaves the text empty, and the message then goes without one; "JE-7" would give "Journal
    // entry JE-7 created successfully".
    const Json &entryNumber = TypeUtil::field(created.data, "entry_number");
    const QString number = entryNumber.is_null() ? QString() : TypeUtil::textForm(entryNumber);
    KitModal::close(this);
    AccountingUi::snack(number.isEmpty() ? QStringLiteral("Journal entry created successfully")
                                         : QStringLiteral("Journal entry ") + number + QStringLiteral(" created successfully"),
                        AccountingUi::kGreen);
}
