/*
 * Shows the bottom sheet for one learner and runs what its tiles and chips start, from attendance
 * forms and merits to a permission slip or a removal from a class. At program start it registers
 * itself as the management page's long-press opener, so a press goes through
 * showLearnerManagementDialog, which stores the learner as the selected one, to a
 * LearnerSheetView. The tiles and most chips go through closeSheetThen, so the sheet is told to
 * close before the next dialog or page is asked for; the checks and backend calls are left to
 * LearnerSheetActions and LearnerSheetRules. Both forms send the same way: a WriteInFlight run
 * holds off a second send while sendFromForm keeps the form open until the answer. Code that
 * resumes after a wait first checks that the page, widget or school it began with is still there.
 */
#include "views/classroom/learner_sheet.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "controllers/classroom/learner_sheet_rules.h"
#include "controllers/classroom/learner_status.h"
#include "controllers/home/miscellaneous_controller.h"
#include "controllers/learners/class_controller.h"
#include "controllers/learners/learner_controller.h"
#include "controllers/learners/learner_photo.h"
#include "controllers/learners/sa_sams_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "services/learners/class_service.h"
#include "ui/navigator.h"
#include "utils/formatters.h"
#include "utils/top_snack_bar.h"
#include "views/classroom/absent_reason_drop.h"
#include "views/classroom/classroom_ui.h"
#include "views/classroom/learner_dialog.h"
#include "views/classroom/learner_management_page.h"
#include "views/classroom/merit_dialog.h"
#include "views/media/face_screens.h"
#include "views/media/qr_scanner.h"
#include "widgets/builders/k_flow_layout.h"
#include "widgets/calendar/k_date_pickers.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/kit_accessibility.h"
#include "widgets/dialogs/safe_bottom_sheet.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_keyboard.h"
#include "widgets/kit_modal.h"
#include "widgets/safe_image.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/layout_reset.h"
#include "widgets/utils/unsaved_input.h"

namespace learner_sheet_detail {
namespace Actions = LearnerSheetActions;
namespace Rules = LearnerSheetRules;

// The learner management page opens this sheet on a long press (or Enter).
const bool installed = (LearnerManagementPage::setSheetOpener(&LearnerSheet::showLearnerManagementDialog), true);

// Colours are written as 0xAARRGGBB, the order QColor::fromRgba reads; the leading FF is full
// opacity.
constexpr quint32 kBlue = 0xFF1E40AF;
constexpr quint32 kRed = 0xFFDC2626;

// Looked up at each use and possibly null: callers test the result before they read or write a
// selection.
ClassController *classes() { return Di::tryFind<ClassController>(); }

// The alpha byte is dropped: 0xFF1E40AF becomes "#1e40af", an opaque colour in a style sheet.
QString hex(quint32 argb) { return QColor::fromRgba(argb).name(QColor::HexRgb); }
// The colour's own alpha is ignored and `alpha`, from 0 to 1, takes its place: tint(0xFF1E40AF,
// 0.12) gives "rgba(30,64,175,0.12)". This is how one status colour serves as text, as a pale fill
// and as a ring.
QString tint(quint32 argb, double alpha) {
    const QColor c = QColor::fromRgba(argb);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// Starts the navigation and returns at once; the route also serves as the task's label. A learner
// handed over through a controller's selection has to be set before this call, since nothing here
// waits for the page.
void go(const QString &route, RouteArgs args = {}) {
    fireAndForget(Navigator::instance().toNamed(route, std::move(args)), route);
}

// Takes a function that makes the screen, not a finished screen: the navigator decides when it is
// built, possibly after the caller has returned, so `build` must hold copies of what it uses.
void push(std::function<QWidget *()> build, const QString &label) {
    fireAndForget(Navigator::instance().push(std::move(build)), label);
}

QLabel *text(const QString &t, int pt, quint32 argb = 0xFF0F172A, int weight = 400) {
    return ClassroomUi::label(t, pt, QColor::fromRgba(argb), weight);
}

// A question sheet with its buttons; each closes the sheet first.
struct Choice {
    QString label, objectName;
    quint32 colour;
    std::function<void()> run;
};
// Returns as soon as the question is asked; the answer comes back through the `run` of the button
// pressed. A sheet closed in another way runs none of them. The buttons stand in one row, in the
// order of `choices`.
void askSheet(const QString &question, const QString &objectName, QList<Choice> choices) {
    auto *w = new QWidget;
    w->setObjectName(objectName);
    auto *col = new QVBoxLayout(w);
    col->addWidget(text(question, 15, 0xFF0F172A, 600));
    auto *row = new QHBoxLayout;
    for (const Choice &c : choices) {
        // Copied for the button: the click comes after this function has returned and `choices` is
        // gone.
        const std::function<void()> run = c.run;
        row->addWidget(ClassroomUi::button(c.label, c.objectName, QColor::fromRgba(c.colour), [run] {
            // The question goes before the action runs. An action may open a sheet or dialog of
            // its own, and closing the top one afterwards would take that away instead.
            KPopup::closeTop();
            run();
        }));
    }
    col->addLayout(row);
    fireAndForget(KPopup::kShowBottomSheet(w), objectName);
}

// A form's send: the form stays open (Escape and clicks outside held off) until the answer, and
// closes only when the backend took it; a refusal leaves the form as it was filled in.
QCoro::Task<> sendFromForm(QPointer<QWidget> form, QCoro::Task<bool> send, WriteInFlight::Run run, SentFor openedFor) {
    // Marks the form busy for the time of the wait. The form is held by a QPointer because it can
    // be destroyed while the answer is out, for instance with the window it lies in.
    if (form)
        KitModal::setBusy(form, true);
    // A QCoro task begins to run when it is created, so the request may already be under way here;
    // this line waits for its result. True means the backend took it.
    const bool ok = co_await std::move(send);
    // Ended whether or not the form still exists, and before the early return below, so that a
    // send does not count as running after its answer.
    run.end();
    if (!form)
        co_return;
    // The busy state is lifted for every answer. After a refusal in the same school the form
    // stays, can be corrected and sent again; after a success, or once the school has changed, it
    // is closed just below.
    KitModal::setBusy(form, false);
    // Answered once another school was chosen: kept open, the form would send the last school's
    // learner there.
    if (ok || !openedFor.unchanged())
        KitModal::close(form);
}

QLabel *mdIcon(char16_t code, int px, quint32 argb) { return MaterialIcons::label(code, px, QColor::fromRgba(argb)); }

// The round photo with its ring; the initials when there is no photo or it fails to load.
QWidget *avatar(const LearnersModal &l, const QString &displayName, quint32 statusArgb) {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("learnerAvatar"));
    box->setFixedSize(84, 84);
    const QString initials = Rules::initials(displayName);
    // A maker and not one finished label, because it is used in three places: directly when there
    // is no address, and as the widget shown while the photo loads or after it fails. Each use
    // needs a label of its own. The radius of 42 is half of the 84 pixel side, which turns the
    // square into a circle.
    auto initialsLabel = [initials, statusArgb]() -> QWidget * {
        auto *i = new QLabel(initials);
        i->setObjectName(QStringLiteral("learnerInitials"));
        i->setAlignment(Qt::AlignCenter);
        i->setFixedSize(84, 84);
        i->setStyleSheet(QStringLiteral("background:#60A5FA;color:white;font-size:24pt;border-radius:42px;border:2px solid %1;")
                             .arg(tint(statusArgb, 0.68)));
        return i;
    };
    auto *lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    // An empty address means there is no photo to ask for: the initials go in at once, and neither
    // a request nor a separate ring is made. The initials carry their ring as their own border.
    const QString url = getLearnerImage(Rules::photoKey(l));
    if (url.isEmpty()) {
        lay->addWidget(initialsLabel());
        return box;
    }
    SafeImageOptions o;
    o.width = 84;
    o.height = 84;
    o.fit = Qt::KeepAspectRatioByExpanding;
    o.loadingBuilder = initialsLabel;
    o.errorBuilder = [initialsLabel](const QString &) { return initialsLabel(); };
    // The photo in a circle, with the ring in the status colour over its edge, as the initials are.
    QWidget *photo = SafeImage::network(url, o);
    photo->setObjectName(QStringLiteral("learnerPhoto"));
    // The mask cuts the square picture to the same 84 pixel circle as the initials. It cuts on
    // whole pixels without smoothing, and the ring laid over the edge covers part of that.
    photo->setMask(QRegion(0, 0, 84, 84, QRegion::Ellipse));
    lay->addWidget(photo);
    // A child of the box but not in its layout, which would place the ring beside the photo
    // instead of over it. It is given its place by hand, and that works because the box has a
    // fixed size.
    auto *ring = new QFrame(box);
    ring->setObjectName(QStringLiteral("learnerPhotoRing"));
    ring->setGeometry(0, 0, 84, 84);
    // The ring covers the whole photo, so without this it would take the mouse events meant for
    // what lies under it.
    ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    ring->setStyleSheet(QStringLiteral("#learnerPhotoRing{background:transparent;border-radius:42px;border:2px solid %1;}")
                            .arg(tint(statusArgb, 0.68)));
    ring->raise();
    return box;
}

QWidget *chip(const QString &label, quint32 fg, const QString &bg, const QString &objectName, char16_t icon = 0) {
    auto *w = new QWidget;
    w->setObjectName(objectName);
    w->setAttribute(Qt::WA_StyledBackground);
    // The rule is bound to the object name, so the labels inside do not take over the background
    // and the rounded corners. The name is therefore used as a style sheet id and must not contain
    // spaces.
    w->setStyleSheet(QStringLiteral("#%1{background:%2;border-radius:12px;}").arg(objectName, bg));
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(10, 4, 10, 4);
    l->setSpacing(4);
    // 0 stands for no icon: the grade chip is made without one, the status chip passes its glyph.
    if (icon)
        l->addWidget(mdIcon(icon, 14, fg));
    QLabel *t = text(label, 11, fg, 600);
    t->setObjectName(objectName + QStringLiteral("Text"));
    l->addWidget(t);
    return w;
}

// One figure of the sheet: icon, caption and value under each other. The value label is named
// after the card, so the card "attendanceStat" holds "attendanceStatValue". The value is fixed
// when the card is made; a changed figure needs a new card.
QWidget *statCard(const QString &label, char16_t icon, quint32 colour, const QString &value, const QString &objectName) {
    auto *w = new QWidget;
    w->setObjectName(objectName);
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("#%1{background:white;border:1px solid #E2E8F0;border-radius:14px;}").arg(objectName));
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(10, 10, 10, 10);
    QLabel *i = mdIcon(icon, 16, colour);
    i->setAlignment(Qt::AlignCenter);
    i->setFixedSize(28, 28);
    i->setStyleSheet(QStringLiteral("background:%1;border-radius:14px;").arg(tint(colour, 0.12)));
    col->addWidget(i, 0, Qt::AlignLeft);
    col->addWidget(text(label.toUpper(), 9, 0xFF64748B, 600));
    QLabel *v = text(value, 15, 0xFF0F172A, 700);
    v->setObjectName(objectName + QStringLiteral("Value"));
    col->addWidget(v);
    return w;
}

// The button has no text or icon of its own. A QPushButton would set them side by side and would
// not wrap the text, so two labels in a layout take their place. That is why the accessible name
// is set by hand: without it a screen reader would find an unnamed button.
QPushButton *actionTile(const QString &label, char16_t icon, quint32 colour, const QString &objectName, std::function<void()> run) {
    auto *b = new QPushButton;
    b->setObjectName(objectName);
    b->setAccessibleName(label);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(84);
    b->setStyleSheet(QStringLiteral("QPushButton{background:white;border:1px solid #E2E8F0;border-radius:14px;}"
                                    "QPushButton:focus{border:2px solid %1;}").arg(hex(colour)));
    auto *col = new QVBoxLayout(b);
    col->setContentsMargins(6, 8, 6, 8);
    QLabel *i = mdIcon(icon, 22, colour);
    i->setAlignment(Qt::AlignCenter);
    i->setFixedSize(40, 40);
    i->setStyleSheet(QStringLiteral("background:%1;border-radius:10px;").arg(tint(colour, 0.13)));
    // Both labels are left out of mouse handling, so a press on the icon or on the word lands on
    // the button itself.
    i->setAttribute(Qt::WA_TransparentForMouseEvents);
    col->addWidget(i, 0, Qt::AlignHCenter);
    QLabel *t = text(label, 10, 0xFF0F172A, 600);
    t->setAlignment(Qt::AlignCenter);
    t->setWordWrap(true);
    t->setAttribute(Qt::WA_TransparentForMouseEvents);
    col->addWidget(t);
    QObject::connect(b, &QPushButton::clicked, b, [run] { run(); });
    return b;
}

QPushButton *secondaryChip(const QString &label, char16_t icon, quint32 colour, const QString &objectName,
                           std::function<void()> run) {
    auto *b = new QPushButton(MaterialIcons::icon(icon, QColor::fromRgba(colour), 16), label);
    b->setObjectName(objectName);
    b->setAccessibleName(label);
    b->setCursor(Qt::PointingHandCursor);
    // One colour in three strengths: full for the text and the focus border, 8 percent for the
    // fill and 18 percent for the outline. The red Remove Learner chip thus needs no style of its
    // own.
    b->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:%2;border:1px solid %3;border-radius:15px;padding:6px 12px;"
                                    "font-size:12pt;}QPushButton:focus{border:2px solid %1;}")
                         .arg(hex(colour), tint(colour, 0.08), tint(colour, 0.18)));
    QObject::connect(b, &QPushButton::clicked, b, [run] { run(); });
    return b;
}

// A read-only date or time field: a button showing the value that opens its picker.
QPushButton *pickerField(const QString &caption, const QString &objectName, std::function<void()> open) {
    auto *f = new QPushButton;
    f->setObjectName(objectName);
    f->setAccessibleName(caption);
    f->setToolTip(caption);
    // Kept apart from the accessible name, which showPicked overwrites with caption and value
    // together.
    f->setProperty("pickerCaption", caption);
    f->setIcon(MaterialIcons::icon(0xe935, QColor(0x1E, 0x40, 0xAF), 18));
    f->setCursor(Qt::PointingHandCursor);
    f->setMinimumHeight(40);
    f->setStyleSheet(QStringLiteral("QPushButton{text-align:left;background:white;border:1px solid #94A3B8;border-radius:8px;"
                                    "padding:6px 10px;color:#0F172A;}QPushButton:focus{border:2px solid #1E40AF;}"));
    QObject::connect(f, &QPushButton::clicked, f, [open] { open(); });
    return f;
}

// A picker field shows its value and is said with it ("Start Date, 2026-03-05"): its caption
// alone would hide the date or time chosen from a screen reader.
void showPicked(QPushButton *field, const QString &value) {
    // Taken from the property and not from the accessible name. Built on the name, a second pick
    // would be added to the first, as in "Start Date, 2026-03-05, 2026-03-06".
    const QString caption = field->property("pickerCaption").toString();
    field->setText(value);
    // An empty value leaves the button blank and has it said by its caption alone; this is the
    // state of the end date after a new start has been picked.
    field->setAccessibleName(value.isEmpty() ? caption : caption + QStringLiteral(", ") + value);
}

// A caption above a field.
QWidget *captioned(const QString &caption, QWidget *field) {
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    l->addWidget(ClassroomUi::label(caption, 11, QColor(0x47, 0x55, 0x69), 600));
    l->addWidget(field);
    return w;
}

// Serves merits and demerits alike: `merit` chooses the types that are loaded, the word shown and
// the log text. `defaultNotes` reaches the dialog for a demerit; for a merit an empty text goes in
// its place. A refusal by the prologue, types that could not be loaded or a change of page end it
// without a dialog.
QCoro::Task<> demerit(LearnersModal l, QString defaultNotes, bool merit) {
    if (!Actions::prologue(l, (merit ? QStringLiteral("Adding merit for: learner ") : QStringLiteral("Adding demerit for: learner ")) + l.id))
        co_return;
    // Held by a QPointer so that a page deleted during the wait reads as null. A bare address
    // could be given to a newly made page, and the comparison below would then take that one for
    // the old page.
    const QPointer<QWidget> page = Navigator::instance().currentPage();
    const bool ready = co_await Actions::loadDisciplineTypes(l, merit);
    if (!ready || Navigator::instance().currentPage() != page) // not over a page opened meanwhile
        co_return;
    // The console says which type and which learner by their ids: the learner's name and what the
    // merit or demerit was for stay out of it.
    const QString who = QStringLiteral("learner ") + l.id;
    const QString word = merit ? QStringLiteral("Merit") : QStringLiteral("Demerit");
    MeritDialog::voidAddMertis(word, {l},
                               [who, word](const DisciplineModel &type, const QString &, const QList<QByteArray> &) {
                                   Console::line(QStringLiteral("✅ LEARNER MANAGEMENT: ") + word + QStringLiteral(" submitted: type ") +
                                                 type.id + QStringLiteral(" for ") + who);
                               },
                               merit ? QString() : defaultNotes);
}

// Asks which class to remove the learner from when no class is held. An empty list opens nothing.
// A class picked here is not removed yet: the choice leads to confirmAndRemoveFromClass, which
// asks once more.
QCoro::Task<> showRemovalChoices(LearnersModal l) {
    // The choices are for the page the learner was chosen on, not one opened while they were read.
    const QPointer<QWidget> page = Navigator::instance().currentPage();
    const QList<LearnerClassModel> list = co_await Actions::classesToRemoveFrom(l);
    if (list.isEmpty() || Navigator::instance().currentPage() != page)
        co_return;
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("removeFromClassChoices"));
    w->setMinimumWidth(300);
    auto *col = new QVBoxLayout(w);
    col->addWidget(text(QStringLiteral("Select the class to remove this learner from:"), 12));
    for (int i = 0; i < list.size(); ++i) {
        // Each button keeps its own copy of the class, so a click does not depend on the list of
        // this coroutine, which comes to its end once the popup is closed.
        const LearnerClassModel c = list[i];
        const QString label = QStringLiteral("🏫 ") + c.className + QLatin1Char('\n') + c.teacherName;
        // The index makes the object names differ, "removeClass0", "removeClass1" and so on, even
        // when two classes share a name. The choices close before the confirmation opens, so
        // closeTop meets the right dialog. The class id is turned into text there because the
        // confirmation takes it in that form.
        auto *b = ClassroomUi::option(label, QStringLiteral("removeClass%1").arg(i), [l, c] {
            KPopup::closeTop();
            LearnerSheet::confirmAndRemoveFromClass(l, QString::number(c.classId), c.className);
        });
        b->setText(KitKeyboard::shownAsWritten(label)); // the school's names: an '&' is no shortcut mark
        col->addWidget(b);
    }
    // Cancel in a row of its own, not one more choice: it stays in sight below the classes, which
    // scroll in a small window.
    auto *cancelRow = new QHBoxLayout;
    cancelRow->setContentsMargins(0, 0, 0, 0);
    cancelRow->addWidget(ClassroomUi::button(QStringLiteral("Cancel"), QStringLiteral("removeCancel"), QColor(0x64, 0x74, 0x8B),
                                             [] { KPopup::closeTop(); }));
    col->addLayout(cancelRow);
    const QString title = QStringLiteral("Remove ") + Actions::removalName(l) + QStringLiteral(" from class");
    const QList<QWidget *> kids{w};
    co_await KPopup::popUp(title, kids);
}

QCoro::Task<> openSheet(LearnersModal learner) {
    // The sheet's own height; its content scrolls above the fixed profile button.
    auto *view = new LearnerSheetView(learner);
    SafeBottomSheetOptions options;
    options.backgroundColor = Qt::white;
    co_await SafeBottomSheet::show(view, options);
}

QCoro::Task<> openAttendanceForm(LearnersModal l, SheetAttendanceForm::Kind kind) {
    // The form is for the page the learner was chosen on: one the user has left while the reasons
    // were read (gone back, another page opened) does not get it over whatever is shown now.
    const QPointer<QWidget> page = Navigator::instance().currentPage();
    // The form without a reason has no reason list, so it opens without this wait. For the other
    // two kinds the reasons are read before the form is built. Without a registered controller the
    // read is skipped and the form still opens.
    if (kind != SheetAttendanceForm::Kind::AbsentWithoutReason)
        if (auto *reasons = Di::tryFind<SaSamsController>())
            co_await reasons->fetchSasamsAbsentReasonsDropdown();
    if (Navigator::instance().currentPage() != page)
        co_return;
    auto *form = new SheetAttendanceForm(l, kind);
    co_await KPopup::kShowBottomSheet(form);
}
} // namespace learner_sheet_detail

// ---- opening -----------------------------------------------------------------------------------

void LearnerSheet::showLearnerManagementDialog(const LearnersModal &learner) {
    // While the shared loading flag is set, a long press opens nothing and leaves a line in the
    // console. If no such controller is registered, the flag counts as not set.
    if (auto *misc = Di::tryFind<MiscellaneousController>(); misc && misc->isLoading.get()) {
        Console::line(QStringLiteral("⚠️ LEARNER MANAGEMENT: Dialog blocked - loading state is true"));
        return;
    }
    // Set before the sheet opens, because some of what it leads to gets no learner handed over:
    // View Marks, for one, goes to its route without arguments.
    if (auto *c = learner_sheet_detail::classes())
        c->selectedLearner.set(learner);
    fireAndForget(learner_sheet_detail::openSheet(learner), QStringLiteral("learner sheet"));
}

// Closes whatever is on top, so it must be called while the sheet is the top one. The action
// follows 100 ms later and is tied to the application object, not to the sheet: a timer bound to
// the sheet would be lost with it. The action must therefore hold copies and not refer to the
// view.
void LearnerSheet::closeSheetThen(std::function<void()> action) {
    KPopup::closeTop();
    Clock::singleShot(100, QCoreApplication::instance(), std::move(action));
}

// ---- the sheet -----------------------------------------------------------------------------------

LearnerSheetView::LearnerSheetView(LearnersModal learner, QWidget *parent) : QWidget(parent), m_learner(std::move(learner)) {
    using namespace learner_sheet_detail;
    using namespace LearnerSheet;
    setObjectName(QStringLiteral("learnerSheet"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#learnerSheet{background:white;}"));
    // Worked out once and kept: the chip's text, its icon and the status colour around the photo
    // all come from this one text, so they cannot disagree with each other.
    m_status = LearnerManagementStatusOps::getLearnerManagementStatusText(m_learner);
    const QString name = LearnerManagementStatusOps::learnerDisplayName(m_learner);
    const quint32 statusArgb = Rules::statusColor(m_learner, m_status);
    // The actions below capture this copy and not `this`. They run after the sheet has been
    // closed, when the view and its m_learner may no longer exist.
    const LearnersModal l = m_learner;
    // Read by the learner's name: untitled, the sheet took its first text, the photo's initials.
    KitAccessibility::setDialogTitle(this, name);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *handle = new QFrame;
    handle->setFixedSize(36, 4);
    handle->setStyleSheet(QStringLiteral("background:#CBD5E1;border-radius:2px;"));
    outer->addWidget(handle, 0, Qt::AlignHCenter);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("learnerSheetScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // While the keyboard is in use the sheet follows the control that has it: the first one is
    // handed it as the sheet opens, below the fold of a small window, where Qt's own scrolling (on
    // Tab) never acts. Asked once the focus has settled, when the ring is drawn.
    KitKeyboard::ensureInstalled();
    // The application object outlives the sheet, so the scroll area is given as context: the
    // connection ends when it is destroyed. Focus changes elsewhere in the program arrive here too
    // and are turned away by the ancestor test.
    connect(qApp, &QApplication::focusChanged, scroll, [scroll](QWidget *, QWidget *now) {
        if (!now || !scroll->widget() || !scroll->widget()->isAncestorOf(now))
            return;
        QTimer::singleShot(0, scroll, [scroll] {
            // Asked afresh instead of using `now`: by the time this runs the focus may have moved
            // on, or the widget that had it may have been deleted. For the same reason the
            // ancestor test is made a second time.
            QWidget *f = QApplication::focusWidget();
            if (f && scroll->widget() && scroll->widget()->isAncestorOf(f) && KitKeyboard::focusRingShown())
                scroll->ensureWidgetVisible(f);
        });
    });
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setSpacing(14);

    // Hero.
    auto *hero = new QWidget;
    hero->setObjectName(QStringLiteral("learnerHero"));
    hero->setAttribute(Qt::WA_StyledBackground);
    hero->setStyleSheet(QStringLiteral("#learnerHero{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #DBEAFE,stop:1 white);"
                                       "border-radius:18px;}"));
    auto *heroRow = new QHBoxLayout(hero);
    heroRow->setContentsMargins(16, 16, 16, 16);
    heroRow->addWidget(avatar(l, name, statusArgb));
    auto *heroCol = new QVBoxLayout;
    QLabel *nameLabel = text(name, 22, 0xFF0F172A, 700);
    nameLabel->setObjectName(QStringLiteral("learnerName"));
    nameLabel->setWordWrap(true);
    heroCol->addWidget(nameLabel);
    auto *chips = new QHBoxLayout;
    chips->addWidget(chip(Rules::gradeLabel(l), 0xFF4338CA, QStringLiteral("#E0E7FF"), QStringLiteral("gradeChip")));
    // Kinds other than Cross and Clock share the last glyph. A kind added to StatusIcon would get
    // that one as well until it is given a case here.
    const char16_t statusIcon = Rules::statusIcon(m_status) == Rules::StatusIcon::Cross   ? char16_t(0xe5cd)
                                : Rules::statusIcon(m_status) == Rules::StatusIcon::Clock ? char16_t(0xe8b5)
                                                                                          : char16_t(0xe5ca);
    chips->addWidget(chip(m_status, statusArgb, tint(statusArgb, 0.14), QStringLiteral("statusChip"), statusIcon));
    chips->addStretch(1);
    heroCol->addLayout(chips);
    heroRow->addLayout(heroCol, 1);
    col->addWidget(hero);

    // Figures.
    auto *stats = new QHBoxLayout;
    stats->addWidget(statCard(QStringLiteral("Attendance"), 0xe5ca, 0xFF1E40AF, Rules::attendanceValue(l), QStringLiteral("attendanceStat")), 1);
    stats->addWidget(statCard(QStringLiteral("Merits"), 0xe838, 0xFFD97706, QStringLiteral("-"), QStringLiteral("meritsStat")), 1);
    auto *c = classes();
    // Worked out against the class list the controller holds at this moment; without a controller
    // an empty list is passed. The figure is not followed afterwards: a list that changes while
    // the sheet is open shows at the next opening.
    stats->addWidget(statCard(QStringLiteral("Position"), 0xe8e5, 0xFF1E40AF,
                              Rules::positionValue(l, c ? c->gLearnesList.get() : QList<LearnersModal>()),
                              QStringLiteral("positionStat")), 1);
    col->addLayout(stats);

    // Action grid.
    struct Tile {
        const char *label, *name;
        char16_t icon;
        quint32 colour;
        std::function<void()> run;
    };
    // The order here is the order on screen. The actions are stored bare, without closing the
    // sheet; that is added for all of them in the loop below, so a new entry needs no closing of
    // its own.
    const Tile tiles[] = {
        {"Roll Call", "rollCallAction", 0xe5ca, 0xFF059669, [l] { handleRollCallAction(l); }},
        {"Mark Absent", "markAbsentAction", 0xe5cd, 0xFFDC2626, [l] { showAbsentChoices(l); }},
        {"Add Note", "addNoteAction", 0xe89c, 0xFF1E40AF, [l] { addNotesInManagement(l); }},
        {"Sign Out", "signOutAction", 0xe9ba, 0xFFD97706, [l] { fireAndForget(signOutAtOfficeInManagement(l), QStringLiteral("sign out")); }},
        {"View Marks", "viewMarksAction", 0xead5, 0xFF1E40AF, [] { go(QStringLiteral("/MarksPage")); }},
        {"Contact Parents", "contactParentsAction", 0xe0cd, 0xFF3279B6,
         [l] { fireAndForget(contactParentsInManagement(l), QStringLiteral("contact parents")); }},
    };
    auto *grid = new QGridLayout;
    grid->setSpacing(8);
    // Three tiles to a row: i / 3 is the row and i % 3 the column. View Marks, at index 4, lands
    // in row 1, column 1, which is the middle of the second row.
    for (int i = 0; i < int(std::size(tiles)); ++i) {
        // Copied out of the array, which is gone when the constructor returns, long before a tile
        // is pressed.
        const std::function<void()> run = tiles[i].run;
        grid->addWidget(actionTile(QString::fromUtf8(tiles[i].label), tiles[i].icon, tiles[i].colour,
                                   QString::fromLatin1(tiles[i].name), [run] { closeSheetThen(run); }),
                        i / 3, i % 3);
    }
    col->addLayout(grid);

    // Secondary actions.
    auto *secondary = new QWidget;
    secondary->setObjectName(QStringLiteral("secondaryActions"));
    auto *flow = new KFlowLayout(secondary, 8, 8);
    auto add = [&](const char *label, const char *objectName, char16_t icon, quint32 colour, std::function<void()> run) {
        flow->addWidget(secondaryChip(QString::fromUtf8(label), icon, colour, QString::fromLatin1(objectName), std::move(run)));
    };
    // Wraps an action so that the sheet goes first. Replace Photo is added without it: that action
    // closes the sheet itself once its prologue has passed, so after a refusal the sheet is still
    // there.
    auto closing = [](std::function<void()> run) { return [run] { closeSheetThen(run); }; };
    add("Demerits", "demeritsChip", 0xe15d, kBlue, closing([l] { fireAndForget(addDemeritInManagement(l), QStringLiteral("demerit")); }));
    add("Merits", "meritsChip", 0xe83a, kBlue, closing([l] { fireAndForget(addMeritInManagement(l), QStringLiteral("merit")); }));
    add("Permission Slip", "permissionSlipChip", 0xe860, kBlue, closing([l] { permissionSlipInManagement(l); }));
    // When the rules do not offer it, the chip is left out altogether and the ones after it move
    // up.
    if (Rules::offersBackAtSchool(l))
        add("Back At School", "backAtSchoolChip", 0xe31b, kBlue, closing([l] { backAtSchoolInManagement(l); }));
    add("Replace Photo", "replacePhotoChip", 0xe3f4, kBlue, [l] { replacePhotoInManagement(l); });
    add("Edit Details", "editDetailsChip", 0xe3c9, kBlue, closing([l] { editDetailsInManagement(l); }));
    add("Quick Link Parent", "quickLinkParentChip", 0xe157, kBlue, closing([l] { quickLinkParentInManagement(l); }));
    add("Activate Learner", "activateLearnerChip", 0xe7fe, kBlue, closing([l] { activateLearnerInManagement(l); }));
    // The first of up to three steps: this question, then the choice of a class when none is held,
    // then a confirmation that names the class. The removal is sent from the last of them.
    add("Remove Learner", "removeLearnerChip", 0xe15c, 0xFFB91C1C, closing([l] {
            fireAndForget(KPopup::popUpDecision(QStringLiteral("Are you sure you want to remove this learner from your class?"),
                                                [l] {
                                                    // The question closes first: the removal opens dialogs of its own.
                                                    if (Navigator::instance().isOverlayOpen())
                                                        KPopup::closeTop();
                                                    fireAndForget(removeLearnerInManagement(l), QStringLiteral("remove"));
                                                }),
                          QStringLiteral("remove question"));
        }));
    add("Enroll Face Photo", "enrollFacePhotoChip", 0xe87c, kBlue, closing([l] { enrollFaceFromPhoto(l); }));
    add("Enroll Face Camera", "enrollFaceCameraChip", 0xe3b0, kBlue, closing([l] { enrollFaceFromCamera(l); }));
    col->addWidget(secondary);

    // The week's activity.
    col->addWidget(text(QStringLiteral("RECENT ACTIVITY"), 11, 0xFF475569, 700));
    auto *history = new QWidget;
    history->setObjectName(QStringLiteral("statusHistory"));
    m_historyColumn = new QVBoxLayout(history);
    m_historyColumn->setContentsMargins(0, 0, 0, 0);
    col->addWidget(history);
    col->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    auto *profile = ClassroomUi::button(QStringLiteral("View full profile"), QStringLiteral("viewFullProfile"),
                                        QColor::fromRgba(kBlue), [l] {
                                            // Goes on directly, without the pause of
                                            // closeSheetThen. The button lies outside the scroll
                                            // area, so it stays in sight however long the content
                                            // is.
                                            KPopup::closeTop();
                                            viewLearnerDetailsInManagement(l);
                                        });
    profile->setMinimumHeight(46);
    outer->addWidget(profile);

    // Draws the column in its blank state first. With an id, loadHistory then replaces that with
    // the loading line and later with the result; a learner without an id has nothing to ask for
    // and keeps the blank one.
    showHistory();
    if (!m_learner.id.isEmpty())
        fireAndForget(loadHistory(), QStringLiteral("learner activity"));
}

// Reads the week once for each view. m_loading turns away a second call while the first is out,
// and m_loaded any later one. m_loaded is set after a failure too, so a week that could not be
// read is asked for again when the sheet is next opened, not by another call.
QCoro::Task<> LearnerSheetView::loadHistory() {
    QPointer<LearnerSheetView> alive(this);
    if (m_loaded || m_loading)
        co_return;
    m_loading = true;
    showHistory();
    const LearnerSheetRules::Week week = LearnerSheetRules::weekOf(Clock::now().date());
    // Taken before the request goes out, because it is compared with the state found after the
    // answer. Taken after the wait, it would match whatever school or user is there by then.
    const SentFor askedFor = SentFor::now();
    const auto reply = co_await ClassService::fetchDailyActivitiesRange(m_learner.id, week.start, week.end);
    if (!alive)
        co_return;
    // Answered once another school was chosen or someone else signed in: the last school's
    // learner's week is not shown there.
    const bool kept = reply && askedFor.stillHere();
    // A reply without a value, or one that came too late, empties the list and counts as failed. A
    // reply with an empty list is a success: the week had no activity. showHistory needs the two
    // told apart, as it words them differently.
    m_entries = kept ? *reply : QList<DailyActivitiesModel>();
    m_historyFailed = !kept;
    m_loaded = true;
    m_loading = false;
    showHistory();
}

// Draws the column from the members alone, so it can be called at any stage. m_loading is looked
// at first, then whether there are entries; m_loaded and m_historyFailed choose the wording when
// there are none. Change the members first and call this after.
void LearnerSheetView::showHistory() {
    using namespace learner_sheet_detail;
    // Emptied each time, since the column is drawn up to three times for one sheet: blank, loading
    // and with the result. Without this the loading line would stay above the entries.
    LayoutReset::clear(m_historyColumn);
    if (m_loading) {
        QLabel *spin = text(QStringLiteral("Loading…"), 11, 0xFF1E40AF);
        spin->setObjectName(QStringLiteral("historyLoading"));
        m_historyColumn->addWidget(spin);
        return;
    }
    if (m_entries.isEmpty()) {
        const QString none = m_historyFailed ? QStringLiteral("This week's activity could not be loaded")
                                             : QStringLiteral("No activity records this week");
        // Before the answer the label is blank and gets no box: neither "could not be loaded" nor
        // "no activity" would be true yet.
        QLabel *empty = text(m_loaded ? none : QString(), 12, 0xFF475569);
        empty->setObjectName(QStringLiteral("historyEmpty"));
        if (m_loaded)
            empty->setStyleSheet(empty->styleSheet() + QStringLiteral("background:#F1F5F9;border-radius:10px;padding:12px;"));
        m_historyColumn->addWidget(empty);
        return;
    }
    // Shows the first entries of the reply in the order they came, at most kTimelineEntries of
    // them. A shorter list is shown whole; the smaller of the two numbers keeps the index inside
    // the list.
    for (int i = 0; i < std::min<int>(int(m_entries.size()), LearnerSheetRules::kTimelineEntries); ++i) {
        const DailyActivitiesModel &a = m_entries[i];
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("historyEntry%1").arg(i));
        auto *rl = new QHBoxLayout(row);
        rl->setContentsMargins(0, 0, 0, 0);
        auto *dot = new QFrame;
        dot->setFixedSize(16, 16);
        dot->setStyleSheet(QStringLiteral("border:3px solid %1;border-radius:8px;background:white;").arg(hex(LearnerSheetRules::activityDotColor(a))));
        rl->addWidget(dot, 0, Qt::AlignTop);
        auto *card = new QWidget;
        card->setAttribute(Qt::WA_StyledBackground);
        card->setStyleSheet(QStringLiteral("background:#F8FAFC;border-radius:10px;"));
        auto *cl = new QVBoxLayout(card);
        QLabel *when = text(LearnerSheetRules::activityTimeLabel(a), 10, 0xFF64748B, 600);
        when->setObjectName(QStringLiteral("historyTime"));
        cl->addWidget(when);
        QLabel *what = text(LearnerSheetRules::activityText(a), 12);
        what->setObjectName(QStringLiteral("historyText"));
        cl->addWidget(what);
        rl->addWidget(card, 1);
        m_historyColumn->addWidget(row);
    }
}

// ---- attendance actions -----------------------------------------------------------------------------

void LearnerSheet::showAbsentChoices(const LearnersModal &l) {
    using namespace learner_sheet_detail;
    // No prologue is run here, as nothing is marked yet. Each of the two answers runs its own once
    // it is chosen.
    const QString question = QStringLiteral("Mark ") + LearnerManagementStatusOps::learnerDisplayName(l) + QStringLiteral(" absent");
    askSheet(question, QStringLiteral("absentChoices"),
             {{QStringLiteral("Absent with a reason"), QStringLiteral("absentWithReasonButton"), 0xFF1E40AF,
               [l] { fireAndForget(absentWithReasonInManagement(l), QStringLiteral("absent with reason")); }},
              {QStringLiteral("Absent without a reason"), QStringLiteral("absentWithoutReasonButton"), 0xFF991B1B,
               [l] { absentWithoutReasonInManagement(l); }}});
}

// The prologue comes first, and when it says no, no form is made. The learner is then copied into
// the coroutine, so the caller's reference need not last while the form is open.
void LearnerSheet::absentWithoutReasonInManagement(const LearnersModal &l) {
    if (!LearnerSheetActions::prologue(l, QStringLiteral("Marking learner absent without reason: learner ") + l.id))
        return;
    fireAndForget(learner_sheet_detail::openAttendanceForm(l, SheetAttendanceForm::Kind::AbsentWithoutReason),
                  QStringLiteral("absent form"));
}

// Takes the learner by value, as the other coroutines here do: a reference could point to
// something already gone when the coroutine resumes after a wait.
QCoro::Task<> LearnerSheet::absentWithReasonInManagement(LearnersModal l) {
    if (!LearnerSheetActions::prologue(l, QStringLiteral("Marking learner absent with reason: learner ") + l.id))
        co_return;
    co_await learner_sheet_detail::openAttendanceForm(l, SheetAttendanceForm::Kind::AbsentWithReason);
}

// One tile with two outcomes. On the MarkPresent road the learner is marked at once, without a
// question; on any other the user is asked whether the learner is back or late.
void LearnerSheet::handleRollCallAction(const LearnersModal &l) {
    LearnersModal learner = l;
    if (LearnerSheetActions::rollCallRoad(learner) == LearnerSheetActions::RollCallRoad::MarkPresent)
        LearnerSheetActions::markPresent(learner);
    else
        backInClassInManagement(learner);
}

void LearnerSheet::backInClassInManagement(const LearnersModal &l) {
    using namespace learner_sheet_detail;
    if (!Actions::prologue(l, QStringLiteral("Marking learner back in class: learner ") + l.id, true))
        return;
    askSheet(QStringLiteral("How should this learner be marked?"), QStringLiteral("backInClassQuestion"),
             {{QStringLiteral("Back In Class"), QStringLiteral("backInClassButton"), 0xFF1E40AF,
               [l] { fireAndForget(Actions::markBack(l, Actions::BackKind::BackInClass), QStringLiteral("back in class")); }},
              {QStringLiteral("Late For Class"), QStringLiteral("lateForClassButton"), 0xFFF59E0B, [l] {
                   // Both are started here and neither waits for the other. The marking as late
                   // does not depend on the demerit dialog being filled in: closing that dialog
                   // leaves the mark as it is.
                   fireAndForget(Actions::markBack(l, Actions::BackKind::LateForClass), QStringLiteral("late for class"));
                   fireAndForget(addDemeritInManagement(l), QStringLiteral("late demerit"));
               }}});
}

void LearnerSheet::backAtSchoolInManagement(const LearnersModal &l) {
    using namespace learner_sheet_detail;
    if (!Actions::prologue(l, QStringLiteral("Marking learner back at school: learner ") + l.id))
        return;
    // With a permission slip running, the return is marked at once and the question about
    // discipline is left out. Otherwise the answer chooses the BackKind, and Yes starts a demerit
    // besides the marking.
    if (l.isPermissionSlipOngoing == true) {
        fireAndForget(Actions::markBack(l, Actions::BackKind::AfterPermissionSlip), QStringLiteral("back at school"));
        return;
    }
    askSheet(QStringLiteral("Should this learner be disciplined?"), QStringLiteral("disciplineQuestion"),
             {{QStringLiteral("Not Needed"), QStringLiteral("notNeededButton"), 0xFF9E9E9E,
               [l] { fireAndForget(Actions::markBack(l, Actions::BackKind::NoDiscipline), QStringLiteral("back at school")); }},
              {QStringLiteral("Yes"), QStringLiteral("disciplineYesButton"), 0xFF059669, [l] {
                   fireAndForget(Actions::markBack(l, Actions::BackKind::WithDiscipline), QStringLiteral("back at school"));
                   fireAndForget(addDemeritInManagement(l), QStringLiteral("discipline demerit"));
               }}});
}

QCoro::Task<> LearnerSheet::signOutAtOfficeInManagement(LearnersModal l) {
    if (!LearnerSheetActions::prologue(l, QStringLiteral("Signing learner out at office: learner ") + l.id))
        co_return;
    co_await learner_sheet_detail::openAttendanceForm(l, SheetAttendanceForm::Kind::SignOutAtOffice);
}

void LearnerSheet::permissionSlipInManagement(const LearnersModal &l) {
    Console::line(QStringLiteral("🎯 LEARNER MANAGEMENT: Creating permission slip"));
    Console::line(QStringLiteral("   - Learner ID: ") + l.id);
    // This action has a check of its own in place of the prologue. It returns what to tell the
    // user, and no value means that the form may open.
    if (const auto refusal = LearnerSheetActions::permissionSlipRefusal(l)) {
        LearnerSheetActions::showRefusal(*refusal);
        return;
    }
    auto *form = new PermissionSlipForm(l);
    DialogStaticOptions o;
    o.widthShare = 0.9;
    o.heightShare = 0.8;
    KTextStyle title;
    title.color = QColor(0x32, 0x79, 0xB6);
    title.size = 20;
    title.weight = 700;
    o.titleTextStyle = title;
    fireAndForget(KPopup::popUp(QStringLiteral("Permission Slip - ") + l.fullName, {form}, o), QStringLiteral("permission slip"));
}

// ---- record actions --------------------------------------------------------------------------------

QCoro::Task<> LearnerSheet::addDemeritInManagement(LearnersModal l, QString defaultNotes) {
    co_await learner_sheet_detail::demerit(l, defaultNotes, false);
}

QCoro::Task<> LearnerSheet::addMeritInManagement(LearnersModal l) {
    const QString noNotes;
    co_await learner_sheet_detail::demerit(l, noNotes, true);
}

void LearnerSheet::addNotesInManagement(const LearnersModal &l) {
    if (!LearnerSheetActions::prologue(l, QStringLiteral("Adding notes for: learner ") + l.id))
        return;
    // The selection here is a list, so the one learner goes in as a list of one. It replaces what
    // was selected before, and has to be set ahead of the navigation.
    if (auto *c = learner_sheet_detail::classes())
        c->selectedLearners.set({l});
    learner_sheet_detail::go(QStringLiteral("/addNotesPage"));
}

QCoro::Task<> LearnerSheet::contactParentsInManagement(LearnersModal l) {
    if (!LearnerSheetActions::prologue(l, QStringLiteral("Contacting parents for: learner ") + l.id))
        co_return;
    const QPointer<QWidget> page = Navigator::instance().currentPage();
    // Stays without a value when no class controller is registered, which is then told to the user
    // like a failed read. An empty list is a real answer and goes on to the popup.
    std::optional<QList<ParentsDetailsModel>> parents;
    if (auto *c = learner_sheet_detail::classes())
        parents = co_await c->loadParentsList(l.id);
    if (Navigator::instance().currentPage() != page) // left while they were read: not over another page
        co_return;
    if (!parents) {
        // Not "No parents linked": whether the learner has any is not known.
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Could not load the parents. Please try again."));
        co_return;
    }
    const QList<QWidget *> kids{LearnerDialog::contactParentsContent(*parents)};
    const QString title = QStringLiteral("Contact Parents");
    co_await KPopup::popUp(title, kids);
}

void LearnerSheet::viewLearnerDetailsInManagement(const LearnersModal &l) {
    Console::line(QStringLiteral("🎯 LEARNER MANAGEMENT: Viewing details for: learner ") + l.id);
    // Set here too, although opening the sheet has done it: this way the call does not depend on
    // the sheet having been opened for the same learner.
    if (auto *c = learner_sheet_detail::classes())
        c->selectedLearner.set(l);
    learner_sheet_detail::go(QStringLiteral("/LearnerInfo"));
}

void LearnerSheet::editDetailsInManagement(const LearnersModal &l) {
    // The learner to edit is handed over on LearnerController, while the notes and the profile use
    // ClassController. Setting the wrong one would leave the earlier learner selected for the
    // edit.
    if (auto *learners = Di::tryFind<LearnerController>())
        learners->selectedLearner.set(l);
    learner_sheet_detail::go(QStringLiteral("/admin/edit-learner-full"));
}

void LearnerSheet::enrollFaceFromCamera(const LearnersModal &l) {
    // Ends here, before the camera screen is opened, when the learner has no id that can be used
    // for a face.
    if (!LearnerSheetActions::faceLearnerId(l))
        return;
    const QString name = LearnerManagementStatusOps::learnerDisplayName(l);
    learner_sheet_detail::push([name] { return new LiveFaceEnrollScreen(name); }, QStringLiteral("live face enrolment"));
}

void LearnerSheet::enrollFaceFromPhoto(const LearnersModal &l) {
    fireAndForget(LearnerSheetActions::enrollFaceFromPhoto(l), QStringLiteral("face enrolment"));
}

QCoro::Task<> LearnerSheet::removeLearnerInManagement(LearnersModal l) {
    if (!LearnerSheetActions::checkRemoval(l))
        co_return;
    // With a class held, that is the one the learner is removed from, and the learner's classes
    // are not read. Without one, the classes are offered. Both ways end in
    // confirmAndRemoveFromClass, so the question is asked in either case.
    if (const auto held = LearnerSheetActions::heldClass()) {
        confirmAndRemoveFromClass(l, held->id, held->name);
        co_return;
    }
    co_await learner_sheet_detail::showRemovalChoices(l);
}

void LearnerSheet::confirmAndRemoveFromClass(const LearnersModal &l, const QString &classId, const QString &className) {
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("confirmRemoval"));
    auto *col = new QVBoxLayout(w);
    QLabel *question = ClassroomUi::label(LearnerSheetActions::removalQuestion(l, className), 13);
    question->setObjectName(QStringLiteral("removalQuestion"));
    question->setWordWrap(true);
    col->addWidget(question);
    auto *row = new QHBoxLayout;
    row->addWidget(ClassroomUi::button(QStringLiteral("Cancel"), QStringLiteral("removalCancel"), QColor(0x64, 0x74, 0x8B),
                                       [] { KPopup::closeTop(); }));
    // The learner, the class id and the name are captured as copies, since the parameters are
    // references and the button is pressed after this function has returned.
    row->addWidget(ClassroomUi::button(QStringLiteral("Remove"), QStringLiteral("removalConfirm"), QColor(0xDC, 0x26, 0x26), [l, classId, className] {
        // Closed before the request is sent: the button is gone, so a second click cannot send the
        // removal twice, and what the removal shows does not lie under this question.
        KPopup::closeTop();
        fireAndForget(LearnerSheetActions::removeFromClass(l, classId, className), QStringLiteral("remove from class"));
    }));
    col->addLayout(row);
    fireAndForget(KPopup::popUp(QStringLiteral("Confirm Removal"), {w}), QStringLiteral("confirm removal"));
}

void LearnerSheet::activateLearnerInManagement(const LearnersModal &l) {
    if (!LearnerSheetActions::prologue(l, QStringLiteral("Activating learner: learner ") + l.id))
        return;
    const QString title = QStringLiteral("Scan to Activate ") + l.fullName;
    learner_sheet_detail::push([title] { return new QRScanner(title, false); }, QStringLiteral("activate learner"));
}

void LearnerSheet::quickLinkParentInManagement(const LearnersModal &l) {
    if (!LearnerSheetActions::prologue(l, QStringLiteral("Quick linking parent for: learner ") + l.id))
        return;
    const QString title = QStringLiteral("Scan Parent QR Code for ") + l.fullName;
    learner_sheet_detail::push([title] { return new QRScanner(title, false); }, QStringLiteral("quick link parent"));
}

void LearnerSheet::replacePhotoInManagement(const LearnersModal &l) {
    if (!LearnerSheetActions::prologue(l, QStringLiteral("Replacing photo for: learner ") + l.id))
        return;
    // Closed after the prologue has agreed, not before. The learner then travels with the route
    // itself, so no controller's selection is touched.
    KPopup::closeTop();
    learner_sheet_detail::go(QStringLiteral("/EditLearner"), RouteArgs::of(l));
}

// ---- attendance forms -------------------------------------------------------------------------------

SheetAttendanceForm::SheetAttendanceForm(LearnersModal learner, Kind kind, QWidget *parent)
    : QWidget(parent), m_learner(std::move(learner)), m_kind(kind), m_texts(LearnerSheetActions::SignOutTexts::current()) {
    using namespace learner_sheet_detail;
    // One class for three kinds of form. Period, day and the confirm button are in all of them;
    // the two dated kinds add the dates and the reason, and the sign-out a title. In the form
    // without a reason the date fields and the reason list are not made, so code that uses them
    // has to look at the kind or test for null first.
    setObjectName(kind == Kind::AbsentWithoutReason ? QStringLiteral("sheetAbsentWithoutReasonForm")
                  : kind == Kind::AbsentWithReason  ? QStringLiteral("sheetAbsentWithReasonForm")
                                                    : QStringLiteral("signOutAtOfficeForm"));
    auto *col = new QVBoxLayout(this);
    if (kind == Kind::SignOutAtOffice) {
        QLabel *title = text(m_texts.title + QStringLiteral(" - ") + m_learner.fullName, 15, 0xFF0F172A, 600);
        title->setObjectName(QStringLiteral("signOutTitle"));
        title->setWordWrap(true);
        col->addWidget(title);
    }
    // The value stays empty until something is picked, and firstEmpty reads an empty value as "not
    // chosen". The list's own text is not used for that.
    m_period = new KDropDown(Actions::periodes(), [this](const QString &v) { m_periodValue = v; }, QString(), QStringLiteral("Periode"));
    m_period->setObjectName(QStringLiteral("periodDrop"));
    m_day = new KDropDown(Actions::days(), [this](const QString &v) { m_dayValue = v; }, QString(), QStringLiteral("Day"));
    m_day->setObjectName(QStringLiteral("dayDrop"));
    col->addWidget(m_period);
    col->addWidget(m_day);
    if (kind != Kind::AbsentWithoutReason) {
        // Both dates begin at today, so an absence of one day needs no picking. m_startBound holds
        // the same day as a date; it is what the end picker is given.
        m_startDate = m_endDate = Actions::todayText();
        m_startBound = Clock::now().date();
        QLabel *hint = text(kind == Kind::SignOutAtOffice ? m_texts.hint
                                                          : QStringLiteral("Please include the dates, explanation for any absences of students."),
                            12, 0xFF475569);
        hint->setWordWrap(true);
        col->addWidget(hint);
        auto *dates = new QHBoxLayout;
        m_startField = pickerField(QStringLiteral("Start Date"), QStringLiteral("startDateField"),
                                   [this] { fireAndForget(pickStartDate(), QStringLiteral("start date")); });
        m_endField = pickerField(QStringLiteral("End Date"), QStringLiteral("endDateField"),
                                 [this] { fireAndForget(pickEndDate(), QStringLiteral("end date")); });
        dates->addWidget(captioned(QStringLiteral("Start Date"), m_startField));
        dates->addWidget(captioned(QStringLiteral("End Date"), m_endField));
        col->addLayout(dates);
        showDates();
        // The reason chosen is not kept in this form: confirm reads it from SaSamsController's
        // selectedReason. That is also why chooseReason has no member to set.
        m_reasonDrop = AbsentReasonDrop::make();
        col->addWidget(m_reasonDrop);
        AbsentReasonDrop::addFailedLine(col);
    }
    const QString confirmText = kind == Kind::SignOutAtOffice ? m_texts.confirm : QStringLiteral("Add");
    QPushButton *confirmButton = ClassroomUi::button(confirmText, QStringLiteral("attendanceConfirm"), QColor(0x1E, 0x40, 0xAF), [this] { confirm(); });
    m_sending.showOn(confirmButton);
    col->addWidget(confirmButton);
}

void SheetAttendanceForm::showDates() {
    if (m_startField)
        learner_sheet_detail::showPicked(m_startField, m_startDate);
    if (m_endField)
        learner_sheet_detail::showPicked(m_endField, m_endDate);
}

void SheetAttendanceForm::chooseReason(const QString &reason) { AbsentReasonDrop::choose(reason); }

// Finds the field to send the user to after a refusal: the first without a value, in the order
// they stand on screen, or null when all are filled. With period and day chosen, a new start
// picked and no reason, it returns the end date, which that pick has emptied, and not the reason.
// The reason comes in as a parameter because the form does not hold it.
QWidget *SheetAttendanceForm::firstEmpty(const QString &reason) const {
    if (m_periodValue.isEmpty())
        return m_period;
    if (m_dayValue.isEmpty())
        return m_day;
    if (m_kind == Kind::AbsentWithoutReason)
        return nullptr;
    if (m_startDate.isEmpty())
        return m_startField;
    // The cast gives both sides of the choice one type, as a button and a drop-down are different
    // classes. The reason is looked at once there is an end date.
    return m_endDate.isEmpty() ? static_cast<QWidget *>(m_endField) : reason.isEmpty() ? m_reasonDrop : nullptr;
}

QCoro::Task<> SheetAttendanceForm::pickStartDate() {
    QPointer<SheetAttendanceForm> alive(this);
    const std::optional<QDate> picked = co_await KTextField::selectDateTime();
    // A picker closed without a date gives no value, and the form keeps the dates it had. The form
    // itself may have been closed during the wait, so it is tested before any member is touched.
    if (!alive || !picked)
        co_return;
    // The old end may lie before the new start: with the start moved from 5 to 9 March, an end on
    // 6 March would run backwards. It is emptied, and the user picks it anew.
    m_endDate.clear();
    m_startBound = *picked;
    m_startDate = picked->toString(QStringLiteral("yyyy-MM-dd"));
    m_startField->setAccessibleDescription(QString()); // a refusal of an empty start is said until one is picked
    Console::line(QStringLiteral("Start Date Changed: ") + m_startDate);
    showDates();
}

QCoro::Task<> SheetAttendanceForm::pickEndDate() {
    QPointer<SheetAttendanceForm> alive(this);
    // The start day goes along to the picker. m_startBound is today until a start is picked and
    // follows each new one, so it matches the start shown in the form.
    const QDate first = m_startBound;
    const std::optional<QDate> picked = co_await KTextField::selectDateTime(first);
    if (!alive || !picked)
        co_return;
    m_endDate = picked->toString(QStringLiteral("yyyy-MM-dd"));
    m_endField->setAccessibleDescription(QString());
    Console::line(QStringLiteral("End Date Changed: ") + m_endDate);
    showDates();
}

void SheetAttendanceForm::confirm() {
    namespace Actions = LearnerSheetActions;
    // Looked at before the school: while a send is out, sendFromForm decides when the form closes,
    // also when the school has changed in the meantime.
    if (m_sending.running())
        return;
    // The form was opened for a learner of another school than the one chosen now. It closes
    // without sending, as the entry would otherwise go to the wrong school.
    if (!m_openedFor.unchanged()) {
        KitModal::close(this);
        return;
    }
    const QPointer<QWidget> self(this);
    if (m_kind == Kind::AbsentWithoutReason) {
        // The check returns the message to show, or nothing when the form can go. After a refusal
        // the focus moves to the first empty field and the form stays filled in.
        if (const auto problem = Actions::checkAbsentWithoutReason(m_periodValue, m_dayValue)) {
            TopSnackBar::warning(QStringLiteral("Validation Error"), *problem);
            KitKeyboard::toRefusedField(firstEmpty(QString()), *problem);
            return;
        }
        // Started before the send is created, because a QCoro task begins to run as soon as it is
        // made. From here on another press ends at the test above, until sendFromForm ends the
        // run.
        std::optional<WriteInFlight::Run> run = m_sending.start();
        fireAndForget(learner_sheet_detail::sendFromForm(self, Actions::absentWithoutReason(m_learner, m_periodValue, m_dayValue), std::move(*run), m_openedFor),
                      QStringLiteral("absent"));
        return;
    }
    auto *reasons = Di::tryFind<SaSamsController>();
    // A missing controller and a list in which nothing was chosen come to the same: no reason, and
    // so an empty text for the check.
    const std::optional<SasamsAbsentReasonsModel> reason = reasons ? reasons->selectedReason.get() : std::nullopt;
    const QString reasonText = reason ? reason->reason : QString();
    // Must stay ahead of both sends: they take `*reason`, which has a value only if an empty
    // reason text has been turned away here.
    if (const auto problem = Actions::checkDatedForm(m_periodValue, m_dayValue, m_startDate, m_endDate, reasonText)) {
        TopSnackBar::warning(QStringLiteral("Validation Error"), *problem);
        KitKeyboard::toRefusedField(firstEmpty(reasonText), *problem);
        return;
    }
    std::optional<WriteInFlight::Run> run = m_sending.start();
    // The form without a reason has returned above, so what is left for the else is the sign-out.
    // A further kind would land there as well. The sign-out passes m_texts along, the same texts
    // its title and button were made from.
    if (m_kind == Kind::AbsentWithReason)
        fireAndForget(learner_sheet_detail::sendFromForm(
                          self, Actions::absentWithReason(m_learner, m_periodValue, m_dayValue, m_startDate, m_endDate, *reason), std::move(*run),
                          m_openedFor),
                      QStringLiteral("absent"));
    else
        fireAndForget(learner_sheet_detail::sendFromForm(
                          self, Actions::signOutAtOffice(m_learner, m_periodValue, m_dayValue, m_startDate, m_endDate, *reason, m_texts),
                          std::move(*run), m_openedFor),
                      QStringLiteral("sign out"));
}

// ---- permission slip ------------------------------------------------------------------------------

PermissionSlipForm::PermissionSlipForm(LearnersModal learner, QWidget *parent)
    : QWidget(parent), m_learner(std::move(learner)), m_start(Clock::now().time()), m_end(Clock::now().time()) {
    using namespace learner_sheet_detail;
    setObjectName(QStringLiteral("permissionSlipForm"));
    auto *col = new QVBoxLayout(this);
    // Fields, boxes and dividers are added to the column in the order these helpers are called, so
    // the calls further down set the order on screen.
    auto field = [&](const QString &label, const QString &name) {
        auto *f = new QLineEdit;
        f->setObjectName(name);
        f->setPlaceholderText(label);
        f->setAccessibleName(label);
        KitText::keepOneLine(f); // a pasted line break would reach the parents' message
        // Enter in Reason goes on to Where, and in Where presses Add.
        QObject::connect(f, &QLineEdit::returnPressed, f, [f] { KitKeyboard::submitFrom(f); });
        col->addWidget(f);
        return f;
    };
    auto box = [&](const QString &choice) {
        auto *b = new QCheckBox(choice);
        // Spaces are taken out for the object name: "Need To Go" becomes "slipChoice_NeedToGo".
        // The text on the box keeps them, and refreshBoxes compares with that text.
        b->setObjectName(QStringLiteral("slipChoice_") + QString(choice).remove(QLatin1Char(' ')));
        b->setAccessibleName(choice);
        // Connected to clicked and not to toggled. refreshBoxes sets the boxes from code, which
        // sends toggled but not clicked; with toggled, each refresh would call tick again.
        connect(b, &QCheckBox::clicked, this, [this, choice] { tick(choice); });
        m_boxes << b;
        col->addWidget(b);
    };
    auto divider = [&] {
        auto *line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        line->setStyleSheet(QStringLiteral("color:#E2E8F0;"));
        col->addWidget(line);
    };
    m_reason = field(QStringLiteral("Reason"), QStringLiteral("slipReason"));
    box(QStringLiteral("Need To Go"));
    divider();
    m_where = field(QStringLiteral("Where"), QStringLiteral("slipWhere"));
    for (const char *c : {"Bathroom", "Office", "To Teacher"})
        box(QString::fromLatin1(c));
    divider();
    col->addWidget(text(QStringLiteral("Time (Optional)"), 13, 0xFF0F172A, 700));
    auto *times = new QHBoxLayout;
    m_startField = pickerField(QStringLiteral("Start Time"), QStringLiteral("slipStartTime"),
                               [this] { fireAndForget(pickTime(true), QStringLiteral("start time")); });
    m_endField = pickerField(QStringLiteral("End Time"), QStringLiteral("slipEndTime"),
                             [this] { fireAndForget(pickTime(false), QStringLiteral("end time")); });
    showPicked(m_startField, Formatters::formatTimeOfDay(m_start));
    showPicked(m_endField, Formatters::formatTimeOfDay(m_end));
    times->addWidget(captioned(QStringLiteral("Start Time"), m_startField));
    times->addWidget(captioned(QStringLiteral("End Time"), m_endField));
    col->addLayout(times);
    divider();
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ClassroomUi::button(QStringLiteral("Cancel"), QStringLiteral("slipCancel"), QColor(0x64, 0x74, 0x8B),
                                           [] { KPopup::closeTop(); }));
    QPushButton *addButton = ClassroomUi::button(QStringLiteral("Add"), QStringLiteral("slipAdd"), QColor(0x1E, 0x40, 0xAF), [this] { add(); });
    m_sending.showOn(addButton);
    KitKeyboard::setMainButton(addButton); // Enter in Reason goes on to Where, Enter in Where adds
    buttons->addWidget(addButton);
    col->addLayout(buttons);
    // Escape, the close icon or a click outside ask before the reason and place typed go (Cancel is meant).
    UnsavedInput::watchFields(this, {m_reason, m_where}, [this] { return m_sending.running(); });
}

// Keeps the value and the text on the button together. Setting m_start alone would send a time
// other than the one shown.
void PermissionSlipForm::setStartTime(const QTime &t) {
    m_start = t;
    learner_sheet_detail::showPicked(m_startField, Formatters::formatTimeOfDay(t));
}

void PermissionSlipForm::refreshBoxes() {
    // The boxes work as two groups, the reason and the place, with one choice remembered for each.
    // After Bathroom and then Office, m_whereChoice is "Office" and Bathroom is cleared, while
    // Need To Go stays as it was. A click on a box already ticked unticks it for a moment; tick
    // then stores the same choice and it is ticked again here.
    for (QCheckBox *b : m_boxes)
        b->setChecked(b->text() == m_reasonChoice || b->text() == m_whereChoice);
}

void PermissionSlipForm::tick(const QString &choice) {
    // A field filled by its box no longer says the refusal of it empty.
    if (choice == QLatin1String("Need To Go")) {
        // Writes over whatever was typed in the field. The text can still be changed by hand
        // afterwards.
        m_reason->setText(choice);
        m_reason->setAccessibleDescription(QString());
        m_reasonChoice = choice;
    } else {
        // Any choice other than "Need To Go" is taken for a place. A new place needs just its box,
        // but a second reason would need a case of its own here.
        m_where->setText(choice);
        m_where->setAccessibleDescription(QString());
        m_whereChoice = choice;
    }
    refreshBoxes();
}

QCoro::Task<> PermissionSlipForm::pickTime(bool start) {
    QPointer<PermissionSlipForm> alive(this);
    // The picker opens at the time the field shows. One coroutine serves both fields, and `start`
    // says which of them gets the result.
    const QTime initial = start ? m_start : m_end;
    const std::optional<QTime> picked = co_await KDatePickers::pickTime(initial);
    // Without a picked time, or when the form was closed during the wait, nothing is changed.
    if (!alive || !picked)
        co_return;
    if (start) {
        setStartTime(*picked);
    } else {
        m_end = *picked;
        learner_sheet_detail::showPicked(m_endField, Formatters::formatTimeOfDay(*picked));
    }
}

void PermissionSlipForm::add() {
    // The same order as in SheetAttendanceForm::confirm: a send under way first, then the school,
    // then the check, and the run started just before the request is made.
    if (m_sending.running())
        return;
    if (!m_openedFor.unchanged()) {
        KitModal::close(this);
        return;
    }
    // The fields are what is sent, not the boxes: a choice ticked and then typed over goes out as
    // typed. Trimmed, a field holding nothing but spaces counts as empty.
    const QString reason = m_reason->text().trimmed();
    const QString where = m_where->text().trimmed();
    if (const auto problem = LearnerSheetActions::checkPermissionSlip(reason, where)) {
        TopSnackBar::error(QStringLiteral("Error"), *problem);
        // When both are empty the focus goes to the reason, which stands first in the form. With a
        // reason given, the refusal is put to the place.
        KitKeyboard::toRefusedField(reason.isEmpty() ? m_reason : m_where, *problem);
        return;
    }
    std::optional<WriteInFlight::Run> run = m_sending.start();
    fireAndForget(learner_sheet_detail::sendFromForm(QPointer<QWidget>(this), LearnerSheetActions::processPermissionSlip(m_learner, reason, m_start, where),
                                                     std::move(*run), m_openedFor),
                  QStringLiteral("permission slip"));
}
