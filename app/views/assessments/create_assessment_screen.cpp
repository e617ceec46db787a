/*
 * Builds the form for a new assessment and sends it once. Choosing a class starts a read of its
 * subjects, and Create stays off until both are chosen; title and marks are checked only in
 * submit(), which then starts create(). The combo boxes give indices into m_classes and
 * m_subjects, so a box and its list are filled and cleared together. Two counters, raised at each
 * read and when the school changes, make a late answer drop itself. m_creating and m_created keep
 * the form from being sent twice, and m_created also lets the page go without a question.
 */
#include "views/assessments/create_assessment_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

#include "controllers/assessments/assessment_controller.h"
#include "controllers/channels/channel_controller.h"
#include "controllers/marks/marks_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "services/app_navigation.h"
#include "services/learners/class_service.h"
#include "services/marks/marks_service.h"
#include "ui/after_frame.h"
#include "ui/navigator.h"
#include "utils/type_util.h"
#include "views/assessments/assessment_ui.h"
#include "views/assessments/station_kit.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/buttons/k_button.h"
#include "widgets/style/app_style.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/unsaved_input.h"
#include "widgets/kit_keyboard.h"
#include "widgets/text/kit_text.h"
#include "utils/formatters.h"

namespace create_assessment_screen_detail {
// Constructing this object adds the route; the factory needs nothing from its RouteCtx.
const PageRegistry::Add route(QStringLiteral("/assessments/create"), [](const RouteCtx &) { return new CreateAssessmentScreen(); });

QLabel *fieldLabel(const QString &text) { return AssessmentUi::label(text, QStringLiteral("color: #424242; font-weight: bold;")); }
// Starts empty and hidden, so it takes no room until showError() gives it a text.
QLabel *errorLabel(const char *object) {
    // The kit's red: the lighter red read under 4.5:1 on the page.
    auto *l = AssessmentUi::label(QString(), QStringLiteral("color: %1; font-size: 12px;").arg(KitColors::red.name()));
    l->setObjectName(QString::fromLatin1(object));
    l->hide();
    return l;
}
// Has no selector, so Qt applies it to the widget it is set on and to that widget's children. Use
// it on single fields, not on a container.
QString fieldStyle() {
    return QStringLiteral("border: 1px solid #BDBDBD; border-radius: 6px; padding: 8px; background: white;");
}
// Text and visibility change together: an empty text hides the line, so the same call sets an
// error and clears it.
void showError(QLabel *l, const QString &text) {
    l->setText(text);
    l->setVisible(!text.isEmpty());
}
} // namespace create_assessment_screen_detail

CreateAssessmentScreen::CreateAssessmentScreen(QWidget *parent) : QWidget(parent) {
    namespace d = create_assessment_screen_detail;
    namespace ui = AssessmentUi;
    setObjectName(QStringLiteral("createAssessmentScreen"));
    m_controller = &AssessmentController::ensure();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new PlainAppBar(QStringLiteral("Create Assessment"), true, {}, this);
    // Back asks before a filled form goes: the title, the sections and their marks went at once.
    QObject::disconnect(bar->backButton(), &QAbstractButton::clicked, bar, nullptr);
    // The bar's own handler was taken off just above. With both connected, the page could go
    // before leave() has asked.
    connect(bar->backButton(), &QAbstractButton::clicked, this, [this] { fireAndForget(leave(), QStringLiteral("leave create assessment")); });
    outer->addWidget(bar);
    // Handed over as a function, so the watcher gets the state at the moment it asks and not the
    // empty form of now.
    UnsavedInput::watch(this, [this] { return hasInput(); });
    // A page column in a wide window, not fields across it.
    QVBoxLayout *form = nullptr;
    QScrollArea *scroll = StationKit::scrollBody(&form, 16, 8, this);

    // Class and subject.
    form->addWidget(d::fieldLabel(QStringLiteral("Class")));
    m_class = new QComboBox();
    m_class->setObjectName(QStringLiteral("createAssessmentClass"));
    m_class->setAccessibleName(QStringLiteral("Class"));
    m_class->setPlaceholderText(QStringLiteral("Select a class"));
    form->addWidget(m_class);
    m_classHint = AssessmentUi::label(QStringLiteral("Loading your classes…"), QStringLiteral("color: %1; font-size: 12px;").arg(KitColors::mutedText.name()));
    m_classHint->setObjectName(QStringLiteral("createAssessmentClassHint"));
    form->addWidget(m_classHint);
    LoadFailedOptions failed;
    failed.form = LoadFailedOptions::Form::Inline;
    failed.button = LoadFailedOptions::Button::Plain;
    failed.objectName = QStringLiteral("createAssessmentClassFailed");
    failed.messageName = QStringLiteral("createAssessmentClassFailedText");
    failed.retryAccessibleName = QStringLiteral("Retry loading classes and subjects");
    // Made hidden and without a message; showClassFailure() fills it and shows it in place of the
    // hint.
    m_classFailed = new LoadFailedView(QString(), failed);
    m_classFailed->hide();
    // Retry reads again what failed: the classes, or the chosen class's subjects.
    connect(m_classFailed, &LoadFailedView::retryRequested, this, [this] {
        m_classFailed->hide();
        // An empty m_classes is the sign that the classes read failed; with classes there, it was
        // the subjects read. The index is checked because no class may be chosen, which gives -1.
        const int i = m_class->currentIndex();
        if (m_classes.isEmpty())
            fireAndForget(loadClasses(), QStringLiteral("teacher classes"));
        else if (i >= 0 && i < m_classes.size())
            fireAndForget(loadSubjects(m_classes[i].id), QStringLiteral("class subjects"));
    });
    form->addWidget(m_classFailed);
    form->addWidget(d::fieldLabel(QStringLiteral("Subject")));
    m_subject = new QComboBox();
    m_subject->setObjectName(QStringLiteral("createAssessmentSubject"));
    m_subject->setAccessibleName(QStringLiteral("Subject"));
    m_subject->setPlaceholderText(QStringLiteral("Select a subject"));
    // Stays off until loadSubjects() brings at least one subject.
    m_subject->setEnabled(false);
    form->addWidget(m_subject);
    connect(m_class, &QComboBox::currentIndexChanged, this, [this](int i) {
        {
            // Blocked so that clearing the box does not run the subject handler halfway, while
            // m_subjects still holds the last class's subjects. updateCreateState() runs once
            // below, when box and list are both empty.
            const QSignalBlocker block(m_subject);
            m_subject->clear();
            m_subject->setCurrentIndex(-1);
        }
        m_subjects.clear();
        m_subject->setEnabled(false);
        updateCreateState();
        // An index of -1, for no class, leaves the subjects empty and reads nothing.
        if (i >= 0 && i < m_classes.size())
            fireAndForget(loadSubjects(m_classes[i].id), QStringLiteral("class subjects"));
    });
    connect(m_subject, &QComboBox::currentIndexChanged, this, [this] { updateCreateState(); });

    // Title, description, total marks.
    form->addSpacing(8);
    form->addWidget(d::fieldLabel(QStringLiteral("Assessment Title")));
    m_title = new QLineEdit();
    m_title->setObjectName(QStringLiteral("createAssessmentTitle"));
    m_title->setAccessibleName(QStringLiteral("Assessment Title"));
    m_title->setStyleSheet(d::fieldStyle());
    form->addWidget(m_title);
    m_titleError = d::errorLabel("createAssessmentTitleError");
    form->addWidget(m_titleError);
    form->addWidget(d::fieldLabel(QStringLiteral("Description")));
    m_description = new QPlainTextEdit();
    m_description->setObjectName(QStringLiteral("createAssessmentDescription"));
    m_description->setAccessibleName(QStringLiteral("Description"));
    // Left alone, a QPlainTextEdit puts a tab character into the text, and the keyboard could not
    // leave the field by Tab.
    m_description->setTabChangesFocus(true);
    m_description->setStyleSheet(d::fieldStyle());
    // Room for three lines plus 24 pixels around them: a line spacing of 16 gives 3 * 16 + 24 =
    // 72.
    m_description->setFixedHeight(m_description->fontMetrics().lineSpacing() * 3 + 24);
    form->addWidget(m_description);
    form->addWidget(d::fieldLabel(QStringLiteral("Total Marks")));
    m_total = new QLineEdit();
    m_total->setObjectName(QStringLiteral("createAssessmentTotal"));
    m_total->setAccessibleName(QStringLiteral("Total Marks"));
    // Only a hint to on-screen keyboards: letters can still be typed or pasted, so validate() has
    // to read the text itself.
    m_total->setInputMethodHints(Qt::ImhDigitsOnly);
    m_total->setStyleSheet(d::fieldStyle());
    form->addWidget(m_total);
    // Enter goes on to the next field, and from the last one creates the assessment.
    for (QLineEdit *f : {m_title, m_total})
        connect(f, &QLineEdit::returnPressed, f, [f] { KitKeyboard::submitFrom(f); });
    KitText::keepOneLine(m_title); // a pasted line break would go into the paper's name
    m_totalError = d::errorLabel("createAssessmentTotalError");
    form->addWidget(m_totalError);

    // Storage.
    form->addSpacing(8);
    auto *storageHead = new QHBoxLayout();
    storageHead->addWidget(AssessmentUi::label(QStringLiteral("Storage Location"), QStringLiteral("font-weight: bold; font-size: 15px;")));
    m_cloudBadge = ui::chip(QStringLiteral("Cloud Available"), ui::kGreen);
    m_cloudBadge->setObjectName(QStringLiteral("createAssessmentCloudBadge"));
    storageHead->addWidget(m_cloudBadge);
    storageHead->addStretch(1);
    form->addLayout(storageHead);
    m_storage = new QComboBox();
    m_storage->setObjectName(QStringLiteral("createAssessmentStorage"));
    m_storage->setAccessibleName(QStringLiteral("Storage Location"));
    m_storage->setPlaceholderText(QStringLiteral("Select storage location"));
    form->addWidget(m_storage);
    // Qt sends activated only for a choice by the user, not for setCurrentIndex(), so the refill
    // in renderStorage() does not come back here.
    connect(m_storage, &QComboBox::activated, this, [this](int i) {
        const QString value = m_storage->itemData(i).toString();
        // m_storageType holds the choice from here on; the index is good only until the next
        // refill.
        m_storageType = value.isEmpty() ? QStringLiteral("server") : value;
        renderStorage();
    });
    auto *hintRow = new QHBoxLayout();
    m_storageHint = AssessmentUi::label(QString(), QStringLiteral("color: %1; font-size: 12px;").arg(KitColors::mutedText.name()));
    m_storageHint->setObjectName(QStringLiteral("createAssessmentStorageHint"));
    m_storageHint->setWordWrap(true);
    hintRow->addWidget(m_storageHint, 1);
    m_setupCloud = new QPushButton(MaterialIcons::icon(ui::Icon::cloud, ui::kBlue, 16), QStringLiteral("Setup Cloud"));
    m_setupCloud->setObjectName(QStringLiteral("createAssessmentSetupCloud"));
    m_setupCloud->setAccessibleName(QStringLiteral("Setup Cloud"));
    m_setupCloud->setFlat(true);
    connect(m_setupCloud, &QPushButton::clicked, this, [] {
        fireAndForget(AppNavigation::toNamed(QStringLiteral("/assessments/cloud-setup")), QStringLiteral("cloud setup"));
    });
    hintRow->addWidget(m_setupCloud);
    form->addLayout(hintRow);

    // Sections.
    form->addSpacing(8);
    form->addWidget(AssessmentUi::label(QStringLiteral("Sections:"), QStringLiteral("font-weight: bold; font-size: 15px;")));
    // A layout of its own, so that cards added later stay above the error line and the Add Section
    // button.
    m_sectionsLayout = new QVBoxLayout();
    m_sectionsLayout->setSpacing(8);
    form->addLayout(m_sectionsLayout);
    m_sectionsError = d::errorLabel("createAssessmentSectionsError");
    form->addWidget(m_sectionsError);
    auto *add = m_addSection = new QPushButton(MaterialIcons::icon(ui::Icon::add, ui::kBlue, 18), QStringLiteral("Add Section"));
    add->setObjectName(QStringLiteral("createAssessmentAddSection"));
    add->setAccessibleName(QStringLiteral("Add Section"));
    connect(add, &QPushButton::clicked, this, [this] { addSection(); });
    form->addWidget(add, 0, Qt::AlignLeft);
    form->addStretch(1);
    outer->addWidget(scroll, 1);

    KButtonOptions o;
    o.color = ui::kGreen;
    o.height = 48;
    // Goes through submit(), which tests the state again and checks the fields before anything is
    // sent.
    o.onTap = [this] { submit(); };
    o.mainAction = true;
    m_create = new KButton(QStringLiteral("Create Assessment"), o, this);
    m_create->setObjectName(QStringLiteral("createAssessmentCreate"));
    m_create->setAccessibleName(QStringLiteral("Create Assessment"));
    auto *bottom = new QHBoxLayout();
    bottom->setContentsMargins(16, 8, 16, 16);
    m_create->setMaximumWidth(KitLayout::maxPageWidth - 2 * 16); // as wide as the fields above it
    bottom->addWidget(m_create, 1);
    // Added to the outer layout and not to the form, so Create stays in view while the fields
    // scroll.
    outer->addLayout(bottom);

    // The classes' Retry where it stands, under Class: it came after Storage Location.
    setTabOrder(m_class, m_classFailed->retryButton());
    // Each call places its second widget right after its first, so the pairs follow the form and
    // each begins where the last one ended.
    setTabOrder(m_classFailed->retryButton(), m_subject);
    setTabOrder(m_subject, m_title);
    setTabOrder(m_title, m_description);
    setTabOrder(m_description, m_total);
    setTabOrder(m_total, m_storage);

    // A drive connected or removed on the setup page reaches this form through the notifier, and
    // the choices are built again.
    connect(&m_controller->cloudAccounts, &Notifier::changed, this, [this] { renderStorage(); });
    renderStorage();
    updateCreateState();
    // Comes after the widgets are made: the coroutine runs inside this constructor up to its first
    // await, and later fills the boxes, the hint and the button.
    fireAndForget(loadClasses(), QStringLiteral("teacher classes"));
    // Another school chosen while the form is open: the classes, subjects and drives offered are
    // that school's (the class chosen before was the other school's, and went with the request).
    ChannelController::onSchoolChanged(this, [this] { forgetSchoolsClasses(); });
    AssessmentUi::followSchool(this, QStringLiteral("/assessments/create"), [this] {
        // Replaces the "No classes found" that forgetSchoolsClasses() leaves, now that a read for
        // the new school begins.
        m_classHint->setText(QStringLiteral("Loading your classes…"));
        fireAndForget(loadClasses(), QStringLiteral("teacher classes"));
        fireAndForget(m_controller->checkCloudAccounts(), QStringLiteral("cloud accounts"));
    });
    // The accounts decide which storage choices are offered; until this read is done the box shows
    // what the controller already holds. The page may be gone when the callback runs, so the
    // pointer is checked.
    QPointer<CreateAssessmentScreen> self(this);
    afterFrame(this, [self] {
        if (self)
            fireAndForget(self->m_controller->checkCloudAccounts(), QStringLiteral("cloud accounts"));
    });
}

// The signed-in teacher's classes; a user without a teacher record (or without classes of
// their own) chooses from the school's classes. A teacher whose classes could not be read is
// told so, not offered every class of the school as if they were theirs.
QCoro::Task<> CreateAssessmentScreen::loadClasses() {
    QPointer<CreateAssessmentScreen> alive(this);
    // Each call takes the next number, and only the latest may fill the form. With reads 1 and 2
    // both out, the answer to 1 finds the counter at 2 and is dropped, whichever comes first.
    const int load = ++m_classLoad;
    const QString teacher = MarksController::teacherId();
    // Starts as an empty list and not as nullopt, which stands for a failed read. A teacher id of
    // "0" skips the first read, and the empty list then leads to the school's classes.
    std::optional<QList<ClassesModel>> classes = QList<ClassesModel>{};
    if (teacher != QLatin1String("0"))
        classes = co_await ClassService::fetchClassPerTeacherList(teacher, QString());
    if (!alive || load != m_classLoad)
        co_return; // read again since (another school chosen): that read decides
    // A failed read holds no list and skips this step, so it stays a failure.
    if (classes && classes->isEmpty())
        classes = co_await ClassService::fetchRegClass();
    // Checked again because the second read is another wait in which the page may close or a newer
    // read begin.
    if (!alive || load != m_classLoad)
        co_return;
    // After a failure the list is empty, which is what Retry takes as the sign to read the classes
    // again.
    m_classes = classes.value_or(QList<ClassesModel>{});
    {
        // Unblocked, clearing a box with a class chosen would run the class handler in the middle
        // of the refill.
        const QSignalBlocker block(m_class);
        m_class->clear();
        for (const ClassesModel &c : m_classes)
            m_class->addItem(c.vakPrefix, c.id);
        // No class is chosen for the user, not even a single one, so the subjects wait for a
        // choice.
        m_class->setCurrentIndex(-1);
    }
    // A failed load is not shown as a teacher without classes.
    m_classHint->setText(!classes ? QStringLiteral("Your classes could not be loaded")
                                  : (m_classes.isEmpty() ? QStringLiteral("No classes found") : QString()));
    m_classHint->setVisible(m_classes.isEmpty());
    // Has to follow the hint's own visibility: on a failure this hides the hint again and shows
    // the same text beside Retry.
    showClassFailure(classes ? QString() : m_classHint->text());
    updateCreateState();
}

// Drops what belongs to the last school and starts no read itself; the followSchool() callback in
// the constructor does that. Raising both counters makes answers still on their way drop
// themselves.
void CreateAssessmentScreen::forgetSchoolsClasses() {
    ++m_subjectLoad; // a subjects read still out is the last school's class's
    m_classes.clear();
    m_subjects.clear();
    {
        const QSignalBlocker block(m_class);
        m_class->clear();
        m_class->setCurrentIndex(-1);
    }
    {
        const QSignalBlocker block(m_subject);
        m_subject->clear();
        m_subject->setCurrentIndex(-1);
    }
    m_subject->setEnabled(false);
    // Takes away a Retry left from the last school. An empty message does not touch the hint,
    // which is set below.
    showClassFailure(QString());
    ++m_classLoad; // so is a classes read still out
    m_classHint->setText(QStringLiteral("No classes found"));
    m_classHint->show();
    // Both boxes are at -1 now, so this turns Create off. The blocked signals could not do it.
    updateCreateState();
}

// The id is taken by value: the coroutine keeps its own copy, while a reference into m_classes
// would dangle once the list is replaced during the await.
QCoro::Task<> CreateAssessmentScreen::loadSubjects(QString classId) {
    QPointer<CreateAssessmentScreen> alive(this);
    // Counts apart from m_classLoad, so that choosing another class does not cancel a classes
    // read.
    const int load = ++m_subjectLoad;
    const auto result = co_await MarksService::fetchSubjectsFromKlasWithMeta(classId);
    if (!alive || load != m_subjectLoad)
        co_return; // another class was chosen meanwhile
    // A failed read leaves the list empty as well; `result` itself is what tells the two apart in
    // the hint below.
    m_subjects = result ? result->subjects : QList<SubjectModal>{};
    {
        const QSignalBlocker block(m_subject);
        m_subject->clear();
        for (const SubjectModal &s : m_subjects)
            m_subject->addItem(s.name);
        // A single subject is chosen at once; with two or more, or none, the box stays at -1.
        // Signals are blocked here, so updateCreateState() at the end is what takes the choice in.
        m_subject->setCurrentIndex(m_subjects.size() == 1 ? 0 : -1);
    }
    m_subject->setEnabled(!m_subjects.isEmpty());
    // The class hint also speaks for the subjects, so the text about the classes is replaced here,
    // or cleared when subjects came.
    m_classHint->setText(!result ? QStringLiteral("The class's subjects could not be loaded")
                                 : (m_subjects.isEmpty() ? QStringLiteral("This class has no subjects yet") : QString()));
    m_classHint->setVisible(!m_classHint->text().isEmpty());
    showClassFailure(result ? QString() : m_classHint->text());
    updateCreateState();
}

// A failed read says so with Retry in place of the hint; none: the hint as it is.
void CreateAssessmentScreen::showClassFailure(const QString &message) {
    m_classFailed->setMessage(message);
    m_classFailed->setVisible(!message.isEmpty());
    // Only hides the hint and does not bring it back; the callers set its text and visibility
    // themselves.
    if (!message.isEmpty())
        m_classHint->hide();
}

// Runs at the start, on each change of the cloud accounts and after a choice. The box is refilled
// each time, and the choice is found again by its value, since its index may have moved.
void CreateAssessmentScreen::renderStorage() {
    const QList<StorageChoice> choices = m_controller->availableStorageTypes();
    {
        const QSignalBlocker block(m_storage);
        m_storage->clear();
        // Stays at -1 when the chosen value is not offered. With google_drive chosen and listed
        // second, the loop ends with 1.
        int current = -1;
        for (const StorageChoice &c : choices) {
            m_storage->addItem(c.label, c.value);
            if (c.value == m_storageType)
                current = m_storage->count() - 1;
        }
        // A drive that is no longer connected is no longer the choice: the scripts go to the server.
        if (current < 0) {
            // Index 0 is taken to be the server, so availableStorageTypes() has to list the server
            // first.
            m_storageType = QStringLiteral("server");
            current = 0;
        }
        m_storage->setCurrentIndex(current);
    }
    const bool cloud = m_controller->hasGoogleDrive() || m_controller->hasOneDrive();
    m_cloudBadge->setVisible(cloud);
    m_setupCloud->setVisible(!m_controller->hasAnyCloudStorage());
    // Any value but these two is described as OneDrive, so a further storage type needs a branch
    // of its own here.
    if (m_storageType == QLatin1String("server"))
        m_storageHint->setText(QStringLiteral("PDFs will be stored on Quorvale server"));
    else if (m_storageType == QLatin1String("google_drive"))
        m_storageHint->setText(QStringLiteral("PDFs will be stored in Google Drive and auto-shared with teachers"));
    else
        m_storageHint->setText(QStringLiteral("PDFs will be stored in OneDrive and auto-shared with teachers"));
}

// Adds an entry to m_sections and a card for it. Nothing here removes or reorders sections, so a
// card's index goes on matching its entry; removing one would need the handlers below to change.
void CreateAssessmentScreen::addSection() {
    Section s;
    // Orders count from 1 and indices from 0: the first section has order 1, index 0 and the label
    // "Section 1 Name".
    s.order = int(m_sections.size()) + 1;
    m_sections.append(s);
    const int index = int(m_sections.size()) - 1;
    auto *card = new QFrame();
    card->setObjectName(QStringLiteral("createAssessmentSectionCard"));
    // Names the card in the selector, so that the border and background do not pass on to the
    // fields inside it.
    card->setStyleSheet(QStringLiteral("#createAssessmentSectionCard { background: #FAFAFA; border: 1px solid #E0E0E0; border-radius: 8px; }"));
    auto *row = new QHBoxLayout(card);
    const QString label = QStringLiteral("Section ") + QString::number(index + 1) + QStringLiteral(" Name");
    auto *name = new QLineEdit();
    name->setObjectName(QStringLiteral("createAssessmentSectionName"));
    name->setAccessibleName(label);
    name->setPlaceholderText(label);
    name->setStyleSheet(create_assessment_screen_detail::fieldStyle());
    KitText::keepOneLine(name);
    auto *marks = new QLineEdit();
    marks->setObjectName(QStringLiteral("createAssessmentSectionMarks"));
    // Chopping 5 characters takes off " Name": "Section 2 Name" becomes "Section 2" and then
    // "Section 2 Marks".
    marks->setAccessibleName(label.chopped(5) + QStringLiteral(" Marks"));
    marks->setPlaceholderText(QStringLiteral("Marks"));
    marks->setInputMethodHints(Qt::ImhDigitsOnly);
    marks->setStyleSheet(create_assessment_screen_detail::fieldStyle());
    marks->setMaximumWidth(120);
    // Captures the index and not a reference to the entry, because a later append may move the
    // list's storage.
    connect(name, &QLineEdit::textChanged, this, [this, index](const QString &t) { m_sections[index].name = t; });
    connect(marks, &QLineEdit::textChanged, this, [this, index](const QString &t) {
        // The typed text is kept beside the number: what does not read becomes 0 in marks, and
        // validate() judges the text.
        m_sections[index].marksText = t;
        m_sections[index].marks = TypeUtil::intFromText(t).value_or(0);
    });
    row->addWidget(name, 1);
    row->addWidget(marks);
    m_sectionsLayout->addWidget(card);
    // Tab follows the form: made after the rest of it, the section's fields came after 'Create
    // Assessment', so Tab from a section's marks left the form and 'Add Section' skipped them.
    setTabOrder(m_lastSectionField ? m_lastSectionField : m_setupCloud, name);
    setTabOrder(name, marks);
    setTabOrder(marks, m_addSection);
    // The next section's name is linked in after these marks. The first section has no such field
    // before it and starts from Setup Cloud.
    m_lastSectionField = marks;
    name->setFocus();
}

// The button has two switches, the widget's enabled state and the kit's disabled option; it counts
// as on only when both allow it.
bool CreateAssessmentScreen::createEnabled() const { return m_create->isEnabled() && !m_create->options().disabled; }

void CreateAssessmentScreen::updateCreateState() {
    // An index must also fall inside its list, as request() uses it to read from that list.
    const bool chosen = m_class->currentIndex() >= 0 && m_class->currentIndex() < m_classes.size() && m_subject->currentIndex() >= 0 &&
                        m_subject->currentIndex() < m_subjects.size();
    // Once created, the form left under something opened over it sends nothing more: a second
    // Create would make the same assessment twice.
    const bool off = m_creating || m_created;
    // Both switches are set from the same condition, so that createEnabled() finds them agreeing.
    m_create->setDisabledState(!chosen || off);
    m_create->setEnabled(chosen && !off);
}

// Copies the form without judging it: a total that does not read becomes 0, and a class or subject
// not chosen leaves its id unset. submit() runs validate() first, which stops such a total.
NewAssessment CreateAssessmentScreen::request() const {
    NewAssessment a;
    a.title = m_title->text();
    a.description = m_description->toPlainText();
    a.totalMarks = TypeUtil::intFromText(m_total->text()).value_or(0);
    a.storageType = m_storageType;
    Json sections = Json::array();
    // Sections go out in the order they were added, each with the order number it got then and an
    // empty Rubric.
    for (const Section &s : m_sections)
        sections.push_back(Json{{"SectionName", s.name}, {"SectionOrder", s.order}, {"TotalMarks", s.marks}, {"Rubric", ""}});
    a.sections = sections;
    if (m_class->currentIndex() >= 0 && m_class->currentIndex() < m_classes.size())
        a.klasId = m_classes[m_class->currentIndex()].id;
    if (m_subject->currentIndex() >= 0 && m_subject->currentIndex() < m_subjects.size()) {
        const SubjectModal &s = m_subjects[m_subject->currentIndex()];
        // Takes subjectId first, then id, then 0: a subject without subjectId but with id 7 is
        // sent as "7".
        a.subjectId = QString::number(s.subjectId.value_or(s.id.value_or(0)));
    }
    return a;
}

// Runs through all the checks instead of stopping at the first, so that each wrong field shows its
// error together. Each run also clears the errors of fields put right since.
bool CreateAssessmentScreen::validate() {
    namespace d = create_assessment_screen_detail;
    bool ok = true;
    // A title of blanks alone is no title: the assessment would be listed without a name.
    const bool noTitle = Formatters::nothingToSee(m_title->text());
    d::showError(m_titleError, noTitle ? QStringLiteral("Required") : QString());
    ok = ok && !noTitle;
    // The order of the tests matters: the value is read out only after the branch before it has
    // ruled out text that is no number. Empty text gives "Required", 0 asks for 1 or more, and 50
    // clears the error.
    if (m_total->text().isEmpty()) {
        d::showError(m_totalError, QStringLiteral("Required"));
        ok = false;
    } else if (!TypeUtil::intFromText(m_total->text())) {
        d::showError(m_totalError, QStringLiteral("Enter the total marks as a whole number"));
        ok = false;
    } else if (*TypeUtil::intFromText(m_total->text()) < 1) {
        d::showError(m_totalError, QStringLiteral("The total marks must be 1 or more"));
        ok = false;
    } else {
        d::showError(m_totalError, QString());
    }
    // A section's marks that do not read would be stored as 0, and the section could never be
    // marked (there is no editing an assessment afterwards).
    QString sectionError;
    // Only the first section at fault is named: with 2 and 3 both blank, the message is about
    // section 2. With no sections the loop does nothing and the check passes.
    for (const Section &s : m_sections) {
        const auto marks = TypeUtil::intFromText(s.marksText);
        if (!marks || *marks < 1) {
            sectionError = QStringLiteral("Section %1: enter its marks as a whole number of 1 or more").arg(s.order);
            break;
        }
    }
    d::showError(m_sectionsError, sectionError);
    ok = ok && sectionError.isEmpty();
    return ok;
}

void CreateAssessmentScreen::submit() {
    // Tested before validate(), so a form already on its way or created shows no new errors.
    if (m_creating || m_created || !createEnabled())
        return;
    if (!validate())
        return;
    fireAndForget(create(), QStringLiteral("create assessment"));
}

QCoro::Task<> CreateAssessmentScreen::create() {
    QPointer<CreateAssessmentScreen> alive(this);
    // Turned off with the keyboard on it, the button handed the keyboard on round to the app
    // bar's Back, and after a refusal the next Space left the page and the form with it.
    if (window()->focusWidget() == m_create)
        m_keyboard.note();
    // Set before the await, so a second submit() is turned away while the request is out.
    m_creating = true;
    updateCreateState();
    m_create->setBusy(true);
    // The form is read once, before the await, so typing during the request does not change what
    // is sent.
    NewAssessment a = request();
    const bool created = co_await AssessmentController::ensure().createAssessment(std::move(a));
    // The request may outlast the page; then the members below no longer exist and nothing more is
    // done.
    if (!alive)
        co_return;
    m_creating = false;
    m_created = created; // taken: nothing left to ask about, nor to send again
    m_create->setBusy(false);
    updateCreateState();
    // Has to come after the button is turned on again, because Qt gives no focus to a disabled
    // widget. After a refusal the keyboard is back on Create, and the form is as it was.
    m_keyboard.restore();
    if (created) {
        Navigator::instance().backFrom(this); // only this page, never what was opened over it meanwhile
    }
}

// Class, subject and storage do not count as input, while a section counts as soon as it is added,
// even blank. A title of spaces alone counts here, though validate() refuses it.
bool CreateAssessmentScreen::hasInput() const {
    if (m_created)
        return false;
    if (!m_title->text().isEmpty() || !m_description->toPlainText().isEmpty() || !m_total->text().isEmpty())
        return true;
    return !m_sections.isEmpty();
}

QCoro::Task<> CreateAssessmentScreen::leave() {
    QPointer<CreateAssessmentScreen> alive(this);
    // An untouched or already created form goes back without a question.
    if (hasInput()) {
        // Yes closes the dialog with true, and that value comes back as the answer. One that does
        // not convert to true, an empty QVariant included, keeps the page and its input.
        std::function<void()> onYes = [] { KPopup::closeTop(true); };
        const QVariant answer = co_await KPopup::popUpDecision(
            QStringLiteral("This assessment is not created yet. Discard what you entered and go back?"), std::move(onYes));
        if (!alive || !answer.toBool())
            co_return;
    }
    Navigator::instance().backFrom(this); // only this page, never a dialog opened over it meanwhile
}
