/*
 * Builds the widgets that note cards and pages are put together from, and the dialogs and pages
 * that frame them. The larger builders rest on the smaller: titledPage takes its back button from
 * iconButton, which starts from button, and confirmDiscardChanges is confirm with fixed words.
 * Widgets come back without a parent, so the caller must place them in a layout or hand them on.
 * Answers and going back run through the one Navigator instance, not through signals to the
 * caller. keyboardRow builds nothing: it tells a rebuilt list which note should have the keyboard
 * again.
 */
#include "views/notes/note_ui.h"

#include <QAction>
#include <QActionGroup>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariant>

#include "controllers/home/menu_access.h"
#include "models/notes/learner_notes_model.h"
#include "ui/navigator.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/buttons/k_button.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_keyboard.h"
#include "widgets/style/app_style.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/keyboard_keeper.h"
#include "widgets/text/k_clamped_label.h"
#include "widgets/text/k_elided_label.h"
#include "widgets/text/kit_text.h"

namespace note_ui_detail {
// The words of a notice or question: as high as they are at the width they get, scrolling inside
// when the window has less room. A dialog is held to the window, and a long text (a personalised
// note of a few paragraphs) was pressed into it, cut off above and below with no way to read it.
class TextScroll : public QScrollArea {
public:
    // setWidget makes the scroll area the label's owner. Being resizable, it lays the label out at
    // the viewport's width, so only the height can overflow into a scroll bar.
    explicit TextScroll(QLabel *text) {
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setStyleSheet(KitColors::transparentScrollAreaCss());
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        setWidget(text);
    }
    // A layout asks for heightForWidth only when this is true; without it the box would be sized
    // from sizeHint alone, whatever width the text really gets.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return widget()->heightForWidth(w); }
    QSize sizeHint() const override { return widget()->sizeHint(); }
    QSize minimumSizeHint() const override {
        return QSize(100, qMin(widget()->sizeHint().height(), 3 * fontMetrics().height()));
    }
};
} // namespace note_ui_detail

QLabel *NoteUi::label(const QString &text, int pt, const QColor &color, int weight) {
    return KitText::styledLabel(text, pt, color, weight);
}

// The title may wrap onto as many as `lines` lines, yet is never wider than its text needs on one
// line, so a short title leaves the rest of its row free.
QLabel *NoteUi::cardTitle(const QString &text, int pt, int lines, int weight) {
    auto *l = new KClampedLabel(text, lines);
    QFont f = l->font();
    f.setPointSize(pt);
    f.setWeight(QFont::Weight(weight));
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor(0x21, 0x21, 0x21));
    l->setPalette(p);
    const QMargins m = l->contentsMargins();
    // Measured with `f` after its size and weight are set: a bold title measured in the default
    // font could come out too narrow and wrap without need. A text 120 wide with no margins gives
    // a limit of 124.
    l->setMaximumWidth(QFontMetrics(f).horizontalAdvance(text) + m.left() + m.right() + 4);
    return l;
}

QLabel *NoteUi::sectionTitle(const QString &text, const QColor &color) {
    QLabel *l = label(text, 16, color, 700);
    l->setAccessibleName(text);
    return l;
}

// `column` may be null when the caller doesn't need the layout; otherwise it receives the column
// to add content to, which the card owns.
QWidget *NoteUi::card(QVBoxLayout **column, const QString &objectName) {
    auto *w = new QWidget;
    w->setObjectName(objectName.isEmpty() ? QStringLiteral("noteCard") : objectName);
    w->setAttribute(Qt::WA_StyledBackground, true);
    // The rule selects by object name so that the border and background stay off the widgets
    // inside the card. Renaming the card afterwards would lose its look.
    w->setStyleSheet(QStringLiteral("#%1 { background: white; border-radius: 12px; border: 1px solid #E0E0E0; }").arg(w->objectName()));
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(12, 12, 12, 12);
    l->setSpacing(8);
    if (column)
        *column = l;
    return w;
}

QPushButton *NoteUi::button(const QString &text, const QString &objectName, const QString &accessible) {
    KitKeyboard::ensureInstalled(); // Enter presses the focused button as Space does
    auto *b = new QPushButton(text);
    b->setObjectName(objectName);
    b->setAccessibleName(accessible.isEmpty() ? text : accessible);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setAutoDefault(true); // Enter presses it as well as Space
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Text and spoken name must change together: a name set explicitly is read instead of the button's
// text, so setting the text alone would leave a screen reader saying the old date.
void NoteUi::showDueDate(QPushButton *b, const QString &date) {
    b->setText(date.isEmpty() ? QStringLiteral("Select due date") : date);
    b->setAccessibleName(QStringLiteral("Due Date, ") + (date.isEmpty() ? QStringLiteral("not set") : date));
}

void NoteUi::showDueDate(KTextField *f, const QString &date) {
    f->controller()->setText(date);
    const QString said = QStringLiteral("Due Date, ") + (date.isEmpty() ? QStringLiteral("not set") : date);
    f->setAccessibleName(said);
    f->editor()->setAccessibleName(said); // the editor takes the keyboard and is what a screen reader reads
}

// The button has no text to fall back on, so `accessible` must not be empty: it is both the spoken
// name and the tooltip.
QPushButton *NoteUi::iconButton(char16_t icon, const QString &objectName, const QString &accessible, const QColor &color) {
    QPushButton *b = button(QString(), objectName, accessible);
    MaterialIcons::setButtonIcon(b, icon, color);
    b->setToolTip(accessible);
    b->setFlat(true);
    b->setFixedSize(36, 36);
    return b;
}

// The menu starts empty and is filled through addChoice. It is the button's child and goes with
// it; InstantPopup opens it at a press, so callers connect to the choices and not to the button.
QToolButton *NoteUi::menuButton(char16_t icon, const QString &objectName, const QString &accessible) {
    auto *b = new QToolButton;
    b->setObjectName(objectName);
    b->setToolTip(accessible);
    b->setAccessibleName(accessible);
    b->setPopupMode(QToolButton::InstantPopup);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setMenu(new QMenu(b));
    MaterialIcons::setButtonIcon(b, icon, kBrand);
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setAutoRaise(true);
    b->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    return b;
}

// `b` must already have a menu, as one from menuButton does. The first call creates the exclusive
// group as the menu's child and later calls find it there, so picking one choice unchecks the one
// before.
void NoteUi::addChoice(QToolButton *b, const QString &text, bool chosen, std::function<void()> pick) {
    QMenu *menu = b->menu();
    auto *group = menu->findChild<QActionGroup *>();
    if (!group) {
        group = new QActionGroup(menu);
        group->setExclusive(true);
    }
    QAction *a = menu->addAction(text);
    a->setCheckable(true);
    a->setChecked(chosen);
    group->addAction(a);
    // `triggered` comes from the user's pick and not from setChecked, so marking the starting
    // choice above doesn't run `pick`. Picking the choice already checked runs it again, so `pick`
    // must bear being repeated.
    QObject::connect(a, &QAction::triggered, b, [pick = std::move(pick)] { pick(); });
}

// Resolves to true only for the yes button. With an empty `yesText` it is a plain notice, whose
// result is always false unless something else closes it with true.
QCoro::Task<bool> NoteUi::confirm(QString title, QString text, QString noText, QString yesText) {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("confirmDialog"));
    box->setMinimumWidth(320);
    auto *l = new QVBoxLayout(box);
    l->addWidget(label(title, 16, QColor(0x21, 0x21, 0x21), 700));
    QLabel *words = label(text);
    words->setObjectName(QStringLiteral("confirmText"));
    // The stretch gives spare height to the text, so the row of buttons stays at its own height
    // below it.
    l->addWidget(new note_ui_detail::TextScroll(words), 1);
    auto *row = new QHBoxLayout;
    row->addStretch();
    // The kit's buttons: the answer that keeps things as they are outlined, the other in red.
    KButtonOptions noOptions = KButtonOptions::outlined(KitColors::blue800);
    noOptions.onTap = [] { Navigator::instance().back(false); };
    auto *no = new KButton(noText, noOptions);
    no->setObjectName(QStringLiteral("confirmNo"));
    no->setAccessibleName(noText);
    KButtonOptions yesOptions;
    yesOptions.color = QColor(0xD3, 0x2F, 0x2F);
    yesOptions.onTap = [] { Navigator::instance().back(true); };
    auto *yes = new KButton(yesText, yesOptions);
    yes->setObjectName(QStringLiteral("confirmYes"));
    yes->setAccessibleName(yesText);
    row->addWidget(no);
    row->addWidget(yes);
    l->addLayout(row);
    // A notice has one answer. Set only once inside the box: a button shown while it has no
    // parent is a window of its own, which flashes up and takes the activation from the program's.
    yes->setVisible(!yesText.isEmpty());
    // The buttons pass their answer to back(), and it arrives here as a QVariant. Closing without
    // a value leaves it invalid, which counts as no, so a dismissed question never confirms
    // anything.
    const QVariant answer = co_await Navigator::instance().showDialog(box);
    co_return answer.isValid() && answer.toBool();
}

// True means the changes may be dropped; false, also the result of dismissing the question, means
// the user stays in the editor.
QCoro::Task<bool> NoteUi::confirmDiscardChanges() {
    co_return co_await confirm(QStringLiteral("⚠ Unsaved Changes"), QStringLiteral("You have unsaved changes. Are you sure you want to discard them?"),
                               QStringLiteral("Keep Editing"), QStringLiteral("Discard Changes"));
}

// `objectName` must not be empty, since it is the style rule's selector and, unlike in card, has
// no default. The page becomes the parent of `body`, which takes all the height under the title
// bar.
QWidget *NoteUi::titledPage(const QString &title, QWidget *body, const QString &objectName, bool dark) {
    auto *page = new QWidget;
    page->setObjectName(objectName);
    page->setAttribute(Qt::WA_StyledBackground, true);
    page->setStyleSheet(dark ? QStringLiteral("#%1 { background: black; }").arg(objectName)
                             : QStringLiteral("#%1 { background: white; }").arg(objectName));
    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    QPushButton *back = iconButton(MaterialIcons::arrowBack, QStringLiteral("backButton"), QStringLiteral("Back"));
    QObject::connect(back, &QPushButton::clicked, page, [] { Navigator::instance().back(); });
    bar->addWidget(back);
    // One line cut with an ellipsis: a long file name held whole made the page wider than the window.
    auto *t = new KElidedLabel(title);
    t->setObjectName(QStringLiteral("pageTitle"));
    QFont f = t->font();
    f.setPointSize(15);
    f.setWeight(QFont::DemiBold);
    t->setFont(f);
    QPalette p = t->palette();
    p.setColor(QPalette::WindowText, dark ? QColor(Qt::white) : kBrand);
    t->setPalette(p);
    bar->addWidget(t, 1);
    l->addLayout(bar);
    l->addWidget(body, 1);
    return page;
}

// `aboveNotes` is for a failure told while notes are still listed: a compact inline form without
// an icon. Otherwise the view fills in for the list as a column with an icon.
QWidget *NoteUi::loadFailedView(bool aboveNotes, const QString &message, const QString &retryName, std::function<void()> onRetry) {
    LoadFailedOptions o;
    o.form = aboveNotes ? LoadFailedOptions::Form::Inline : LoadFailedOptions::Form::Column;
    o.objectName = QStringLiteral("notesLoadFailed");
    o.retryName = QStringLiteral("notesRetry");
    o.retryAccessibleName = retryName;
    o.icon = !aboveNotes;
    o.onRetry = std::move(onRetry);
    return new LoadFailedView(message, o);
}

// Gives the index in `shown` of the note whose control should take the keyboard, or -1 for none.
// With ids a, b, c and `openedId` b it gives 1, or -1 once a filter has removed b.
int NoteUi::keyboardRow(const KeyboardKeeper &keyboard, const QString &openedId, const QWidget *page,
                        const QList<LearnerNotesModel> &shown) {
    // The opened note counts only when the keeper noted nothing and the focus is not on a widget
    // inside the page; a null focus widget also passes that test. Otherwise the noted key is used,
    // compared with the note ids that nameButtons stores on the cards' buttons.
    QString id;
    if (keyboard.noted().isEmpty() && !openedId.isEmpty() && !page->isAncestorOf(page->window()->focusWidget()))
        id = openedId;
    else if (keyboard.notedKey().isValid())
        id = keyboard.notedKey().toString();
    // An empty id skips the search, so a note without an id is never matched by accident.
    for (int i = 0; !id.isEmpty() && i < shown.size(); ++i)
        if (shown.at(i).id == id)
            return i;
    return -1;
}

// The page shown in place of the news editor to someone without permission for it. `o.children`
// and `o.alignBody` are overwritten, while the caller's other options are kept.
CustomAppBar *NoteUi::newsEditorRefused(const QString &pageTitle, CustomAppBarOptions o) {
    QLabel *notice = label(MenuAccess::permissionMessage({QStringLiteral("News Editor")}), 14, KitColors::red, 600);
    notice->setObjectName(QStringLiteral("permissionNotice"));
    notice->setAlignment(Qt::AlignCenter);
    notice->setWordWrap(true);
    o.children = QList<QWidget *>{notice};
    o.alignBody = Qt::AlignCenter;
    auto *frame = new CustomAppBar(pageTitle, std::move(o));
    // The same name as the back button in titledPage, so both kinds of page can be searched for it
    // alike.
    frame->leftButton()->setObjectName(QStringLiteral("backButton"));
    return frame;
}
