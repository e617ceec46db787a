/*
 * Shows a teacher's classes of one type and lets the teacher open, delete or merge them. The
 * chosen tile, m_type, decides which classes loadTeacherClasses asks for; the reply goes into
 * m_classes, and renderClasses rebuilds the list from the page's state. Delete and merge follow
 * one path: a dialog, a request through the shared ClassController, then removeShown, or a fresh
 * read when no reply came. Because the page, the signed-in user or the chosen type can change
 * during a wait, the coroutines check what they rely on again before they touch the page.
 */
#include "teacher_classes_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "controllers/home/miscellaneous_controller.h"
#include "controllers/identity/user_controller.h"
#include "controllers/learners/class_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "services/app_navigation.h"
#include "ui/navigator.h"
#include "utils/gateway/sent_for.h"
#include "utils/top_snack_bar.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_env.h"
#include "widgets/kit_accessibility.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/layout_reset.h"
#include "widgets/utils/relabel_on_language.h"

namespace teacher_classes_page_detail {
// This object is built while the program starts, before main runs, so router() must not depend on
// anything that main sets up. The page itself is made later, when the stored function is called.
const PageRegistry::Add page(TeacherClassesPage::router(), [](const RouteCtx &) { return new TeacherClassesPage(); });

// Returns a copy of the record, or an empty one when no UserController is registered. Callers
// therefore test the id or the name for emptiness and need no null check.
TeachersModel teacher() {
    auto *users = Di::tryFind<UserController>();
    return users ? users->teacherRecord.get() : TeachersModel{};
}
// Registers a ClassController when there is none yet, so callers can use the reference at once and
// later calls find the same one.
ClassController &classes() {
    if (auto *c = Di::tryFind<ClassController>())
        return *c;
    return Di::put<ClassController>();
}
// The fallback covers a class without a display name, which would otherwise give an empty label
// and a button with nothing to read out.
QString nameOf(const ClassesModel &c, const QString &fallback) {
    const QString n = c.displayName();
    return n.isEmpty() ? fallback : n;
}
// The colour is also given by style sheet: a style sheet of its own (the tinted square of a class
// card) or of the widget it sits in would otherwise draw the glyph in the text colour.
QString iconSheet(QRgb colour) { return QStringLiteral("color: %1;").arg(QColor::fromRgba(colour).name()); }
QLabel *icon(const QString &name, int size, QRgb colour, QWidget *parent) {
    QLabel *l = MaterialIcons::label(MaterialIcons::byName(name), size, QColor::fromRgba(colour), parent);
    l->setStyleSheet(iconSheet(colour));
    return l;
}
// Gives the frame and heading shared by the delete and merge dialogs; the caller adds the rest
// below. The layout has to stay a QVBoxLayout, because the callers cast box->layout() to that type
// without a check. The box has no parent until it is handed on.
QWidget *dialogBox(const QString &title, const QString &iconName, QRgb iconColour) {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("classDialog"));
    box->setAccessibleName(title);
    box->setAttribute(Qt::WA_StyledBackground, true);
    box->setStyleSheet(QStringLiteral("#classDialog { background: white; border-radius: 12px; }"));
    box->setFixedWidth(420);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(20, 20, 20, 12);
    auto *head = new QHBoxLayout;
    head->addWidget(icon(iconName, 24, iconColour, box));
    auto *t = new QLabel(title, box);
    t->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    head->addWidget(t, 1);
    l->addLayout(head);
    return box;
}
// The keyboard on a card's Merge or Delete goes to the card itself.
void keyboardToCard(QWidget *page) {
    // focusWidget gives the widget in this window that holds the keyboard. If its parent is a
    // class card, it is one of the card's own buttons and the card takes over; if the card itself
    // has the keyboard, its parent is no card and nothing moves.
    QWidget *focus = page->window()->focusWidget();
    QWidget *card = focus && page->isAncestorOf(focus) ? focus->parentWidget() : nullptr;
    if (card && card->objectName() == QLatin1String("classCard"))
        card->setFocus(Qt::OtherFocusReason);
}
// The result passed here is what the co_await on showDialog returns. Left out, it is an invalid
// variant, which the merge dialog reads as cancelled.
void closeIfTop(QWidget *box, const QVariant &result = {}) { Navigator::instance().backFrom(box, result); }
KButton *button(const QString &text, const char *name, QColor fill, QColor ink, std::function<void()> tap, QWidget *parent) {
    KButtonOptions o;
    o.color = fill;
    o.textColor = ink;
    o.onTap = std::move(tap);
    auto *b = new KButton(text, o, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(text);
    return b;
}
QWidget *mergeStep(const QString &iconName, const QString &text, QWidget *parent) {
    auto *w = new QWidget(parent);
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 2, 0, 2);
    l->addWidget(icon(iconName, 18, 0xFF1E88E5, w));
    auto *t = new QLabel(text, w);
    // The text can hold class names, so it is shown as typed and not read as markup.
    t->setTextFormat(Qt::PlainText);
    t->setWordWrap(true);
    t->setStyleSheet(QStringLiteral("font-size: 12px;"));
    l->addWidget(t, 1);
    return w;
}
} // namespace teacher_classes_page_detail

// The list is built on the first call and kept, so references into it stay valid. Order is meaning
// here: m_type, the tile number and the tab number are the same index, so a type moved in the list
// must keep its tab. A tab without a type gives an empty code.
const QList<TeacherClassesPage::ClassType> &TeacherClassesPage::classTypes() {
    // A tile's place is the shared tab value it stores; the type sent is that tab's.
    static const QList<ClassType> types{
        {QStringLiteral("Academic"), QStringLiteral("school"), 0xFF3279B6, MiscellaneousController::classTypeOfTab(0).value_or(QString())},
        {QStringLiteral("Sport"), QStringLiteral("sports"), 0xFF5CB75C, MiscellaneousController::classTypeOfTab(1).value_or(QString())},
        {QStringLiteral("Admin"), QStringLiteral("admin_panel_settings"), 0xFFEEAD4D, MiscellaneousController::classTypeOfTab(2).value_or(QString())}};
    return types;
}

// Builds the fixed parts once and leaves two empty layouts, m_types and m_list, for the render
// methods to fill and refill. The teacher's name is read here a single time and does not follow
// later changes of the record.
TeacherClassesPage::TeacherClassesPage(QWidget *parent) : QWidget(parent) {
    using namespace teacher_classes_page_detail;
    setObjectName(QStringLiteral("teacherClassesPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget;
    auto *l = new QVBoxLayout(body);
    l->setContentsMargins(16, 16, 16, 16);
    l->setSpacing(12);

    auto *teacherCard = new QFrame(body);
    teacherCard->setObjectName(QStringLiteral("teacherCard"));
    teacherCard->setStyleSheet(QStringLiteral("#teacherCard { background: white; border-radius: 12px; border: 1px solid #E0E0E0; }"));
    auto *tl = new QHBoxLayout(teacherCard);
    tl->addWidget(icon(QStringLiteral("person"), 40, 0xFF3279B6, teacherCard));
    auto *tc = new QVBoxLayout;
    const QString fullName = teacher().fullName;
    auto *name = new QLabel(fullName.isEmpty() ? QStringLiteral("Teacher") : fullName, teacherCard);
    name->setObjectName(QStringLiteral("teacherName"));
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600;"));
    tc->addWidget(name);
    auto *hint = new QLabel(QStringLiteral("Select a class type and then choose your class to manage"), teacherCard);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #616161;"));
    tc->addWidget(hint);
    tl->addLayout(tc, 1);
    l->addWidget(teacherCard);

    auto *typeHeading = new QLabel(QStringLiteral("Class Type"), body);
    typeHeading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    l->addWidget(typeHeading);
    m_types = new QHBoxLayout;
    l->addLayout(m_types);
    auto *listHeading = new QLabel(QStringLiteral("Your Classes"), body);
    listHeading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    l->addWidget(listHeading);
    m_list = new QVBoxLayout;
    l->addLayout(m_list);
    l->addStretch(1);

    // The body was made without a parent and goes to the app bar as its content, so the page's own
    // layout holds just the app bar.
    CustomAppBarOptions o;
    o.children = QList<QWidget *>{body};
    // Kept as a function and not as a text, so that the title can be worked out again in the new
    // language.
    const auto title = [] { return KitEnv::localized(QStringLiteral("My Classes"), QStringLiteral("My Klasse"), QStringLiteral("Amaklasi Ami")); };
    auto *frame = new CustomAppBar(title(), std::move(o), this);
    outer->addWidget(frame);
    if (QLabel *shown = frame->titleLabel())
        textInLanguage(shown, title); // with the drawer's words at a language switch
    renderTypes();
    renderClasses();
    QPointer<TeacherClassesPage> self(this);
    // Loading waits for the next turn of the event loop, after the constructor has returned, so
    // the coroutine does not start on a half-built page.
    Clock::singleShot(0, this, [self] {
        if (self)
            fireAndForget(self->loadTeacherClasses(), QStringLiteral("Teacher classes"));
    });
}

void TeacherClassesPage::renderTypes() {
    // A type chosen from the keyboard draws the tiles again: the keyboard goes to the new tile of
    // that type rather than nowhere.
    m_keyboard.note();
    // The order is fixed: the keyboard's place is noted while the old tiles still exist, then they
    // are cleared, and it is restored after the new ones are in the layout.
    LayoutReset::clear(m_types);
    const QList<ClassType> &types = classTypes();
    for (int i = 0; i < types.size(); ++i) {
        const ClassType &t = types[i];
        const bool selected = i == m_type;
        auto *tile = new QToolButton(this);
        tile->setObjectName(QStringLiteral("classType") + t.label);
        tile->setAccessibleName(t.label);
        // A click flips a checkable button by itself, so tapping the chosen tile would uncheck it.
        // Each tap draws the tiles again from m_type, which puts the check mark back.
        tile->setCheckable(true);
        tile->setChecked(selected);
        tile->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        tile->setIcon(MaterialIcons::icon(MaterialIcons::byName(t.icon), QColor::fromRgba(selected ? t.colour : 0xFF757575), 28));
        tile->setIconSize(QSize(28, 28));
        tile->setText(t.label);
        tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        tile->setMinimumHeight(72);
        const QColor c = QColor::fromRgba(t.colour);
        // The tint is the type's colour at alpha 40 of 255, about 16 percent. Academic,
        // 0xFF3279B6, becomes rgba(50,121,182,40) with a border of #3279b6.
        tile->setStyleSheet(selected ? QStringLiteral("QToolButton { background: rgba(%1,%2,%3,40); border: 2px solid %4; border-radius: 10px; "
                                                      "font-weight: bold; }")
                                           .arg(c.red())
                                           .arg(c.green())
                                           .arg(c.blue())
                                           .arg(c.name())
                                     : QStringLiteral("QToolButton { background: white; border: 1px solid #E0E0E0; border-radius: 10px; }"));
        connect(tile, &QToolButton::clicked, this, [this, i] { onClassTypeChanged(i); });
        m_types->addWidget(tile, 1);
    }
    m_keyboard.restore();
}

// Tapping the type already chosen is not filtered out: it reads the classes again. An index
// outside the list changes nothing.
void TeacherClassesPage::onClassTypeChanged(int index) {
    if (index < 0 || index >= classTypes().size())
        return;
    m_type = index;
    // The choice is also stored in the shared tab value. Without that controller the page still
    // works from m_type alone.
    if (auto *misc = Di::tryFind<MiscellaneousController>())
        misc->selectedTab.set(index);
    // The tiles are drawn before the request goes out, so the choice shows at once and not after
    // the reply.
    renderTypes();
    fireAndForget(loadTeacherClasses(), QStringLiteral("Teacher classes"));
}

// Reads the classes of the chosen type and redraws twice: with the spinner before the request and
// with the outcome after it. Taps, Retry, the return from a class's page and a change without a
// reply all come through here, so calls can overlap.
QCoro::Task<> TeacherClassesPage::loadTeacherClasses() {
    QPointer alive(this);
    const TeachersModel me = teacher_classes_page_detail::teacher();
    // Without a teacher id nothing is asked, and the list, the spinner flag and the call counter
    // stay as they were.
    if (me.id.isEmpty())
        co_return;
    // Only the newest call's reply is shown: a type tapped away from while its classes were
    // loading neither fills the list nor ends the spinner of the newer one.
    const int type = m_type;
    // Each call takes the next number and compares it after the wait. If Academic is call 1 and
    // Sport call 2, a late reply to 1 finds the counter at 2 and is dropped, whichever of the two
    // arrives first.
    const quint64 asked = ++m_loadsAsked;
    m_loading = true;
    renderClasses();
    // Taken before the request, so that the check after the wait compares with the sign-in and
    // school the request was made for.
    const SentFor sentFor = SentFor::now();
    try {
        const QString code = classTypes().value(type).code;
        const std::optional<QList<ClassesModel>> loaded = co_await teacher_classes_page_detail::classes().loadTeacherClasses(me.id, code);
        // Answered after a sign-out or a change of school: the last school's classes are not listed.
        if (!alive || asked != m_loadsAsked || !sentFor.stillHere())
            co_return;
        // An empty optional means the read failed and an empty list means the teacher has no
        // classes. Both leave m_classes empty, so m_loadFailed carries the difference on to
        // fillClasses.
        m_classes = loaded.value_or(QList<ClassesModel>());
        m_loadFailed = !loaded;
        Console::line(QStringLiteral("🎓 Loaded ") + QString::number(m_classes.size()) + QStringLiteral(" classes for teacher ") + me.id);
    } catch (const std::exception &e) {
        const QString error = QString::fromUtf8(e.what());
        Console::line(QStringLiteral("❌ Error loading teacher classes: ") + error);
        // The error's own text went to the console; the teacher reads what failed.
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Failed to load classes. Please try again."));
    }
    // Checked again because a thrown error comes here without passing the test inside the try, and
    // the lines below write to the page.
    if (!alive || asked != m_loadsAsked)
        co_return;
    // Cleared before drawing, since fillClasses looks at this flag first and would show the
    // spinner again.
    m_loading = false;
    renderClasses();
}

void TeacherClassesPage::renderClasses() {
    // The list is built again after a class's page is closed (the classes are read again), a
    // delete or a merge: the keyboard goes to the new card of its class rather than nowhere. From
    // a card's Merge or Delete it goes to the card itself: left on the name alone, it could land
    // on another class's Delete.
    teacher_classes_page_detail::keyboardToCard(this);
    // The place is noted after the keyboard has moved to the card and before the list is cleared;
    // noted earlier it would name the button, noted later there would be nothing left to name.
    m_keyboard.note();
    fillClasses();
    m_keyboard.restore();
}

// Draws exactly one of four states, and the order of the tests decides which: loading hides an
// older result, a failed read comes before the empty message, and cards appear when neither
// applies and there are classes.
void TeacherClassesPage::fillClasses() {
    LayoutReset::clear(m_list);
    if (m_loading) {
        auto *spinner = new QProgressBar(this);
        spinner->setObjectName(QStringLiteral("classesSpinner"));
        // A range of 0 to 0 makes a progress bar show a busy animation instead of a share done.
        spinner->setRange(0, 0);
        spinner->setMaximumWidth(200);
        m_list->addWidget(spinner, 0, Qt::AlignCenter);
        return;
    }
    if (m_loadFailed) {
        // Classes that could not be read are not "no classes".
        LoadFailedOptions o;
        o.objectName = QStringLiteral("teacherClassesLoadFailed");
        o.messageName = QStringLiteral("teacherClassesLoadFailedText");
        o.retryName = QStringLiteral("teacherClassesRetry");
        o.retryAccessibleName = QStringLiteral("Retry loading your classes");
        o.icon = true;
        QPointer<TeacherClassesPage> self(this);
        // Retry uses the same load as a tap, so the spinner replaces this view as soon as the
        // request starts. The page is followed by a QPointer in case the view is tapped while the
        // page is going.
        o.onRetry = [self] {
            if (self)
                fireAndForget(self->loadTeacherClasses(), QStringLiteral("Teacher classes"));
        };
        m_list->addWidget(new LoadFailedView(QStringLiteral("Your classes could not be loaded"), o, this));
        return;
    }
    if (m_classes.isEmpty()) {
        auto *empty = new QFrame(this);
        empty->setObjectName(QStringLiteral("noClasses"));
        empty->setStyleSheet(QStringLiteral("#noClasses { background: white; border-radius: 12px; border: 1px solid #E0E0E0; }"));
        auto *el = new QVBoxLayout(empty);
        el->addWidget(teacher_classes_page_detail::icon(QStringLiteral("class"), 40, 0xFF9E9E9E, empty), 0, Qt::AlignHCenter);
        auto *t = new QLabel(QStringLiteral("No Classes Found"), empty);
        t->setAlignment(Qt::AlignCenter);
        t->setStyleSheet(QStringLiteral("font-weight: 600;"));
        el->addWidget(t);
        // The label is put in lower case for the sentence: the Sport tile gives "You don't have
        // any sport classes assigned."
        auto *m = new QLabel(QStringLiteral("You don't have any ") + classTypes().value(m_type).label.toLower() +
                                 QStringLiteral(" classes assigned."),
                             empty);
        m->setObjectName(QStringLiteral("noClassesText"));
        m->setAlignment(Qt::AlignCenter);
        el->addWidget(m);
        m_list->addWidget(empty);
        return;
    }
    for (const ClassesModel &c : std::as_const(m_classes))
        m_list->addWidget(classCard(c));
}

// The whole card is one button with two smaller buttons inside. Merge and Delete take their own
// clicks, so these do not also open the class, while a click on the labels falls through to the
// card. The handlers hold a copy of the class, so they do not depend on m_classes, which a reload
// replaces.
QWidget *TeacherClassesPage::classCard(const ClassesModel &c) {
    using namespace teacher_classes_page_detail;
    const ClassType type = classTypes().value(m_type);
    auto *card = new QToolButton(this);
    card->setObjectName(QStringLiteral("classCard"));
    // The cards share one object name, so the class id is what tells them apart when the keyboard
    // has to find its card after a redraw.
    card->setProperty(KeyboardKeeper::kKey, c.id);
    card->setAccessibleName(nameOf(c, QStringLiteral("Unknown Class")));
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred); // as tall as its name needs, 68 at least
    card->setMinimumHeight(68);
    card->setStyleSheet(QStringLiteral("QToolButton#classCard { background: white; border: 1px solid #E0E0E0; border-radius: 10px; }"));
    auto *l = new QHBoxLayout(card);
    auto *square = icon(type.icon, 24, type.colour, card);
    const QColor tint = QColor::fromRgba(type.colour);
    square->setFixedSize(44, 44);
    square->setAlignment(Qt::AlignCenter);
    // This sheet replaces the one icon() has just set, so the glyph colour is given again together
    // with the tint.
    square->setStyleSheet(teacher_classes_page_detail::iconSheet(type.colour) +
                          QStringLiteral(" background: rgba(%1,%2,%3,40); border-radius: 8px;").arg(tint.red()).arg(tint.green()).arg(tint.blue()));
    l->addWidget(square);
    auto *texts = new QVBoxLayout;
    auto *name = KitText::plainLabel(nameOf(c, QStringLiteral("Unknown Class")), card);
    name->setObjectName(QStringLiteral("className"));
    name->setStyleSheet(QStringLiteral("font-weight: 600;"));
    name->setWordWrap(true); // a long class name goes on over lines, not past the card
    texts->addWidget(name);
    // A class without an id still gets a card, marked N/A; deleteClass and mergeClasses refuse it
    // later.
    QLabel *id = KitText::plainLabel(QStringLiteral("ID: ") + (c.id.isEmpty() ? QStringLiteral("N/A") : c.id), card);
    id->setWordWrap(true); // a long code breaks over lines inside the card instead of running past its edge
    texts->addWidget(id);
    l->addLayout(texts, 1);
    QPointer<TeacherClassesPage> self(this);
    // Every card has both: each is said with its class ("Delete class Maths 6A").
    const QString className = nameOf(c, QStringLiteral("Unknown Class"));
    // Makes one of the card's small buttons. The card and the class name are captured, so the two
    // calls below differ only in icon, colour, tip and object name.
    auto tool = [card, className](const char *iconName, QRgb colour, const QString &tip, const char *objectName) {
        auto *b = new QToolButton(card);
        b->setObjectName(QString::fromLatin1(objectName));
        b->setAccessibleName(tip);
        KitAccessibility::nameAfter(b, className);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        b->setIcon(MaterialIcons::icon(MaterialIcons::byName(QString::fromLatin1(iconName)), QColor::fromRgba(colour), 22));
        return b;
    };
    auto *merge = tool("merge_type", 0xFF3279B6, QStringLiteral("Merge into another class"), "mergeClass");
    connect(merge, &QToolButton::clicked, this, [self, c] {
        if (self)
            fireAndForget(self->showMergeDialog(c), QStringLiteral("Merge class"));
    });
    l->addWidget(merge);
    auto *del = tool("delete", 0xFFE53935, QStringLiteral("Delete class"), "deleteClass");
    connect(del, &QToolButton::clicked, this, [self, c] {
        if (self)
            fireAndForget(self->showDeleteConfirmation(c), QStringLiteral("Delete class"));
    });
    l->addWidget(del);
    l->addWidget(icon(QStringLiteral("arrow_forward_ios"), 16, 0xFF9E9E9E, card));
    connect(card, &QToolButton::clicked, this, [self, c] {
        if (self)
            fireAndForget(self->openClassManagement(c), QStringLiteral("Class management"));
    });
    return card;
}

// Takes the class by value, as the other coroutines here do: a reference to the handler's copy
// could dangle once the coroutine is suspended and the card is rebuilt.
QCoro::Task<> TeacherClassesPage::openClassManagement(ClassesModel c) {
    QPointer alive(this);
    ClassController &cc = teacher_classes_page_detail::classes();
    // Class and teacher are set before the route opens, because they are handed over through the
    // shared controller and the route carries no arguments.
    cc.selectedClass.set(c);
    cc.selectedTeacher.set(teacher_classes_page_detail::teacher());
    co_await AppNavigation::toNamed(QStringLiteral("/ClassManagementPage"));
    if (!alive)
        co_return;
    // The class may have been changed while its page was open, so the list is read again and not
    // just redrawn.
    co_await loadTeacherClasses();
}

// Asks first and leaves the request to deleteClass. A class with a delete or merge still running
// gets no dialog.
QCoro::Task<> TeacherClassesPage::showDeleteConfirmation(ClassesModel c) {
    QPointer alive(this);
    if (changing(c))
        co_return;
    // Confirmed after a sign-out or a change of school, the last school's class is not deleted.
    const SentFor sentFor = SentFor::now();
    using namespace teacher_classes_page_detail;
    QWidget *box = dialogBox(QStringLiteral("Delete Class"), QStringLiteral("warning"), 0xFFE53935);
    auto *l = static_cast<QVBoxLayout *>(box->layout());
    l->addWidget(new QLabel(QStringLiteral("Are you sure you want to delete this class?"), box));
    auto *frame = new QFrame(box);
    frame->setObjectName(QStringLiteral("deleteFrame"));
    frame->setStyleSheet(QStringLiteral("#deleteFrame { background: #FFEBEE; border: 1px solid #EF9A9A; border-radius: 8px; }"));
    auto *fl = new QVBoxLayout(frame);
    auto *n = KitText::plainLabel(nameOf(c, QStringLiteral("Unknown Class")), frame);
    n->setStyleSheet(QStringLiteral("font-weight: 600;"));
    n->setWordWrap(true);
    fl->addWidget(n);
    auto *warn = new QLabel(QStringLiteral("All learners will be unlinked from this class."), frame);
    warn->setStyleSheet(QStringLiteral("color: #C62828;"));
    fl->addWidget(warn);
    l->addWidget(frame);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    // Cancel closes with false and Delete with true. Closing the dialog in another way gives an
    // invalid variant, whose toBool is also false, so only the Delete button goes on.
    row->addWidget(button(QStringLiteral("Cancel"), "deleteCancel", Qt::transparent, QColor(0x32, 0x79, 0xB6), [box] { closeIfTop(box, false); }, box));
    row->addWidget(button(QStringLiteral("Delete"), "deleteConfirm", QColor(0xC6, 0x28, 0x28), Qt::white, [box] { closeIfTop(box, true); }, box));
    l->addLayout(row);
    DialogOptions o;
    o.name = QStringLiteral("Delete Class");
    const QVariant answer = co_await Navigator::instance().showDialog(box, o);
    if (!alive || !answer.toBool() || !sentFor.stillHere())
        co_return;
    co_await deleteClass(c);
}

// The checks are repeated here although the dialog was guarded: the question can stay open for any
// length of time, and another change to the same class may have begun meanwhile. A class without
// an id is not sent at all.
QCoro::Task<> TeacherClassesPage::deleteClass(ClassesModel c) {
    QPointer alive(this);
    if (c.id.isEmpty() || changing(c))
        co_return;
    // Marked before the wait and unmarked after it, whatever the outcome. A mark left behind would
    // block every later delete or merge of this class on this page.
    m_changing.insert(c.id);
    const bool ok = co_await teacher_classes_page_detail::classes().deleteClassV2(c.id);
    if (!alive)
        co_return;
    m_changing.remove(c.id);
    if (!ok) {
        // No reply: the class may be gone, so the list is read again rather than kept as it was.
        if (teacher_classes_page_detail::classes().classChangeGotNoReply())
            co_await loadTeacherClasses();
        // A failure that did get a reply keeps the list as it is, with the class still in it.
        co_return;
    }
    // The class is taken out of the list already shown, without another read from the server.
    removeShown(c.id);
}

// Used after both a delete and a merge. The order of steps counts: the neighbour is looked up
// while the class is still in the list and its card still exists, and only then is the class
// removed and the list drawn again.
void TeacherClassesPage::removeShown(const QString &id) {
    // The keyboard on the class that goes moves to the card after it (before it, for the last).
    QList<QVariant> keys;
    for (const ClassesModel &x : std::as_const(m_classes))
        keys.append(x.id);
    // Run before the neighbour is looked up, so that a keyboard resting on the card's Delete or
    // Merge counts as being on the card.
    teacher_classes_page_detail::keyboardToCard(this);
    const QString typeTile = QStringLiteral("classType") + classTypes().value(m_type).label;
    // With classes A, B and C, removing B moves the keyboard to C, and removing C moves it to B.
    // The tile of the current type is passed along for a list that has no other card.
    KeyboardKeeper::toNeighbour(this, keys, id, QStringLiteral("classCard"), findChild<QWidget *>(typeTile));
    // Every entry with this id goes, so a class listed twice does not leave a second card behind.
    m_classes.removeIf([&id](const ClassesModel &x) { return x.id == id; });
    renderClasses();
}

// The choice comes from m_classes, so it covers the classes loaded into the list and not those of
// other types. Comparing by id also leaves out a second entry of the source itself.
QList<ClassesModel> TeacherClassesPage::mergeCandidates(const ClassesModel &source) const {
    QList<ClassesModel> out;
    for (const ClassesModel &c : m_classes)
        if (c.id != source.id)
            out.append(c);
    return out;
}

// Runs two dialogs in a row, the target first and the confirmation second, and sends nothing until
// both are answered. Cancelling either one ends the coroutine without a change.
QCoro::Task<> TeacherClassesPage::showMergeDialog(ClassesModel source) {
    QPointer alive(this);
    if (changing(source))
        co_return;
    // Chosen or confirmed after a sign-out or a change of school, the last school's classes are not merged.
    const SentFor sentFor = SentFor::now();
    using namespace teacher_classes_page_detail;
    // A copy that stays fixed while the dialogs are open. The rows answer with their position in
    // this list, so a reload of m_classes meanwhile cannot make that number point to another
    // class.
    const QList<ClassesModel> candidates = mergeCandidates(source);
    if (candidates.isEmpty()) {
        TopSnackBar::warning(QStringLiteral("Cannot Merge"), QStringLiteral("No other classes available to merge into"));
        co_return;
    }
    const ClassType type = classTypes().value(m_type);
    QWidget *box = dialogBox(QStringLiteral("Merge Class"), QStringLiteral("merge_type"), 0xFF3279B6);
    auto *l = static_cast<QVBoxLayout *>(box->layout());
    const QString sourceName = source.displayName().isEmpty() ? source.vakPrefix : source.displayName();
    auto *prompt = KitText::plainLabel(QStringLiteral("Merge \"") + sourceName + QStringLiteral("\" into:"), box);
    prompt->setWordWrap(true); // the whole name, over lines when it is long
    l->addWidget(prompt);
    auto *scroll = new QScrollArea(box);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // A long list scrolls inside 400 pixels, which keeps the note and Cancel below it within
    // reach.
    scroll->setMaximumHeight(400);
    auto *inner = new QWidget;
    auto *il = new QVBoxLayout(inner);
    for (int i = 0; i < candidates.size(); ++i) {
        const ClassesModel &t = candidates[i];
        auto *rowButton = new QToolButton(inner);
        rowButton->setObjectName(QStringLiteral("mergeCandidate"));
        const QString tname = t.displayName().isEmpty() ? QStringLiteral("Unknown") : t.displayName();
        rowButton->setAccessibleName(tname);
        rowButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum); // taller for a name over two lines
        rowButton->setMinimumHeight(48);
        rowButton->setAutoRaise(true);
        auto *rl = new QHBoxLayout(rowButton);
        rl->addWidget(icon(type.icon, 20, type.colour, rowButton));
        auto *candidateName = KitText::plainLabel(tname, rowButton);
        candidateName->setWordWrap(true);
        rl->addWidget(candidateName, 1);
        rl->addWidget(icon(QStringLiteral("arrow_forward_ios"), 14, 0xFF9E9E9E, rowButton));
        // The row answers with its index. The box is the connection's context, so the handler is
        // dropped together with the box.
        connect(rowButton, &QToolButton::clicked, box, [box, i] { closeIfTop(box, i); });
        il->addWidget(rowButton);
    }
    scroll->setWidget(inner);
    l->addWidget(scroll);
    auto *note = new QLabel(QStringLiteral("Learners will be moved to the target class. If SASAMS recreates this class, it will be auto-merged."), box);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #1565C0; font-size: 12px;"));
    l->addWidget(note);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    // Cancel closes without a value. It cannot send false as the delete dialog does, because false
    // converts to 0 and 0 is the first row.
    row->addWidget(button(QStringLiteral("Cancel"), "mergeCancel", Qt::transparent, QColor(0x32, 0x79, 0xB6), [box] { closeIfTop(box); }, box));
    l->addLayout(row);
    DialogOptions o;
    o.name = QStringLiteral("Merge Class");
    const QVariant chosen = co_await Navigator::instance().showDialog(box, o);
    // Validity is tested before the number is read: toInt on an invalid variant gives 0, which
    // would pick the first class for a teacher who cancelled.
    if (!alive || !chosen.isValid() || chosen.isNull() || !sentFor.stillHere())
        co_return;
    const int index = chosen.toInt();
    if (index < 0 || index >= candidates.size())
        co_return;
    const ClassesModel target = candidates[index];

    // The second step: what the merge will do.
    QWidget *confirm = dialogBox(QStringLiteral("Confirm Merge"), QStringLiteral("merge_type"), 0xFF3279B6);
    auto *cl = static_cast<QVBoxLayout *>(confirm->layout());
    const QString s = source.displayName().isEmpty() ? QStringLiteral("Source") : source.displayName();
    const QString t = target.displayName().isEmpty() ? QStringLiteral("Target") : target.displayName();
    cl->addWidget(new QLabel(QStringLiteral("This will:"), confirm));
    cl->addWidget(mergeStep(QStringLiteral("people"), QStringLiteral("Move all learners from \"") + s + QStringLiteral("\" to \"") + t + QStringLiteral("\""), confirm));
    cl->addWidget(mergeStep(QStringLiteral("delete"), QStringLiteral("Delete \"") + s + QStringLiteral("\""), confirm));
    cl->addWidget(mergeStep(QStringLiteral("sync"), QStringLiteral("Auto-merge if SASAMS recreates this class"), confirm));
    auto *warnBox = new QFrame(confirm);
    warnBox->setObjectName(QStringLiteral("mergeWarning"));
    warnBox->setStyleSheet(QStringLiteral("#mergeWarning { background: #FFF3E0; border: 1px solid #FFB74D; border-radius: 8px; }"));
    auto *wl = new QHBoxLayout(warnBox);
    wl->addWidget(icon(QStringLiteral("warning"), 18, 0xFFEF6C00, warnBox));
    wl->addWidget(new QLabel(QStringLiteral("This action cannot be undone."), warnBox), 1);
    cl->addWidget(warnBox);
    auto *crow = new QHBoxLayout;
    crow->addStretch(1);
    crow->addWidget(button(QStringLiteral("Cancel"), "confirmMergeCancel", Qt::transparent, QColor(0x32, 0x79, 0xB6), [confirm] { closeIfTop(confirm, false); }, confirm));
    crow->addWidget(button(QStringLiteral("Confirm Merge"), "confirmMerge", QColor(0x32, 0x79, 0xB6), Qt::white, [confirm] { closeIfTop(confirm, true); }, confirm));
    cl->addLayout(crow);
    DialogOptions co;
    co.name = QStringLiteral("Confirm Merge");
    const QVariant go = co_await Navigator::instance().showDialog(confirm, co);
    // The sign-in and school are compared with those noted before the first dialog, so a change
    // during either dialog stops the merge.
    if (!alive || !go.toBool() || !sentFor.stillHere())
        co_return;
    co_await mergeClasses(source, target);
}

// Moves the source into the target by id. Both classes must have an id and be free of other
// changes, so merging A into B is refused while B is still being deleted.
QCoro::Task<> TeacherClassesPage::mergeClasses(ClassesModel source, ClassesModel target) {
    QPointer alive(this);
    if (source.id.isEmpty() || target.id.isEmpty() || changing(source) || changing(target))
        co_return;
    // Both are marked, since the merge changes both: until the reply, neither can be deleted or
    // take part in another merge from this page.
    m_changing.insert(source.id);
    m_changing.insert(target.id);
    const bool ok = co_await teacher_classes_page_detail::classes().mergeClasses(source.id, target.id);
    if (!alive)
        co_return;
    m_changing.remove(source.id);
    m_changing.remove(target.id);
    if (!ok) {
        // Without a reply the merge may or may not have happened, so the list is read again. A
        // failure with a reply leaves the list unchanged.
        if (teacher_classes_page_detail::classes().classChangeGotNoReply())
            co_await loadTeacherClasses();
        co_return;
    }
    // Only the source leaves the list; the target's card stays, and the keyboard moves as it does
    // after a delete.
    removeShown(source.id);
}
