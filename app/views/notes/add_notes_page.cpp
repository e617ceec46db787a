#include "views/notes/add_notes_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "controllers/home/miscellaneous_controller.h"
#include "controllers/identity/user_controller.h"
#include "controllers/learners/class_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "ui/navigator.h"
#include "utils/formatters.h"
#include "utils/gateway/sent_for.h"
#include "utils/media/upload_runner.h"
#include "utils/notes/note_rules.h"
#include "utils/top_snack_bar.h"
#include "views/notes/attachment_slots_panel.h"
#include "views/notes/note_ui.h"
#include "widgets/kit_keyboard.h"
#include "views/notes/rich_text_box.h"
#include "widgets/buttons/k_button.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/input/k_small_spinner.h"
#include "widgets/input/k_text_field.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/unsaved_input.h"

namespace add_notes_page_detail {
const PageRegistry::Add page(QStringLiteral("/addNotesPage"), [](const RouteCtx &) { return new AddNotesPageImproved(); });
const PageRegistry::Add improved(QStringLiteral("/AddNotesPageImproved"), [](const RouteCtx &) { return new AddNotesPageImproved(); });

void setBusy(bool on) {
    if (auto *m = Di::tryFind<MiscellaneousController>())
        m->isLoading.set(on);
}
} // namespace add_notes_page_detail

AddNotesPageImproved::AddNotesPageImproved(QWidget *parent) : QWidget(parent) {
    // While its files go up the note is still only here (the uploads are no gateway writes the
    // window asks about); once handed over, its write is.
    UnsavedInput::watch(this, [this] { return !m_handedOver && hasUnsavedInput(); });

    setObjectName(QStringLiteral("addNotesPage"));
    m_runner = new UploadRunner(this);
    auto *outer = new QGridLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto *classes = Di::tryFind<ClassController>();
    const int learners = classes ? int(classes->selectedLearners.get().size()) : 0;
    // In the app bar, white on its blue, where the other pages keep what belongs to the whole page.
    QLabel *count = NoteUi::label(QStringLiteral("%1 Learners").arg(learners), 13, Qt::white);
    count->setObjectName(QStringLiteral("learnerCount"));
    // The note goes to the learners chosen when Save is pressed: the count follows a change of
    // the choice underneath (a class read again), so it never promises learners no longer chosen.
    if (classes)
        connect(&classes->selectedLearners, &Notifier::changed, count, [count, source = QPointer<ClassController>(classes)] {
            if (source)
                count->setText(QStringLiteral("%1 Learners").arg(source->selectedLearners.get().size()));
        });

    auto *body = new QWidget;
    auto *bl = new QVBoxLayout(body);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(10);
    bl->addWidget(NoteUi::sectionTitle(QStringLiteral("Category"), NoteUi::kDeepBlue));
    m_categoryBox = new KDropDown(NoteRules::categories(), [this](const QString &v) { m_category = v; }, m_category);
    m_categoryBox->setObjectName(QStringLiteral("categoryDropDown"));
    m_categoryBox->setAccessibleName(QStringLiteral("Category"));
    bl->addWidget(m_categoryBox);
    KTextFieldOptions to;
    to.keyboardType = KInputKind::Text;
    to.hintText = QStringLiteral("Enter note title");
    m_title = new KTextField(QStringLiteral("Title"), to);
    m_title->setObjectName(QStringLiteral("titleField"));
    bl->addWidget(m_title);
    m_initialDue = Clock::now().date().addDays(7).toString(QStringLiteral("yyyy-MM-dd"));
    KTextFieldOptions dueo;
    dueo.keyboardType = KInputKind::Text;
    dueo.disbaleEditing = true; // picked, never typed
    dueo.prefixIcon = MaterialIcons::byName(QStringLiteral("calendar_today"));
    dueo.onClick = [this] { fireAndForget(pickDueDate(), QStringLiteral("Due date")); };
    m_dueDate = new KTextField(QStringLiteral("Due Date"), dueo);
    m_dueDate->setObjectName(QStringLiteral("dueDateField"));
    m_dueDate->setToolTip(QStringLiteral("Select due date"));
    NoteUi::showDueDate(m_dueDate, m_initialDue);
    bl->addWidget(m_dueDate);
    bl->addWidget(NoteUi::sectionTitle(QStringLiteral("Content"), NoteUi::kDeepBlue));
    m_content = new RichTextBox;
    m_content->setMinimumHeight(150);
    bl->addWidget(m_content);
    bl->addWidget(NoteUi::sectionTitle(QStringLiteral("Attachments"), NoteUi::kDeepBlue));
    AttachmentPanelOptions po;
    po.tile = QSize(80, 80);
    po.voiceButtonSize = 56;
    m_panel = new AttachmentSlotsPanel(m_runner, po);
    bl->addWidget(m_panel);

    KButtonOptions so;
    so.mainAction = true; // Enter in the title goes on through the form, then saves
    so.width = 200;
    so.onTap = [this] { fireAndForget(handleSave(), QStringLiteral("Save note")); };
    m_save = new KButton(QStringLiteral("Save Note"), so);
    m_save->setObjectName(QStringLiteral("saveNoteButton"));
    m_save->setAccessibleName(QStringLiteral("Save Note"));
    auto *saveBar = new QWidget;
    auto *saveRow = new QHBoxLayout(saveBar);
    saveRow->setContentsMargins(16, 8, 16, 8);
    saveRow->addStretch();
    saveRow->addWidget(m_save);

    // The shared page frame: the blue app bar (its back arrow asks before unsaved input goes), the
    // form in its scrolling body and Save under it.
    CustomAppBarOptions o;
    o.children = QList<QWidget *>{body};
    o.leftActionFunction = [this] { fireAndForget(leave(), QStringLiteral("Leave note page")); };
    o.optionMenu = count;
    o.bottomNavigationBar = saveBar;
    auto *frame = new CustomAppBar(QStringLiteral("Add Learner Notes"), std::move(o));
    frame->leftButton()->setObjectName(QStringLiteral("backButton"));
    outer->addWidget(frame, 0, 0);

    m_overlay = new QWidget;
    m_overlay->setObjectName(QStringLiteral("uploadOverlay"));
    m_overlay->setAttribute(Qt::WA_StyledBackground, true);
    m_overlay->setStyleSheet(QStringLiteral("#uploadOverlay { background: rgba(0,0,0,140); }"));
    auto *ol = new QVBoxLayout(m_overlay);
    QVBoxLayout *cardColumn = nullptr;
    QWidget *overlayCard = NoteUi::card(&cardColumn, QStringLiteral("uploadCard"));
    // Turning while the files go up, so a slow upload is not taken for a frozen window.
    auto *spinner = new KSmallSpinner(28, NoteUi::kBrand);
    spinner->setObjectName(QStringLiteral("uploadSpinner"));
    cardColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    cardColumn->addWidget(NoteUi::label(QStringLiteral("Uploading files..."), 14, QColor(0x21, 0x21, 0x21), 600));
    m_progress = NoteUi::label(QString(), 13, NoteUi::kBrand);
    m_progress->setObjectName(QStringLiteral("uploadProgress"));
    cardColumn->addWidget(m_progress);
    ol->addWidget(overlayCard, 0, Qt::AlignCenter);
    outer->addWidget(m_overlay, 0, 0);
    m_overlay->hide();

    connect(m_runner, &UploadRunner::progressChanged, this, [this](int done, int total) {
        m_progressText = UploadRunner::percentText(done, total);
        m_progress->setText(m_progressText);
    });
}

void AddNotesPageImproved::setCategory(const QString &category) {
    m_categoryBox->pick(category);
    m_category = category;
}

void AddNotesPageImproved::setUploading(bool on) {
    m_uploading = on;
    m_overlay->setVisible(on);
    if (on)
        m_overlay->raise();
    if (!on) {
        m_progressText.clear();
        m_progress->clear();
    }
}

bool AddNotesPageImproved::hasUnsavedInput() const {
    return !m_title->text().trimmed().isEmpty() || !m_content->document()->toPlainText().trimmed().isEmpty() ||
           m_category != QLatin1String(kDefaultCategory) || m_dueDate->text() != m_initialDue || m_runner->media.hasNewMedia() ||
           (m_panel && m_panel->voiceRecording());
}

QCoro::Task<> AddNotesPageImproved::leave() {
    QPointer<AddNotesPageImproved> alive(this);
    // A note handed over goes out with the save, which says how it went. Until then (its files
    // still going up) leaving drops it, as it would unsaved input.
    if (!m_handedOver && hasUnsavedInput()) {
        const bool discard = co_await NoteUi::confirmDiscardChanges();
        // The note may have been saved while the question was open: the page then goes either way.
        if (!alive || (!discard && !m_saved))
            co_return;
    }
    Navigator::instance().backFrom(this);
}

QCoro::Task<> AddNotesPageImproved::pickDueDate() {
    QPointer<AddNotesPageImproved> alive(this);
    const std::optional<QDate> picked = co_await KTextField::selectDateTime();
    if (!alive || !picked)
        co_return;
    NoteUi::showDueDate(m_dueDate, picked->toString(QStringLiteral("yyyy-MM-dd")));
}

QCoro::Task<> AddNotesPageImproved::handleSave() {
    using add_notes_page_detail::setBusy;
    QPointer<AddNotesPageImproved> alive(this);
    if (m_saving) // a second press would hand the note over twice
        co_return;
    QString problem;
    const bool noLearners = [] {
        auto *c = Di::tryFind<ClassController>();
        return !c || c->selectedLearners.get().isEmpty();
    }();
    // A learner without an id would be left out of the note while the page reports it saved.
    const bool learnerWithoutId = [] {
        auto *c = Di::tryFind<ClassController>();
        if (!c)
            return false;
        const QList<LearnersModal> chosen = c->selectedLearners.get();
        return std::any_of(chosen.begin(), chosen.end(), [](const LearnersModal &l) { return l.id.trimmed().isEmpty(); });
    }();
    // The field refused takes the keyboard with the reason, so the fix can be typed at once; the
    // learners were chosen before the page opened and have no field here.
    QWidget *refused = nullptr;
    if (Formatters::nothingToSee(m_title->text())) {
        problem = QStringLiteral("Please enter a title");
        m_title->markChecked();
        refused = m_title;
    } else if (m_dueDate->text().trimmed().isEmpty()) {
        problem = QStringLiteral("Please select a due date");
        m_dueDate->markChecked();
        refused = m_dueDate;
    } else if (m_category.isEmpty()) {
        problem = QStringLiteral("Please select a category");
        refused = m_categoryBox;
    } else if (noLearners) {
        problem = QStringLiteral("Please select at least one learner");
    } else if (learnerWithoutId) {
        problem = QStringLiteral("Failed to save note: a chosen learner has no learner id");
    }
    if (!problem.isEmpty()) {
        TopSnackBar::error(QStringLiteral("Error"), problem);
        if (refused)
            KitKeyboard::toRefusedField(refused, problem);
        co_return;
    }
    if (AttachmentSlotsPanel::holdsSave(*m_runner, m_panel))
        co_return;
    m_saving = true;
    KitKeyboard::setOffKeepingKeyboard(m_save, true, this);
    setBusy(true);
    // The page left (or closed by a sign-out) while the note is out: how it ended is still said,
    // but only to the user and school it was sent for.
    const SentFor sentFor = SentFor::now();

    if (m_runner->media.hasPendingUploads() || m_runner->media.hasTeacherVideo) {
        setUploading(true);
        m_progressText = QStringLiteral("0%");
        m_progress->setText(m_progressText);
        UploadRunnerSettings settings; // pictures and PDFs in "News", JPEG 85 thumbnails
        settings.fileCategory = UploadCategory::News;
        settings.thumbnailQuality = 85;
        settings.thumbnailFromStoredName = true;
        const UploadRunResult uploaded = co_await m_runner->run(settings, NoteRules::schoolId());
        if (!alive) {
            setBusy(false); // the flag is app-wide: left on, every kit button would stay dead
            co_return;
        }
        if (uploaded.ok) {
            m_progressText = QStringLiteral("100%");
            m_progress->setText(m_progressText);
        }
        setUploading(false);
        if (!uploaded.ok) {
            // The note is not handed over with a file that is not on the server.
            TopSnackBar::error(QStringLiteral("Error"), uploaded.message);
            m_saving = false;
            KitKeyboard::setOffKeepingKeyboard(m_save, false, this);
            setBusy(false);
            co_return;
        }
    }

    auto *users = Di::tryFind<UserController>();
    const QString teacherId = users ? users->teacherRecord.get().id : QString();
    auto *classes = Di::tryFind<ClassController>();
    ClassService::Sent sent;
    m_handedOver = true;
    if (classes && !teacherId.isEmpty()) {
        const QString title = m_title->text();
        const QString description = NoteRules::plainText(*m_content->document());
        const QString due = m_dueDate->text();
        const QString ids = NoteRules::learnerIds(classes->selectedLearners.get());
        const QString stored = NoteRules::encodeDocument(*m_content->document());
        const std::optional<QString> media = m_runner->media.mediaText();
        const QString category = m_category;
        sent = co_await classes->addLearnersNotes(title, description, due, ids, teacherId, category, stored, media);
    } else {
        Console::line(QStringLiteral("Error in _saveNote: no teacher record or class controller"));
    }
    setBusy(false);
    const bool tell = alive || sentFor.stillHere();
    if (sent.ok) {
        // Closed only while it is still the page shown: the user may have gone back meanwhile
        // (or still be asked whether to leave, and leaves on either answer).
        if (alive) {
            m_saved = true;
            Navigator::instance().backFrom(this);
        }
        if (!tell)
            co_return;
        if (sent.queued) // the learners do not have it yet
            TopSnackBar::success(QStringLiteral("Saved offline"),
                                 QStringLiteral("The note will be sent to the learners once you are back online."));
        else
            TopSnackBar::success(QStringLiteral("Success"), QStringLiteral("Note saved successfully"));
        co_return;
    }
    // Said also when the page was left while the note went out: Back then promised that the save
    // carries the note, and silence would read as saved.
    if (tell && sent.outcomeUnknown) {
        // The note may be with the learners already: "failed" would invite a second copy for
        // each of them. What was typed stays.
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("No reply came in time: the note may have been saved. Please check "
                                                                   "the learners' notes before saving it again."));
    } else if (tell) {
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Failed to save note"));
    }
    if (!alive)
        co_return;
    m_saving = false;
    m_handedOver = false;
    KitKeyboard::setOffKeepingKeyboard(m_save, false, this);
}
