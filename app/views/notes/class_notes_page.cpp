#include "views/notes/class_notes_page.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSet>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <functional>
#include <QScrollArea>
#include <QShortcut>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include "controllers/channels/channel_controller.h"
#include "controllers/home/menu_access.h"
#include "controllers/identity/user_controller.h"
#include "controllers/learners/learner_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "services/learners/learner_service.h"
#include "ui/navigator.h"
#include "utils/formatters.h"
#include "utils/gateway/sent_for.h"
#include "utils/notes/note_rules.h"
#include "utils/top_snack_bar.h"
#include "views/notes/edit_learner_notes_page.h"
#include "views/notes/note_card_parts.h"
#include "views/notes/note_ui.h"
#include "widgets/static/no_content_widget.h"
#include "widgets/kit_keyboard.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/card_list_frame.h"
#include "widgets/utils/unsaved_input.h"
#include "widgets/static/loading_indicator.h"

namespace class_notes_page_detail {
// A title is shown whole up to this many lines (cut with an ellipsis after).
constexpr int kTitleLines = 4;
QString roleId() {
    auto *c = Di::tryFind<ChannelController>();
    return c ? c->selectedChannel.get().roleId : QString();
}
QString teacherRecordId() {
    auto *u = Di::tryFind<UserController>();
    return u ? u->teacherRecord.get().id : QString();
}
QColor colorOf(const QString &category) {
    const QString c = category.toLower();
    if (c == QLatin1String("homework")) return QColor(0xFB, 0x8C, 0x00);
    if (c == QLatin1String("assignment")) return QColor(0x1E, 0x88, 0xE5);
    if (c == QLatin1String("project")) return QColor(0x8E, 0x24, 0xAA);
    if (c == QLatin1String("general")) return QColor(0x43, 0xA0, 0x47);
    return QColor(0x75, 0x75, 0x75);
}
// A line of the header's right column ("Due ...", "By ..."): a wrapping label there asks for less
// than its text, so the name broke over two lines even in a wide window. It asks for its whole
// line up to a width the title keeps room beside; a longer one still wraps.
QLabel *sideLine(const QString &text, const char *name) {
    QLabel *l = NoteUi::label(text, 12, NoteUi::kGrey);
    l->setObjectName(QLatin1String(name));
    const QMargins m = l->contentsMargins();
    l->setMinimumWidth(std::min(QFontMetrics(l->font()).horizontalAdvance(text) + m.left() + m.right() + 2, 260));
    return l;
}
// The height that shows `lines` lines of the field's text, with its frame and margins.
int heightForLines(const QPlainTextEdit *field, int lines) {
    const QMargins m = field->contentsMargins();
    return QFontMetrics(field->font()).lineSpacing() * lines + 2 * int(field->document()->documentMargin()) + 2 * field->frameWidth() +
           m.top() + m.bottom();
}
} // namespace class_notes_page_detail

ClassNotesPage::ClassNotesPage(std::optional<int> teacherId, std::optional<int> classId, QString title, QWidget *parent)
    : QWidget(parent), m_teacherId(teacherId), m_classId(classId) {
    setObjectName(QStringLiteral("classNotesPage"));
    auto *l = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    QPushButton *back = NoteUi::iconButton(MaterialIcons::arrowBack, QStringLiteral("backButton"), QStringLiteral("Back"));
    connect(back, &QPushButton::clicked, this, [] { Navigator::instance().back(); });
    bar->addWidget(back);
    bar->addWidget(NoteUi::label(title, 18, NoteUi::kBrand, 600), 1);
    QToolButton *filter = NoteUi::menuButton(MaterialIcons::byName(QStringLiteral("filter_list")), QStringLiteral("filterMenu"),
                                             QStringLiteral("Filter by Category"));
    // The filter and order in force are checked in their menus: nothing else on the page tells them,
    // and a filter left on hid the other notes without a sign.
    NoteUi::addChoice(filter, QStringLiteral("All Categories"), true, [this] { setCategory(QStringLiteral("All")); });
    for (const char *c : {"Homework", "General", "Assignment", "Project"}) {
        const QString cat = QString::fromLatin1(c);
        NoteUi::addChoice(filter, cat, false, [this, cat] { setCategory(cat); });
    }
    QToolButton *sort = NoteUi::menuButton(MaterialIcons::byName(QStringLiteral("sort")), QStringLiteral("sortMenu"), QStringLiteral("Sort"));
    NoteUi::addChoice(sort, QStringLiteral("Newest First"), true, [this] { setNewestFirst(true); });
    NoteUi::addChoice(sort, QStringLiteral("Oldest First"), false, [this] { setNewestFirst(false); });
    QPushButton *refresh = NoteUi::iconButton(MaterialIcons::refresh, QStringLiteral("refreshButton"), QStringLiteral("Refresh"));
    refresh->setToolTip(QStringLiteral("Refresh"));
    connect(refresh, &QPushButton::clicked, this, [this] { fireAndForget(loadNotes(), QStringLiteral("Class notes")); });
    auto *f5 = new QShortcut(QKeySequence::Refresh, this);
    f5->setContext(Qt::WidgetWithChildrenShortcut); // not while a dialog or sheet is open over the page
    connect(f5, &QShortcut::activated, refresh, &QPushButton::click);
    bar->addWidget(filter);
    bar->addWidget(sort);
    bar->addWidget(refresh);
    l->addLayout(bar);
    m_frame = new CardListFrame({.objectName = QStringLiteral("classNoteList")});
    m_scroll = m_frame->scrollArea();
    m_keyboard = KeyboardKeeper(m_scroll);
    l->addWidget(m_scroll, 1);
    rebuild();
    fireAndForget(loadNotes(), QStringLiteral("Class notes"));
}

QCoro::Task<> ClassNotesPage::loadNotes() {
    QPointer<ClassNotesPage> alive(this);
    const quint64 asked = ++m_loadsAsked;
    if (!m_teacherId && !m_classId) {
        // Neither id could be read: asked without them, the school would answer all its notes.
        Console::line(QStringLiteral("Error loading notes: no teacher or class id"));
        m_loading = false;
        rebuild();
        co_return;
    }
    m_loading = true;
    rebuild();
    auto *learners = Di::tryFind<LearnerController>();
    if (!learners) {
        Console::line(QStringLiteral("Error loading notes: no learner controller"));
        m_loading = false;
        rebuild();
        co_return;
    }
    const QString tid = m_teacherId ? QString::number(*m_teacherId) : QString();
    const QString kid = m_classId ? QString::number(*m_classId) : QString();
    const SentFor askedFor = SentFor::now();
    const std::optional<QList<LearnerNotesModel>> notes = co_await learners->loadLearnerNotesModel(QString(), tid, kid);
    if (!alive || asked != m_loadsAsked)
        co_return;
    m_loading = false;
    // Answered after a sign-out, another sign-in or a change of school: those notes are not
    // shown here, nor any read before.
    if (!askedFor.unchanged()) {
        m_notesFor = askedFor;
        if (!dropNotesFromBefore())
            rebuild();
        co_return;
    }
    if (notes) { // a failed reload keeps the notes shown before
        m_notes = *notes;
        m_notesFor = askedFor;
    }
    m_loadFailed = !notes;
    rebuild();
}

bool ClassNotesPage::dropNotesFromBefore() {
    if (m_notesFor.unchanged())
        return false;
    Console::line(QStringLiteral("Class notes: read for another session or school, not kept"));
    m_notes.clear();
    m_loadFailed = true;
    rebuild();
    return true;
}

void ClassNotesPage::setCategory(const QString &category) {
    m_category = category;
    rebuild();
}

void ClassNotesPage::setNewestFirst(bool newest) {
    m_newestFirst = newest;
    rebuild();
}

QList<LearnerNotesModel> ClassNotesPage::filteredAndSortedNotes() const {
    return NoteRules::filterAndSort(m_notes, m_category, m_newestFirst, false);
}

bool ClassNotesPage::canEditNote(const LearnerNotesModel &note) {
    // roleId may list several roles ("3,2"): an administrator among them edits every note, a
    // teacher their own.
    const QStringList roles = HomeTabs::rolesOf(class_notes_page_detail::roleId());
    if (roles.contains(QStringLiteral("1")))
        return true;
    const QString mine = class_notes_page_detail::teacherRecordId();
    return roles.contains(QStringLiteral("2")) && !mine.isEmpty() && note.TID == mine;
}

QStringList ClassNotesPage::mediaItems(const QString &media) {
    QStringList out;
    for (const QString &piece : media.split(QLatin1Char(','))) {
        const QString item = piece.trimmed();
        if (!item.isEmpty() && item != QLatin1String("0"))
            out << item;
    }
    return out;
}

QStringList ClassNotesPage::gridItems(const LearnerNotesModel &note) {
    QSet<QString> elsewhere;
    const QList<QStringList> lists = NoteRules::mediaLists(note);
    for (int kind = 2; kind < 5; ++kind) // voice notes, video links, teacher videos
        for (const QString &e : lists[kind])
            elsewhere.insert(e.trimmed());
    QStringList out;
    for (const QString &item : mediaItems(note.media))
        if (!elsewhere.contains(item))
            out << item;
    return out;
}

void ClassNotesPage::rebuild() {
    m_keyboard.note();
    QList<CardListFrame::Status> status;
    m_shown.clear();
    if (!m_teacherId && !m_classId) {
        QLabel *unknown = NoteUi::label(QStringLiteral("Class notes cannot be shown: the teacher or class could not be read."), 13,
                                        NoteUi::kGrey);
        unknown->setObjectName(QStringLiteral("notesOwnerUnknown"));
        status << CardListFrame::Status{unknown, Qt::AlignCenter};
    } else if (m_loading) {
        status << CardListFrame::centred(LoadingIndicator::forPage(QStringLiteral("loadingIndicator")));
    } else if (m_loadFailed && m_notes.isEmpty()) {
        status << CardListFrame::Status{failedView(false, QStringLiteral("Class notes could not be loaded."))};
    } else if (m_notes.isEmpty()) {
        status << CardListFrame::Status{new NoContentWidget(QStringLiteral("No class notes available"))};
    } else {
        if (m_loadFailed)
            status << CardListFrame::Status{failedView(true, QStringLiteral("Class notes could not be reloaded."))};
        m_shown = filteredAndSortedNotes();
        if (m_shown.isEmpty())
            status << CardListFrame::Status{new NoContentWidget(QStringLiteral("No notes match the selected filters"))};
    }
    // The note whose control is to take the keyboard back is among the first built.
    const int keyboardRow = m_shown.isEmpty() ? -1 : NoteUi::keyboardRow(m_keyboard, m_openedId, this, m_shown);
    m_frame->show(status, int(m_shown.size()), [this](int i) { return card(m_shown.at(i)); }, keyboardRow + 1);
    m_keyboard.restore();
}

QWidget *ClassNotesPage::failedView(bool aboveNotes, const QString &message) {
    return NoteUi::loadFailedView(aboveNotes, message, QStringLiteral("Retry loading class notes"),
                                  [this] { fireAndForget(loadNotes(), QStringLiteral("Class notes")); });
}

QWidget *ClassNotesPage::card(const LearnerNotesModel &note) {
    QVBoxLayout *col = nullptr;
    QWidget *w = NoteUi::card(&col, QStringLiteral("classNoteCard"));
    auto *head = new QHBoxLayout;
    QLabel *title = NoteUi::cardTitle(note.title, 16, class_notes_page_detail::kTitleLines);
    title->setObjectName(QStringLiteral("noteTitle"));
    head->addWidget(title, 1);
    if (!note.category.isEmpty()) {
        const QColor c = class_notes_page_detail::colorOf(note.category);
        QLabel *chip = NoteUi::label(note.category, 11, c, 600);
        chip->setObjectName(QStringLiteral("categoryChip"));
        chip->setWordWrap(false);
        chip->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,38); border-radius: 8px; padding: 2px 6px;").arg(c.red()).arg(c.green()).arg(c.blue()));
        head->addWidget(chip, 0, Qt::AlignTop); // beside the first line: stretched, a long title made it a block
    }
    if (canEditNote(note)) {
        QPushButton *edit = NoteUi::iconButton(MaterialIcons::edit, QStringLiteral("editNoteButton"), QStringLiteral("Edit Note"));
        edit->setToolTip(QStringLiteral("Edit Note"));
        connect(edit, &QPushButton::clicked, this, [this, note, edit] {
            m_keyboard.opening(edit);
            m_openedId = note.id;
            fireAndForget(editNote(note), QStringLiteral("Edit note"));
        });
        // Beside the title's first line, as the chip is: centred in the row, it stood below them,
        // halfway down the date and author lines.
        head->addWidget(edit, 0, Qt::AlignTop);
    }
    head->addStretch();
    auto *right = new QVBoxLayout;
    if (note.dueDateRead) // a date that did not read is no due date
        right->addWidget(class_notes_page_detail::sideLine(QStringLiteral("Due ") + Formatters::formatDateV2(note.dueDate), "noteDue"));
    if (!note.TFullName.isEmpty())
        right->addWidget(class_notes_page_detail::sideLine(QStringLiteral("By ") + note.TFullName, "noteAuthor"));
    head->addLayout(right);
    col->addLayout(head);
    if (!note.descriptionJSON.isEmpty())
        col->addWidget(NoteCardParts::content(note));
    // A voice note or video in the grid would be a picture "not found" above its own section.
    const QStringList items = gridItems(note);
    if (!items.isEmpty())
        col->addWidget(NoteCardParts::fileTiles(items, QSize(140, 140), false, QStringLiteral("Image not found")));
    // A kind the reply sent no list of is read from the media text: else its voice notes and
    // videos stood in the grid as pictures "not found", with no section to play them from.
    const QList<QStringList> lists = NoteRules::mediaLists(note);
    if (!lists[3].isEmpty()) {
        col->addWidget(NoteUi::label(QStringLiteral("YouTube Videos"), 13, QColor(0x42, 0x42, 0x42), 600));
        col->addWidget(NoteCardParts::videoLinks(lists[3]));
    }
    if (!lists[2].isEmpty()) {
        col->addWidget(NoteUi::label(QStringLiteral("Voice Notes"), 13, QColor(0x42, 0x42, 0x42), 600));
        col->addWidget(NoteCardParts::voiceNotes(lists[2], true));
    }
    if (!lists[4].isEmpty()) {
        col->addWidget(NoteUi::label(QStringLiteral("Videos"), 13, QColor(0x42, 0x42, 0x42), 600));
        col->addWidget(NoteCardParts::teacherVideos(lists[4]));
    }
    if (class_notes_page_detail::roleId() != QLatin1String("4")) {
        if (!note.notes.isEmpty()) {
            // A light-blue box of its own, so the personalised note is not read as the note's text.
            auto *box = new QWidget;
            box->setObjectName(QStringLiteral("personalizedNoteBox"));
            box->setAttribute(Qt::WA_StyledBackground, true);
            box->setStyleSheet(QStringLiteral("#personalizedNoteBox { background: #E3F2FD; border-radius: 8px; }"));
            auto *bl = new QVBoxLayout(box);
            bl->setContentsMargins(12, 10, 12, 10);
            auto *headRow = new QHBoxLayout;
            headRow->addWidget(MaterialIcons::label(MaterialIcons::byName(QStringLiteral("note")), 16, NoteUi::kDeepBlue));
            QLabel *h = NoteUi::label(QStringLiteral("Personalized Note"), 12, NoteUi::kDeepBlue, 600);
            h->setObjectName(QStringLiteral("personalizedNoteHeader"));
            headRow->addWidget(h);
            if (!note.notesAuthor.isEmpty()) {
                // Grey on the light blue, at the contrast a small text needs.
                QLabel *by = NoteUi::label(QStringLiteral("  by ") + note.notesAuthor, 11, QColor(0x55, 0x55, 0x55));
                by->setObjectName(QStringLiteral("personalizedNoteAuthor"));
                headRow->addWidget(by);
            }
            headRow->addStretch();
            bl->addLayout(headRow);
            QLabel *text = NoteUi::label(note.notes, 12);
            text->setObjectName(QStringLiteral("personalizedNoteText"));
            bl->addWidget(text);
            col->addWidget(box);
        } else {
            QPushButton *add = NoteUi::button(QStringLiteral("Add Personalized Note"), QStringLiteral("addPersonalizedNote"));
            add->setIcon(MaterialIcons::icon(MaterialIcons::byName(QStringLiteral("note_add")), NoteUi::kBrand, 18));
            connect(add, &QPushButton::clicked, this, [this, note, add] {
                m_keyboard.opening(add);
                m_openedId = note.id;
                fireAndForget(showAddPersonalizedNoteDialog(note), QStringLiteral("Personalised note"));
            });
            col->addWidget(add);
        }
    }
    NoteCardParts::nameButtons(w, note);
    return w;
}

void ClassNotesPage::keyboardOffAddButton(const QString &noteId) {
    // Only when the keyboard is on that button (back from the dialog) or parked on the list.
    QWidget *focus = window()->focusWidget();
    const bool onIt = focus && focus->objectName() == QLatin1String("addPersonalizedNote") &&
                      focus->property(KeyboardKeeper::kKey).toString() == noteId;
    if (!onIt && focus != m_scroll)
        return;
    for (QAbstractButton *b : m_scroll->findChildren<QAbstractButton *>()) {
        if (b != focus && b->property(KeyboardKeeper::kKey).toString() == noteId && b->isEnabled() && b->isVisible() &&
            (b->focusPolicy() & Qt::TabFocus)) {
            b->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    m_scroll->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> ClassNotesPage::editNote(LearnerNotesModel note) {
    QPointer<ClassNotesPage> alive(this);
    if (dropNotesFromBefore()) // a note of another school or session: not opened
        co_return;
    std::function<QWidget *()> build = [note] { return new EditLearnerNotesPage(note); };
    co_await Navigator::instance().push(std::move(build));
    if (alive)
        co_await loadNotes();
}

QCoro::Task<> ClassNotesPage::showAddPersonalizedNoteDialog(LearnerNotesModel note) {
    QPointer<ClassNotesPage> alive(this);
    if (dropNotesFromBefore())
        co_return;
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("personalNoteDialog"));
    auto *l = new QVBoxLayout(box);
    l->addWidget(NoteUi::label(QStringLiteral("Add Personalized Note"), 16, QColor(0x21, 0x21, 0x21), 700));
    auto *field = new QPlainTextEdit;
    field->setObjectName(QStringLiteral("personalNoteField"));
    field->setPlaceholderText(QStringLiteral("Enter your personalized note..."));
    field->setAccessibleName(QStringLiteral("Personalized note"));
    field->setTabChangesFocus(true);
    // Up to five lines shown; a longer note scrolls inside the field rather than growing the dialog.
    field->setMaximumHeight(class_notes_page_detail::heightForLines(field, 5));
    l->addWidget(field);
    auto *row = new QHBoxLayout;
    QPushButton *cancel = NoteUi::button(QStringLiteral("Cancel"), QStringLiteral("personalNoteCancel"));
    QPushButton *add = NoteUi::button(QStringLiteral("Add Note"), QStringLiteral("personalNoteAdd"));
    row->addStretch();
    row->addWidget(cancel);
    row->addWidget(add);
    l->addLayout(row);
    connect(cancel, &QPushButton::clicked, box, [] { Navigator::instance().back(); });
    const QString noteId = note.id;
    QPointer<QPushButton> addGuard(add);
    // Closing the window asks before the note typed here goes with it (once Add sent it, its write is asked about).
    UnsavedInput::watch(box, [text = QPointer<QPlainTextEdit>(field), addGuard] {
        return text && addGuard && addGuard->isEnabled() && !text->toPlainText().trimmed().isEmpty();
    });
    QPointer<QWidget> dialogGuard(box);
    connect(add, &QPushButton::clicked, box, [field, noteId, addGuard, dialogGuard, alive] {
        const QString text = field->toPlainText();
        if (text.trimmed().isEmpty()) {
            const QString problem = QStringLiteral("Please enter a note");
            TopSnackBar::warning(QStringLiteral("Validation Error"), problem);
            KitKeyboard::toRefusedField(field, problem);
            return;
        }
        if (noteId.trimmed().isEmpty()) {
            TopSnackBar::error(QStringLiteral("Error"), NoteRules::noteWithoutIdText);
            return;
        }
        // Left open while another school was chosen or another user signed in: the note is the
        // other school's. Nothing is sent, and the dialog goes with the notes.
        if (alive && alive->dropNotesFromBefore()) {
            if (dialogGuard)
                Navigator::instance().backFrom(dialogGuard);
            return;
        }
        auto *learners = Di::tryFind<LearnerController>();
        auto *users = Di::tryFind<UserController>();
        if (!learners)
            return;
        const QString tid = users ? users->teacherRecord.get().id : QString();
        addGuard->setEnabled(false);
        fireAndForget(
            [](QString id, QString t, std::optional<QString> teacher, QPointer<QPushButton> guard, QPointer<QWidget> dialog,
               QPointer<ClassNotesPage> page) -> QCoro::Task<> {
                auto *lc = Di::tryFind<LearnerController>();
                if (!lc)
                    co_return;
                // The page closed by a sign-out or a change of school meanwhile: the next user, or
                // the other school, is told nothing of it.
                const SentFor sentFor = SentFor::now();
                const LearnerNoteUpdate sent = co_await lc->updateLearnerNotesWrite(id, t, teacher);
                const bool ok = sent.ok;
                if (guard)
                    guard->setEnabled(true);
                if (!page && !sentFor.stillHere())
                    co_return;
                if (!ok && sent.outcomeUnknown) {
                    // It may be stored: the dialog closes rather than invite a second note, and
                    // the page reads the notes again to show what is there.
                    Navigator::instance().backFrom(dialog);
                    TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("No reply came in time: the personalized note may have been "
                                                                               "saved. Please check the note before adding it again."));
                    if (page) {
                        page->keyboardOffAddButton(id);
                        co_await page->loadNotes();
                    }
                    co_return;
                }
                if (!ok) {
                    // The dialog stays open with the text. A failed request is not shown by the
                    // connection layer, so the page says it (also when the dialog was cancelled);
                    // a refusal whose reason the gateway has shown is not said a second time.
                    if (!sent.refusalShown)
                        TopSnackBar::error(QStringLiteral("Error"), NoteRules::personalNoteFailedText(sent.reason));
                    co_return;
                }
                Navigator::instance().backFrom(dialog);
                if (sent.queued) {
                    // Kept to be sent as typed; the school does not have it yet, so a reload (offline
                    // at best the stored list) would show nothing new.
                    TopSnackBar::success(QStringLiteral("Saved offline"), NoteRules::personalNoteOfflineText);
                    co_return;
                }
                // Stored even when the dialog was cancelled meanwhile: the user is told, and the
                // card stops offering to add a note that would overwrite it.
                TopSnackBar::success(QStringLiteral("Success"), QStringLiteral("Personalized note added"));
                if (page) {
                    page->keyboardOffAddButton(id);
                    co_await page->loadNotes();
                }
            }(noteId, text, tid.isEmpty() ? std::nullopt : std::optional<QString>(tid), addGuard, dialogGuard, alive),
            QStringLiteral("Personalised note"));
    });
    co_await Navigator::instance().showDialog(box);
}
