/*
 * Builds the dialog for one learner and carries out what its buttons ask for, from roll call marks
 * to contacting the parents. Opening it puts the learner on ClassController, where some buttons
 * look the learner up when pressed; others keep the copy or id they were built with. The late
 * demerit, the parents list and the absence forms first wait, and open nothing if the session or
 * page changed meanwhile. An absence form closes when it is submitted; if the send is not
 * confirmed, its entries go into one static slot, from which the next matching form takes them
 * back.
 */
#include "views/classroom/learner_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "controllers/channels/channel_controller.h"
#include "controllers/classroom/classroom_texts.h"
#include "controllers/classroom/contact_links.h"
#include "controllers/classroom/learner_actions.h"
#include "controllers/classroom/learner_status.h"
#include "controllers/forms/k_text_controller.h"
#include "controllers/identity/user_controller.h"
#include "controllers/learners/class_controller.h"
#include "controllers/learners/learner_controller.h"
#include "controllers/learners/sa_sams_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "core/settings.h"
#include "services/learners/school_directory.h"
#include "ui/navigator.h"
#include "utils/formatters.h"
#include "utils/gateway/sent_for.h"
#include "utils/k_toasties.h"
#include "utils/top_snack_bar.h"
#include "views/chat/chat_view_page.h"
#include "views/classroom/absent_reason_drop.h"
#include "views/classroom/class_permission_slip_form.h"
#include "views/classroom/classroom_ui.h"
#include "views/classroom/merit_dialog.h"
#include "views/classroom/roll_call_page.h"
#include "views/media/qr_scanner.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_keyboard.h"
#include "widgets/safe_image.h"
#include "widgets/style/material_icons.h"

namespace learner_dialog_detail {
using ClassroomTexts::tr;
// Null when no ClassController is registered, so callers test the result. Code that has waited
// calls it again instead of keeping the pointer from before the wait.
ClassController *classes() { return Di::tryFind<ClassController>(); }
// A flag that was never set counts as false. A learner whose `isPresent` is unset is therefore
// treated as not present.
bool on(const std::optional<bool> &f) { return f.value_or(false); }

// The learner whose dialog was opened last (its id is what the actions send).
LearnersModal current() {
    auto *c = classes();
    return c ? c->selectedLearner.get() : LearnersModal{};
}

// Starts the navigation without waiting for it; the route also serves as the label of the
// background task.
void go(const QString &route, Json args = {}) {
    fireAndForget(Navigator::instance().toNamed(route, RouteArgs(std::move(args))), route);
}

// Does nothing when no overlay is open, so it can be called twice in a row to close a question and
// the dialog beneath it, even if one of them has already gone.
void closeOverlay() {
    if (Navigator::instance().isOverlayOpen())
        KPopup::closeTop();
}

// Like the other coroutines here, this takes its argument by value. The coroutine keeps its own
// copy across the wait, while a reference could point at something destroyed by then.
QCoro::Task<> pushChat(ChatRoomModel room) {
    std::function<QWidget *()> build = [room] { return new ChatViewPage(room); };
    co_await Navigator::instance().push(build);
}

// Without a room nothing is opened, and nothing is said from here.
QCoro::Task<> chatWithLearner(LearnersModal learner) {
    const std::optional<ChatRoomModel> room = co_await LearnerActions::chatWithLearner(learner);
    if (room)
        co_await pushChat(*room);
}

// What an answer would open (the parents' numbers, a demerit or an absence form for the learner of
// that id) is not for the next user, nor for another school chosen meanwhile, whose learners may
// share the id: answered after a sign-out or a change of school, nothing opens and nothing is said.
bool movedOn(const SentFor &asked, const QString &what) {
    if (asked.stillHere())
        return false;
    Console::line(what + QStringLiteral(" answered after the school or user changed: not shown"));
    return true;
}

// Whether the page a form was asked from is no longer the one shown (the user went back or opened
// another page while its wait ran): the form is for that page's learner, not for whatever is shown.
bool leftPage(const QPointer<QWidget> &page) { return Navigator::instance().currentPage() != page; }

// Follows a "Late For Class" mark: loads the demerit types and, if there are any, opens the
// demerit dialog for this one learner. The mark itself was made by the caller, so leaving early
// here does not undo it.
QCoro::Task<> lateForClassDemerit(LearnersModal learner) {
    auto *c = classes();
    if (!c)
        co_return;
    // Session and page are noted before the first wait. Taken after it, they would describe
    // whatever is current by then, and the checks below could not notice a change.
    const SentFor asked = SentFor::now();
    const QPointer<QWidget> page = Navigator::instance().currentPage();
    const std::optional<QList<DisciplineModel>> read = co_await c->fetchDisciplineTypes(false, QStringLiteral(""));
    if (movedOn(asked, QStringLiteral("Late for class demerit")) || leftPage(page))
        co_return;
    if (!read) {
        // Not "no demerit types": the learner is marked late, but no demerit could be offered.
        KToasties::error(QStringLiteral("The demerit types could not be loaded: no demerit was added for being late."));
        co_return;
    }
    // An empty list is a real answer, unlike the failed read above: there is nothing to choose
    // from, so the dialog is skipped without a message.
    const QList<DisciplineModel> types = *read;
    if (types.isEmpty())
        co_return;
    // `isMerit` is shared state on the controller, so it is set before the dialog opens; an
    // earlier merit dialog may have left it true.
    if (auto *again = classes())
        again->isMerit.set(false);
    const QString name = learner.fullName;
    // The message uses the name copied before the dialog opened, so it stays right if another
    // learner is selected by the time the demerit is added.
    MeritDialog::voidAddMertis(QStringLiteral("Demerit"), {learner},
                               [name](const DisciplineModel &type, const QString &, const QList<QByteArray> &) {
                                   KToasties::successful(type.beskrywing + QStringLiteral(" added to ") + name);
                               });
}

QCoro::Task<> contactParents(QString learnerId) {
    const SentFor asked = SentFor::now();
    const QPointer<QWidget> page = Navigator::instance().currentPage();
    // Stays unset when there is no ClassController, which then counts as a failed load and not as
    // an empty list of parents.
    std::optional<QList<ParentsDetailsModel>> parents;
    if (auto *c = classes())
        parents = co_await c->loadParentsList(learnerId);
    if (movedOn(asked, QStringLiteral("Contact Parents")) || leftPage(page))
        co_return;
    if (!parents) {
        // Not "No parents linked": whether the learner has any is not known.
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Could not load the parents. Please try again."));
        co_return;
    }
    // Built only after all the early returns, so no widget without an owner is left behind when
    // nothing opens.
    const QList<QWidget *> kids{LearnerDialog::contactParentsContent(*parents)};
    DialogStaticOptions o;
    o.titleTextStyle = KTextStyle{QString(), ClassroomUi::kBrand, 22, 500};
    co_await KPopup::popUp(QStringLiteral("Contact Parents"), kids, o);
}

// Waits half a second, then loads the absence reasons before the form is built. One check after
// both waits covers a change during either of them.
QCoro::Task<> openReasonForm(QString learnerId) {
    const SentFor asked = SentFor::now();
    const QPointer<QWidget> page = Navigator::instance().currentPage();
    co_await Clock::delay(500);
    if (auto *reasons = Di::tryFind<SaSamsController>())
        co_await reasons->fetchSasamsAbsentReasonsDropdown();
    if (movedOn(asked, QStringLiteral("Absence form")) || leftPage(page))
        co_return;
    if (auto *c = classes()) {
        const QString today = Clock::now().date().toString(QStringLiteral("yyyy-MM-dd"));
        // Today is only the starting value. It has to be set before the form is constructed,
        // because the constructor may put back the dates of a kept absence, which would otherwise
        // be overwritten here.
        c->startDateController.setText(today);
        c->endDateController.setText(today);
    }
    co_await KPopup::kShowBottomSheet(new AbsenceForm(learnerId, true));
}

// The form without a reason has no dates and no reason list, so there is nothing to load; the
// pause still needs the check for a changed session or page.
QCoro::Task<> openPlainForm(QString learnerId) {
    const SentFor asked = SentFor::now();
    const QPointer<QWidget> page = Navigator::instance().currentPage();
    co_await Clock::delay(500);
    if (movedOn(asked, QStringLiteral("Absence form")) || leftPage(page))
        co_return;
    co_await KPopup::kShowBottomSheet(new AbsenceForm(learnerId, false));
}

// An absence the school did not confirm (refused, or no reply) is kept as it was filled in, for the
// next form of the same kind opened for the same learner by the same user at the same school.
struct KeptAbsence {
    // These ids together with `withReason` are the key that a later form has to match.
    QString userId, schoolId, learnerId;
    bool withReason = false;
    // What was filled in. `start` and `end` are yyyy-MM-dd texts and stay empty for an absence
    // without a reason.
    QString period, day, start, end;
};
// A single slot for the whole program: a second unconfirmed absence replaces the first, whichever
// learner it was for.
std::optional<KeptAbsence> &keptAbsence() {
    static std::optional<KeptAbsence> kept;
    return kept;
}
// Builds the key for the present user and school, with the entries left empty for the caller to
// fill. Without a UserController the user id is empty, and an entry kept like that is never handed
// out.
KeptAbsence absenceOf(const QString &learnerId, bool withReason) {
    auto *users = Di::tryFind<UserController>();
    return KeptAbsence{users ? users->sessionUser.get().id : QString(), SchoolDirectory::selectedSid(), learnerId, withReason, {}, {}, {}, {}};
}
// Hands the entry out once and empties the slot. On a mismatch the slot is left alone: an absence
// with a reason kept for learner 12 is not given to the form without a reason for learner 12, and
// still waits for the right one.
std::optional<KeptAbsence> takeKeptAbsence(const QString &learnerId, bool withReason) {
    std::optional<KeptAbsence> &kept = keptAbsence();
    const KeptAbsence now = absenceOf(learnerId, withReason);
    if (!kept || kept->userId.isEmpty() || kept->userId != now.userId || kept->schoolId != now.schoolId ||
        kept->learnerId != now.learnerId || kept->withReason != now.withReason)
        return std::nullopt;
    std::optional<KeptAbsence> out = std::move(kept);
    // Moving out of an optional leaves it holding a moved-from value, so it has to be emptied
    // explicitly.
    kept.reset();
    return out;
}
// `reason` must be set whenever `a.withReason` is, because it is dereferenced without a test. The
// key in `a` was filled before sending, so an absence that fails after a sign-out is still filed
// under the user who sent it.
QCoro::Task<> sendAbsence(KeptAbsence a, std::optional<SasamsAbsentReasonsModel> reason) {
    const bool recorded = a.withReason ? co_await LearnerActions::markAbsentWithReason(a.learnerId, a.period, a.day, a.start, a.end, *reason)
                                       : co_await LearnerActions::markAbsentWithoutReason(a.learnerId, a.period, a.day);
    if (!recorded)
        keptAbsence() = std::move(a);
}

QWidget *column(QList<QWidget *> children) {
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    for (QWidget *c : children)
        l->addWidget(c);
    return w;
}
// A date picked in a field puts right the refusal it said (its text is set, never typed).
void forgetRefusal(KTextField *field) {
    // Null is accepted because the callers pass the result of findChild straight in.
    if (field && field->editor())
        field->editor()->setAccessibleDescription(QString());
}
// A parent's picture: the generic person placeholder from its address (a setting), fitted in
// 100 by 120, with the app logo while it loads and when it cannot be had.
QWidget *parentPicture() {
    // Makes a new widget on each call, because the loading and the error state each need one of
    // their own.
    const auto logo = [] {
        return static_cast<QWidget *>(SafeImage::asset(QStringLiteral("assets/images/only_logo_trans.png"),
                                                       {.width = 100, .height = 120, .fit = Qt::KeepAspectRatio}));
    };
    SafeImageOptions o;
    o.width = 100;
    o.height = 120;
    o.fit = Qt::KeepAspectRatio;
    o.loadingBuilder = logo;
    o.errorBuilder = [logo](const QString &) { return logo(); };
    // The setting wins over the generated address, which is only the fallback.
    SafeImageView *picture = SafeImage::network(
        Settings::get(QStringLiteral("parent_placeholder_picture"), Formatters::userImageUrl(false, true)), o);
    picture->setObjectName(QStringLiteral("parentPicture"));
    picture->setFixedSize(100, 120);
    return picture;
}
} // namespace learner_dialog_detail

// The slot is static and outlives any dialog, so an absence kept by one test would otherwise turn
// up in the next.
void LearnerDialog::resetForTests() { learner_dialog_detail::keptAbsence().reset(); }

QString LearnerDialog::titleFor(const LearnersModal &l) {
    return l.fullName.isEmpty() ? QStringLiteral("Unknown Learner") : l.fullName;
}

// Twelve-hour clock with two-digit hours. Hour 0 and hour 12 both give remainder 0 and are shown
// as 12: 00:05 becomes "12:05 AM", 12:00 becomes "12:00 PM" and 13:07 becomes "01:07 PM". An
// invalid time reads "Unknown".
QString LearnerDialog::formatTime(const QDateTime &t) {
    if (!t.isValid())
        return QStringLiteral("Unknown");
    int h = t.time().hour() % 12;
    if (h == 0)
        h = 12;
    return QStringLiteral("%1:%2 %3")
        .arg(h, 2, 10, QLatin1Char('0'))
        .arg(t.time().minute(), 2, 10, QLatin1Char('0'))
        .arg(t.time().hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

// The first entry is the heading, which buildContent draws larger and bolder than the rest. The
// cases are told apart by the exact English status text, so a rewording in LearnerStatusOps has to
// be repeated here, or the learner falls through to the single-line case.
QStringList LearnerDialog::statusLines(const LearnersModal &l) {
    const QString status = LearnerStatusOps::getLearnerStatusText(l);
    if (status == QLatin1String("Permission Slip On Going"))
        return {QStringLiteral("Permission Slip"), l.description, l.assignedTeacher, QStringLiteral("Start : ") + formatTime(l.startTime)};
    if (status == QLatin1String("Absent"))
        return {status, l.absentReason};
    return {status};
}

// The learner is selected before the content is built, since several buttons ask for the selected
// learner only when they are pressed.
void LearnerDialog::showLearnerDialog(const LearnersModal &learner) {
    if (auto *c = learner_dialog_detail::classes())
        c->selectedLearner.set(learner);
    fireAndForget(KPopup::popUp(titleFor(learner), {buildContent(learner)}), QStringLiteral("learner dialog"));
}

QWidget *LearnerDialog::buildContent(const LearnersModal &learner) {
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("learnerDialog"));
    w->setMinimumSize(420, 460); // room for an opened section without scrolling at once
    auto *col = new QVBoxLayout(w);
    auto *header = new QHBoxLayout;
    auto *statusCol = new QVBoxLayout;
    statusCol->addWidget(ClassroomUi::badge(LearnerStatusOps::badgeColor(learner)), 0, Qt::AlignHCenter);
    const QStringList lines = statusLines(learner);
    for (int i = 0; i < lines.size(); ++i) {
        QLabel *line = ClassroomUi::label(lines[i], i == 0 ? 13 : 12, i == 0 ? QColor(0x21, 0x21, 0x21) : QColor(0x61, 0x61, 0x61),
                                          i == 0 ? 600 : 400);
        line->setObjectName(QStringLiteral("statusLine%1").arg(i));
        statusCol->addWidget(line, 0, Qt::AlignHCenter);
    }
    header->addLayout(statusCol, 1);
    auto *regCol = new QVBoxLayout;
    regCol->addWidget(ClassroomUi::label(QStringLiteral("Register Class"), 12, QColor(0x61, 0x61, 0x61), 600), 0, Qt::AlignHCenter);
    QLabel *reg = ClassroomUi::label(learner.regKlas, 13);
    reg->setObjectName(QStringLiteral("registerClass"));
    regCol->addWidget(reg, 0, Qt::AlignHCenter);
    header->addLayout(regCol, 1);
    col->addLayout(header);

    // Array order is screen order. The button lists are created here without an owner and get one
    // when the loop adds them to their section's body.
    struct Section {
        const char *title, *name;
        QList<QWidget *> buttons;
    } sections[] = {{"Learner Roll Call", "rollCallSection", rollCallButtons(learner)},
                    {"Options", "optionsSection", optionButtons(learner)},
                    {"About", "aboutSection", aboutButtons(learner)}};
    for (Section &s : sections) {
        // section() fills this in with the body's layout; every section starts closed.
        QVBoxLayout *body = nullptr;
        col->addWidget(ClassroomUi::section(QString::fromLatin1(s.title), QString::fromLatin1(s.name), false, &body));
        for (QWidget *b : s.buttons)
            body->addWidget(b);
    }
    col->addStretch(1);
    return w;
}

// Offers the marks that fit the learner's present state: "At School" while there is no sign-in
// today, then either the way back into class or the two absence forms, never both.
QList<QWidget *> LearnerDialog::rollCallButtons(const LearnersModal &l) {
    using namespace learner_dialog_detail;
    QList<QWidget *> out;
    const QString id = l.id;
    if (LearnerStatusOps::getLearnerStatusText(l) == QLatin1String("Not Signed In Today")) {
        QLabel *note = ClassroomUi::label(QStringLiteral("Relevant if teacher hasn't done attendance yet. "), 12);
        note->setObjectName(QStringLiteral("atSchoolNote"));
        out << note;
        out << ClassroomUi::button(QStringLiteral("At School"), QStringLiteral("atSchoolButton"), QColor(0xEE, 0xAD, 0x4D), [id] {
            // The dialog closes before the mark is made, since its status lines and buttons were
            // built from the old state.
            closeOverlay();
            LearnerActions::atSchool(id);
            if (auto *c = classes())
                c->update();
        });
        // Sets At School, which only counts before any roll call, apart from what follows.
        QFrame *rule = ClassroomUi::divider();
        rule->setObjectName(QStringLiteral("atSchoolDivider"));
        out << rule;
    }
    // The absence buttons need a learner who is present, has no permission slip running and is not
    // marked as out of class. A learner who is present with a slip running gets "Back In Class",
    // and so does one whose `isPresent` was never set.
    if (!on(l.isPresent) || on(l.isPermissionSlipOngoing) || on(l.isNotInClass)) {
        // English only, like the rest of the roll-call section (the option of the same name is localised).
        out << ClassroomUi::option(QStringLiteral("Back In Class"), QStringLiteral("backInClassSheetButton"),
                                   [] { openBackInClassSheet(current().id); });
    } else {
        // These two hold the id from when the dialog was built, whereas "Back In Class" above
        // reads the selected learner at the moment it is pressed.
        out << ClassroomUi::button(QStringLiteral("Absent with a reason"), QStringLiteral("absentWithReasonButton"), ClassroomUi::kBrand,
                                   [id] { openAbsentWithReason(id); });
        out << ClassroomUi::button(QStringLiteral("Absent without a reason"), QStringLiteral("absentWithoutReasonButton"),
                                   QColor(0xA5, 0x1A, 0x10), [id] { openAbsentWithoutReason(id); });
    }
    return out;
}

// Puts together the entries that depend on the learner's state with listButtons, which works on a
// list and is given just this learner.
QList<QWidget *> LearnerDialog::optionButtons(const LearnersModal &l) {
    using namespace learner_dialog_detail;
    QList<QWidget *> out;
    out << ClassroomUi::option(QStringLiteral("Remove Learner"), QStringLiteral("removeLearnerButton"), [l] {
        // The learner dialog stays open beneath the question, so a confirmation closes two
        // overlays, the question first because it is on top. The removal starts after that, using
        // the learner copied into the callback.
        fireAndForget(KPopup::popUpDecision(QStringLiteral("Are you sure you want to remove this learner from your class?"), [l] {
                          closeOverlay(); // the question
                          closeOverlay(); // the learner dialog
                          fireAndForget(LearnerActions::removeFromClass(l), QStringLiteral("remove learner"));
                      }),
                      QStringLiteral("remove question"));
    }, false, QColor::fromRgba(0x4DA51A10));
    out << ClassroomUi::option(tr("Activate Learner"), QStringLiteral("activateLearnerButton"), [] {
        closeOverlay();
        fireAndForget(Navigator::instance().push([] { return new QRScanner(QStringLiteral("QR Scanner"), false); }),
                      QStringLiteral("activate learner"));
    });
    // At most one way back is offered, and absence is tested first: a learner flagged both absent
    // and on a permission slip gets the absence entry. That one asks about discipline before
    // anything is sent; the other two send at once.
    if (on(l.isAbsent) || on(l.isAbsentWithoutReason)) {
        out << ClassroomUi::option(tr("Back At School"), QStringLiteral("backAtSchoolButton"), [l] { openDisciplineQuestion(l); });
    } else if (on(l.isPermissionSlipOngoing)) {
        out << ClassroomUi::option(tr("Back At School"), QStringLiteral("backAtSchoolButton"), [] {
            closeOverlay();
            fireAndForget(LearnerActions::backToSchool(current().id, LearnerActions::BackToSchoolTexts::backAtSchool()),
                          QStringLiteral("back at school"));
        });
    } else if (on(l.isNotInClass)) {
        // Differs from the permission slip case in its texts: the same backToSchool call is given
        // the "back in class" set.
        out << ClassroomUi::option(tr("Back In Class"), QStringLiteral("backInClassButton"), [] {
            closeOverlay();
            fireAndForget(LearnerActions::backToSchool(current().id, LearnerActions::BackToSchoolTexts::backInClass()),
                          QStringLiteral("back in class"));
        });
    }
    out << listButtons({l});
    // Signing out makes sense only for a learner who was in a roll call and was not marked absent
    // in either way.
    if (on(l.isHasRollCall) && !on(l.isAbsent) && !on(l.isAbsentWithoutReason))
        out << signOutButton({l}, tr("Sign out at Office"));
    return out;
}

QList<QWidget *> LearnerDialog::aboutButtons(const LearnersModal &l) {
    using namespace learner_dialog_detail;
    QList<QWidget *> out;
    out << ClassroomUi::option(tr("Learner Info"), QStringLiteral("learnerInfoButton"), [] {
        closeOverlay();
        go(QStringLiteral("/LearnerInfo"));
    });
    out << ClassroomUi::option(QStringLiteral("Chat with Learner"), QStringLiteral("chatWithLearnerButton"), [l] {
        closeOverlay();
        fireAndForget(chatWithLearner(l), QStringLiteral("chat with learner"));
    });
    out << ClassroomUi::option(tr("Contact Parents"), QStringLiteral("contactParentsButton"), [l] { openContactParents(l); });
    out << ClassroomUi::option(tr("Replace Photo"), QStringLiteral("replacePhotoButton"), [l] {
        // This page has its own selection on LearnerController, separate from the one
        // showLearnerDialog sets, so it is filled in before the route opens.
        if (auto *learners = Di::tryFind<LearnerController>())
            learners->selectedLearner.set(l);
        closeOverlay();
        go(QStringLiteral("/EditLearner"));
    });
    // The section takes a list of widgets, so the space under the last entry has to be a widget as
    // well.
    auto *gap = new QWidget;
    gap->setObjectName(QStringLiteral("aboutGap"));
    gap->setFixedHeight(16);
    out << gap;
    return out;
}

// Entries that work for one learner or for many; each callback holds its own copy of the list. An
// empty list still shows all four lines, but disabled, so that the layout does not change with the
// selection.
QList<QWidget *> LearnerDialog::listButtons(const QList<LearnersModal> &learners) {
    using namespace learner_dialog_detail;
    const bool none = learners.isEmpty();
    QList<QWidget *> out;
    out << ClassroomUi::option(tr("Demerits"), QStringLiteral("demeritsButton"), [learners] {
        closeOverlay();
        openMerits(learners, false);
    }, none);
    out << ClassroomUi::option(tr("Merits"), QStringLiteral("meritsButton"), [learners] {
        closeOverlay();
        openMerits(learners, true);
    }, none);
    out << ClassroomUi::option(tr("Permission Slip"), QStringLiteral("permissionSlipButton"), [learners] {
        closeOverlay();
        ClassPermissionSlipForm::open(learners);
    }, none);
    out << ClassroomUi::option(tr("Add Notes"), QStringLiteral("addNotesButton"), [learners] {
        closeOverlay();
        // The route is opened without arguments, so the learners are put on the controller first.
        if (auto *c = classes())
            c->selectedLearners.set(learners);
        go(QStringLiteral("/addNotesPage"));
    }, none);
    return out;
}

// `title` serves twice, as the text of the line and as the heading of the pop-up. With no learners
// the line is shown disabled.
QWidget *LearnerDialog::signOutButton(const QList<LearnersModal> &learners, const QString &title) {
    using namespace learner_dialog_detail;
    return ClassroomUi::option(title, QStringLiteral("signOutButton"), [learners, title] {
        closeOverlay();
        // The roll call page's reporting panel for these learners, in a pop-up.
        auto *panel = new RollCallPage(learners, true);
        fireAndForget(KPopup::popUp(title, {panel}), QStringLiteral("sign out at office"));
    }, learners.isEmpty());
}

// `isMerit` on the controller and the dialog's title must agree, so both are taken from `merit`,
// and the flag is set before the dialog opens. An empty list opens nothing.
void LearnerDialog::openMerits(const QList<LearnersModal> &learners, bool merit) {
    if (learners.isEmpty())
        return;
    if (auto *c = learner_dialog_detail::classes())
        c->isMerit.set(merit);
    MeritDialog::voidAddMertis(merit ? QStringLiteral("Merit") : QStringLiteral("Demerit"), learners,
                               [](const DisciplineModel &, const QString &, const QList<QByteArray> &) {
                                   if (auto *c = Di::tryFind<ClassController>())
                                       c->update();
                               });
}

// Closes the learner dialog and asks how the return should be recorded. Both answers make the same
// call and differ in its last argument; "Late For Class" goes on to offer a demerit.
void LearnerDialog::openBackInClassSheet(const QString &learnerId) {
    using namespace learner_dialog_detail;
    closeOverlay();
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("backInClassSheet"));
    auto *col = new QVBoxLayout(w);
    QLabel *question = ClassroomUi::label(QStringLiteral("How should this learner be marked?"), 14);
    question->setWordWrap(false);
    col->addWidget(question, 0, Qt::AlignHCenter);
    auto *row = new QHBoxLayout;
    // The callback copies the id: the reference belongs to the caller and is gone by the time the
    // button is pressed.
    row->addWidget(ClassroomUi::button(QStringLiteral("Back In Class"), QStringLiteral("sheetBackInClass"), ClassroomUi::kBrand, [learnerId] {
        closeOverlay();
        LearnerActions::backInClassFromSheet(learnerId, false);
        if (auto *c = classes())
            c->update();
    }));
    row->addWidget(ClassroomUi::button(QStringLiteral("Late For Class"), QStringLiteral("sheetLateForClass"), QColor(0xFF, 0x98, 0x00),
                                       [learnerId] {
                                           closeOverlay();
                                           LearnerActions::backInClassFromSheet(learnerId, true);
                                           // The record comes from the current selection, but the
                                           // id the sheet was opened with always wins. Without a
                                           // controller current() is an empty record, and the id
                                           // still says which learner is meant.
                                           LearnersModal learner = current();
                                           if (learner.id != learnerId)
                                               learner.id = learnerId;
                                           fireAndForget(lateForClassDemerit(learner), QStringLiteral("late demerit"));
                                       }));
    col->addLayout(row);
    fireAndForget(KPopup::kShowBottomSheet(w), QStringLiteral("back in class sheet"));
}

void LearnerDialog::openAbsentWithoutReason(const QString &learnerId) {
    // Closed before the coroutine starts and notes the current page, so that note is taken with
    // the dialog out of the way. openAbsentWithReason keeps the same order.
    learner_dialog_detail::closeOverlay();
    fireAndForget(learner_dialog_detail::openPlainForm(learnerId), QStringLiteral("absent form"));
}

void LearnerDialog::openAbsentWithReason(const QString &learnerId) {
    learner_dialog_detail::closeOverlay();
    fireAndForget(learner_dialog_detail::openReasonForm(learnerId), QStringLiteral("absent form"));
}

// Asks whether an absent learner who is back should get a demerit, and sends the learner back to
// school either way. "Not Needed" does so at once; "Yes" does so only when a demerit has been
// awarded, so giving up the demerit dialog leaves the question open.
void LearnerDialog::openDisciplineQuestion(const LearnersModal &learner) {
    using namespace learner_dialog_detail;
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("disciplineQuestion"));
    auto *col = new QVBoxLayout(w);
    QLabel *question = ClassroomUi::label(QStringLiteral("Should this learner be disciplined?"), 14);
    question->setWordWrap(false);
    col->addWidget(question, 0, Qt::AlignHCenter);
    auto *row = new QHBoxLayout;
    const QString id = learner.id;
    // The question stays open while a demerit is sent in the background, so it can be answered
    // again meanwhile: the learner goes back to school once per question, and the award's end
    // closes the question and the learner dialog only when the question is still on top.
    auto settled = std::make_shared<bool>(false);
    // Guarded pointers, because the award can end after either widget was closed and destroyed.
    const QPointer<QWidget> asked(w);
    Navigator &opening = Navigator::instance();
    // Read before the sheet below is shown: at this point the top widget is the learner dialog,
    // afterwards it would be the question itself.
    const QPointer<QWidget> under(opening.isOverlayOpen() ? opening.topWidget() : nullptr); // the learner dialog
    row->addWidget(ClassroomUi::button(QStringLiteral("Not Needed"), QStringLiteral("notNeededButton"), QColor(0x9E, 0x9E, 0x9E), [id, settled] {
        if (*settled)
            return;
        *settled = true;
        // The press proves that the question is on top, so here closing by position is enough.
        closeOverlay(); // the question
        closeOverlay(); // the learner dialog
        fireAndForget(LearnerActions::backToSchool(id, LearnerActions::BackToSchoolTexts::backAtSchool()), QStringLiteral("back at school"));
    }));
    row->addWidget(ClassroomUi::button(QStringLiteral("Yes"), QStringLiteral("yesDisciplineButton"), QColor(0x4C, 0xAF, 0x50), [learner, id, settled, asked, under] {
        if (*settled)
            return;
        // `settled` is not set here, only once a demerit has gone through, so the question can
        // still be answered after the demerit dialog is dismissed.
        if (auto *c = classes())
            c->isMerit.set(false);
        MeritDialog::voidAddMertis(QStringLiteral("Demerit"), {learner}, [id, settled, asked, under](const DisciplineModel &, const QString &, const QList<QByteArray> &) {
            // If "Yes" was pressed twice and both demerits are awarded, the first one to finish
            // sends the learner back and the second stops here.
            if (*settled)
                return; // already sent back to school from this question
            *settled = true;
            // Each by its own widget: the question, then the learner dialog it was asked from.
            Navigator &nav = Navigator::instance();
            // Closed by widget and not by position, since something else may be on top by now. The
            // learner dialog is tried only if the question was closed; the learner is sent back to
            // school in either case.
            if (nav.backFrom(asked) && under)
                nav.backFrom(under);
            LearnerActions::BackToSchoolTexts texts = LearnerActions::BackToSchoolTexts::backAtSchool();
            texts.title = QStringLiteral("Back at School");
            texts.defaults = true;
            fireAndForget(LearnerActions::backToSchool(id, texts), QStringLiteral("back at school"));
        });
    }));
    col->addLayout(row);
    fireAndForget(KPopup::kShowBottomSheet(w), QStringLiteral("discipline question"));
}

void LearnerDialog::openContactParents(const LearnersModal &learner) {
    learner_dialog_detail::closeOverlay();
    fireAndForget(learner_dialog_detail::contactParents(learner.id), QStringLiteral("contact parents"));
}

// One box per parent with picture, name, relationship and four ways to make contact. An empty list
// means the parents were read and there are none; a failed read is dealt with by contactParents
// and does not get here.
QWidget *LearnerDialog::contactParentsContent(const QList<ParentsDetailsModel> &parents) {
    using learner_dialog_detail::tr;
    using learner_dialog_detail::parentPicture;
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("contactParents"));
    auto *col = new QVBoxLayout(w);
    col->setSpacing(16);
    if (parents.isEmpty())
        col->addWidget(ClassroomUi::label(QStringLiteral("No parents linked"), 12, QColor(0x75, 0x75, 0x75)));
    const QColor grey(0x61, 0x61, 0x61);
    for (int i = 0; i < parents.size(); ++i) {
        // A copy, because the button callbacks below run long after the list passed in has gone.
        const ParentsDetailsModel p = parents[i];
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("parent%1").arg(i));
        box->setAttribute(Qt::WA_StyledBackground);
        // The selector names this one box, such as "#parent0", so the labels and buttons inside do
        // not inherit the border.
        box->setStyleSheet(QStringLiteral("#parent%1{border:1px solid #3279B6;border-radius:12px;}").arg(i));
        auto *side = new QHBoxLayout(box);
        side->setContentsMargins(12, 10, 12, 10);
        side->addWidget(parentPicture(), 0, Qt::AlignTop);
        auto *bl = new QVBoxLayout;
        side->addLayout(bl, 1);
        QLabel *name = ClassroomUi::label(ContactLinks::nameLine(p), 15, QColor(0x21, 0x21, 0x21), 600);
        name->setObjectName(QStringLiteral("parentName"));
        name->setWordWrap(true);
        // With a line spacing of 20 the limit is 42 px: two lines and 2 px to spare.
        name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 2); // two lines at most
        bl->addWidget(name);
        auto *relRow = new QHBoxLayout;
        relRow->addWidget(MaterialIcons::label(MaterialIcons::person, 18, grey));
        QLabel *rel = ClassroomUi::label(ContactLinks::relationshipText(p), 12, grey);
        rel->setObjectName(QStringLiteral("parentRelationship"));
        relRow->addWidget(rel, 1);
        bl->addLayout(relRow);
        bl->addWidget(ClassroomUi::divider());
        // The dash is for display only. The buttons stay usable, and the callback passes on the
        // record with its empty number.
        const QString cell = p.cell.isEmpty() ? QStringLiteral("-") : p.cell;
        struct Action {
            ContactKind kind;
            QString text, name;
            const char *icon;
            QColor color;
        } actions[] = {{ContactKind::Call, tr("Call") + QLatin1Char(' ') + cell, QStringLiteral("callParent"), "phone", ClassroomUi::kBrand},
                       {ContactKind::WhatsApp, QStringLiteral("WhatsApp ") + cell, QStringLiteral("whatsAppParent"), "whatsapp",
                        QColor(0x25, 0xD3, 0x66)},
                       {ContactKind::Sms, QStringLiteral("Send SMS"), QStringLiteral("smsParent"), "message", ClassroomUi::kBrand},
                       {ContactKind::Email, QStringLiteral("Send Email"), QStringLiteral("emailParent"), "email", ClassroomUi::kBrand}};
        for (const Action &a : actions) {
            // Copied out of the row: the array is local to this pass of the loop, and the callback
            // outlives it.
            const ContactKind kind = a.kind;
            QPushButton *b = ClassroomUi::option(a.text, a.name, [kind, p] {
                fireAndForget(ContactLinks::contact(kind, p), QStringLiteral("contact parent"));
            });
            b->setIcon(MaterialIcons::icon(MaterialIcons::byName(QString::fromLatin1(a.icon)), a.color, 20));
            b->setIconSize(QSize(20, 20));
            bl->addWidget(b);
        }
        col->addWidget(box);
    }
    col->addSpacing(24);
    return w;
}

// ---- absence forms ------------------------------------------------------------------------------

AbsenceForm::AbsenceForm(QString learnerId, bool withReason, QWidget *parent)
    : QWidget(parent), m_learnerId(std::move(learnerId)), m_withReason(withReason), m_endFirst(Clock::now().date()) {
    // The object name tells the two kinds of form apart. Both have the drop-downs and the Add
    // button; only the one with a reason gets the dates and the reason list.
    setObjectName(withReason ? QStringLiteral("absentWithReasonForm") : QStringLiteral("absentWithoutReasonForm"));
    auto *col = new QVBoxLayout(this);
    // The chosen value is mirrored into a member, which stays empty until something is picked.
    // add() goes by these members and does not ask the drop-downs.
    m_period = new KDropDown(LearnerActions::periodes(), [this](const QString &v) { m_periodValue = v; }, QString(), QStringLiteral("Periode"));
    m_period->setObjectName(QStringLiteral("periodDrop"));
    m_day = new KDropDown(LearnerActions::days(), [this](const QString &v) { m_dayValue = v; }, QString(), QStringLiteral("Day"));
    m_day->setObjectName(QStringLiteral("dayDrop"));
    col->addWidget(m_period);
    col->addWidget(m_day);
    if (withReason) {
        auto *c = learner_dialog_detail::classes();
        col->addWidget(ClassroomUi::label(QStringLiteral("Please include the dates, explanation for any absences of students."), 12));
        auto *dates = new QHBoxLayout;
        QPointer<AbsenceForm> self(this);
        // The field shows the controller's own text, so the date lives on ClassController and not
        // in this form. Typing is switched off, and a click opens the picker, which writes the
        // date through that controller.
        auto *start = new KTextField(QStringLiteral("Start Date"), {.controller = c ? &c->startDateController : nullptr,
                                                                    .onClick = [self] {
                                                                        if (self)
                                                                            fireAndForget(self->pickStartDate(), "start date");
                                                                    },
                                                                    .removePrefix = true,
                                                                    .disbaleEditing = true});
        start->setObjectName(QStringLiteral("startDateField"));
        auto *end = new KTextField(QStringLiteral("End Date"), {.controller = c ? &c->endDateController : nullptr,
                                                                .onClick = [self] {
                                                                    if (self)
                                                                        fireAndForget(self->pickEndDate(), "end date");
                                                                },
                                                                .removePrefix = true,
                                                                .disbaleEditing = true});
        end->setObjectName(QStringLiteral("endDateField"));
        dates->addWidget(start);
        dates->addWidget(end);
        col->addLayout(dates);
        // The choice made here is kept by SaSamsController, where add() reads it.
        m_reason = AbsentReasonDrop::make();
        col->addWidget(m_reason);
        AbsentReasonDrop::addFailedLine(col);
    }
    // Capturing `this` without a guard works because the button is a child of the form and cannot
    // outlive it.
    col->addWidget(ClassroomUi::button(QStringLiteral("Add"), QStringLiteral("absenceAddButton"), ClassroomUi::kBrand, [this] { add(); }));
    // What was filled in for an absence the school did not take comes back (the reason chosen is
    // still the reasons' own choice).
    if (const auto kept = learner_dialog_detail::takeKeptAbsence(m_learnerId, withReason)) {
        // Runs last in the constructor, when the drop-downs exist, and replaces today's dates that
        // openReasonForm had set.
        m_period->pick(kept->period);
        m_day->pick(kept->day);
        if (auto *c = learner_dialog_detail::classes(); c && withReason) {
            c->startDateController.setText(kept->start);
            c->endDateController.setText(kept->end);
            // Keeps the end date's picker in step with the restored start. A start that cannot be
            // read leaves today, the value from the initialiser list.
            if (const QDate first = QDate::fromString(kept->start, QStringLiteral("yyyy-MM-dd")); first.isValid())
                m_endFirst = first;
        }
    }
}

// Null without a ClassController; add() then uses an empty text, as if no date had been picked.
// The same holds for endDate().
KTextController *AbsenceForm::startDate() const {
    auto *c = learner_dialog_detail::classes();
    return c ? &c->startDateController : nullptr;
}

KTextController *AbsenceForm::endDate() const {
    auto *c = learner_dialog_detail::classes();
    return c ? &c->endDateController : nullptr;
}

QCoro::Task<> AbsenceForm::pickStartDate() {
    QPointer<AbsenceForm> alive(this);
    const std::optional<QDate> day = co_await KTextField::selectDateTime();
    // The form may have been closed while the picker was open, and an unset day means nothing was
    // picked. Either way the dates stay as they were.
    if (!alive || !day)
        co_return;
    // Remembered for pickEndDate, which hands it to its picker.
    m_endFirst = *day;
    auto *c = learner_dialog_detail::classes();
    if (!c)
        co_return;
    // A new start date asks for the end date again, even when it is the date already shown.
    learner_dialog_detail::forgetRefusal(findChild<KTextField *>(QStringLiteral("startDateField")));
    // An end date chosen for the old start might now lie before the new one, so it is dropped and
    // has to be picked again.
    c->endDateController.clear();
    c->startDateController.setText(day->toString(QStringLiteral("yyyy-MM-dd")));
    c->update();
}

QCoro::Task<> AbsenceForm::pickEndDate() {
    QPointer<AbsenceForm> alive(this);
    // Starts from the last start date picked or restored, or from today if there was none.
    const std::optional<QDate> day = co_await KTextField::selectDateTime(m_endFirst);
    if (!alive || !day)
        co_return;
    learner_dialog_detail::forgetRefusal(findChild<KTextField *>(QStringLiteral("endDateField")));
    if (auto *c = learner_dialog_detail::classes()) {
        c->endDateController.setText(day->toString(QStringLiteral("yyyy-MM-dd")));
        c->update();
    }
}

void AbsenceForm::chooseReason(const QString &reason) { AbsentReasonDrop::choose(reason); }

// Checks the entries, closes the form and sends in the background. A refusal returns before the
// form is closed, so nothing filled in is lost. After closing, an absence that is not confirmed is
// kept by sendAbsence for the next form.
void AbsenceForm::add() {
    using learner_dialog_detail::classes;
    auto *c = classes();
    if (!m_withReason) {
        if (c)
            c->update();
        // Only two fields can be at fault here: if the period is filled in, it must be the day.
        if (const auto problem = LearnerActions::checkAbsentWithoutReason(m_periodValue, m_dayValue)) {
            // The first field left empty has the keyboard once the dialog saying why is closed.
            KitKeyboard::toRefusedField(m_periodValue.isEmpty() ? m_period : m_day, *problem);
            auto *ok = ClassroomUi::button(QStringLiteral("OK"), QStringLiteral("incompleteOk"), ClassroomUi::kBrand, [] { KPopup::closeTop(); });
            fireAndForget(KPopup::popUp(QStringLiteral("Incomplete Information"), {ClassroomUi::label(*problem, 13), ok}),
                          QStringLiteral("incomplete"));
            return;
        }
        // Tested apart from the fields, since the user cannot put it right in the form; it
        // therefore gets a message and no field is focused.
        if (m_learnerId.isEmpty()) {
            KToasties::error(QStringLiteral("Learner ID is missing"));
            return;
        }
        KPopup::closeTop();
        if (auto *again = classes())
            again->update();
        // The key is taken now, before the send waits, so it names the user and school the absence
        // was submitted under.
        learner_dialog_detail::KeptAbsence a = learner_dialog_detail::absenceOf(m_learnerId, false);
        a.period = m_periodValue;
        a.day = m_dayValue;
        fireAndForget(learner_dialog_detail::sendAbsence(std::move(a), std::nullopt), QStringLiteral("absent"));
        return;
    }
    auto *reasons = Di::tryFind<SaSamsController>();
    // Unset when nothing was chosen or there is no controller. Both give an empty reason text,
    // which goes through the same check as the other fields.
    const std::optional<SasamsAbsentReasonsModel> reason = reasons ? reasons->selectedReason.get() : std::nullopt;
    const QString reasonText = reason ? reason->reason : QString();
    if (c)
        c->reasonController.setText(reasonText);
    // Copied into local strings because the date controllers are shared: a form opened while this
    // absence is being sent sets them anew.
    const QString start = startDate() ? startDate()->text() : QString();
    const QString end = endDate() ? endDate()->text() : QString();
    if (const auto problem = LearnerActions::checkAbsentWithReason(m_periodValue, m_dayValue, start, end, reasonText)) {
        KToasties::error(*problem);
        // The first field left empty, in the form's order, or else the end date before the start,
        // takes the keyboard and says why.
        auto *startField = findChild<KTextField *>(QStringLiteral("startDateField"));
        auto *endField = findChild<KTextField *>(QStringLiteral("endDateField"));
        // The first empty field in form order is taken. With period, day and start filled in but
        // no end, the end field gets the focus; with nothing empty, the dates are in the wrong
        // order, and the end field gets it again.
        QWidget *refused = m_periodValue.isEmpty()  ? static_cast<QWidget *>(m_period)
                           : m_dayValue.isEmpty()   ? static_cast<QWidget *>(m_day)
                           : start.isEmpty()        ? static_cast<QWidget *>(startField)
                           : end.isEmpty()          ? static_cast<QWidget *>(endField)
                           : reasonText.isEmpty()   ? static_cast<QWidget *>(m_reason)
                                                    : static_cast<QWidget *>(endField);
        KitKeyboard::toRefusedField(refused, *problem);
        return;
    }
    KPopup::closeTop();
    if (auto *again = classes())
        again->update();
    learner_dialog_detail::KeptAbsence a = learner_dialog_detail::absenceOf(m_learnerId, true);
    a.period = m_periodValue;
    a.day = m_dayValue;
    a.start = start;
    a.end = end;
    // `reason` is passed by value, so a different choice made in a later form does not change what
    // is being sent.
    fireAndForget(learner_dialog_detail::sendAbsence(std::move(a), reason), QStringLiteral("absent"));
}
