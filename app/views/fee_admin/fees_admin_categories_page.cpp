/*
 * Lists a school's fee categories as cards and adds, edits and deletes them through FeesService.
 * The card and add buttons fill one set of form members, openSheet shows them in a bottom sheet,
 * and saveCategory turns them into a request. A successful write is followed by a fresh read,
 * since the list in memory is not patched. The service calls are coroutines, so the code after
 * them checks that the page still exists and that the same user and school are current. m_loading,
 * m_loadFailed and m_categoriesRead decide what showList displays and must be set before it runs.
 */
#include "views/fee_admin/fees_admin_categories_page.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "controllers/channels/channel_controller.h"
#include "controllers/forms/k_text_controller.h"
#include "core/async.h"
#include "routes/page_registry.h"
#include "services/fees/fees_exception.h"
#include "services/fees/fees_service.h"
#include "utils/fee_admin/fee_admin_rules.h"
#include "utils/formatters.h"
#include "utils/gateway/sent_for.h"
#include "utils/http_service.h"
#include "views/fee_admin/fee_admin_ui.h"
#include "widgets/builders/k_flow_layout.h"
#include "widgets/input/k_switch.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_keyboard.h"
#include "widgets/kit_modal.h"
#include "widgets/style/material_icons.h"

namespace fees_admin_categories_page_detail {
// Initialised with the program's statics. The factory ignores the route context and builds a new
// page at each call.
const PageRegistry::Add page(QStringLiteral("/fees_admin_categories"), [](const RouteCtx &) { return new FeesAdminCategoriesPage(); });

const QColor kGrey(0x75, 0x75, 0x75);
const QColor kDark(0x21, 0x21, 0x21);

// A key outside iconOptions, and a listed key for which byName gives 0, both fall back to the
// "category" glyph, so a card or tile still has something to draw.
char16_t iconOf(const QString &key) {
    const bool known = FeesAdminCategoriesPage::iconOptions().contains(key);
    const char16_t c = known ? MaterialIcons::byName(key) : 0;
    return c ? c : MaterialIcons::byName(QStringLiteral("category"));
}

// A refused save or delete says the backend's reason, not the "Invalid response format" it raises.
QString errorText(const std::exception &e) { return FeesException::shownText(e); }

// A save or delete that failed, said to the user and school it was for (a refusal the gateway has
// shown is not said again). No reply in time is no plain failure: the category may have been saved
// or deleted. Says whether the outcome is unknown.
bool tellWriteFailed(const std::exception &e, const SentFor &sentFor, const QString &doing, const QString &errorPrefix) {
    // Worked out apart from the notice because the callers need it whether or not one is shown: a
    // true result makes them read the list again.
    const bool unknown = FeesException::outcomeUnknownOf(e);
    if (sentFor.stillHere() && !FeesException::refusalShownOf(e))
        FeeAdminUi::notice(unknown ? GatewayReply::stillRunningText(doing) : errorPrefix + errorText(e), true);
    return unknown;
}

// fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb ignores: 0x802196F3
// stays about half transparent.
QColor colorOf(quint32 argb) { return QColor::fromRgba(argb); }

// A swatch's spoken name: a colour's code says nothing to a listener.
QString colourName(quint32 argb) {
    // The keys repeat colorOptions. A colour added there but not here is spoken as its written
    // code, which is also what value() falls back to.
    static const QMap<quint32, QString> names = {
        {0xFF2196F3, QStringLiteral("Blue")},   {0xFF4CAF50, QStringLiteral("Green")},  {0xFFF44336, QStringLiteral("Red")},
        {0xFFFF9800, QStringLiteral("Orange")}, {0xFF9C27B0, QStringLiteral("Purple")}, {0xFFFFEB3B, QStringLiteral("Yellow")},
        {0xFF00BCD4, QStringLiteral("Cyan")},   {0xFFE91E63, QStringLiteral("Pink")},   {0xFF795548, QStringLiteral("Brown")},
        {0xFF607D8B, QStringLiteral("Blue grey")}};
    return names.value(argb, FeeAdminRules::writeCategoryColor(argb));
}
// A grade as the chips and the stored lists may both name it: "Grade 8" and "8" are one grade.
QString gradeKey(const QString &grade) {
    // " grade 8 " is trimmed to "grade 8", loses the six characters of the prefix whatever their
    // case, and gives "8"; "Grade r" gives "R". Text without the prefix is only trimmed and
    // upper-cased.
    QString g = grade.trimmed();
    if (g.startsWith(QLatin1String("Grade "), Qt::CaseInsensitive))
        g = g.mid(6).trimmed();
    return g.toUpper();
}
// Compares by key, so a list holding "8" holds "Grade 8" too. The lists may therefore keep the
// spelling they were stored in.
bool holdsGrade(const QStringList &grades, const QString &grade) {
    const QString key = gradeKey(grade);
    return std::any_of(grades.begin(), grades.end(), [&](const QString &g) { return gradeKey(g) == key; });
}
} // namespace fees_admin_categories_page_detail

// Colours are 0xAARRGGBB, here all fully opaque. The list is a function static, so the returned
// reference stays valid between calls.
const QList<quint32> &FeesAdminCategoriesPage::colorOptions() {
    static const QList<quint32> list = {0xFF2196F3, 0xFF4CAF50, 0xFFF44336, 0xFFFF9800, 0xFF9C27B0,
                                        0xFFFFEB3B, 0xFF00BCD4, 0xFFE91E63, 0xFF795548, 0xFF607D8B};
    return list;
}

// These keys are stored with the category and looked up as glyph names. They are also spoken on
// the tiles with underscores turned to blanks, as in "directions bus icon".
const QStringList &FeesAdminCategoriesPage::iconOptions() {
    static const QStringList list = {"category",       "school",     "sports",     "local_library", "restaurant",
                                     "directions_bus", "book",       "science",    "music_note",    "computer",
                                     "sports_soccer",  "pool",       "theater_comedy", "palette",   "card_membership",
                                     "account_balance", "attach_money", "receipt"};
    return list;
}

// The labels are both the chip texts and the values added to m_grades when a chip is ticked.
// Stored grades are matched to them through gradeKey, not by equal text.
const QStringList &FeesAdminCategoriesPage::gradeOptions() {
    static const QStringList list = {"Grade R", "Grade 1", "Grade 2",  "Grade 3",  "Grade 4",  "Grade 5", "Grade 6",
                                     "Grade 7", "Grade 8", "Grade 9", "Grade 10", "Grade 11", "Grade 12"};
    return list;
}

// The warning is added only for a count above zero: 0 gives the question alone, 3 adds "used in 3
// fee structure(s)". The count is the one the card was built with, so it is as old as the list.
QString FeesAdminCategoriesPage::deleteMessage(qint64 structureCount) {
    QString m = QStringLiteral("Are you sure you want to delete this category?");
    if (structureCount > 0)
        m += QStringLiteral("\n\nWarning: This category is used in ") + QString::number(structureCount) +
             QStringLiteral(" fee structure(s). Deleting it may affect those structures.");
    return m;
}

FeesAdminCategoriesPage::FeesAdminCategoriesPage(QWidget *parent) : QWidget(parent) {
    using namespace fees_admin_categories_page_detail;
    setObjectName(QStringLiteral("feesAdminCategoriesPage"));
    // The controllers belong to the page and not to a sheet, so what was typed outlasts the
    // sheet's fields; openSheet still reads it through form() after the sheet has closed.
    m_name = new KTextController(QString(), this);
    m_description = new KTextController(QString(), this);
    m_sortOrder = new KTextController(QString(), this);

    m_panel = new FeeAdminUi::ListPanel(QStringLiteral("Available Categories"), MaterialIcons::byName(QStringLiteral("category")),
                                        QStringLiteral("No categories found"),
                                        QStringLiteral("Tap the + button to add your first category"));
    FeeAdminUi::listPage(this, QStringLiteral("Manage Fee Categories"), QStringLiteral("Fee Categories"), QStringLiteral("Add category"),
                         [this] { openAdd(); }, m_panel);

    QPointer<FeesAdminCategoriesPage> self(this);
    // The first load starts from the event loop, after the constructor has returned. With the page
    // as the timer's context, the call is dropped if the page is destroyed before then.
    QTimer::singleShot(0, this, [self] {
        if (self)
            fireAndForget(self->loadCategories(), QStringLiteral("Fee categories"));
    });
    // Another school entered with the page open: its categories are read (the last school's, and its form, go).
    ChannelController::onSchoolEntered(this, [self] {
        if (!self)
            return;
        // The old list goes first, so its cards cannot be used during the new read. The load that
        // follows raises m_loadSeq, which makes an answer still due for the earlier school be
        // ignored.
        self->forgetForeignList();
        fireAndForget(self->loadCategories(), QStringLiteral("Fee categories"));
    });
}

QCoro::Task<> FeesAdminCategoriesPage::loadCategories() {
    QPointer<FeesAdminCategoriesPage> alive(this);
    // Only the newest load's answer counts: an earlier one landing later would show an older list.
    const int seq = ++m_loadSeq;
    m_loading = true;
    m_panel->showLoading();
    const SentFor sender = SentFor::now();
    try {
        const Json list = co_await services::FeesService::instance().getCategories();
        // A superseded load leaves m_loading alone too: the newer load has set it and clears it
        // with its own answer.
        if (!alive || seq != m_loadSeq)
            co_return;
        if (!sender.stillHere()) { // another school's categories are not listed here
            foreignAnswer(true);
            co_return;
        }
        // Parsed into a local list first, so an item that is no object throws before m_categories
        // is touched and the list read earlier stays whole.
        QList<FeeCategory> read;
        for (const Json &item : list) {
            if (!item.is_object())
                throw FeesException(QStringLiteral("Invalid response format"));
            read << FeeCategory::fromJson(item);
        }
        m_categories = read;
        // Set for an empty answer too. This is what lets showList tell a school without categories
        // from a list that could not be read.
        m_categoriesRead = true;
        m_loadFailed = false;
        // Remembers which user and school the list was read for; forgetForeignList compares it
        // with the current ones before the list is acted on.
        m_listFor = sender;
    } catch (const std::exception &e) {
        if (!alive || seq != m_loadSeq)
            co_return;
        if (!sender.stillHere()) { // nor is its error told
            foreignAnswer(true);
            co_return;
        }
        // m_categories and m_categoriesRead are left as they were, so a failed refresh keeps the
        // earlier cards on the panel and only the notice tells of it.
        m_loadFailed = true;
        if (!FeesException::refusalShownOf(e)) // a reason the gateway has shown is not said a second time
            FeeAdminUi::notice(QStringLiteral("Error loading categories: ") + fees_admin_categories_page_detail::errorText(e), true);
    }
    m_loading = false;
    showList();
}

// Chooses the panel's state from the flags, in this order: a load or write under way, a failed
// read with nothing read before, then the rows, where none gives the empty state. After a failed
// refresh of five categories the five cards are shown again, not the Retry panel.
void FeesAdminCategoriesPage::showList() {
    if (m_loading) {
        m_panel->showLoading();
        return;
    }
    if (m_loadFailed && !m_categoriesRead) {
        QPointer<FeesAdminCategoriesPage> self(this);
        m_panel->showFailed(QStringLiteral("Could not load the fee categories. Check your connection and try again."), [self] {
            if (self)
                fireAndForget(self->loadCategories(), QStringLiteral("Fee categories"));
        });
        return;
    }
    QList<QWidget *> cards;
    for (const FeeCategory &c : m_categories) {
        cards << buildCard(c);
        // The key identifies the row across reloads, so that after a delete or reload the panel
        // can give the keyboard back to the same category even if its position changed.
        cards.last()->setProperty("feeAdminRowKey", QString::number(c.categoryId));
    }
    m_panel->showRows(cards);
}

// Builds one card from a category as read. The card is not updated later: showList makes new ones
// whenever the list changes.
QWidget *FeesAdminCategoriesPage::buildCard(const FeeCategory &c) {
    using namespace fees_admin_categories_page_detail;
    const QColor colour = colorOf(FeeAdminRules::readCategoryColor(c.color));
    auto *body = new QWidget();
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout();
    // The glyph takes the colour without its alpha, so a category with a nearly transparent colour
    // still has a readable icon; the border keeps the alpha.
    auto *tile = MaterialIcons::label(iconOf(c.icon), 26, QColor(colour.red(), colour.green(), colour.blue()));
    tile->setObjectName(QStringLiteral("categoryTile"));
    tile->setFixedSize(50, 50);
    tile->setAlignment(Qt::AlignCenter);
    QColor faded = colour;
    // The background has a fifth of the colour's own alpha: opaque 0xFF2196F3 becomes #332196f3,
    // since 255 * 0.2 is 51, or 0x33. The HexArgb form is needed for the style sheet to carry that
    // alpha.
    faded.setAlphaF(colour.alphaF() * 0.2);
    tile->setStyleSheet(tile->styleSheet() + QStringLiteral(" background: %1; border: 2px solid %2; border-radius: 8px;")
                                                 .arg(faded.name(QColor::HexArgb), colour.name(QColor::HexArgb)));
    tile->setProperty("categoryColor", colour.name(QColor::HexArgb));
    tile->setProperty("iconKey", iconOptions().contains(c.icon) ? c.icon : QStringLiteral("category"));
    top->addWidget(tile, 0, Qt::AlignTop);
    auto *names = new QVBoxLayout();
    // Only a null name becomes "Unnamed". The buttons below take their spoken names from this
    // label, so they use the same fallback.
    auto *name = FeeAdminUi::text(c.name.isNull() ? QStringLiteral("Unnamed") : c.name, 16, kDark, 700);
    name->setObjectName(QStringLiteral("feeAdminCardName"));
    names->addWidget(name);
    if (!c.description.isEmpty())
        names->addWidget(FeeAdminUi::text(c.description, 13, kGrey));
    top->addLayout(names, 1);
    auto *chips = new QVBoxLayout();
    if (c.isTaxable)
        chips->addWidget(FeeAdminUi::chip(QStringLiteral("Taxable"), QColor(0xE8, 0xF5, 0xE9), QColor(0x2E, 0x7D, 0x32)));
    if (c.structureCount > 0) {
        auto *count = FeeAdminUi::chip(QString::number(c.structureCount) + QStringLiteral(" structure(s)"),
                                       QColor(0xE3, 0xF2, 0xFD), QColor(0x15, 0x65, 0xC0));
        count->setObjectName(QStringLiteral("categoryStructureCount"));
        chips->addWidget(count);
    }
    chips->addStretch(1);
    top->addLayout(chips);
    col->addLayout(top);
    // A missing list and an empty one both mean all grades, and neither gets a row of chips.
    if (c.appliesToGrades && !c.appliesToGrades->isEmpty()) {
        auto *grades = new QWidget();
        auto *flow = new KFlowLayout(grades, 6, 6);
        for (const QString &g : *c.appliesToGrades) {
            auto *gc = FeeAdminUi::chip(g, QColor(0xEE, 0xEE, 0xEE), QColor(0x42, 0x42, 0x42));
            gc->setObjectName(QStringLiteral("categoryGradeChip"));
            flow->addWidget(gc);
        }
        col->addWidget(grades);
    }
    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto *edit = FeeAdminUi::textButton(QStringLiteral("Edit"), MaterialIcons::edit, QColor(0x21, 0x96, 0xF3), QStringLiteral("feeAdminEdit"));
    auto *del = FeeAdminUi::textButton(QStringLiteral("Delete"), MaterialIcons::deleteIcon, QColor(0xF4, 0x43, 0x36), QStringLiteral("feeAdminDelete"));
    edit->setAccessibleName(QStringLiteral("Edit ") + name->text());
    del->setAccessibleName(QStringLiteral("Delete ") + name->text());
    // The category is captured by value because the reference points into m_categories, which a
    // reload replaces while the button may still exist. Delete needs only the id and the count.
    connect(edit, &QPushButton::clicked, this, [this, c] { editCategory(c); });
    const qint64 id = c.categoryId, count = c.structureCount;
    connect(del, &QPushButton::clicked, this, [this, id, count] { fireAndForget(deleteCategory(id, count), QStringLiteral("Delete Category")); });
    buttons->addWidget(edit);
    buttons->addWidget(del);
    col->addLayout(buttons);
    return FeeAdminUi::card(body);
}

// Drops the list, the form and the put-aside entries if the list was read for another user or
// school, and says whether it did. Callers stop on true, because the category they were about to
// act on belongs to the list just dropped. With no list read there is nothing to drop and it
// returns false.
bool FeesAdminCategoriesPage::forgetForeignList() {
    if (!m_categoriesRead || m_listFor.stillHere())
        return false;
    m_categories.clear();
    m_categoriesRead = false;
    // Together with m_categoriesRead being false, this makes showList offer Retry instead of
    // claiming that the school has no categories.
    m_loadFailed = true;
    m_loading = false;
    m_listFor = SentFor{};
    if (m_sheet)
        KitModal::close(m_sheet);
    // Nothing typed for that school waits for a category of this one.
    clearForm();
    // With the baseline equal to the cleared form, the openSheet call that was waiting on the
    // closed sheet finds no change to put aside. m_putAside is cleared after the sheet is closed,
    // so anything the closing itself stored goes as well.
    m_opened = form();
    m_putAside.clear();
    showList();
    return true;
}

// Ends a call whose answer came for another user or school. `list` is true for a read, which then
// counts as failed so that Retry is offered if nothing is listed; a write leaves that flag alone.
// forgetForeignList redraws the panel when it drops something, so showList is called here only
// when it did not.
void FeesAdminCategoriesPage::foreignAnswer(bool list) {
    m_loading = false;
    if (list)
        m_loadFailed = true;
    if (!forgetForeignList())
        showList();
}

void FeesAdminCategoriesPage::editCategory(const FeeCategory &category) {
    if (forgetForeignList())
        return;
    // Must be set before openForm: the sheet's title, its save label and the category_id in the
    // request all depend on it.
    m_editing = category;
    m_name->setText(category.name);
    m_description->setText(category.description);
    m_sortOrder->setText(QString::number(category.sortOrder));
    m_color = FeeAdminRules::readCategoryColor(category.color);
    // Only a null icon is replaced. A stored key outside iconOptions is kept, so no tile is ticked
    // and saving sends it back unchanged unless another icon is picked.
    m_icon = category.icon.isNull() ? QStringLiteral("category") : category.icon;
    m_taxable = category.isTaxable;
    m_grades = category.appliesToGrades.value_or(QStringList());
    openForm(category.categoryId);
}

// clearForm also resets m_editing, which is what makes the form an add. The key -1 stands for the
// new category in m_putAside.
void FeesAdminCategoriesPage::openAdd() {
    clearForm();
    openForm(-1);
}

void FeesAdminCategoriesPage::openForm(qint64 key) {
    // The baseline is taken before a put-aside form is restored. The restored text therefore still
    // counts as changed, and closing the sheet with Escape puts it aside again instead of losing
    // it.
    m_opened = form();
    if (m_putAside.contains(key))
        setForm(m_putAside.take(key));
    fireAndForget(openSheet(), m_editing ? QStringLiteral("Edit Category") : QStringLiteral("Add New Category"));
}

// A copy of what the sheet edits, used for comparing with m_opened and for keeping entries while a
// save is out. Which category it belongs to is not part of it; m_editing or the m_putAside key
// says that.
FeesAdminCategoriesPage::Form FeesAdminCategoriesPage::form() const {
    return Form{m_name->text(), m_description->text(), m_sortOrder->text(), m_color, m_icon, m_taxable, m_grades};
}

// Leaves m_editing as it is, so a caller restoring a form for another category must set that
// first, as reopen does.
void FeesAdminCategoriesPage::setForm(const Form &f) {
    m_name->setText(f.name);
    m_description->setText(f.description);
    m_sortOrder->setText(f.sortOrder);
    m_color = f.color;
    m_icon = f.icon;
    m_taxable = f.taxable;
    m_grades = f.grades;
    refreshPickers();
}

// Returns to the state of a new category: no m_editing, the default colour and icon, taxable, no
// grades. The sort order is left blank so the field shows its hint, and categoryMap sends "0" for
// it.
void FeesAdminCategoriesPage::clearForm() {
    m_name->clear();
    m_description->clear();
    m_sortOrder->clear();
    m_editing.reset();
    m_color = FeeAdminRules::kDefaultCategoryColor;
    m_icon = QStringLiteral("category");
    m_taxable = true;
    m_grades = QStringList();
    refreshPickers();
}

void FeesAdminCategoriesPage::selectColor(quint32 argb) {
    // The value keeps its alpha byte, so a see-through custom colour survives into the request.
    m_color = argb;
    refreshPickers();
}
void FeesAdminCategoriesPage::selectIcon(const QString &key) {
    m_icon = key;
    refreshPickers();
}
void FeesAdminCategoriesPage::setTaxable(bool on) {
    m_taxable = on;
    refreshPickers();
}
void FeesAdminCategoriesPage::toggleGrade(const QString &grade) {
    // A stored grade written as "8" is the chip "Grade 8": unticked, it goes in the form it was
    // stored in, and ticking the chip does not add it a second time.
    using namespace fees_admin_categories_page_detail;
    // Removal takes out every spelling of the grade: with "8" and "Grade 8" both stored, one click
    // on the chip drops both. A new tick stores the chip's label.
    if (holdsGrade(m_grades, grade))
        m_grades.removeIf([key = gradeKey(grade)](const QString &g) { return gradeKey(g) == key; });
    else
        m_grades.append(grade);
    refreshPickers();
}

// While a dialog is held in m_colorDialog, a second press returns that one instead of opening
// another over it. The dialog is shown without blocking, so the sheet's state changes while it is
// open.
QColorDialog *FeesAdminCategoriesPage::chooseCustomColor() {
    if (m_colorDialog)
        return m_colorDialog;
    auto *d = new QColorDialog(QColor::fromRgba(m_color), this);
    d->setObjectName(QStringLiteral("categoryColorDialog"));
    d->setWindowTitle(QStringLiteral("Pick a color"));
    // NoButtons removes the dialog's own OK and Cancel, hence the button added below.
    // DontUseNativeDialog keeps it a Qt widget with a layout that can take that button.
    d->setOptions(QColorDialog::ShowAlphaChannel | QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    d->setAttribute(Qt::WA_DeleteOnClose);
    auto *ok = new QPushButton(QStringLiteral("OK"), d);
    ok->setAccessibleName(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("categoryColorOk"));
    if (d->layout())
        d->layout()->addWidget(ok);
    connect(ok, &QPushButton::clicked, d, &QColorDialog::close);
    // Colours are applied as they are picked, so the swatches follow at once. Closing the dialog
    // by any means keeps the last colour; there is no going back to the one it opened with.
    connect(d, &QColorDialog::currentColorChanged, this, [this](const QColor &c) { selectColor(c.rgba()); });
    m_colorDialog = d;
    d->show();
    return d;
}

// Builds the request from the form members and m_editing, so it must run before the save is sent,
// while both still describe the same entry. Flags and numbers go as text: "1", "0".
Json FeesAdminCategoriesPage::categoryMap() const {
    Json map = Json::object();
    map["name"] = m_name->text();
    map["description"] = m_description->text();
    map["color"] = FeeAdminRules::writeCategoryColor(m_color);
    map["icon"] = m_icon;
    map["is_taxable"] = m_taxable ? "1" : "0";
    // Three cases: chosen grades go as an array; grades removed from a category that had some go
    // as null; otherwise the key is left out, as for a new category meant for all grades.
    if (!m_grades.isEmpty()) {
        Json grades = Json::array();
        for (const QString &g : m_grades)
            grades.push_back(g);
        map["applies_to_grades"] = grades;
    } else if (m_editing && m_editing->appliesToGrades && !m_editing->appliesToGrades->isEmpty()) {
        // Left out, the update would keep the stored grades; no value means all grades.
        map["applies_to_grades"] = Json();
    }
    // The field lets only digits through, so a blank one is the case left to replace.
    map["sort_order"] = m_sortOrder->text().isEmpty() ? QStringLiteral("0") : m_sortOrder->text();
    map["is_active"] = "1";
    // Only an update carries an id; its absence goes with the createCategory call.
    if (m_editing)
        map["category_id"] = QString::number(m_editing->categoryId);
    return map;
}

// Runs twice for a save: first for the sheet, which stays open on false, then at the start of
// saveCategory. On refusal it shows the notice and, with a sheet present, takes the user to the
// name field.
bool FeesAdminCategoriesPage::inputAccepted() {
    if (Formatters::nothingToSee(m_name->text())) { // blanks and invisible marks alone are no name
        const QString problem = QStringLiteral("Please enter a category name");
        FeeAdminUi::notice(problem, true);
        if (m_sheet) {
            auto *field = m_sheet->findChild<KTextField *>(QStringLiteral("categoryName"));
            if (field)
                field->markChecked();
            KitKeyboard::toRefusedField(field, problem);
        }
        return false;
    }
    return true;
}

QCoro::Task<> FeesAdminCategoriesPage::saveCategory() {
    QPointer<FeesAdminCategoriesPage> alive(this);
    // The school is checked first: if it changed, the form has just been cleared, and checking the
    // input would complain about a name the user did not leave out.
    if (forgetForeignList() || !inputAccepted())
        co_return;
    m_loading = true;
    m_panel->showLoading();
    // This flag, the request and the copies below are all taken before the first wait, so the
    // answer is handled for the entry that was sent.
    const bool update = m_editing.has_value();
    Json map = categoryMap();
    // The form may hold another entry before the answer comes (one opened meanwhile).
    const std::optional<FeeCategory> editing = m_editing;
    const Form sent = form(), opened = m_opened;
    bool unknown = false;
    // The page left while the save is out: its outcome is still said, to the user and school it was for.
    const SentFor sentFor = SentFor::now();
    try {
        if (update)
            co_await services::FeesService::instance().updateCategory(std::move(map));
        else
            co_await services::FeesService::instance().createCategory(std::move(map));
        if (!alive) {
            if (sentFor.stillHere())
                FeeAdminUi::notice(update ? QStringLiteral("Category updated successfully") : QStringLiteral("Category created successfully"),
                                   false);
            co_return;
        }
        if (!sentFor.stillHere()) {
            foreignAnswer(false);
            co_return;
        }
        FeeAdminUi::notice(update ? QStringLiteral("Category updated successfully") : QStringLiteral("Category created successfully"), false);
        // A sheet opened while the save was out holds the next category being filled in; it keeps it.
        if (!(m_sheet && KitModal::openContents().contains(m_sheet.data())))
            clearForm();
        // Must be cleared before showList, which would otherwise show only the progress state. The
        // saved category itself appears with the reload that follows.
        m_loading = false;
        showList();
        fireAndForget(loadCategories(), QStringLiteral("Fee categories"));
        co_return;
    } catch (const std::exception &e) {
        // No reply in time: the category may exist, and saving again would add it twice.
        unknown = fees_admin_categories_page_detail::tellWriteFailed(e, sentFor, QStringLiteral("saving the category"),
                                                                     QStringLiteral("Error saving category: "));
    }
    // Without a reply the list shows whether it was saved.
    if (!alive || !writeAnswered(sentFor, unknown))
        co_return;
    // Reached only after a failure. The form comes back with what was sent, also when the outcome
    // is unknown, while the list is read again behind it.
    reopen(editing, sent, opened);
}

// Ends a write for a page that still exists. False means the user or school has changed, and the
// caller must not bring back a form meant for the earlier one. Without `reload` the list in memory
// is shown again, which suits a refused write that changed nothing.
bool FeesAdminCategoriesPage::writeAnswered(const SentFor &sentFor, bool reload) {
    if (!sentFor.stillHere()) {
        foreignAnswer(false);
        return false;
    }
    m_loading = false;
    showList();
    if (reload)
        fireAndForget(loadCategories(), QStringLiteral("Fee categories"));
    return true;
}

void FeesAdminCategoriesPage::reopen(const std::optional<FeeCategory> &editing, const Form &sent, const Form &opened) {
    // openSheet clears m_sheet only after its wait ends, so a sheet already closed may still be
    // held there; openContents tells whether it is really open. If so, the failed entry waits in
    // m_putAside under its id, or -1 for a new one, and does not overwrite what is being typed.
    if (m_sheet && KitModal::openContents().contains(m_sheet.data())) {
        m_putAside.insert(editing ? editing->categoryId : -1, sent);
        return;
    }
    m_editing = editing;
    setForm(sent);
    // The baseline from the first opening comes back too, so dismissing the reopened sheet still
    // sees the unsaved changes and puts them aside.
    m_opened = opened;
    fireAndForget(openSheet(), QStringLiteral("Fee categories"));
}

// Asks first, then deletes. The id and count come from the card's button, so nothing here depends
// on the row still being there when the answer comes.
QCoro::Task<> FeesAdminCategoriesPage::deleteCategory(qint64 id, qint64 structureCount) {
    QPointer<FeesAdminCategoriesPage> alive(this);
    // Read before the confirmation opens, because the dialog takes the keyboard and the pressed
    // button could not be found afterwards. The pointer becomes null if the button is destroyed
    // meanwhile.
    const QPointer<QWidget> pressed = window()->focusWidget();
    if (forgetForeignList())
        co_return;
    const bool yes = co_await FeeAdminUi::confirmDelete(QStringLiteral("Delete Category"), deleteMessage(structureCount));
    // Checked again because another school may have been entered while the dialog was open, and
    // the id belongs to the earlier list.
    if (!alive || !yes || forgetForeignList())
        co_return;
    // Must come before showLoading, which takes the rows and their buttons out of view.
    m_panel->holdFocus(pressed);
    m_loading = true;
    m_panel->showLoading();
    bool reload = false;
    // The page left while the delete is out: its outcome is still said, to the user and school it was for.
    const SentFor sentFor = SentFor::now();
    try {
        co_await services::FeesService::instance().deleteCategory(id);
        if (sentFor.stillHere())
            FeeAdminUi::notice(QStringLiteral("Category deleted successfully"), false);
        // Set even if the school has changed; writeAnswered checks that before it looks at the
        // flag. After a plain refusal it stays false and the old rows return.
        reload = true;
    } catch (const std::exception &e) {
        // No reply in time: the category may be gone; the list read again shows whether it is.
        reload = fees_admin_categories_page_detail::tellWriteFailed(e, sentFor, QStringLiteral("deleting the category"),
                                                                    QStringLiteral("Error deleting category: "));
    }
    if (alive)
        writeAnswered(sentFor, reload);
}

// Builds the sheet from the form members, shows it and waits until it closes. The caller must have
// set m_editing, the members and m_opened. The text fields write to the page's controllers and the
// pickers call the page's setters, so nothing has to be copied back.
QCoro::Task<> FeesAdminCategoriesPage::openSheet() {
    using namespace fees_admin_categories_page_detail;
    QPointer<FeesAdminCategoriesPage> alive(this);
    // One sheet at a time: the fields share the page's controllers and the picker lists hold the
    // widgets of a single sheet.
    if (m_sheet)
        co_return;
    QList<QWidget *> column;
    KTextFieldOptions no;
    no.controller = m_name;
    no.hintText = QStringLiteral("E.g., Tuition Fees, Sports Fee");
    no.keyboardType = KInputKind::Text;
    no.required = true;
    auto *name = new KTextField(QStringLiteral("Category Name*"), no);
    name->setObjectName(QStringLiteral("categoryName"));
    column << name;
    KTextFieldOptions dop;
    dop.controller = m_description;
    dop.hintText = QStringLiteral("Enter description");
    dop.keyboardType = KInputKind::Text;
    auto *desc = new KTextField(QStringLiteral("Description"), dop);
    desc->setObjectName(QStringLiteral("categoryDescription"));
    column << desc;

    column << FeeAdminUi::text(QStringLiteral("Category Color*"), 14, kDark, 600);
    auto *swatches = new QWidget();
    auto *sflow = new KFlowLayout(swatches, 8, 8);
    // The entries from an earlier sheet are dropped so that refreshPickers works only on the
    // widgets built now. The icon and grade lists are handled the same way.
    m_swatches.clear();
    for (quint32 c : colorOptions()) {
        auto *b = new QPushButton();
        b->setFixedSize(40, 40);
        b->setProperty("argb", c);
        b->setObjectName(QStringLiteral("categorySwatch"));
        b->setCheckable(true); // the chosen one is said as checked, not by its tick alone
        b->setAccessibleName(colourName(c) + QStringLiteral(" colour"));
        connect(b, &QPushButton::clicked, this, [this, c] { selectColor(c); });
        sflow->addWidget(b);
        m_swatches << b;
    }
    column << swatches;
    auto *custom = FeeAdminUi::textButton(QStringLiteral("Choose Custom Color"), MaterialIcons::byName(QStringLiteral("color_lens")),
                                          QColor(0x21, 0x96, 0xF3), QStringLiteral("categoryCustomColor"));
    connect(custom, &QPushButton::clicked, this, [this] { chooseCustomColor(); });
    column << custom;

    column << FeeAdminUi::text(QStringLiteral("Category Icon*"), 14, kDark, 600);
    auto *icons = new QWidget();
    auto *iflow = new KFlowLayout(icons, 8, 8);
    m_iconTiles.clear();
    for (const QString &key : iconOptions()) {
        auto *b = new QPushButton(MaterialIcons::glyph(iconOf(key)));
        b->setFont(MaterialIcons::font(24));
        b->setFixedSize(50, 50);
        b->setProperty("iconKey", key);
        b->setObjectName(QStringLiteral("categoryIconTile"));
        b->setCheckable(true);
        b->setAccessibleName(QString(key).replace(QLatin1Char('_'), QLatin1Char(' ')) + QStringLiteral(" icon"));
        connect(b, &QPushButton::clicked, this, [this, key] { selectIcon(key); });
        iflow->addWidget(b);
        m_iconTiles << b;
    }
    column << icons;

    auto *tax = new KSwitch(m_taxable, [this](bool on) { setTaxable(on); }, QStringLiteral("Is Taxable?"));
    tax->setObjectName(QStringLiteral("categoryTaxable"));
    m_taxSwitch = tax;
    column << tax;

    column << FeeAdminUi::text(QStringLiteral("Applicable Grades"), 14, kDark, 600);
    auto *note = FeeAdminUi::text(QStringLiteral("Leave empty for all grades"), 12, kGrey);
    note->setStyleSheet(note->styleSheet() + QStringLiteral(" font-style: italic;"));
    column << note;
    auto *grades = new QWidget();
    auto *gflow = new KFlowLayout(grades, 6, 6);
    m_gradeChips.clear();
    for (const QString &g : gradeOptions()) {
        auto *b = new QPushButton(g);
        b->setCheckable(true);
        b->setObjectName(QStringLiteral("categoryGradeOption"));
        b->setAccessibleName(g);
        connect(b, &QPushButton::clicked, this, [this, g] { toggleGrade(g); });
        gflow->addWidget(b);
        m_gradeChips << b;
    }
    column << grades;

    KTextFieldOptions so;
    so.controller = m_sortOrder;
    so.hintText = QStringLiteral("0");
    so.keyboardType = KInputKind::Number;
    so.inputFormatters << digitsOnlyFilter();
    auto *sort = new KTextField(QStringLiteral("Sort Order"), so);
    sort->setObjectName(QStringLiteral("categorySortOrder"));
    column << sort;

    auto *sheet = new FeeAdminUi::FormSheet(m_editing ? QStringLiteral("Edit Category") : QStringLiteral("Add New Category"), column,
                                            m_editing ? QStringLiteral("Update") : QStringLiteral("Create"));
    m_sheet = sheet;
    // The buttons were built without a chosen state; this gives them their ticks and styles from
    // the form members before the sheet is shown.
    refreshPickers();
    // A form its check refuses stays open with what was chosen.
    FeeAdminUi::connectSheet(sheet, this, [this] { return inputAccepted(); }, [this] { clearForm(); },
                             [this] { fireAndForget(saveCategory(), QStringLiteral("Save Category")); });
    // Takes 85% of the window's height. Cancel and Save give true and have their own handlers;
    // Escape gives false. Typing "Sports" in a new form and pressing Escape stores it under -1,
    // and the next add finds it there.
    const bool answered = co_await FeeAdminUi::showSheet(sheet, 0.85);
    if (!alive)
        co_return;
    // A newer sheet may have taken the member by the time this wait ends, and it must not be
    // forgotten.
    if (m_sheet == sheet)
        m_sheet = nullptr; // closed
    // Put aside with changes: they wait for the next add, or the next edit of this category.
    if (!answered && !(form() == m_opened))
        m_putAside.insert(m_editing ? m_editing->categoryId : -1, form());
}

// Makes the sheet's pickers match the form members. It is called after each change and also with
// no sheet open, when the pointers to destroyed buttons are null and are skipped.
void FeesAdminCategoriesPage::refreshPickers() {
    const QColor selected = QColor::fromRgba(m_color);
    QColor faded = selected;
    faded.setAlphaF(selected.alphaF() * 0.2);
    for (const QPointer<QPushButton> &b : m_swatches) {
        if (!b)
            continue;
        const quint32 c = b->property("argb").toUInt();
        // The whole value is compared, alpha included: a custom 0x802196F3 ticks no swatch,
        // although the blue one differs from it only in alpha.
        const bool on = c == m_color;
        b->setText(on ? QString(MaterialIcons::glyph(MaterialIcons::check)) : QString());
        b->setFont(MaterialIcons::font(20));
        b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 20px; border: %2; }"
                                        "QPushButton:focus { border: 3px solid #0D47A1; }")
                             .arg(QColor::fromRgba(c).name(), on ? QStringLiteral("3px solid black") : QStringLiteral("1px solid #BDBDBD")));
        b->setProperty("selected", on);
        // A checkable button flips itself when clicked, so clicking the chosen swatch would leave
        // it unchecked. Setting the state from m_color puts that right; the icon tiles rely on the
        // same step.
        b->setChecked(on);
    }
    for (const QPointer<QPushButton> &b : m_iconTiles) {
        if (!b)
            continue;
        const bool on = b->property("iconKey").toString() == m_icon;
        b->setStyleSheet(on ? QStringLiteral("QPushButton { background: %1; color: %2; border: 2px solid %2; border-radius: 8px; }"
                                             "QPushButton:focus { border: 3px solid #0D47A1; }")
                                  .arg(faded.name(QColor::HexArgb), selected.name())
                            : QStringLiteral("QPushButton { background: #F5F5F5; color: #9E9E9E; border: 1px solid #BDBDBD; border-radius: 8px; }"
                                             "QPushButton:focus { border: 2px solid #0D47A1; }"));
        b->setProperty("selected", on);
        b->setChecked(on);
    }
    for (const QPointer<QPushButton> &b : m_gradeChips) {
        if (!b)
            continue;
        // Matched by grade key, so a category stored with "8" shows the "Grade 8" chip as ticked.
        const bool on = fees_admin_categories_page_detail::holdsGrade(m_grades, b->text());
        b->setChecked(on);
        b->setStyleSheet(on ? QStringLiteral("QPushButton { background: #BBDEFB; color: #0D47A1; border-radius: 12px; padding: 4px 10px; }"
                                             "QPushButton:focus { border: 2px solid #0D47A1; }")
                            : QStringLiteral("QPushButton { background: #EEEEEE; color: #424242; border-radius: 12px; padding: 4px 10px; }"
                                             "QPushButton:focus { border: 2px solid #0D47A1; }"));
    }
    // Needed when setForm or clearForm changed m_taxable without the switch being touched.
    if (m_taxSwitch)
        m_taxSwitch->setValue(m_taxable);
}
