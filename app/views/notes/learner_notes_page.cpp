#include "views/notes/learner_notes_page.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "controllers/channels/channel_controller.h"
#include "controllers/home/menu_access.h"
#include "controllers/notes/learner_notes_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "ui/navigator.h"
#include "utils/formatters.h"
#include "utils/notes/note_rules.h"
#include "views/notes/edit_learner_notes_page.h"
#include "views/notes/note_card_parts.h"
#include "views/notes/note_ui.h"
#include "widgets/builders/app_bar_page.h"
#include "widgets/style/app_style.h"
#include "widgets/static/k_divider.h"
#include "widgets/static/no_content_widget.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/k_elided_label.h"
#include "widgets/utils/card_list_frame.h"
#include "widgets/utils/unsaved_input.h"
#include "widgets/static/loading_indicator.h"

namespace learner_notes_page_detail {
// A title is shown whole up to this many lines (cut with an ellipsis after).
constexpr int kTitleLines = 4;
// The home panels push the page for a learner by its builder key.
const PageRegistry::Add page(QStringLiteral("LearnerNotesPage"),
                             [](const RouteCtx &c) { return new LearnerNotesPage(c.argString(QStringLiteral("learnerId"))); });
// The pages open on each learner's notes: two pages of one learner (the notes opened again from a
// page above) share the learner's controller, which goes with the last of them. Released with
// the first to close, it left the other page holding a controller that was gone.
QHash<QString, int> &pagesOpen() {
    static QHash<QString, int> open;
    return open;
}
QWidget *noteDivider() {
    auto *d = new KDivider(QColor(0xE0, 0xE0, 0xE0));
    d->setObjectName(QStringLiteral("noteDivider"));
    return d;
}
} // namespace learner_notes_page_detail

LearnerNotesPage::LearnerNotesPage(QString learnerId, QWidget *parent) : QWidget(parent), m_learnerId(std::move(learnerId)) {
    setObjectName(QStringLiteral("learnerNotesPage"));
    auto *c = Di::tryFind<ChannelController>();
    const QString roleId = c ? c->selectedChannel.get().roleId : QString();
    m_isLearner = roleId == QLatin1String("4");
    // Editing and personalised notes are staff work: a parent or a learner reads only.
    const QStringList roles = HomeTabs::rolesOf(roleId);
    m_canEdit = roles.contains(QLatin1String("1")) || roles.contains(QLatin1String("2"));
    m_controller = &Di::put<LearnerNotesController>(nullptr, LearnerNotesController::tagOf(m_learnerId));
    ++learner_notes_page_detail::pagesOpen()[m_learnerId];

    // The refresh stands in the app bar where the other pages keep their actions, white on its blue.
    QPushButton *refresh = NoteUi::iconButton(MaterialIcons::refresh, QStringLiteral("refreshButton"), QStringLiteral("Refresh"), Qt::white);
    connect(refresh, &QPushButton::clicked, this, [this] { fireAndForget(reload(), QStringLiteral("Learner notes")); });
    auto *f5 = new QShortcut(QKeySequence::Refresh, this);
    f5->setContext(Qt::WidgetWithChildrenShortcut); // not while a dialog or sheet is open over the page
    connect(f5, &QShortcut::activated, refresh, &QPushButton::click);

    m_header = new QWidget;
    m_header->setObjectName(QStringLiteral("filterHeader"));
    auto *hl = new QHBoxLayout(m_header);
    m_chip = NoteUi::label(QString(), 13, NoteUi::kDeepBlue, 600); // on the frame's page grey
    m_chip->setObjectName(QStringLiteral("categoryChip"));
    hl->addWidget(m_chip, 1);
    QToolButton *catMenu = NoteUi::menuButton(MaterialIcons::byName(QStringLiteral("filter_list")), QStringLiteral("categoryMenu"),
                                              QStringLiteral("Select Category"));
    // The choices in force are checked in their menus (and said so), the others not.
    for (const QString &cat : QStringList{QStringLiteral("All")} + NoteRules::categories())
        NoteUi::addChoice(catMenu, cat, cat == m_category, [this, cat] { setCategory(cat); });
    QToolButton *sortMenu =
        NoteUi::menuButton(MaterialIcons::byName(QStringLiteral("sort")), QStringLiteral("sortMenu"), QStringLiteral("Sort Order"));
    // The order's direction is its arrow icon: the words are the choice's name as said.
    NoteUi::addChoice(sortMenu, QStringLiteral("Newest First"), m_newestFirst, [this] { setNewestFirst(true); });
    sortMenu->menu()->actions().constLast()->setIcon(
        MaterialIcons::icon(MaterialIcons::byName(QStringLiteral("arrow_downward")), NoteUi::kBrand, 18));
    NoteUi::addChoice(sortMenu, QStringLiteral("Oldest First"), !m_newestFirst, [this] { setNewestFirst(false); });
    sortMenu->menu()->actions().constLast()->setIcon(
        MaterialIcons::icon(MaterialIcons::byName(QStringLiteral("arrow_upward")), NoteUi::kBrand, 18));
    hl->addWidget(catMenu);
    hl->addWidget(sortMenu);

    m_frame = new CardListFrame(
        {.objectName = QStringLiteral("noteList"), .ownScroll = false, .margins = QMargins(0, 0, 0, 0), .stretch = false});

    // The shared page frame: the blue app bar with its back arrow, the filters and the notes in
    // its scrolling body.
    CustomAppBarOptions o;
    o.children = QList<QWidget *>{m_header, m_frame->body()};
    o.optionMenu = refresh;
    auto *frame = AppBarPage::fill(this, QStringLiteral("Learner Notes"), std::move(o));
    frame->leftButton()->setObjectName(QStringLiteral("backButton"));
    m_scroll = frame->scrollArea();
    m_keyboard = KeyboardKeeper(m_scroll);
    connect(&m_controller->notes, &Notifier::changed, this, &LearnerNotesPage::rebuild);
    connect(&m_controller->isLoading, &Notifier::changed, this, &LearnerNotesPage::rebuild);
    rebuild();
    fireAndForget(reload(), QStringLiteral("Learner notes"));
}

LearnerNotesPage::~LearnerNotesPage() {
    auto &open = learner_notes_page_detail::pagesOpen();
    if (--open[m_learnerId] > 0)
        return;
    open.remove(m_learnerId);
    Di::remove<LearnerNotesController>(LearnerNotesController::tagOf(m_learnerId));
}

QCoro::Task<> LearnerNotesPage::reload() {
    auto *c = Di::tryFind<LearnerNotesController>(LearnerNotesController::tagOf(m_learnerId));
    if (c)
        co_await c->fetchNotes(m_learnerId);
}

void LearnerNotesPage::setCategory(const QString &category) {
    m_category = category;
    rebuild();
}

void LearnerNotesPage::setNewestFirst(bool newest) {
    m_newestFirst = newest;
    rebuild();
}

QList<LearnerNotesModel> LearnerNotesPage::shownNotes() const {
    return NoteRules::filterAndSort(m_controller->notes.get(), m_category, m_newestFirst, true);
}

void LearnerNotesPage::rebuild() {
    m_chip->setText(m_category + (m_newestFirst ? QStringLiteral(" · Newest First") : QStringLiteral(" · Oldest First")));
    m_keyboard.note();
    QList<CardListFrame::Status> status;
    const bool loading = m_controller->isLoading.get();
    // Kept through a reload of notes already shown: hidden meanwhile, it took the keyboard on its
    // menus with it, and the keyboard came back on a note's Edit Note.
    m_header->setVisible(!m_learnerId.trimmed().isEmpty() && !m_controller->notes.get().isEmpty());
    m_shown.clear();
    if (m_learnerId.trimmed().isEmpty()) {
        QLabel *unknown = NoteUi::label(QStringLiteral("Learner notes cannot be shown: the learner could not be read."), 13, NoteUi::kGrey);
        unknown->setObjectName(QStringLiteral("notesOwnerUnknown"));
        status << CardListFrame::Status{unknown, Qt::AlignCenter};
    } else if (loading) {
        status << CardListFrame::centred(LoadingIndicator::forPage(QStringLiteral("loadingIndicator")));
    } else if (m_controller->loadFailed.get() && m_controller->notes.get().isEmpty()) {
        status << CardListFrame::Status{failedView(false, QStringLiteral("Notes could not be loaded."))};
    } else if (m_controller->notes.get().isEmpty()) {
        status << CardListFrame::Status{new NoContentWidget()};
    } else {
        // A reload that failed keeps the notes shown before, under its message.
        if (m_controller->loadFailed.get())
            status << CardListFrame::Status{failedView(true, QStringLiteral("Notes could not be reloaded."))};
        m_shown = shownNotes();
        if (m_shown.isEmpty()) {
            QLabel *none = NoteUi::label(QStringLiteral("No notes found"), 15, QColor(0x21, 0x21, 0x21), 600);
            none->setObjectName(QStringLiteral("noNotesFound"));
            status << CardListFrame::Status{none, Qt::AlignCenter}
                   << CardListFrame::Status{NoteUi::label(QStringLiteral("Try changing your filters"), 12, NoteUi::kGrey), Qt::AlignCenter};
        }
    }
    // A long list is built a batch at a time, the note whose control is to take the keyboard back
    // among the first.
    const int keyboardRow = m_shown.isEmpty() ? -1 : NoteUi::keyboardRow(m_keyboard, m_openedId, this, m_shown);
    m_frame->show(status, int(m_shown.size()), [this](int i) { return card(m_shown.at(i)); }, keyboardRow + 1);
    m_keyboard.restore();
}

QWidget *LearnerNotesPage::failedView(bool aboveNotes, const QString &message) {
    return NoteUi::loadFailedView(aboveNotes, message, QStringLiteral("Retry loading notes"),
                                  [this] { fireAndForget(reload(), QStringLiteral("Learner notes")); });
}

QWidget *LearnerNotesPage::card(const LearnerNotesModel &note) {
    using learner_notes_page_detail::noteDivider;
    QVBoxLayout *col = nullptr;
    QWidget *w = NoteUi::card(&col, QStringLiteral("learnerNoteCard"));
    auto *head = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    auto *titleRow = new QHBoxLayout;
    QLabel *title = NoteUi::cardTitle(note.title, 18, learner_notes_page_detail::kTitleLines);
    title->setObjectName(QStringLiteral("noteTitle"));
    titleRow->addWidget(title, 1);
    if (!note.category.isEmpty()) {
        // On one line, cut with an ellipsis where the row has no room (whole in its tool tip): one
        // long word held the card, and the list, wider than the window.
        auto *badge = new KElidedLabel(note.category);
        QFont f = badge->font();
        f.setPointSize(10);
        f.setWeight(QFont::Bold);
        badge->setFont(f);
        QPalette p = badge->palette();
        p.setColor(QPalette::WindowText, Qt::white);
        badge->setPalette(p);
        badge->setObjectName(QStringLiteral("categoryBadge"));
        badge->setMaximumWidth(220); // the title beside it keeps the room
        badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px; padding: 2px 6px;").arg(NoteRules::categoryColor(note.category).name()));
        titleRow->addWidget(badge, 0, Qt::AlignTop); // beside the first line: stretched, a long title made it a block
    }
    titleRow->addStretch();
    titles->addLayout(titleRow);
    if (note.dueDateRead) // a date that did not read is no due date
        titles->addWidget(NoteUi::label(Formatters::formatDateV2(note.dueDate), 12, NoteUi::kGrey));
    head->addLayout(titles, 1);
    if (m_canEdit) {
        QPushButton *edit = NoteUi::iconButton(MaterialIcons::edit, QStringLiteral("editNoteButton"), QStringLiteral("Edit Note"));
        edit->setToolTip(QStringLiteral("Edit Note"));
        connect(edit, &QPushButton::clicked, this, [this, note, edit] {
            m_keyboard.opening(edit);
            m_openedId = note.id;
            fireAndForget(editNote(note), QStringLiteral("Edit note"));
        });
        head->addWidget(edit);
        QPushButton *add = NoteUi::iconButton(MaterialIcons::byName(QStringLiteral("add_comment")), QStringLiteral("addCommentButton"),
                                              QStringLiteral("Add Personalized Note"));
        connect(add, &QPushButton::clicked, this, [this, note, add] {
            m_keyboard.opening(add);
            m_openedId = note.id;
            fireAndForget(addPersonalisedNote(note), QStringLiteral("Personalised note"));
        });
        head->addWidget(add);
    }
    if (!note.notes.isEmpty()) {
        QPushButton *show = NoteUi::iconButton(MaterialIcons::byName(QStringLiteral("comment")), QStringLiteral("showCommentButton"),
                                               QStringLiteral("Personalized Note"));
        const QString text = note.notes;
        connect(show, &QPushButton::clicked, this, [text] {
            fireAndForget(NoteUi::confirm(QStringLiteral("Personalized Note"), text, QStringLiteral("Close"), QString()),
                          QStringLiteral("Personalised note"));
        });
        head->addWidget(show);
    }
    col->addLayout(head);
    col->addWidget(NoteUi::label(QStringLiteral("Teacher: ") + note.TFullName, 12));
    col->addWidget(NoteUi::cardTitle(QStringLiteral("Title: ") + note.title, 12, learner_notes_page_detail::kTitleLines, 400));
    if (!note.notes.isEmpty()) {
        QLabel *pn = NoteUi::label(QStringLiteral("Personalized Note: ") + note.notes, 12);
        pn->setObjectName(QStringLiteral("personalizedNote"));
        col->addWidget(pn);
    }
    // The details, the media and the content, each closed off by a divider (the media's stand
    // around nothing when the note has none).
    col->addWidget(noteDivider());
    const bool wide = width() >= 600;
    if (QWidget *media = NoteCardParts::mediaSection(note, wide ? QSize(150, 150) : QSize(120, 120)))
        col->addWidget(media);
    col->addWidget(noteDivider());
    col->addWidget(NoteCardParts::content(note));
    col->addWidget(noteDivider());
    NoteCardParts::nameButtons(w, note);
    return w;
}

QCoro::Task<> LearnerNotesPage::editNote(LearnerNotesModel note) {
    QPointer<LearnerNotesPage> alive(this);
    if (m_controller->dropNotesFromBefore()) // a note of another school or session: not opened
        co_return;
    std::function<QWidget *()> build = [note] { return new EditLearnerNotesPage(note); };
    const QVariant result = co_await Navigator::instance().push(std::move(build));
    if (alive && result.isValid() && result.toBool())
        co_await reload();
}

QCoro::Task<> LearnerNotesPage::addPersonalisedNote(LearnerNotesModel note) {
    QPointer<LearnerNotesPage> alive(this);
    if (m_controller->dropNotesFromBefore())
        co_return;
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("personalNoteDialog"));
    auto *l = new QVBoxLayout(box);
    l->addWidget(NoteUi::label(QStringLiteral("Add Personalized Note"), 16, QColor(0x21, 0x21, 0x21), 700));
    auto *field = new QLineEdit;
    field->setObjectName(QStringLiteral("personalNoteField"));
    field->setPlaceholderText(QStringLiteral("Notes"));
    field->setAccessibleName(QStringLiteral("Notes"));
    l->addWidget(field);
    QPushButton *add = NoteUi::button(QStringLiteral("Add"), QStringLiteral("personalNoteAdd"));
    l->addWidget(add);
    const QString noteId = note.id;
    const QString tag = LearnerNotesController::tagOf(m_learnerId);
    QPointer<QPushButton> addGuard(add);
    // Closing the window asks before the note typed here goes with it (once Add sent it, its write is asked about).
    UnsavedInput::watch(box, [text = QPointer<QLineEdit>(field), addGuard] {
        return text && addGuard && addGuard->isEnabled() && !text->text().trimmed().isEmpty();
    });
    connect(add, &QPushButton::clicked, box, [field, noteId, tag, addGuard] {
        const QString text = field->text();
        if (text.trimmed().isEmpty())
            return; // nothing is sent for an empty note: blanks would replace the note's personalised note
        if (!Di::tryFind<LearnerNotesController>(tag))
            return;
        addGuard->setEnabled(false);
        // The dialog closes only once the note is saved; a refusal leaves it open with the text.
        fireAndForget(
            [](QString tag, QString id, QString t, QPointer<QPushButton> guard) -> QCoro::Task<> {
                auto *c = Di::tryFind<LearnerNotesController>(tag);
                if (!c)
                    co_return;
                const bool ok = co_await c->addNote(id, t);
                if (!guard)
                    co_return; // the dialog was closed meanwhile
                guard->setEnabled(true);
                // The dialog itself closes: something opened over it meanwhile stays.
                if (ok)
                    Navigator::instance().backFrom(guard);
            }(tag, noteId, text, addGuard),
            QStringLiteral("Personalised note"));
    });
    // Enter adds it too (a disabled Add, while the note is on its way, ignores it).
    connect(field, &QLineEdit::returnPressed, add, &QPushButton::click);
    co_await Navigator::instance().showDialog(box);
    if (!alive)
        co_return;
    // The saved note's reload built the cards again under the dialog: the keyboard goes back to
    // this note's button, not to whatever control followed the dialog.
    for (QPushButton *b : m_scroll->findChildren<QPushButton *>(QStringLiteral("addCommentButton")))
        if (b->property(KeyboardKeeper::kKey).toString() == note.id && b->isVisible()) {
            b->setFocus(Qt::OtherFocusReason);
            break;
        }
}
