#include "views/classroom/class_menu_popup.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "controllers/channels/channel_controller.h"
#include "controllers/classroom/classroom_texts.h"
#include "controllers/classroom/learner_actions.h"
#include "controllers/classroom/learner_status.h"
#include "controllers/forms/k_text_controller.h"
#include "controllers/home/miscellaneous_controller.h"
#include "controllers/learners/class_controller.h"
#include "controllers/learners/learner_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "ui/navigator.h"
#include "utils/gateway/sent_for.h"
#include "utils/top_snack_bar.h"
#include "views/classroom/classroom_ui.h"
#include "views/classroom/learner_dialog.h"
#include "views/marks/marks_v2_page.h"
#include "views/media/qr_scanner.h"
#include "views/notes/class_notes_page.h"
#include "widgets/buttons/k_button.h"
#include "widgets/builders/k_flow_layout.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/input/fixed_auto_complete.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_keyboard.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"
#include "widgets/utils/unsaved_input.h"

namespace class_menu_popup_detail {
using ClassroomTexts::tr;
ClassController *classes() { return Di::tryFind<ClassController>(); }
void go(const QString &route, Json args = {}) {
    fireAndForget(Navigator::instance().toNamed(route, RouteArgs(std::move(args))), route);
}
void closeOverlay() {
    if (Navigator::instance().isOverlayOpen())
        KPopup::closeTop();
}

// None when the school could not be asked: the field says so, with "Try again", rather than
// showing no learners.
QCoro::Task<std::optional<QStringList>> searchLearners(QString search) {
    auto *channels = Di::tryFind<ChannelController>();
    if (!channels)
        co_return std::nullopt;
    co_return co_await channels->searchLearnersList(search);
}

QCoro::Task<> askAdmissionNumber(QPointer<AddLearnerSheet> sheet, LearnersModal learner, KTextController *search) {
    auto *prompt = new AdmissionNumberPrompt(learner);
    const QList<QWidget *> kids{prompt};
    const SentFor asked = SentFor::now();
    const QVariant result = co_await KPopup::popUp(QStringLiteral("Missing Admission Number"), kids);
    // Closed after a sign-out or a change of school: the learner is the last school's, not one to
    // add to the class shown now.
    if (!sheet || !asked.stillHere())
        co_return;
    search->clear();
    const QString saved = result.typeId() == QMetaType::QString ? result.toString() : QString();
    if (!saved.isEmpty()) {
        LearnersModal updated = learner;
        updated.toelatingsnommer = saved;
        sheet->append(updated);
    }
}

// The rename dialog stays open with the typed name until the backend confirms it.
QCoro::Task<> rename(QString name, QPointer<QWidget> dialog, std::shared_ptr<bool> busy) {
    *busy = true;
    const ClassService::Sent sent = co_await LearnerActions::renameSelectedClass(name);
    *busy = false;
    if (!dialog)
        co_return;
    if (!sent.ok) {
        // Without a reply it may have been renamed: that has been said, and the dialog keeps the name.
        if (!sent.outcomeUnknown)
            TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("The class was not renamed"));
        co_return;
    }
    Navigator::instance().backFrom(dialog);
}

// The learner QR scanner; its code is not used here (the sheet adds learners from the search).
void openScanner() {
    if (qobject_cast<QRScanner *>(Navigator::instance().currentPage()))
        return; // already open (a double click)
    fireAndForget(Navigator::instance().push([] { return new QRScanner(QStringLiteral("QR Scanner"), false); }), QStringLiteral("qr"));
}

// A click on the QR code field opens the scanner; the field still takes typed text.
class ScanOnClick : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            openScanner();
        return QObject::eventFilter(watched, event);
    }
};

// The kit's button of the menu's dialogs: Cancel outlined in the dark blue, the action filled.
KButton *kitButton(const QString &text, const QString &name, bool outlined, std::function<void()> onTap) {
    KButtonOptions o = outlined ? KButtonOptions::outlined(KitColors::blue800) : KButtonOptions{};
    if (!outlined)
        o.color = KitColors::blue800;
    o.onTap = std::move(onTap);
    auto *b = new KButton(text, o);
    b->setObjectName(name);
    b->setAccessibleName(text);
    return b;
}

// The kit's labelled text field of the menu's dialogs, its text `value`.
KTextField *kitField(const QString &label, const QString &hint, const QString &name, const QString &value, char16_t icon) {
    KTextFieldOptions o;
    o.keyboardType = KInputKind::Text;
    o.hintText = hint;
    if (icon)
        o.prefixIcon = icon;
    auto *f = new KTextField(label, o);
    f->setObjectName(name);
    f->setAccessibleName(label);
    f->controller()->setText(value);
    return f;
}
QLineEdit *lineOf(const KTextField *f) { return qobject_cast<QLineEdit *>(f->editor()); }

QCoro::Task<> pushNotes(std::optional<int> classId) {
    std::function<QWidget *()> build = [classId] { return new ClassNotesPage(std::nullopt, classId, QStringLiteral("All Class Notes")); };
    co_await Navigator::instance().push(build);
}
} // namespace class_menu_popup_detail

KClassMenuPopUp::KClassMenuPopUp(const QList<LearnersModal> &selectedList, std::function<void()> onSelectAll,
                                 std::function<void()> onChat, QWidget *parent)
    : QWidget(parent) {
    using namespace class_menu_popup_detail;
    using class_menu_popup_detail::tr; // not QObject::tr: the entries come in the user's language
    setObjectName(QStringLiteral("classMenu"));
    auto *col = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    row->addWidget(ClassroomUi::option(tr("Select All"), QStringLiteral("selectAllButton"), [onSelectAll] { if (onSelectAll) onSelectAll(); }));
    row->addWidget(ClassroomUi::option(tr("Marks"), QStringLiteral("marksButton"), [] { openMarks(); }));
    if (onChat)
        row->addWidget(ClassroomUi::option(QStringLiteral("Chat"), QStringLiteral("chatButton"), [onChat] { onChat(); }));
    col->addLayout(row);

    QVBoxLayout *admin = nullptr;
    col->addWidget(ClassroomUi::section(tr("Class Admin"), QStringLiteral("classAdminSection"), false, &admin));
    admin->addWidget(ClassroomUi::option(tr("TimeTable Manual"), QStringLiteral("timetableButton"), [] { go(QStringLiteral("/TimeTableManualPage")); }));
    admin->addWidget(ClassroomUi::option(tr("Add Learner"), QStringLiteral("addLearnerButton"), [] { openAddLearnerSheet(); }));
    admin->addWidget(ClassroomUi::option(tr("Mark Setup"), QStringLiteral("markSetupButton"), [] { go(QStringLiteral("/MarkSetupPage")); }));
    admin->addWidget(ClassroomUi::option(QStringLiteral("Rename Class"), QStringLiteral("renameClassButton"), [] { openRenameDialog(); }));

    QVBoxLayout *selected = nullptr;
    col->addWidget(ClassroomUi::section(QStringLiteral("Selected Learners"), QStringLiteral("selectedLearnersSection"),
                                        !selectedList.isEmpty(), &selected));
    for (QWidget *b : LearnerDialog::listButtons(selectedList))
        selected->addWidget(b);

    QVBoxLayout *all = nullptr;
    col->addWidget(ClassroomUi::section(QStringLiteral("All Learners"), QStringLiteral("allLearnersSection"), false, &all));
    all->addWidget(ClassroomUi::option(tr("Color Codes"), QStringLiteral("colorCodesButton"), [] {
        fireAndForget(KPopup::kShowBottomSheet(colorLegend()), QStringLiteral("color codes"));
    }));
    all->addWidget(ClassroomUi::option(tr("All Class Notes"), QStringLiteral("allClassNotesButton"), [] { openAllClassNotes(); }));
    all->addWidget(ClassroomUi::option(tr("Roll Call"), QStringLiteral("rollCallButton"), [] {
        closeOverlay();
        go(QStringLiteral("/rollCallPage"));
    }));
    all->addWidget(ClassroomUi::option(QStringLiteral("Scan Roll Call"), QStringLiteral("scanRollCallButton"), [] {
        closeOverlay();
        auto *c = classes();
        const ClassesModel cls = c ? c->selectedClass.get() : ClassesModel{};
        go(QStringLiteral("/rollcallScan"), Json{{"classId", cls.id.isNull() ? QStringLiteral("") : cls.id},
                                                 {"className", cls.vakPrefix.isNull() ? QStringLiteral("") : cls.vakPrefix}});
    }));
    // The groups stay together at the top: the menu is at least 420 high, and without this the
    // room left by a closed group went into gaps between the ones above and below it.
    col->addStretch(1);
}

// A minimum set with setMinimumSize would stand in for the layout's own: groups opened past 420
// were squeezed into it, their entries drawn over one another.
QSize KClassMenuPopUp::minimumSizeHint() const { return QWidget::minimumSizeHint().expandedTo(QSize(420, 420)); }

void KClassMenuPopUp::open(const QString &title, const QList<LearnersModal> &selectedList, std::function<void()> onSelectAll,
                           std::function<void()> onChat) {
    auto *menu = new KClassMenuPopUp(selectedList, std::move(onSelectAll), std::move(onChat));
    fireAndForget(KPopup::popUp(title, {menu}, DialogStaticOptions{.centerTitle = false}), QStringLiteral("class menu"));
}

void KClassMenuPopUp::openMarks() {
    // The marks captured here are those of "/MarksPage": a role the school's menu gives the class
    // pages to (a coach's team) is held to that page's rule, as the menu's route is.
    fireAndForget(Navigator::instance().push([] { return PageRegistry::buildUnder(QStringLiteral("/MarksPage"), [] { return new MarksV2Page(); }); }),
                  QStringLiteral("marks"));
}

std::optional<int> KClassMenuPopUp::classIdForNotes(const QString &id) {
    if (id.isEmpty())
        return 0;
    bool ok = false;
    const int n = id.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

void KClassMenuPopUp::openAllClassNotes() {
    class_menu_popup_detail::closeOverlay();
    auto *c = class_menu_popup_detail::classes();
    fireAndForget(class_menu_popup_detail::pushNotes(classIdForNotes(c ? c->selectedClass.get().id : QString())),
                  QStringLiteral("class notes"));
}

QWidget *KClassMenuPopUp::colorLegend() {
    using class_menu_popup_detail::tr;
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("colorLegend"));
    auto *col = new QVBoxLayout(w);
    auto *head = new QHBoxLayout;
    head->addWidget(ClassroomUi::label(tr("Color Codes"), 16, QColor(0x21, 0x21, 0x21), 600), 1);
    auto *close = new QToolButton;
    close->setText(QStringLiteral("✕"));
    close->setObjectName(QStringLiteral("legendClose"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(close, &QToolButton::clicked, close, [] { KPopup::closeTop(); });
    head->addWidget(close);
    col->addLayout(head);
    struct Entry {
        quint32 color;
        const char *text;
    } entries[] = {{0xFF000000, "Not Linked"}, {0xFF2196F3, "Present"}, {0xFFA51A10, "Absent without a reason"},
                   {0xFFEEAD4D, "Absent with reason"}, {0xFF4CAF50, "Permission Slip Still Ongoing"}, {0xFF57607A, "Not in class"}};
    auto *grid = new QGridLayout;
    for (int i = 0; i < 6; ++i) {
        auto *line = new QHBoxLayout;
        line->addWidget(ClassroomUi::badge(entries[i].color, 26));
        QLabel *text = ClassroomUi::label(tr(entries[i].text), 13);
        text->setObjectName(QStringLiteral("legend%1").arg(i));
        line->addWidget(text, 1);
        if (i < 2)
            grid->addLayout(line, 0, i);
        else
            grid->addLayout(line, i - 1, 0, 1, 2);
    }
    col->addLayout(grid);
    return w;
}

void KClassMenuPopUp::openRenameDialog() {
    auto *c = class_menu_popup_detail::classes();
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("renameDialog"));
    auto *col = new QVBoxLayout(w);
    col->addWidget(ClassroomUi::label(QStringLiteral("Enter a new name for the class:"), 13));
    KTextField *nameField = class_menu_popup_detail::kitField(QStringLiteral("Class Name"), QStringLiteral("e.g., 9A or Math 9.3"),
                                                              QStringLiteral("renameField"),
                                                              c ? c->selectedClass.get().vakPrefix : QString(), MaterialIcons::edit);
    QLineEdit *field = class_menu_popup_detail::lineOf(nameField);
    col->addWidget(nameField);
    auto *row = new QHBoxLayout;
    row->addWidget(class_menu_popup_detail::kitButton(QStringLiteral("Cancel"), QStringLiteral("renameCancel"), true,
                                                      [] { KPopup::closeTop(); }));
    QPointer<QWidget> dialog(w);
    auto busy = std::make_shared<bool>(false);
    auto rename = [field, dialog, busy] {
        if (*busy)
            return;
        const QString name = field->text().trimmed();
        if (name.isEmpty()) {
            TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Please enter a class name"));
            KitKeyboard::toRefusedField(field, QStringLiteral("Please enter a class name"));
            return;
        }
        fireAndForget(class_menu_popup_detail::rename(name, dialog, busy), QStringLiteral("rename class"));
    };
    row->addWidget(class_menu_popup_detail::kitButton(QStringLiteral("Rename"), QStringLiteral("renameConfirm"), false, rename));
    QObject::connect(field, &QLineEdit::returnPressed, field, rename); // Enter renames
    col->addLayout(row);
    UnsavedInput::watchFields(w, {field}, [busy] { return *busy; }); // Escape asks before a new name typed goes
    fireAndForget(KPopup::popUp(QStringLiteral("Rename Class"), {w}), QStringLiteral("rename dialog"));
    field->setFocus();
}

void KClassMenuPopUp::openAddLearnerSheet() {
    fireAndForget(KPopup::kShowBottomSheet(new AddLearnerSheet), QStringLiteral("add learner sheet"));
}

// ---- add learner sheet ----------------------------------------------------------------------------

AddLearnerSheet::AddLearnerSheet(QWidget *parent) : QWidget(parent) {
    using class_menu_popup_detail::tr;
    setObjectName(QStringLiteral("addLearnerSheet"));
    auto *col = new QVBoxLayout(this);
    m_chips = new QWidget;
    // In lines that wrap: in one row, every learner chosen after the first few lay past the
    // sheet's right edge, out of sight and out of reach.
    m_chipRow = new KFlowLayout(m_chips, 10, 10);
    m_chipRow->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_chips);
    m_search = new KTextController(QString(), this);
    QPointer<AddLearnerSheet> self(this);
    auto *search = new FixedAutoComplete(m_search, [self](const QString &text) {
        if (self)
            fireAndForget(self->choose(text), QStringLiteral("choose learner"));
    }, &class_menu_popup_detail::searchLearners, tr("Search For Learner"), false, 1000);
    search->setObjectName(QStringLiteral("learnerSearch"));
    col->addWidget(search);
    m_searchBox = search->inlineField() ? static_cast<QWidget *>(search->inlineField()->findChild<QLineEdit *>()) : nullptr;
    auto *qrRow = new QHBoxLayout;
    auto *misc = Di::tryFind<MiscellaneousController>();
    KTextController *shared = misc ? misc->codeScanEditing : nullptr;
    KTextField *qrField = class_menu_popup_detail::kitField(tr("Scan Learner QR Code"), tr("Scan Learner QR Code"),
                                                            QStringLiteral("qrCodeField"), shared ? shared->text() : QString(),
                                                            MaterialIcons::qrCodeScanner);
    QLineEdit *qr = class_menu_popup_detail::lineOf(qrField);
    // As wide as its hint (its line edit's own width, and the sheet's, cut it to "Scan Learner QR ...").
    qr->setMinimumWidth(qr->fontMetrics().horizontalAdvance(qr->placeholderText()) + 8);
    if (shared)
        connect(qr, &QLineEdit::textEdited, shared, [shared](const QString &t) { shared->setText(t); });
    qr->installEventFilter(new class_menu_popup_detail::ScanOnClick(qr));
    qrRow->addWidget(qrField, 1);
    auto *qrIcon = new QToolButton;
    MaterialIcons::setButtonIcon(qrIcon, MaterialIcons::qrCodeScanner, ClassroomUi::kBrand);
    qrIcon->setAutoRaise(true);
    qrIcon->setToolTip(QStringLiteral("QR Scanner"));
    qrIcon->setObjectName(QStringLiteral("qrScanButton"));
    qrIcon->setAccessibleName(QStringLiteral("QR Scanner"));
    qrIcon->setFocusPolicy(Qt::StrongFocus);
    connect(qrIcon, &QToolButton::clicked, this, [] { class_menu_popup_detail::openScanner(); });
    qrRow->addWidget(qrIcon);
    col->addLayout(qrRow);
    KButton *add = class_menu_popup_detail::kitButton(tr("Add"), QStringLiteral("addChosenButton"), false,
                                                      [self] { if (self) fireAndForget(self->add(), QStringLiteral("add learners")); });
    m_adding.showOn(add);
    col->addWidget(add);
    renderChips();
}

void AddLearnerSheet::renderChips() {
    LayoutReset::clear(m_chipRow);
    for (int i = 0; i < m_chosen.size(); ++i) {
        auto *chip = new QToolButton;
        chip->setText(KitKeyboard::shownAsWritten(m_chosen[i].fullName + QStringLiteral("  ✕")));
        chip->setObjectName(QStringLiteral("chip%1").arg(i));
        chip->setAccessibleName(QStringLiteral("Remove ") + m_chosen[i].fullName);
        chip->setFocusPolicy(Qt::StrongFocus);
        connect(chip, &QToolButton::clicked, this, [this, i] { removeAt(i); });
        m_chipRow->addWidget(chip);
    }
    m_chips->setVisible(!m_chosen.isEmpty());
}

void AddLearnerSheet::append(const LearnersModal &l) {
    m_chosen.append(l);
    m_search->clear();
    renderChips();
    if (auto *learners = Di::tryFind<LearnerController>())
        learners->update();
}

void AddLearnerSheet::removeAt(int i) {
    if (i < 0 || i >= m_chosen.size())
        return;
    // A chip removed from the keyboard goes with its own self: the keyboard goes on to the chip
    // now at its place (the one before when it was the last), or to the search when none is left,
    // rather than being left on no control.
    QWidget *focus = window()->focusWidget();
    const bool fromChip = focus && m_chips->isAncestorOf(focus);
    m_chosen.removeAt(i);
    renderChips();
    if (fromChip) {
        if (auto *next = m_chips->findChild<QToolButton *>(QStringLiteral("chip%1").arg(qMin(i, int(m_chosen.size()) - 1)))) {
            next->show(); // a hidden widget takes no focus, and the layout shows it only later
            next->setFocus(Qt::OtherFocusReason);
        } else if (m_searchBox) {
            m_searchBox->setFocus(Qt::OtherFocusReason);
        }
    }
    if (auto *learners = Di::tryFind<LearnerController>())
        learners->update();
}

QCoro::Task<> AddLearnerSheet::choose(QString suggestion) {
    QPointer<AddLearnerSheet> alive(this);
    auto *channels = Di::tryFind<ChannelController>();
    std::optional<LearnersModal> found;
    if (channels) {
        const QList<LearnersModal> learners = channels->channelLearners.get();
        const qsizetype at = ChannelController::learnerLabels(learners).indexOf(suggestion);
        if (at >= 0)
            found = learners.at(at);
    }
    if (!found) {
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Learner not found"));
        co_return;
    }
    if (found->toelatingsnommer.trimmed().isEmpty()) {
        co_await class_menu_popup_detail::askAdmissionNumber(QPointer<AddLearnerSheet>(this), *found, m_search);
        co_return;
    }
    if (alive)
        append(*found);
}

QCoro::Task<> AddLearnerSheet::add() {
    QPointer<AddLearnerSheet> alive(this);
    // A second press while the learners are being added would send them again.
    const std::optional<WriteInFlight::Run> run = m_adding.start();
    if (!run)
        co_return;
    const std::optional<QString> numbers = LearnerActions::admissionNumbersToAdd(m_chosen);
    if (!numbers) {
        TopSnackBar::warning(QStringLiteral("No Valid Learners"), QStringLiteral("No learners with admission numbers to add."));
        co_return;
    }
    auto *c = class_menu_popup_detail::classes();
    ClassService::Sent sent;
    const SentFor sentFor = SentFor::now();
    if (c)
        sent = co_await c->sendAddLearnerToClass(*numbers, c->selectedClass.get().id);
    // Answered after a sign-out or once another school was chosen: the class page shown now is
    // another's, and keeps the learners picked on it and its list.
    if (!sentFor.stillHere())
        co_return;
    LearnerStatusOps::reloadClassManagement();
    if (!alive)
        co_return;
    if (!sent.ok) {
        // The chosen learners stay for another try. Without a reply they may have been added: that
        // has been said, and the class is read again.
        if (!sent.outcomeUnknown)
            TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("The learners were not added to the class"));
        co_return;
    }
    Navigator::instance().backFrom(this);
}

// ---- admission number prompt ----------------------------------------------------------------------

AdmissionNumberPrompt::AdmissionNumberPrompt(LearnersModal learner, QWidget *parent) : QWidget(parent), m_learner(std::move(learner)) {
    setObjectName(QStringLiteral("admissionPrompt"));
    auto *col = new QVBoxLayout(this);
    col->addWidget(ClassroomUi::label(m_learner.fullName + QStringLiteral(" does not have an admission number (Toelatingsnommer)."), 13));
    col->addWidget(ClassroomUi::label(QStringLiteral("Please enter the admission number:"), 13));
    // Enter in the kit's field presses Save, the form's main button.
    KTextField *number = class_menu_popup_detail::kitField(QStringLiteral("Admission number"), QStringLiteral("e.g., 12345"),
                                                           QStringLiteral("admissionField"), QString(), MaterialIcons::person);
    m_field = class_menu_popup_detail::lineOf(number);
    col->addWidget(number);
    auto *row = new QHBoxLayout;
    row->addWidget(class_menu_popup_detail::kitButton(QStringLiteral("Cancel"), QStringLiteral("admissionCancel"), true,
                                                      [] { KPopup::closeTop(false); }));
    QPointer<AdmissionNumberPrompt> self(this);
    KButton *saveButton = class_menu_popup_detail::kitButton(QStringLiteral("Save"), QStringLiteral("admissionSave"), false,
                                                             [self] { if (self) fireAndForget(self->save(), QStringLiteral("admission number")); });
    m_saving.showOn(saveButton);
    KitKeyboard::setMainButton(saveButton); // Enter in the number saves it
    row->addWidget(saveButton);
    col->addLayout(row);
    m_field->setFocus();
    UnsavedInput::watchFields(this, {m_field}, [self] { return !self || self->m_saving.running(); }); // Escape asks before the number goes
}

QCoro::Task<> AdmissionNumberPrompt::save() {
    QPointer<AdmissionNumberPrompt> alive(this);
    const QString value = m_field->text().trimmed();
    if (value.isEmpty()) {
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Please enter an admission number"));
        KitKeyboard::toRefusedField(m_field, QStringLiteral("Please enter an admission number"));
        co_return;
    }
    // The learner is the school's where the prompt opened: after a sign-out or at another school
    // that id is another's, so nothing is saved, and an answer that comes after is not told.
    if (!m_openedFor.stillHere()) {
        Navigator::instance().backFrom(this);
        co_return;
    }
    const std::optional<WriteInFlight::Run> run = m_saving.start();
    if (!run)
        co_return;
    const LearnerNoteUpdate sent = co_await LearnerActions::saveAdmissionNumber(m_learner.id, value);
    if (!alive)
        co_return;
    if (!m_openedFor.stillHere()) {
        Navigator::instance().backFrom(this);
        co_return;
    }
    if (!sent.ok && sent.outcomeUnknown) {
        // It may have been saved: the prompt stays with the number as typed and the class is read again.
        LearnerStatusOps::reloadClassManagement();
        TopSnackBar::error(QStringLiteral("Error"),
                           QStringLiteral("No reply came in time: the admission number may have been saved. Please check the "
                                          "learner before saving it again."),
                           6000);
        co_return;
    }
    if (!sent.ok) {
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Failed to update admission number. It may already be in use."), 4000);
        co_return;
    }
    m_learner.toelatingsnommer = value;
    const QString name = m_learner.fullName;
    Navigator::instance().backFrom(this, value);
    TopSnackBar::success(QStringLiteral("Success"), QStringLiteral("Admission number updated for ") + name);
}
