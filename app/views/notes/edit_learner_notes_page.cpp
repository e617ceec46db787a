#include "views/notes/edit_learner_notes_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "services/learners/learner_service.h"
#include "ui/navigator.h"
#include "utils/formatters.h"
#include "utils/media/attachment_slots.h"
#include "utils/media/upload_runner.h"
#include "utils/media/video_links.h"
#include "utils/notes/note_rules.h"
#include "utils/platform_utils.h"
#include "utils/top_snack_bar.h"
#include "views/notes/attachment_slots_panel.h"
#include "views/notes/fallback_media.h"
#include "views/notes/note_card_parts.h"
#include "views/notes/note_ui.h"
#include "widgets/kit_keyboard.h"
#include "views/notes/rich_text_box.h"
#include "widgets/buttons/k_button.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/builders/k_flow_layout.h"
#include "widgets/input/k_text_field.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"
#include "widgets/utils/unsaved_input.h"

namespace edit_learner_notes_page_detail {
const char *const kKinds[] = {"Images", "PDFs", "Voice Notes", "YouTube Videos", "Teacher Videos"};
// A current item's Remove carries its place: QPoint(kind, index).
constexpr const char *kMediaAt = "noteMediaAt";
// "Playing voice note..." of a current voice note is told on purple.
constexpr quint32 kVoicePlayingPurple = 0xFF9C27B0;

} // namespace edit_learner_notes_page_detail

EditLearnerNotesPage::EditLearnerNotesPage(LearnerNotesModel note, QWidget *parent) : QWidget(parent), m_note(std::move(note)) {
    // While the new files go up the changes are still only here (the uploads are no gateway writes
    // the window asks about); the update itself is.
    UnsavedInput::watch(this, [this] { return (!m_saving || m_runner->isRunning()) && hasUnsavedChanges(); });

    setObjectName(QStringLiteral("editLearnerNotesPage"));
    m_runner = new UploadRunner(this);
    m_category = m_note.category;
    // A due date that did not read stays empty until one is picked (the note's stand-in date is for sorting).
    if (m_note.dueDateRead)
        m_due = m_note.dueDate.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd")); // the day the lists show
    // A kind the reply sent no list of (none, or a text in place of a list) is taken from the
    // note's media text: left empty, the save would write the note without those attachments.
    m_existing = NoteRules::mediaLists(m_note);
    // Which note and how much it carries; its title, category and files say what a learner's record holds.
    Console::line(QStringLiteral("EditLearnerNotes: Received note data:\n  id: ") + m_note.id + QStringLiteral("\n  media: ") +
                  QString::number(m_note.media.split(QLatin1Char(','), Qt::SkipEmptyParts).size()) + QStringLiteral(" files"));
    const char *const logged[] = {"images", "PDFs", "voice notes", "YouTube URLs", "teacher videos"};
    for (int k = 0; k < 5; ++k)
        Console::line(QStringLiteral("EditLearnerNotes: Loaded %1 existing %2").arg(m_existing[k].size()).arg(QString::fromLatin1(logged[k])));

    auto *outer = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    QPushButton *back = NoteUi::iconButton(MaterialIcons::arrowBack, QStringLiteral("backButton"), QStringLiteral("Back"));
    connect(back, &QPushButton::clicked, this, [this] { fireAndForget(leave(), QStringLiteral("Leave note editor")); });
    bar->addWidget(back);
    bar->addWidget(NoteUi::label(QStringLiteral("Edit Learner Notes"), 18, NoteUi::kBrand, 600), 1);
    KButtonOptions so;
    so.mainAction = true; // Enter in the title goes on through the form, as in the note editor
    so.width = 160;       // as wide for "Updating..." as for "Update Note"
    so.onTap = [this] { fireAndForget(saveNote(), QStringLiteral("Update note")); };
    m_save = new KButton(QStringLiteral("Update Note"), so);
    m_save->setObjectName(QStringLiteral("updateNoteButton"));
    m_save->setAccessibleName(QStringLiteral("Update Note"));
    bar->addWidget(m_save);
    outer->addLayout(bar);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    // At most 1200 wide and centred: in a wide window the form stood at the left, the room beside
    // it empty up to "Update Note" at the right.
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto *body = new QWidget;
    body->setMaximumWidth(1200);
    auto *bl = new QVBoxLayout(body);

    bl->addWidget(NoteUi::sectionTitle(QStringLiteral("Note Details")));
    QVBoxLayout *details = nullptr;
    bl->addWidget(NoteUi::card(&details, QStringLiteral("detailsCard")));
    // The kit's labelled field, as on the page that adds a note.
    KTextFieldOptions to;
    to.keyboardType = KInputKind::Text;
    to.hintText = QStringLiteral("Enter note title");
    m_title = new KTextField(QStringLiteral("Title"), to);
    m_title->setObjectName(QStringLiteral("titleField"));
    m_title->controller()->setText(m_note.title);
    details->addWidget(m_title);
    auto *row = new QHBoxLayout;
    // Categories are compared without regard to case: a note stored as "homework" shows Homework
    // (it showed "Please select", as if it had none), and keeps its category as stored unless
    // another is picked.
    QString shownCategory;
    for (const QString &c : NoteRules::categories())
        if (c.compare(m_note.category, Qt::CaseInsensitive) == 0)
            shownCategory = c;
    m_categoryBox = new KDropDown(NoteRules::categories(), [this](const QString &v) { m_category = v; }, shownCategory, QStringLiteral("Category"));
    m_categoryBox->setObjectName(QStringLiteral("categoryDropDown"));
    row->addWidget(m_categoryBox, 1);
    // The kit's date field, as on the page that adds a note: picked, never typed.
    KTextFieldOptions dueo;
    dueo.keyboardType = KInputKind::Text;
    dueo.disbaleEditing = true;
    dueo.hintText = QStringLiteral("Select due date");
    dueo.prefixIcon = MaterialIcons::byName(QStringLiteral("calendar_today"));
    dueo.onClick = [this] { fireAndForget(pickDueDate(), QStringLiteral("Due date")); };
    m_dueDate = new KTextField(QStringLiteral("Due Date"), dueo);
    m_dueDate->setObjectName(QStringLiteral("dueDateField"));
    m_dueDate->setToolTip(QStringLiteral("Select due date"));
    NoteUi::showDueDate(m_dueDate, m_due);
    row->addWidget(m_dueDate, 1);
    details->addLayout(row);

    bl->addWidget(NoteUi::sectionTitle(QStringLiteral("Note Content")));
    QVBoxLayout *contentCol = nullptr;
    bl->addWidget(NoteUi::card(&contentCol, QStringLiteral("contentCard")));
    KTextFieldOptions desco;
    desco.keyboardType = KInputKind::Multiline;
    desco.hintText = QStringLiteral("Brief description (optional)");
    m_description = new KTextField(QStringLiteral("Short Description"), desco);
    m_description->setObjectName(QStringLiteral("descriptionField"));
    m_description->controller()->setText(NoteRules::unescapeDescription(m_note.description));
    contentCol->addWidget(m_description);
    contentCol->addWidget(NoteUi::label(QStringLiteral("Detailed Content (Rich Text)")));
    m_content = new RichTextBox;
    m_content->setMinimumHeight(300);
    // Content this editor cannot read shows empty; unless the editor is changed, the save sends
    // it back as stored rather than an empty document.
    m_contentUnread = !m_content->setStored(m_note.descriptionJSON);
    m_content->document()->setModified(false);
    contentCol->addWidget(m_content);

    m_existingBox = new QWidget;
    m_existingLayout = new QVBoxLayout(m_existingBox);
    m_existingLayout->setContentsMargins(0, 0, 0, 0);
    bl->addWidget(m_existingBox);
    buildExistingMedia();

    bl->addWidget(NoteUi::sectionTitle(QStringLiteral("Add New Media")));
    QVBoxLayout *addCol = nullptr;
    bl->addWidget(NoteUi::card(&addCol, QStringLiteral("addMediaCard")));
    AttachmentPanelOptions po;
    po.tile = QSize(80, 80);
    po.pdfNameMax = 18;
    m_panel = new AttachmentSlotsPanel(m_runner, po);
    addCol->addWidget(m_panel);
    bl->addStretch();
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    m_initial = snapshot();
}

std::optional<QString> EditLearnerNotesPage::extractYouTubeVideoId(const QString &link) {
    return VideoLinks::extractVideoId(link, VideoLinks::Shapes::Input);
}

bool EditLearnerNotesPage::openVideoLink(const QString &link) {
    // The watch address is rebuilt from the id: the stored link may lack its scheme (it opened
    // nothing) or carry the id inside another site's address (that site opened).
    const std::optional<QString> id = extractYouTubeVideoId(link);
    if (!id)
        return false;
    fireAndForget(PlatformUtils::openUrl(VideoLinks::watchUrl(*id)), QStringLiteral("Video link"));
    return true;
}

void EditLearnerNotesPage::buildExistingMedia() {
    using edit_learner_notes_page_detail::kKinds;
    LayoutReset::clear(m_existingLayout);
    QList<QWidget *> made; // the items' controls, in the order Tab should reach them
    bool any = false;
    for (const QStringList &l : m_existing)
        any = any || !l.isEmpty();
    if (!any)
        return;
    m_existingLayout->addWidget(NoteUi::sectionTitle(QStringLiteral("Current Media")));
    QVBoxLayout *col = nullptr;
    m_existingLayout->addWidget(NoteUi::card(&col, QStringLiteral("currentMediaCard")));
    for (int kind = 0; kind < 5; ++kind) {
        const QStringList &items = m_existing[kind];
        if (items.isEmpty())
            continue;
        col->addWidget(NoteUi::label(QStringLiteral("%1 (%2)").arg(QString::fromLatin1(kKinds[kind])).arg(items.size()), 13,
                                     QColor(0x21, 0x21, 0x21), 700));
        // The items wrap onto further rows: a note may hold any number of them, and one row of
        // six pictures is wider than an 800-wide window (the whole form then scrolled sideways).
        auto *rowBox = new QWidget;
        auto *row = new KFlowLayout(rowBox, 8, 8);
        row->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < items.size(); ++i) {
            const QString item = items[i];
            auto *chip = new QWidget;
            chip->setObjectName(QStringLiteral("existingMedia"));
            auto *cl = new QVBoxLayout(chip);
            cl->setContentsMargins(2, 2, 2, 2);
            if (kind == 0) {
                const NoteRules::Addresses a = NoteRules::fileAddresses(item);
                auto *img = new FallbackImage(a.primary, a.fallback, Qt::KeepAspectRatioByExpanding, QStringLiteral("Not found"));
                img->setFixedSize(120, 120);
                cl->addWidget(img);
            }
            QString shown = kind == 1 || kind == 2 ? NoteRules::cutName(item, 18, 15) : NoteRules::cutName(item, 30, 27);
            if (kind == 3)
                shown = extractYouTubeVideoId(item) ? QStringLiteral("▶ ") + *extractYouTubeVideoId(item) : QStringLiteral("▶ (no video id)");
            // As written: a '&' in a file name would go and underline the next letter as a shortcut.
            const QString openText = kind == 1 ? shown + QStringLiteral("\nTap to view") : kind == 2 ? QStringLiteral("Play ") + shown : shown;
            QPushButton *open = NoteUi::button(KitKeyboard::shownAsWritten(openText), QStringLiteral("existingOpen"),
                                               QString::fromLatin1(kKinds[kind]) + QStringLiteral(": ") + item);
            connect(open, &QPushButton::clicked, this, [this, kind, item] {
                if (kind == 0 || kind == 1)
                    fireAndForget(NoteCardParts::openFile(item), QStringLiteral("Note file"));
                else if (kind == 2)
                    fireAndForget(NoteCardParts::playVoiceNote(item, this, edit_learner_notes_page_detail::kVoicePlayingPurple), QStringLiteral("Voice note"));
                else if (kind == 3)
                    openVideoLink(item);
            });
            cl->addWidget(open);
            QPushButton *remove = NoteUi::button(QStringLiteral("✕"), QStringLiteral("existingRemove"), QStringLiteral("Remove ") + item);
            remove->setProperty(edit_learner_notes_page_detail::kMediaAt, QPoint(kind, i));
            connect(remove, &QPushButton::clicked, this, [this, kind, i] { removeExisting(kind, i); });
            cl->addWidget(remove);
            made << open << remove;
            row->addWidget(chip);
        }
        col->addWidget(rowBox);
    }
    // Built again after a removal, the items would come last in Tab's order, after the new media.
    if (m_panel)
        LayoutReset::tabBefore(made, m_panel->imageTile(0));
}

void EditLearnerNotesPage::removeExisting(int kind, int index) {
    if (kind < 0 || kind >= m_existing.size() || index < 0 || index >= m_existing[kind].size())
        return;
    QWidget *focus = window()->focusWidget();
    const bool hadKeyboard = focus && m_existingBox->isAncestorOf(focus);
    m_existing[kind].removeAt(index);
    buildExistingMedia();
    if (!hadKeyboard)
        return;
    // The keyboard goes to the Remove of the item taking the removed one's place (the one before
    // it when it was the last of its kind, else the nearest kind's), so the next item can be
    // removed or passed by; with none left, to the first new picture slot.
    const auto removeAt = [this](int k, int i) -> QWidget * {
        for (QPushButton *b : m_existingBox->findChildren<QPushButton *>(QStringLiteral("existingRemove")))
            if (b->property(edit_learner_notes_page_detail::kMediaAt).toPoint() == QPoint(k, i))
                return b;
        return nullptr;
    };
    QWidget *next = removeAt(kind, index);
    if (!next && index > 0)
        next = removeAt(kind, index - 1);
    for (int k = kind + 1; !next && k < m_existing.size(); ++k)
        if (!m_existing[k].isEmpty())
            next = removeAt(k, 0);
    for (int k = kind - 1; !next && k >= 0; --k)
        if (!m_existing[k].isEmpty())
            next = removeAt(k, int(m_existing[k].size()) - 1);
    if (!next && m_panel)
        next = m_panel->imageTile(0);
    if (next)
        next->setFocus(Qt::TabFocusReason);
}

EditLearnerNotesPage::Snapshot EditLearnerNotesPage::snapshot() const {
    Snapshot s;
    s.title = m_title->text();
    s.description = m_description->text();
    s.category = m_category;
    s.dueDate = m_due;
    s.content = NoteRules::encodeDocument(*m_content->document());
    s.existing = m_existing;
    return s;
}

bool EditLearnerNotesPage::hasUnsavedChanges() const {
    const AttachmentSlots &media = m_runner->media;
    return !(snapshot() == m_initial) || media.hasPendingUploads() || (media.hasNewMedia() && media.mediaText() != m_savedMedia);
}

QCoro::Task<bool> EditLearnerNotesPage::confirmDiscardChanges() {
    QPointer<EditLearnerNotesPage> alive(this);
    if (!hasUnsavedChanges())
        co_return true;
    const bool yes = co_await NoteUi::confirmDiscardChanges();
    co_return alive && yes;
}

QCoro::Task<> EditLearnerNotesPage::leave() {
    QPointer<EditLearnerNotesPage> alive(this);
    if (m_saving && !m_runner->isRunning()) {
        // The update is out: there is nothing to discard, and closed now its answer would go
        // unsaid. The page goes once it is answered (the list then reads the note as stored); a
        // failure keeps it open, with what was typed.
        m_leaveWhenAnswered = true;
        co_return;
    }
    const bool go = co_await confirmDiscardChanges();
    // Left in the pause after an update, the page still says the note changed: the notes list
    // reads it again (it showed the note as it was before).
    if (alive && go)
        Navigator::instance().backFrom(this, m_updated ? QVariant(true) : QVariant());
}

QCoro::Task<> EditLearnerNotesPage::pickDueDate() {
    QPointer<EditLearnerNotesPage> alive(this);
    const QDate today = Clock::now().date();
    QDate initial = QDate::fromString(m_due, QStringLiteral("yyyy-MM-dd"));
    if (!initial.isValid() || initial < today) // a past due date opens the picker at today
        initial = today;
    if (initial > today.addDays(365))
        initial = today.addDays(365);
    const std::optional<QDate> picked = co_await KTextField::pickDate(today, initial, today.addDays(365));
    if (!alive || !picked)
        co_return;
    m_due = picked->toString(QStringLiteral("yyyy-MM-dd"));
    NoteUi::showDueDate(m_dueDate, m_due);
}

bool EditLearnerNotesPage::openedElsewhere() const {
    // The note is one of the school it was opened at: its id sent with the school now chosen
    // would update another note there, or fail. Nothing goes out; the user who opened it is told
    // why, anyone signed in since nothing.
    if (m_openedFor.unchanged())
        return false;
    Console::line(QStringLiteral("Error updating note: the note was opened at another school or by another user"));
    if (m_openedFor.sameSession())
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("This note was opened at another school and was not updated."));
    return true;
}

QCoro::Task<> EditLearnerNotesPage::saveNote() {
    QPointer<EditLearnerNotesPage> alive(this);
    if (m_saving)
        co_return;
    // A title of spaces alone would replace the note's title with blanks on every card.
    if (Formatters::nothingToSee(m_title->text())) {
        const QString problem = QStringLiteral("Please enter a title");
        TopSnackBar::warning(QStringLiteral("Validation Error"), problem);
        m_title->markChecked();
        KitKeyboard::toRefusedField(m_title, problem);
        co_return;
    }
    if (m_note.id.trimmed().isEmpty()) {
        TopSnackBar::error(QStringLiteral("Error"), NoteRules::noteWithoutIdText);
        co_return;
    }
    if (openedElsewhere())
        co_return;
    if (AttachmentSlotsPanel::holdsSave(*m_runner, m_panel))
        co_return;
    m_saving = true;
    KitKeyboard::setOffKeepingKeyboard(m_save, true, this);
    m_save->setText(QStringLiteral("Updating..."));
    m_save->setSpinning(true); // a small white ring before the words while the save runs
    // Update Note on and in words again, its ring gone.
    auto ready = [this] {
        KitKeyboard::setOffKeepingKeyboard(m_save, false, this);
        m_save->setSpinning(false);
        m_save->setText(QStringLiteral("Update Note"));
    };
    // `asIs`: the text is shown without the "failed" lead (a file that may be stored after all).
    auto stop = [this, ready](const QString &error, bool asIs = false, bool tell = true) {
        m_saving = false;
        ready();
        if (tell)
            TopSnackBar::error(QStringLiteral("Error"), asIs ? error : QStringLiteral("Failed to update note: ") + error);
    };
    UploadRunnerSettings settings; // new files go to the "Notes" folder; no thumbnails
    settings.fileCategory = UploadCategory::Notes;
    settings.thumbnails = false;
    const UploadRunResult uploaded = co_await m_runner->run(settings, NoteRules::schoolId());
    if (!alive)
        co_return;
    if (!uploaded.ok) {
        stop(uploaded.message, uploaded.outcomeUnknown);
        co_return;
    }
    if (openedElsewhere()) { // changed while the files went up
        m_saving = false;
        ready();
        co_return;
    }
    // Every field is read here, after the uploads, as the title is: the content read before them
    // left out what was typed meanwhile, and the confirmed update then counted it as saved.
    // Content left as it was goes back whole: written from the editor it would lose what the
    // editor does not write (colours, sizes, embedded pictures).
    QString stored = NoteRules::encodeDocument(*m_content->document());
    if (!m_content->document()->isModified() && m_contentUnread)
        stored = m_note.descriptionJSON;
    else if (!m_content->document()->isModified() && !m_content->storedAsRead().isEmpty())
        stored = m_content->storedAsRead();
    const Snapshot sentValues = snapshot();
    const std::optional<QString> sentMedia = m_runner->media.mediaText();
    QStringList media;
    for (const QStringList &l : m_existing)
        media << l;
    media << m_runner->media.entries();
    Json params{{"id", m_note.id},
                {"title", m_title->text()},
                {"description", m_description->text()},
                {"descriptionJSON", stored},
                {"category", m_category},
                {"dueDate", m_due},
                {"media", media.isEmpty() ? Json() : Json(media.join(QLatin1Char(',')))},
                {"SID", NoteRules::schoolId()}};
    if (m_due.isEmpty()) // no date read and none picked: the backend keeps what it has
        params.erase("dueDate");
    const SentFor sentFor = SentFor::now();
    const LearnerNoteUpdate sent = co_await LearnerService::sendLearnerNotesUpdate(std::move(params));
    if (!alive)
        co_return;
    // Answered after another school was chosen or another user signed in: nobody is told.
    const bool tell = sentFor.stillHere();
    const bool leaving = std::exchange(m_leaveWhenAnswered, false);
    if (!sent.ok && sent.outcomeUnknown) {
        // The changes may be stored: "failed" would be wrong. Everything typed stays.
        m_saving = false;
        ready();
        if (tell)
            TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("No reply came in time: the changes may have been saved. Please "
                                                                   "check the note before saving it again."));
        co_return;
    }
    if (!sent.ok) {
        // Said once: a reason the gateway has shown is not said again, one it has not is said here.
        stop(sent.reason.isEmpty() ? QStringLiteral("Update failed") : sent.reason, false, tell && !sent.refusalShown);
        co_return;
    }
    m_saving = false;
    m_updated = true;
    // What the update carried is saved; a change made while it was out is not.
    m_initial = sentValues;
    m_savedMedia = sentMedia;
    if (tell && sent.queued) // the learners still see the note as it was
        TopSnackBar::success(QStringLiteral("Saved offline"), QStringLiteral("The changes will be sent once you are back online."), 1000);
    else if (tell)
        TopSnackBar::success(QStringLiteral("Success"), QStringLiteral("Learner note updated successfully"), 1000);
    if (!leaving) // Back was pressed while the update was out: the user is not kept waiting
        co_await Clock::delay(1500);
    if (!alive)
        co_return;
    if (hasUnsavedChanges()) {
        // Changed while the update was out or in the pause: closing would drop it unsaid. The page
        // stays with it, Update Note ready again (Back asks, as for any change).
        ready();
        co_return;
    }
    // Closes this page only while it is on top: a dialog or page opened during the pause stays,
    // and so does this page under it, with Update Note ready again rather than still "Updating...".
    if (!Navigator::instance().backFrom(this, true))
        ready();
}
