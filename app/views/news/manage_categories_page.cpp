#include "views/news/manage_categories_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>
#include <limits>

#include "controllers/channels/channel_controller.h"
#include "controllers/home/miscellaneous_controller.h"
#include "controllers/identity/user_controller.h"
#include "controllers/news/news_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "ui/navigator.h"
#include "utils/gateway/sent_for.h"
#include "utils/top_snack_bar.h"
#include "views/notes/note_ui.h"
#include "widgets/buttons/k_button.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/input/k_small_spinner.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_keyboard.h"
#include "widgets/style/app_style.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/free_room.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/unsaved_input.h"

namespace manage_categories_page_detail {
const PageRegistry::Add page(QStringLiteral("/ManageCategoriesPage"), [](const RouteCtx &) { return new ManageCategoriesPage(); });
void setBusy(bool on) {
    if (auto *m = Di::tryFind<MiscellaneousController>())
        m->isLoading.set(on);
}
} // namespace manage_categories_page_detail

ManageCategoriesPage::ManageCategoriesPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("manageCategoriesPage"));
    m_allowed = NewsController::isNewsEditor();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The shared page frame: the blue app bar with the page's title and its back arrow, the list
    // in its scrolling body and the round Add button floating over it.
    CustomAppBarOptions o;
    o.leftActionFunction = [this] { Navigator::instance().back(m_changed); };
    const QString pageTitle = QStringLiteral("Manage News Categories");
    if (!m_allowed) {
        outer->addWidget(NoteUi::newsEditorRefused(pageTitle, std::move(o)));
        return;
    }
    // The list is built again inside this holder; the frame's own body stays as it is.
    m_holder = new QWidget;
    m_holder->setObjectName(QStringLiteral("categoryListHolder"));
    auto *hl = new QVBoxLayout(m_holder);
    hl->setContentsMargins(0, 0, 0, 0);
    QPushButton *add = NoteUi::button(QStringLiteral("+"), QStringLiteral("addCategoryButton"), QStringLiteral("Add Category"));
    m_add = add;
    add->setFixedSize(48, 48);
    add->setStyleSheet(QStringLiteral("QPushButton { background: #1E88E5; color: white; border-radius: 24px; font-size: 20px; }"));
    connect(add, &QPushButton::clicked, this, [this] { fireAndForget(showCategoryDialog(), QStringLiteral("Add category")); });
    o.children = QList<QWidget *>{m_holder};
    o.floatingActionButton = add;
    auto *frame = new CustomAppBar(pageTitle, std::move(o));
    frame->leftButton()->setObjectName(QStringLiteral("backButton"));
    outer->addWidget(frame);
    m_scroll = frame->scrollArea();
    auto *f5 = new QShortcut(QKeySequence::Refresh, this);
    f5->setContext(Qt::WidgetWithChildrenShortcut); // not while a dialog is open over the page
    connect(f5, &QShortcut::activated, this, [this] { fireAndForget(loadCategories(), QStringLiteral("Categories")); });
    if (auto *news = Di::tryFind<NewsController>()) {
        connect(&news->newsCategories, &Notifier::changed, this, &ManageCategoriesPage::rebuild);
        connect(&news->isLoading, &Notifier::changed, this, &ManageCategoriesPage::rebuild);
    }
    const auto schoolKnown = [this] {
        if (m_waitingForSchool && !schoolToRead().isEmpty())
            fireAndForget(loadCategories(), QStringLiteral("Categories"));
    };
    if (auto *c = Di::tryFind<ChannelController>())
        connect(&c->selectedChannel, &Notifier::changed, this, schoolKnown);
    if (auto *u = Di::tryFind<UserController>())
        connect(&u->teacherRecord, &Notifier::changed, this, schoolKnown);
    rebuild();
    fireAndForget(loadCategories(), QStringLiteral("Categories"));
}

QString ManageCategoriesPage::schoolToRead() {
    auto *c = Di::tryFind<ChannelController>();
    const QString selected = c ? c->selectedChannel.get().ChannelID : QString();
    if (!selected.isEmpty())
        return selected;
    auto *u = Di::tryFind<UserController>();
    return u ? u->teacherRecord.get().sid : QString();
}

QCoro::Task<> ManageCategoriesPage::loadCategories(bool fresh) {
    QPointer<ManageCategoriesPage> alive(this);
    auto *news = Di::tryFind<NewsController>();
    if (!news || !m_allowed)
        co_return;
    const QString school = schoolToRead();
    // Not yet known (the teacher record still loading): read once it is, never for a school "0",
    // whose empty answer would even have a default category made for it.
    m_waitingForSchool = school.isEmpty();
    if (m_waitingForSchool) {
        rebuild();
        co_return;
    }
    const bool ok = co_await news->fetchNewsCategory(school, fresh);
    if (alive && !ok)
        Console::line(QStringLiteral("❌ Error loading categories: the categories could not be read"));
}

std::optional<ManageCategoriesPage::RowButton> ManageCategoriesPage::rowButtonOf(const QWidget *w) {
    if (!w || !w->property("categoryId").isValid())
        return std::nullopt;
    return RowButton{w->objectName(), w->property("categoryId").toInt(), w->property("categoryRow").toInt()};
}

std::optional<ManageCategoriesPage::RowButton> ManageCategoriesPage::rowButtonInList(const QWidget *w) const {
    return w && m_scroll && m_scroll->isAncestorOf(w) ? rowButtonOf(w) : std::nullopt;
}

void ManageCategoriesPage::returnToRowButton(const RowButton &was) {
    // Not when the keyboard has gone on to another page or a dialog meanwhile.
    QWidget *focused = window()->focusWidget();
    if (focused && focused->isVisible() && focused != this && !isAncestorOf(focused))
        return;
    if (!focusRowButton(was)) {
        m_rowFocus = was;
        m_scroll->setFocus(Qt::OtherFocusReason); // waits on the list until its rows are back
    }
}

bool ManageCategoriesPage::focusRowButton(const RowButton &was) {
    QWidget *list = m_list;
    if (!list)
        return false;
    const QList<QPushButton *> same = list->findChildren<QPushButton *>(was.name);
    if (same.isEmpty() && list->findChildren<QWidget *>(QStringLiteral("categoryRow")).isEmpty()) {
        if (!list->findChild<QWidget *>(QStringLiteral("noCategories")))
            return false; // loading, or the read failed: its Retry is a control of its own
        if (m_add)
            m_add->setFocus(Qt::OtherFocusReason);
        return true;
    }
    QPushButton *to = nullptr;
    for (QPushButton *b : same)
        if (b->property("categoryId").toInt() == was.categoryId)
            to = b;
    for (QPushButton *b : same)
        if (!to && b->property("categoryRow").toInt() >= was.row)
            to = b;
    if (!to && !same.isEmpty())
        to = same.last();
    if (to)
        to->setFocus(Qt::OtherFocusReason);
    return to != nullptr;
}

void ManageCategoriesPage::rebuild() {
    if (!m_scroll)
        return;
    // A row button with the keyboard (or the list the keyboard waits on while it loads) goes with
    // the list: the keyboard comes back to that button in the new one rather than to nowhere.
    QWidget *focused = window()->focusWidget();
    const bool keyboardInList = focused && (focused == m_scroll || m_scroll->isAncestorOf(focused));
    if (keyboardInList)
        if (const auto was = rowButtonOf(focused))
            m_rowFocus = was;
    auto *news = Di::tryFind<NewsController>();
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("categoryList"));
    auto *l = new QVBoxLayout(list);
    const QList<NewsCategory> cats = news ? news->newsCategories.get() : QList<NewsCategory>{};
    // No school known yet: a category added now would be written for no school.
    if (m_add)
        m_add->setEnabled(!m_waitingForSchool);
    bool loading = false;
    if (m_waitingForSchool || (news && news->isLoading.get())) {
        // The progress circle, said "Loading", in the middle of the room the list will fill.
        loading = true;
        l->addStretch();
        l->addWidget(new KSmallSpinner(32), 0, Qt::AlignCenter);
    } else if (news && news->categoriesUnread) {
        // What is held then only stands in: a row would rename or delete a category by an id the
        // school may not have.
        LoadFailedOptions o;
        o.objectName = QStringLiteral("categoriesLoadFailed");
        o.retryName = QStringLiteral("categoriesRetry");
        o.retryAccessibleName = QStringLiteral("Retry loading categories");
        o.icon = true;
        o.onRetry = [this] { fireAndForget(loadCategories(), QStringLiteral("Categories")); };
        l->addWidget(new LoadFailedView(QStringLiteral("Categories could not be loaded."), o));
    } else if (cats.isEmpty()) {
        QLabel *none = NoteUi::label(QStringLiteral("No categories found"), 14, NoteUi::kGrey);
        none->setObjectName(QStringLiteral("noCategories"));
        l->addWidget(none, 0, Qt::AlignCenter);
    } else {
        int at = 0;
        for (const NewsCategory &c : cats) {
            QVBoxLayout *col = nullptr;
            QWidget *card = NoteUi::card(&col, QStringLiteral("categoryRow"));
            auto *row = new QHBoxLayout;
            // Broken inside a run too long for the row (a file name as a name), so that the row's
            // Edit and Delete stay in the window.
            QLabel *name = NoteUi::cardTitle(c.name, 14, std::numeric_limits<int>::max(), 400);
            name->setObjectName(QStringLiteral("categoryName"));
            name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            row->addWidget(name, 1);
            row->addStretch();
            QPushButton *edit = NoteUi::iconButton(MaterialIcons::edit, QStringLiteral("editCategory"), QStringLiteral("Edit ") + c.name);
            QPushButton *del = NoteUi::iconButton(MaterialIcons::deleteIcon, QStringLiteral("deleteCategory"), QStringLiteral("Delete ") + c.name, NoteUi::kRed);
            // A category's name is shown as written, never read as markup (which could load files).
            KitText::setPlainToolTip(edit, QStringLiteral("Edit ") + c.name);
            KitText::setPlainToolTip(del, QStringLiteral("Delete ") + c.name);
            for (QPushButton *b : {edit, del}) {
                b->setProperty("categoryId", c.id);
                b->setProperty("categoryRow", at);
            }
            ++at;
            connect(edit, &QPushButton::clicked, this, [this, c] { fireAndForget(showCategoryDialog(c), QStringLiteral("Edit category")); });
            connect(del, &QPushButton::clicked, this, [this, c] { fireAndForget(deleteCategory(c), QStringLiteral("Delete category")); });
            row->addWidget(edit);
            row->addWidget(del);
            col->addLayout(row);
            l->addWidget(card);
        }
        l->addSpacing(72); // room for the add button
    }
    l->addStretch();
    // The old list goes at once, as its buttons must not be found by the keyboard's way back; the
    // new one is shown at once (a layout shows a widget added to it only at the next turn of the
    // loop), so a dialog closing now gives the keyboard back to its rows, not to the Add button.
    delete m_list;
    m_list = list;
    m_holder->layout()->addWidget(list);
    FreeRoom::take(list, loading);
    list->show();
    if (keyboardInList && m_rowFocus) {
        const RowButton was = *std::exchange(m_rowFocus, std::nullopt);
        returnToRowButton(was);
    }
}

QCoro::Task<> ManageCategoriesPage::showCategoryDialog(std::optional<NewsCategory> category) {
    QPointer<ManageCategoriesPage> alive(this);
    m_editing = category;
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("categoryDialog"));
    auto *l = new QVBoxLayout(box);
    l->addWidget(NoteUi::label(category ? QStringLiteral("Edit Category") : QStringLiteral("Add Category"), 16, QColor(0x21, 0x21, 0x21), 700));
    // The kit's field and buttons, as the editor's own.
    KTextFieldOptions fo;
    fo.keyboardType = KInputKind::Text;
    fo.hintText = QStringLiteral("Enter category name");
    fo.prefixIcon = MaterialIcons::byName(QStringLiteral("label"));
    auto *name = new KTextField(QStringLiteral("Category Name"), fo);
    name->setObjectName(QStringLiteral("categoryNameField"));
    name->setAccessibleName(QStringLiteral("Category Name"));
    name->controller()->setText(category ? category->name : QString());
    auto *field = qobject_cast<QLineEdit *>(name->editor());
    l->addWidget(name);
    auto *row = new QHBoxLayout;
    KButtonOptions co = KButtonOptions::outlined(KitColors::blue800);
    co.onTap = [] { Navigator::instance().back(); };
    auto *cancel = new KButton(QStringLiteral("Cancel"), co);
    cancel->setObjectName(QStringLiteral("categoryCancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    KButtonOptions so;
    so.color = KitColors::blue800;
    auto *save = new KButton(category ? QStringLiteral("Update") : QStringLiteral("Add"), so);
    save->setObjectName(QStringLiteral("categorySave"));
    save->setAccessibleName(save->text());
    row->addStretch();
    row->addWidget(cancel);
    row->addWidget(save);
    l->addLayout(row);
    box->setMinimumWidth(320);
    // Enter saves; a button turned off while a save is out ignores it.
    connect(field, &QLineEdit::returnPressed, save, &QAbstractButton::click);
    QPointer<KButton> saveGuard(save);
    QPointer<KTextField> nameGuard(name);
    save->setOnTap([alive, field, saveGuard, nameGuard] {
        if (!alive || !saveGuard)
            return;
        saveGuard->setEnabled(false);
        // The dialog closes once the category is stored; otherwise it stays with the name typed,
        // and a name refused takes the keyboard with the reason.
        fireAndForget(
            [](QPointer<ManageCategoriesPage> page, QString name, QPointer<KButton> guard,
               QPointer<KTextField> nameField) -> QCoro::Task<> {
                const bool ok = co_await page->saveCategory(name);
                if (!guard)
                    co_return; // the dialog was closed meanwhile
                if (!ok) {
                    guard->setEnabled(true);
                    if (page && nameField && !page->nameRefusal().isEmpty()) {
                        nameField->markChecked();
                        KitKeyboard::toRefusedField(nameField, page->nameRefusal());
                    }
                    co_return;
                }
                // Only the dialog closes, and only while it is on top. Under something opened
                // meanwhile it stays, its button off: a second press would store the name again.
                Navigator::instance().backFrom(guard, QVariant(true));
            }(alive, field->text(), saveGuard, nameGuard),
            QStringLiteral("Save category"));
    });
    // Escape or a click outside asks before a name typed goes (Cancel is meant).
    UnsavedInput::watchFields(box, {field}, [saveGuard] { return !saveGuard || !saveGuard->isEnabled(); });
    // A click beside the dialog does not close it (a name half typed would go with it); Escape
    // is Cancel.
    DialogOptions dialog;
    dialog.dismissible = false;
    dialog.escapeCloses = true;
    const QVariant answer = co_await Navigator::instance().showDialog(box, dialog);
    if (!alive)
        co_return;
    if (!answer.isValid())
        m_editing.reset();
}

QCoro::Task<bool> ManageCategoriesPage::saveCategory(QString name) {
    using manage_categories_page_detail::setBusy;
    QPointer<ManageCategoriesPage> alive(this);
    const QString trimmed = name.trimmed();
    m_nameRefusal.clear();
    if (trimmed.isEmpty()) {
        m_nameRefusal = QStringLiteral("Category name cannot be empty");
        TopSnackBar::error(QStringLiteral("Error"), m_nameRefusal);
        co_return false;
    }
    if (!Di::tryFind<NewsController>() || !m_allowed)
        co_return false;
    setBusy(true);
    const std::optional<NewsCategory> editing = m_editing;
    const SentFor sentFor = SentFor::now();
    bool ok = false;
    NewsWrite created;
    if (editing) {
        const NewsCategory renamed = editing->copyWith(trimmed);
        ok = co_await Di::find<NewsController>().updateNewsCategory(renamed);
    } else {
        const NewsCategory category{-1, trimmed};
        created = co_await Di::find<NewsController>().createNewsCategoryWrite(category);
        ok = created.ok;
    }
    setBusy(false);
    // A failed rename has been reported already, with the school's reason ("Failed to update
    // category: ..."); a failed creation has not. One that got no reply may be stored: "failed"
    // would invite adding it a second time. One that never reached the school was not refused.
    // Said also when the page was left while the save was out (its success would have been), but
    // only to the user and school it was sent for.
    if (!alive && !sentFor.stillHere())
        co_return ok;
    if (!ok && !editing && created.outcomeUnknown)
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("No reply came in time: the category may have been added. Please "
                                                                   "check the list before adding it again."));
    else if (!ok && !editing && created.refused) {
        const QString refusal = QStringLiteral("Failed to save category: ") +
                                (created.message.trimmed().isEmpty() ? QStringLiteral("it was refused") : created.message.trimmed());
        TopSnackBar::error(QStringLiteral("Error"), refusal);
        // The name is the form's only field: the school's refusal is about it.
        if (alive)
            m_nameRefusal = refusal;
    }
    else if (!ok && !editing)
        TopSnackBar::error(QStringLiteral("Error"),
                           QStringLiteral("Failed to save category: the call to the school failed. Please check the connection and try again."));
    if (!alive)
        co_return ok;
    if (ok) {
        m_editing.reset();
        m_changed = true;
    }
    // The stored state, whatever happened.
    co_await loadCategories(true);
    co_return ok;
}

QCoro::Task<> ManageCategoriesPage::deleteCategory(NewsCategory category) {
    QPointer<ManageCategoriesPage> alive(this);
    const std::optional<RowButton> pressed = rowButtonInList(window()->focusWidget());
    const bool yes = co_await NoteUi::confirm(QStringLiteral("Delete Category?"),
                                              QStringLiteral("Are you sure you want to delete ") + category.name + QStringLiteral("?"),
                                              QStringLiteral("Cancel"), QStringLiteral("Delete"));
    if (!alive || !yes)
        co_return;
    auto *news = Di::tryFind<NewsController>();
    if (!news)
        co_return;
    const SentFor sentFor = SentFor::now();
    const bool ok = co_await news->deleteNewsCategory(category);
    if (!alive) {
        // Left while the delete (or the list read after it) was out: a failure has been said with
        // the school's reason; the delete done is still said, to the user and school it was for.
        if (ok && sentFor.stillHere())
            TopSnackBar::success(QStringLiteral("Success"), QStringLiteral("Category deleted"));
        co_return;
    }
    if (ok) {
        m_changed = true;
        co_await loadCategories(true);
        if (!alive) {
            if (sentFor.stillHere())
                TopSnackBar::success(QStringLiteral("Success"), QStringLiteral("Category deleted"));
            co_return;
        }
        TopSnackBar::success(QStringLiteral("Success"), QStringLiteral("Category deleted"));
    } else {
        // The failure has been reported already, with the school's reason ("Failed to delete
        // category: ..."): no second message.
        co_await loadCategories(true);
        if (!alive)
            co_return;
    }
    if (pressed)
        returnToRowButton(*pressed);
}
