#include "views/classroom/merit_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "controllers/classroom/learner_actions.h"
#include "controllers/forms/k_text_controller.h"
#include "controllers/home/miscellaneous_controller.h"
#include "controllers/identity/user_controller.h"
#include "controllers/learners/class_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "core/toaster.h"
#include "services/learners/school_directory.h"
#include "services/settings/rating_service.h"
#include "utils/gateway/sent_for.h"
#include "views/classroom/classroom_ui.h"
#include "widgets/builders/k_signature.h"
#include "widgets/kit_keyboard.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/input/fixed_auto_complete.h"
#include "widgets/style/app_style.h"

namespace merit_dialog_detail {
// nullopt when the types could not be read: the field says so, with Try again.
QCoro::Task<std::optional<QStringList>> loadTypes(QString search) {
    auto *c = Di::tryFind<ClassController>();
    if (!c)
        co_return std::nullopt;
    co_return co_await c->searchDisciplineList(search);
}

// An award some learner did not receive (refused, or no admission number) is kept, with its type,
// notes and signatures, for the next time the same user opens the dialog for the same learners:
// the dialog closed before the sending failed.
// Held in memory only, for the user who typed it at the school it was typed at, while the class
// controller it was made under lives. Learners the attempt did reach (already given it) are in the award's alreadyGiven, for
// the type it was sent with: sent again with that type, it goes only to the others.
struct Draft {
    QPointer<ClassController> classes;
    QString userId, schoolId, title;
    bool isMerit = false;
    QStringList learnerIds;
    std::shared_ptr<MeritAward> award;
    QString sentTypeId;
};
std::optional<Draft> &draft() {
    static std::optional<Draft> d;
    return d;
}
QString userId() {
    auto *users = Di::tryFind<UserController>();
    return users ? users->sessionUser.get().id : QString();
}
bool isMerit() {
    auto *c = Di::tryFind<ClassController>();
    return c && c->isMerit.get();
}
QStringList idsOf(const QList<LearnersModal> &learners) {
    QStringList ids;
    for (const LearnersModal &l : learners)
        ids << l.id;
    return ids;
}
std::optional<Draft> takeDraft(const QString &title, const QList<LearnersModal> &learners) {
    std::optional<Draft> &d = draft();
    if (!d || !d->classes || d->classes != Di::tryFind<ClassController>() || d->userId != userId() || d->userId.isEmpty() ||
        d->schoolId != SchoolDirectory::selectedSid() || d->title != title || d->isMerit != isMerit() ||
        d->learnerIds != idsOf(learners))
        return std::nullopt;
    // Taken out of the optional as a plain value: GCC 12 could not tell a moved optional was
    // engaged and warned of an unset award in optimised builds.
    Draft kept = std::move(*d);
    d.reset();
    kept.award->submitting = false;
    return kept;
}

// A learner with an admission number the award has not reached yet.
bool sendableLeft(const MeritAward &award) {
    const QList<LearnersModal> &learners = award.awardedLearners();
    return std::any_of(learners.cbegin(), learners.cend(), [&](const LearnersModal &l) {
        return !l.toelatingsnommer.isEmpty() && !award.alreadyGiven.contains(l.id);
    });
}

// The background submission: the award, then the caller's action and the rating prompt.
QCoro::Task<> submit(std::shared_ptr<MeritAward> award, MeritDialogContent::OnRecorded onRecorded) {
    try {
        auto *c = Di::tryFind<ClassController>();
        const QString classId = c ? c->selectedClass.get().id : QString();
        const bool merit = c ? c->isMerit.get() : false;
        const QString user = userId();
        const QString school = SchoolDirectory::selectedSid();
        const QPointer<ClassController> owner(c);
        const MeritAwardOutcome out = co_await award->submit(classId, LearnerActions::teacherId(), merit);
        // Those with no reply may hold it already: never sent again by a kept award, and the
        // class is read again so it shows what the school holds.
        if (!out.noReply.isEmpty())
            if (auto *again = Di::tryFind<ClassController>())
                again->update();
        // Kept when somebody failed, also when others received it: sent again, it goes only to
        // those it did not reach (once received by some, only while one of them can be sent it).
        if (!out.failed.isEmpty()) {
            award->alreadyGiven << out.reachedIds << out.noReplyIds;
            if (!out.ok || sendableLeft(*award))
                draft() = Draft{owner, user, school, award->title(), merit, idsOf(award->awardedLearners()), award, award->chosen.id};
        }
        // Another user or school now: what the caller does next (a learner sent back to school,
        // a message) would land there.
        if (out.ok && out.stillHere) {
            if (onRecorded)
                onRecorded(award->chosen, award->notes, {});
            // The rating prompt a minute later on the program's clock, only for the same user at
            // the same school with the classroom still there (its controller not released):
            // signed out, switched or closed meanwhile, the wait ends with nothing shown.
            const SentFor sentFor = SentFor::now();
            const QPointer<ClassController> classroom(Di::tryFind<ClassController>());
            co_await Clock::delay(60000);
            if (classroom && sentFor.stillHere())
                if (auto *rating = Di::tryFind<RatingService>())
                    fireAndForget(rating->showRatingDialog(), QStringLiteral("rating"));
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Background demerit error: ") + QString::fromUtf8(e.what()));
    }
    if (auto *misc = Di::tryFind<MiscellaneousController>())
        misc->isLoading.set(false);
}

// Shows the dialog; closed without "Done", what it holds is kept at once.
QCoro::Task<> showKeepingUnfinished(QPointer<MeritDialogContent> content, QWidget *frame) {
    co_await KPopupStateful::popUp(frame);
    if (content)
        content->keepUnfinished();
}
} // namespace merit_dialog_detail

MeritDialogContent::MeritDialogContent(QString title, const QList<LearnersModal> &learners, OnRecorded onRecorded,
                                       QString defaultNotes, QWidget *parent)
    : QWidget(parent), m_defaultNotes(defaultNotes), m_onRecorded(std::move(onRecorded)) {
    m_award = std::make_shared<MeritAward>(title, learners, defaultNotes);
    m_openedUnder = Di::tryFind<ClassController>();
    m_openedBy = merit_dialog_detail::userId();
    m_openedAt = SchoolDirectory::selectedSid();
    m_openedAsMerit = merit_dialog_detail::isMerit();
    const std::optional<merit_dialog_detail::Draft> kept = merit_dialog_detail::takeDraft(title, m_award->awardedLearners());
    if (kept) {
        m_award = kept->award;
        m_sentTypeId = kept->sentTypeId;
        m_fromDraft = true;
    }
    setObjectName(QStringLiteral("meritDialog"));
    auto *col = new QVBoxLayout(this);
    QLabel *info = ClassroomUi::label(QStringLiteral("Please select a ") + title + QStringLiteral(" to assign learners"), 13);
    info->setObjectName(QStringLiteral("meritInfo"));
    col->addWidget(info);
    // A kept award opens with its type in the search: marked required only while none is shown.
    m_search = new KTextController(kept ? m_award->chosen.beskrywing : QString(), this);
    auto *search = new FixedAutoComplete(m_search, [this](const QString &text) { pickType(text); },
                                         &merit_dialog_detail::loadTypes, title, m_search->text().isEmpty(), 1000);
    search->setObjectName(QStringLiteral("meritTypeSearch"));
    col->addWidget(search);
    col->addWidget(ClassroomUi::label(QStringLiteral("Extra Notes"), 11, QColor(0x61, 0x61, 0x61)));
    m_notes = new QPlainTextEdit(m_award->notes);
    m_notes->setObjectName(QStringLiteral("meritNotes"));
    m_notes->setAccessibleName(QStringLiteral("Extra Notes"));
    m_notes->setTabChangesFocus(true);
    m_notes->setMaximumHeight(90);
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] { m_award->notes = m_notes->toPlainText(); });
    col->addWidget(m_notes);
    auto *row = new QHBoxLayout;
    m_signature = ClassroomUi::button(QStringLiteral("Signature"), QStringLiteral("meritSignature"), QColor(0x9E, 0x9E, 0x9E),
                                      [this] { openSignature(); });
    row->addWidget(m_signature);
    row->addWidget(ClassroomUi::button(QStringLiteral("Done"), QStringLiteral("meritDone"), QColor(0x4C, 0xAF, 0x50), [this] { done(); }));
    col->addLayout(row);
    if (kept) {
        if (m_award->hasSignatures())
            markSigned(true);
    }
}

MeritDialogContent::~MeritDialogContent() { keepUnfinished(); }

void MeritDialogContent::keepUnfinished() {
    // Another kept award (one not received) waiting already is not replaced, unless the class
    // controller it was made under is gone (it can never be taken again).
    std::optional<merit_dialog_detail::Draft> &d = merit_dialog_detail::draft();
    if (m_settled || m_award->submitting || (d && d->classes) || !holdsWork() || !m_openedUnder || m_openedBy.isEmpty())
        return;
    m_settled = true;
    d = merit_dialog_detail::Draft{m_openedUnder,    m_openedBy, m_openedAt, m_award->title(), m_openedAsMerit,
                                   merit_dialog_detail::idsOf(m_award->awardedLearners()), m_award, m_sentTypeId};
}

bool MeritDialogContent::holdsWork() const {
    return m_fromDraft || !m_award->chosen.id.isEmpty() || m_award->hasSignatures() || m_award->notes != m_defaultNotes;
}

void MeritDialogContent::markSigned(bool signedNow) {
    // Said as well as coloured: the colour alone never told a screen reader the signatures were in.
    // As the button drew them: the grey darkened to read under white text.
    const QString grey = KitColors::darkenedToRead(QColor(0x9E, 0x9E, 0x9E), Qt::white).name(QColor::HexArgb),
                  blue = KitColors::darkenedToRead(ClassroomUi::kBrand, Qt::white).name(QColor::HexArgb);
    m_signature->setStyleSheet(m_signature->styleSheet().replace(signedNow ? grey : blue, signedNow ? blue : grey));
    m_signature->setAccessibleName(signedNow ? QStringLiteral("Signature, signed") : QStringLiteral("Signature"));
}

void MeritDialogContent::pickType(const QString &description) {
    auto *c = Di::tryFind<ClassController>();
    if (c)
        m_award->choose(description, c->disciplineList.get());
    m_search->setText(description);
}

void MeritDialogContent::setNotes(const QString &notes) { m_notes->setPlainText(notes); }

void MeritDialogContent::openSignature() {
    if (QWidget *f = focusWidget())
        f->clearFocus();
    QPointer<MeritDialogContent> self(this);
    auto *pad = new KSignature(m_award->signerNames(), m_award->signatureHeading(),
                               [self](const QStringList &s, const QList<int> &r, const QList<int> &w) {
                                   if (self)
                                       self->takeSignatures(s, r, w);
                               });
    fireAndForget(KPopup::kShowBottomSheet(pad), QStringLiteral("signature"));
}

void MeritDialogContent::takeSignatures(const QStringList &sigs, const QList<int> &refuse, const QList<int> &witness) {
    m_award->setSignatures(sigs, refuse, witness);
    markSigned(true);
}

QString MeritDialogContent::validationText(const QStringList &messages) {
    QStringList lines;
    for (const QString &m : messages)
        lines << QStringLiteral("· ") + m.left(1).toUpper() + m.mid(1).toLower();
    return lines.join(QLatin1Char('\n'));
}

void MeritDialogContent::done() {
    if (m_award->submitting) {
        Console::line(QStringLiteral("⚠️ Demerit submission already in progress, ignoring duplicate click"));
        return;
    }
    // The type awarded is the one shown: text typed over a picked type without picking again
    // stands for a type only when it names one exactly, and signatures given for another type go.
    if (const QString shown = m_search->text().trimmed(); shown != m_award->chosen.beskrywing) {
        const QString before = m_award->chosen.id;
        m_award->chosen = DisciplineModel();
        if (auto *c = Di::tryFind<ClassController>())
            m_award->choose(shown, c->disciplineList.get());
        if (m_award->chosen.id != before) {
            m_award->setSignatures({}, {}, {});
            markSigned(false);
        }
    }
    const QStringList problems = m_award->validationMessages();
    if (!problems.isEmpty()) {
        ToastRequest s;
        s.title = QStringLiteral("Error");
        s.message = validationText(problems);
        s.argb = 0xE6EF5350;
        s.position = ToastRequest::Position::Top;
        s.durationMs = 2000;
        s.replaceShown = true;
        Toaster::post(s);
        // The first thing missing, where it is chosen (the type's search, else the Signature
        // button), takes the keyboard and says why.
        QWidget *refused = m_award->chosen.id.isEmpty() ? findChild<QWidget *>(QStringLiteral("meritTypeSearch"))
                                                        : static_cast<QWidget *>(m_signature);
        const QString &first = problems.first();
        KitKeyboard::toRefusedField(refused, first.left(1).toUpper() + first.mid(1).toLower()); // as the message says it
        return;
    }
    if (m_award->chosen.id.isEmpty()) {
        Console::line(QStringLiteral("❌ Missing discipline ID, cannot proceed"));
        return;
    }
    // Those an earlier attempt reached have this type already; another type goes to everyone.
    if (m_award->chosen.id != m_sentTypeId)
        m_award->alreadyGiven.clear();
    m_award->submitting = true;
    m_settled = true;
    KPopup::closeTop();
    Console::line(QStringLiteral("🔄 DEMERIT DONE: Scheduling selected learners clearing"));
    Clock::singleShot(100, Di::tryFind<ClassController>(), [] {
        Console::line(QStringLiteral("🔄 DEMERIT DONE: Clearing selected learners after navigation delay"));
        if (auto *c = Di::tryFind<ClassController>()) {
            c->selectedLearners.set({});
            c->update();
        }
    });
    fireAndForget(merit_dialog_detail::submit(m_award, m_onRecorded), QStringLiteral("merit award"));
}

void MeritDialog::voidAddMertis(const QString &title, const QList<LearnersModal> &learners, MeritDialogContent::OnRecorded onRecorded,
                                const QString &defaultNotes) {
    auto *content = new MeritDialogContent(title, learners, std::move(onRecorded), defaultNotes);
    auto *frame = KPopup::popupContentWrapper(content, title);
    fireAndForget(merit_dialog_detail::showKeepingUnfinished(content, frame), QStringLiteral("merit dialog"));
}
