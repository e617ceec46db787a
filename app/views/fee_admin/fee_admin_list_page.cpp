/*
 * Runs a list page with add, edit and delete, set up by a bundle of texts and field descriptions;
 * requestList, requestSave, requestDelete, buildCard and checkInput supply what differs between
 * lists. An operation puts the panel into loading, starts its request and ends in one of the
 * callbacks built by the on... methods, which lead to listed, saved, deleted, failed or noReply.
 * Each callback notes the session and school at sending, so an answer that arrives under another
 * one changes no rows and is not told. Typed text outlives a failed save or a closed sheet: it is
 * reopened or put aside under the row's id, with an empty key for a new entry.
 */
#include "views/fee_admin/fee_admin_list_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "controllers/channels/channel_controller.h"
#include "controllers/forms/k_text_controller.h"
#include "core/async.h"
#include "services/fees/fees/fees_service.h"
#include "services/fees/fees_exception.h"
#include "utils/gateway/sent_for.h"
#include "utils/http_service.h"
#include "views/fee_admin/fee_admin_ui.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_keyboard.h"
#include "widgets/kit_modal.h"
#include "widgets/style/material_icons.h"


// One controller is made per field and both lists keep the same order: m_fields[i] holds the text
// of m_t.fields[i], and the sheet's input is named after the same index.
FeeAdminListPage::FeeAdminListPage(Texts texts, QWidget *parent) : QWidget(parent), m_t(std::move(texts)) {
    for (int i = 0; i < m_t.fields.size(); ++i)
        m_fields << new KTextController(QString(), this);

    m_panel = new FeeAdminUi::ListPanel(m_t.panelHeading, m_t.emptyIcon, m_t.emptyTitle, m_t.emptyLine);
    FeeAdminUi::listPage(this, m_t.pageTitle, m_t.header, m_t.addName, [this] { openAdd(); }, m_panel);

    // The first load runs after the first frame.
    QPointer<FeeAdminListPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->load();
    });
    // Another school entered with the page open: its list is read (the last school's, and its form, go).
    ChannelController::onSchoolEntered(this, [self] {
        if (!self)
            return;
        // The old rows are dropped before loading; otherwise a failed load would bring the former
        // school's list back on screen.
        self->forgetForeignList();
        self->load();
    });
}

void FeeAdminListPage::load() {
    // The number is raised before the request because onListed and onListError note it when they
    // are built. With two loads out, the answer to load 1 finds the counter at 2 and is dropped,
    // whichever arrives first.
    ++m_loadSeq;
    m_loading = true;
    m_panel->showLoading();
    requestList();
}

void FeeAdminListPage::listed(const QList<Row> &rows) {
    m_rows = rows;
    m_listRead = true;
    m_listFailed = false;
    m_loading = false;
    showRows();
}

// Common end of a failed load, save or delete. Clearing m_loading and redrawing brings back the
// rows already read, and a form, given only for saves, is offered again with its texts.
// reasonShown suppresses the notice alone, not these steps.
void FeeAdminListPage::failed(const QString &prefix, const QString &text, const std::optional<SentForm> &form, bool reasonShown) {
    if (!reasonShown)
        FeeAdminUi::notice(prefix + FeesException::withoutLead(text), true);
    m_loading = false;
    showRows();
    if (form)
        reopen(*form);
}

void FeeAdminListPage::noReply(const QString &job, const std::optional<SentForm> &form) {
    FeeAdminUi::notice(GatewayReply::stillRunningText(job + QLatin1Char(' ') + m_t.thing), true);
    load(); // the list shows whether it was done
    if (form)
        reopen(*form);
}

void FeeAdminListPage::reopen(const SentForm &form) {
    // A new entry has no id and so gets the empty key, the same one openAdd looks up.
    const QString key = form.editing ? form.editing->value(QStringLiteral("id")) : QString();
    // The form may hold another entry opened while the save was out (or nothing, that one
    // cancelled): the sheet being typed into stays as it is.
    if (sheetOpen()) {
        m_putAside.insert(key, form.texts);
        return;
    }
    m_editing = form.editing;
    setFormTexts(form.texts);
    // The texts from the first opening are restored, not the ones now in the fields. Closing the
    // reopened sheet then still counts as leaving changes behind, and they are put aside.
    m_openedTexts = form.opened;
    fireAndForget(openSheet(), m_t.pageTitle);
}

void FeeAdminListPage::saved(bool update) {
    FeeAdminUi::notice(update ? m_t.updated : m_t.created, false);
    // A sheet opened while the save was out holds the next entry being typed; it keeps it.
    if (!sheetOpen())
        clearForm();
    load();
}

// m_sheet is cleared only when openSheet resumes after the sheet is answered, so the modal's own
// list is asked as well.
bool FeeAdminListPage::sheetOpen() const { return m_sheet && KitModal::openContents().contains(m_sheet.data()); }

void FeeAdminListPage::deleted() {
    FeeAdminUi::notice(m_t.deleted, false);
    load();
}

// Loading wins over everything. The failure view appears only when no list has been read: after
// one good load, a failed refresh keeps showing the earlier rows, while a failed first load offers
// a retry.
void FeeAdminListPage::showRows() {
    if (m_loading) {
        m_panel->showLoading();
        return;
    }
    if (m_listFailed && !m_listRead) {
        QPointer<FeeAdminListPage> self(this);
        m_panel->showFailed(m_t.loadFailed, [self] {
            if (self)
                self->load();
        });
        return;
    }
    QList<QWidget *> cards;
    for (const Row &r : m_rows) {
        cards << buildCard(r);
        cards.last()->setProperty("feeAdminRowKey", r.value(QStringLiteral("id")));
    }
    m_panel->showRows(cards);
}

// Returns true when the rows on screen belonged to another session or school and were dropped; the
// caller must then stop, since its row or form went with them. With no list read, or one that
// still belongs here, it changes nothing and returns false.
bool FeeAdminListPage::forgetForeignList() {
    if (!m_listRead || m_listFor.stillHere())
        return false;
    m_rows.clear();
    m_listRead = false;
    // Marked as failed so that showRows offers a retry instead of claiming the new school has an
    // empty list.
    m_listFailed = true;
    m_loading = false;
    m_listFor = SentFor{};
    if (m_sheet)
        KitModal::close(m_sheet);
    // Nothing typed for that school waits for a row of this one.
    clearForm();
    // The opening texts are set to the blank form, so when openSheet resumes after the close it
    // sees no change and puts nothing aside for the new school.
    m_openedTexts = formTexts();
    m_putAside.clear();
    showRows();
    return true;
}

// Ends the loading state for an answer that belongs to another session or school. list is true
// only for a list request, where having no rows must show as a failure. forgetForeignList redraws
// by itself when it drops rows, so showRows is needed only otherwise.
void FeeAdminListPage::foreignAnswer(bool list) {
    m_loading = false;
    if (list)
        m_listFailed = true;
    if (!forgetForeignList())
        showRows();
}

void FeeAdminListPage::edit(const Row &row) {
    if (forgetForeignList())
        return;
    // m_editing is set before the sheet is built, as it decides between the edit and add titles
    // and is what save later hands to requestSave.
    m_editing = row;
    fillForm(row);
    openForm(row.value(QStringLiteral("id")));
}

void FeeAdminListPage::openAdd() {
    clearForm();
    openForm(QString());
}

void FeeAdminListPage::openForm(const QString &key) {
    // The opening texts are noted before put-aside ones are laid over them. If a row named
    // "Sports" was left as "Sports fund", the note says "Sports" while the field shows "Sports
    // fund", so closing it again keeps the change once more. take removes the entry, so it is
    // offered once per opening.
    m_openedTexts = formTexts();
    if (m_putAside.contains(key))
        setFormTexts(m_putAside.take(key));
    fireAndForget(openSheet(), m_t.pageTitle);
}

QStringList FeeAdminListPage::formTexts() const {
    QStringList texts;
    for (const KTextController *c : m_fields)
        texts << c->text();
    return texts;
}

void FeeAdminListPage::setFormTexts(const QStringList &texts) {
    for (int i = 0; i < m_fields.size() && i < texts.size(); ++i)
        m_fields[i]->setText(texts[i]);
}

// Resetting m_editing matters as much as blanking the fields: without it the next save would go
// out as an update of the last edited row.
void FeeAdminListPage::clearForm() {
    for (KTextController *c : m_fields)
        c->clear();
    m_editing.reset();
}

QCoro::Task<> FeeAdminListPage::openSheet() {
    QPointer<FeeAdminListPage> alive(this);
    if (m_sheet)
        co_return; // already open
    QList<QWidget *> column;
    for (int i = 0; i < m_t.fields.size(); ++i) {
        const Field &f = m_t.fields[i];
        KTextFieldOptions o;
        o.controller = m_fields[i];
        o.hintText = f.hint;
        o.keyboardType = f.kind;
        o.required = f.required;
        if (f.digitsOnly)
            o.inputFormatters << digitsOnlyFilter();
        auto *field = new KTextField(f.label, o);
        field->setObjectName(QStringLiteral("feeAdminField%1").arg(i));
        column << field;
    }
    auto *sheet = new FeeAdminUi::FormSheet(m_editing ? m_t.editTitle : m_t.addTitle, column,
                                            m_editing ? QStringLiteral("Update") : QStringLiteral("Create"));
    m_sheet = sheet;
    // A form its checks refuse stays open with what was typed.
    FeeAdminUi::connectSheet(sheet, this, [this] { return inputAccepted(); }, [this] { clearForm(); }, [this] { save(); });
    const bool answered = co_await FeeAdminUi::showSheet(sheet, 0.75);
    if (!alive)
        co_return;
    // The pointer is cleared only if it still names this sheet, so one opened in the meantime is
    // not forgotten.
    if (m_sheet == sheet)
        m_sheet = nullptr; // closed
    // Put aside with changes: they wait for the next add, or the next edit of this row.
    if (!answered && formTexts() != m_openedTexts)
        m_putAside.insert(m_editing ? m_editing->value(QStringLiteral("id")) : QString(), formTexts());
}

// Checks stop at the first refusal: required fields in order, then checkInput, which may therefore
// rely on every required field holding more than blanks. A problem with an empty text means the
// input is accepted.
bool FeeAdminListPage::inputAccepted() {
    // The field refused (the first required one left empty) takes the keyboard with the notice.
    const auto refuse = [this](int i, const QString &problem) {
        FeeAdminUi::notice(problem, true);
        if (m_sheet) {
            auto *field = m_sheet->findChild<KTextField *>(QStringLiteral("feeAdminField%1").arg(i));
            if (field)
                field->markChecked();
            KitKeyboard::toRefusedField(field, problem);
        }
    };
    for (int i = 0; i < m_t.fields.size(); ++i)
        if (m_t.fields[i].required && m_fields[i]->text().trimmed().isEmpty()) { // blanks alone are no entry
            refuse(i, QStringLiteral("Please fill in all required fields"));
            return false;
        }
    const InputProblem problem = checkInput();
    if (!problem.text.isEmpty()) {
        refuse(problem.field, problem.text);
        return false;
    }
    return true;
}

void FeeAdminListPage::save() {
    // The school is checked first, so a form filled in for another one is neither judged nor sent.
    if (forgetForeignList() || !inputAccepted())
        return;
    m_loading = true;
    m_panel->showLoading();
    try {
        // An empty m_editing means create. The catch covers only what is thrown while the request
        // is being started; later failures arrive through onSaveError with the same kind of form
        // copy.
        requestSave(m_editing);
    } catch (const std::exception &e) {
        failed(m_t.saveError, QString::fromUtf8(e.what()), SentForm{m_editing, formTexts(), m_openedTexts});
    }
}

QCoro::Task<> FeeAdminListPage::remove(QString id) {
    QPointer<FeeAdminListPage> alive(this);
    // The focused button is noted before the confirmation opens, because the focus may be
    // elsewhere once the question is answered.
    const QPointer<QWidget> pressed = window()->focusWidget();
    if (forgetForeignList())
        co_return;
    const bool yes = co_await FeeAdminUi::confirmDelete(m_t.deleteTitle, m_t.deleteText);
    // The school is checked again because it can change while the question is open, and the id
    // would then be deleted under the wrong one.
    if (!alive || !yes || forgetForeignList())
        co_return;
    m_panel->holdFocus(pressed);
    m_loading = true;
    m_panel->showLoading();
    try {
        requestDelete(id);
    } catch (const std::exception &e) {
        failed(m_t.deleteError, QString::fromUtf8(e.what()), std::nullopt);
    }
}

QWidget *FeeAdminListPage::cardButtons(const Row &row) {
    auto *w = new QWidget();
    auto *r = new QHBoxLayout(w);
    r->setContentsMargins(0, 0, 0, 0);
    r->addStretch(1);
    auto *edit = FeeAdminUi::textButton(QStringLiteral("Edit"), MaterialIcons::edit, QColor(0x21, 0x96, 0xF3),
                                        QStringLiteral("feeAdminEdit"));
    auto *del = FeeAdminUi::textButton(QStringLiteral("Delete"), MaterialIcons::deleteIcon, QColor(0xF4, 0x43, 0x36),
                                       QStringLiteral("feeAdminDelete"));
    const QString label = rowLabel(row);
    edit->setAccessibleName(label.isEmpty() ? QStringLiteral("Edit") : QStringLiteral("Edit ") + label);
    del->setAccessibleName(label.isEmpty() ? QStringLiteral("Delete") : QStringLiteral("Delete ") + label);
    // The handlers hold copies of the row and its id, so they stay valid when m_rows is replaced
    // by a newer list.
    connect(edit, &QPushButton::clicked, this, [this, row] { this->edit(row); });
    const QString id = row.value(QStringLiteral("id"));
    connect(del, &QPushButton::clicked, this, [this, id] { fireAndForget(remove(id), m_t.deleteTitle); });
    r->addWidget(edit);
    r->addWidget(del);
    return w;
}

// A name made of blanks counts as missing and falls back to unnamedRowLabel.
QString FeeAdminListPage::rowLabel(const Row &row) const {
    const QString name = row.value(QStringLiteral("name")).trimmed();
    return name.isEmpty() ? unnamedRowLabel(row) : name;
}

QHBoxLayout *FeeAdminListPage::cardTop(const QString &name, const QString &chip) {
    auto *top = new QHBoxLayout();
    auto *title = FeeAdminUi::text(name, 16, QColor(0x21, 0x21, 0x21), 700);
    title->setObjectName(QStringLiteral("feeAdminCardName"));
    top->addWidget(title, 1);
    auto *badge = FeeAdminUi::chip(chip, QColor(0xE8, 0xF5, 0xE9), QColor(0x2E, 0x7D, 0x32));
    badge->setObjectName(QStringLiteral("feeAdminCardChip"));
    top->addWidget(badge, 0, Qt::AlignTop);
    return top;
}

// Build a new callback for each request, after load has raised the counter: the number and the
// sender are fixed here, not when the answer comes. The counter is checked first, so an outdated
// answer leaves the state of the newer load alone.
std::function<void(const QList<FeeAdminListPage::Row> &)> FeeAdminListPage::onListed() {
    QPointer<FeeAdminListPage> self(this);
    const int seq = m_loadSeq;
    const SentFor sender = SentFor::now();
    return [self, seq, sender](const QList<Row> &rows) {
        if (!self || seq != self->m_loadSeq)
            return;
        if (!sender.stillHere()) { // another school's list is not listed here
            self->foreignAnswer(true);
            return;
        }
        // Records whose list this is before it is shown; forgetForeignList compares against this
        // later.
        self->m_listFor = sender;
        self->listed(rows);
    };
}

fees::FeesService::OnError FeeAdminListPage::onListError() {
    QPointer<FeeAdminListPage> self(this);
    const int seq = m_loadSeq;
    const SentFor sender = SentFor::now();
    return [self, seq, sender](const fees::FeesService::Failure &error) {
        if (!self || seq != self->m_loadSeq)
            return;
        if (!sender.stillHere()) { // nor is its error told
            self->foreignAnswer(true);
            return;
        }
        // Set before failed runs, because failed redraws through showRows, which reads this flag.
        self->m_listFailed = true;
        self->failed(self->m_t.loadError, error.text, std::nullopt, error.refusalShown);
    };
}

fees::FeesService::OnError FeeAdminListPage::onSaveError(bool update) {
    QPointer<FeeAdminListPage> self(this);
    const SentFor sender = SentFor::now();
    // The texts are copied out of m_t so that the outcome can still be told after the page is
    // gone.
    const QString prefix = update ? m_t.updateError : m_t.createError, thing = m_t.thing;
    const SentForm form{m_editing, formTexts(), m_openedTexts}; // the form may change before the answer
    return [self, sender, prefix, thing, form](const fees::FeesService::Failure &error) {
        const bool noReply = fees::FeesService::noReply(error.text);
        if (!self) {
            if (sender.stillHere() && !error.refusalShown)
                FeeAdminUi::notice(noReply ? GatewayReply::stillRunningText(QStringLiteral("saving ") + thing) : prefix + error.text, true);
            return;
        }
        if (!sender.stillHere()) {
            self->foreignAnswer(false);
            return;
        }
        // Without a reply the entry may have been saved, so the list is read again and the form
        // reopened. A definite error changed nothing, so the rows already read are shown again
        // without a new request.
        if (noReply)
            self->noReply(QStringLiteral("saving"), form);
        else
            self->failed(prefix, error.text, form, error.refusalShown);
    };
}

// Three outcomes: page open and same school goes through saved; page open but another school only
// ends the loading; page gone but same school gives just the notice. If both are gone, nothing
// happens.
std::function<void(const Json &)> FeeAdminListPage::onSaved(bool update) {
    QPointer<FeeAdminListPage> self(this);
    const SentFor sender = SentFor::now();
    const QString text = update ? m_t.updated : m_t.created;
    return [self, update, sender, text](const Json &) {
        if (self && !sender.stillHere()) {
            self->foreignAnswer(false);
        } else if (self) {
            self->saved(update);
        } else if (sender.stillHere()) {
            FeeAdminUi::notice(text, false);
        }
    };
}

// Works like onSaveError but passes no form, since a delete has no typed text to give back.
fees::FeesService::OnError FeeAdminListPage::onDeleteError() {
    QPointer<FeeAdminListPage> self(this);
    const SentFor sender = SentFor::now();
    const QString prefix = m_t.deleteError, thing = m_t.thing;
    return [self, sender, prefix, thing](const fees::FeesService::Failure &error) {
        const bool noReply = fees::FeesService::noReply(error.text);
        if (!self) {
            if (sender.stillHere() && !error.refusalShown)
                FeeAdminUi::notice(noReply ? GatewayReply::stillRunningText(QStringLiteral("deleting ") + thing) : prefix + error.text, true);
            return;
        }
        if (!sender.stillHere()) {
            self->foreignAnswer(false);
            return;
        }
        if (noReply)
            self->noReply(QStringLiteral("deleting"), std::nullopt);
        else
            self->failed(prefix, error.text, std::nullopt, error.refusalShown);
    };
}

std::function<void()> FeeAdminListPage::onDeleted() {
    QPointer<FeeAdminListPage> self(this);
    const SentFor sender = SentFor::now();
    const QString text = m_t.deleted;
    return [self, sender, text] {
        // The deletion is announced and the list read again only for the school it was sent for;
        // with the page closed the notice alone remains.
        if (self && !sender.stillHere()) {
            self->foreignAnswer(false);
        } else if (self) {
            self->deleted();
        } else if (sender.stillHere()) {
            FeeAdminUi::notice(text, false);
        }
    };
}
