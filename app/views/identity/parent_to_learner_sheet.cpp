/*
 * Shows a form in a bottom sheet, checks it and sends it through the channel controller to link a
 * parent with one or more learners. open() builds the sheet and hands it to the popup, the
 * constructor lays out the fields, and a press of Link Account starts link(). That coroutine runs
 * check() over the learner fields, the parent's own controllers and the chosen relationship, then
 * awaits the reply and reports it. The sheet may close during the wait, so its members are touched
 * afterwards only behind a guarded pointer. Success replaces the whole navigation stack.
 */
#include "parent_to_learner_sheet.h"

#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "controllers/channels/channel_controller.h"
#include "controllers/forms/k_text_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "services/app_navigation.h"
#include "ui/navigator.h"
#include "utils/gateway/sent_for.h"
#include "utils/type_util.h"
#include "views/identity/identity_snacks.h"
#include "views/news/contact_us_page.h"
#include "widgets/buttons/k_button.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/input/k_text_field.h"

namespace parent_to_learner_sheet_detail {
// Drops everything but digits before cutting to 13, so a pasted "123456 7890 123" comes out as
// "1234567890123"; cutting first would lose digits to the spaces. A shorter entry passes here and
// is caught by check().
KInputFilter thirteenDigits() {
    return [](const QString &t) {
        QString d;
        for (QChar c : t)
            if (c.isDigit())
                d += c;
        return d.left(13);
    };
}
QCoro::Task<> show(QWidget *content, bool dismissible) {
    StepSheetOptions o;
    o.isDismissible = dismissible;
    // The long form takes the window's height but for a strip at the top, not the standard sheet's share.
    o.heightGap = 30;
    co_await KPopup::kShowBottomSheet(content, o);
}
} // namespace parent_to_learner_sheet_detail

const QStringList &ParentToLearnerSheet::relationships() {
    static const QStringList r{QStringLiteral("Father"), QStringLiteral("Mother"), QStringLiteral("Guardian"),
                               QStringLiteral("Grandparent"), QStringLiteral("Family Friend"), QStringLiteral("Other")};
    return r;
}

ParentToLearnerSheet::ParentToLearnerSheet(KTextController *firstLearner, bool dismissible, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("parentToLearnerSheet"));
    auto *l = new QVBoxLayout(this);
    if (!dismissible) {
        KButtonOptions o;
        o.color = QColor::fromRgba(0xFF9E9E9E);
        // Captures nothing, so it needs no live sheet once closeTop() has run.
        o.onTap = [] {
            KPopup::closeTop();
            AppNavigation::offAllNamed(QStringLiteral("/SwitchChannels"));
        };
        auto *back = new KButton(QStringLiteral("Go back"), o);
        back->setObjectName(QStringLiteral("linkGoBack"));
        back->setAccessibleName(QStringLiteral("Go back"));
        l->addWidget(back);
    }
    auto *intro = new QLabel(QStringLiteral("Link your account to your child's school profile."));
    intro->setWordWrap(true);
    l->addWidget(intro);
    m_learners = new QVBoxLayout;
    l->addLayout(m_learners);
    // The label's number comes from the list size before the field is appended, so the first reads
    // "Learner ID Number 1". addLearnerField() repeats these options for later fields; a change to
    // one belongs in the other too.
    auto addField = [this](KTextController *c) {
        KTextFieldOptions o;
        o.controller = c;
        o.keyboardType = KInputKind::Number;
        o.required = true;
        o.inputFormatters = {parent_to_learner_sheet_detail::thirteenDigits()};
        auto *f = new KTextField(QStringLiteral("Learner ID Number ") + QString::number(m_learnerFields.size() + 1), o);
        f->setObjectName(QStringLiteral("learnerIdField"));
        m_learnerFields << f;
        m_learners->addWidget(f);
    };
    // Only a controller made here gets the sheet as its parent and dies with it. One passed in
    // must outlive the sheet, since the field goes on using it.
    addField(firstLearner ? firstLearner : new KTextController(QString(), this));
    KButtonOptions more;
    more.color = QColor::fromRgba(0xFF9E9E9E);
    more.onTap = [this] { addLearnerField(); };
    auto *add = new KButton(QStringLiteral("Add Another Learner"), more);
    add->setObjectName(QStringLiteral("addLearner"));
    add->setAccessibleName(QStringLiteral("Add Another Learner"));
    l->addWidget(add);
    auto *heading = new QLabel(QStringLiteral("Your Details"));
    heading->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 16px;"));
    l->addWidget(heading);
    // The order matters: link() reads these controllers by position (0 name, 1 surname, 2 ID or
    // passport, 3 cell, 4 email), so a row moved or inserted here must be matched there. The label
    // doubles as the object name that field() looks up.
    const std::pair<const char *, KInputKind> own[] = {{"Your Name", KInputKind::Text},
                                                       {"Your Surname", KInputKind::Text},
                                                       {"Your ID / Passport Number", KInputKind::Text},
                                                       {"Your Cell Number", KInputKind::Phone},
                                                       {"Your Email", KInputKind::Email}};
    for (const auto &[label, kind] : own) {
        auto *c = new KTextController(QString(), this);
        m_own << c;
        KTextFieldOptions o;
        o.controller = c;
        o.keyboardType = kind;
        o.required = true;
        auto *f = new KTextField(QString::fromUtf8(label), o);
        f->setObjectName(QString::fromUtf8(label));
        l->addWidget(f);
    }
    // m_relationship is written only by this callback and starts empty, which is how check() knows
    // that nothing has been chosen yet.
    m_relation = new KDropDown(relationships(), [this](const QString &v) { m_relationship = v; }, QString(),
                               QStringLiteral("Relationship to Learner"));
    m_relation->setObjectName(QStringLiteral("relationshipDropDown"));
    m_relation->setAccessibleName(QStringLiteral("Relationship to Learner"));
    l->addWidget(m_relation);
    KButtonOptions lo;
    lo.onTap = [this] { fireAndForget(link(), "linkParentWithLearners"); };
    lo.mainAction = true;
    m_link = new KButton(QStringLiteral("Link Account"), lo);
    m_link->setObjectName(QStringLiteral("linkAccount"));
    m_link->setAccessibleName(QStringLiteral("Link Account"));
    l->addWidget(m_link);
    auto *help = new QLabel(QStringLiteral("Please reach out to the school listed below if you are having trouble connecting your account."));
    help->setWordWrap(true);
    l->addWidget(help);
    // The school's contact details, as on the home screen's contact tab: whom to reach.
    l->addWidget(new ContactUsPage(this));
}

// The sheet is built without a parent and passed on to the popup. The call returns at once; the
// coroutine runs on until the sheet is closed.
void ParentToLearnerSheet::open(KTextController *firstLearner, bool dismissible) {
    fireAndForget(parent_to_learner_sheet_detail::show(new ParentToLearnerSheet(firstLearner, dismissible), dismissible),
                  "parentToLearner");
}

void ParentToLearnerSheet::addLearnerField() {
    KTextFieldOptions o;
    o.controller = new KTextController(QString(), this);
    o.keyboardType = KInputKind::Number;
    o.required = true;
    o.inputFormatters = {parent_to_learner_sheet_detail::thirteenDigits()};
    auto *f = new KTextField(QStringLiteral("Learner ID Number ") + QString::number(m_learnerFields.size() + 1), o);
    f->setObjectName(QStringLiteral("learnerIdField"));
    m_learnerFields << f;
    m_learners->addWidget(f);
}

// Suits the parent's own fields, as in field("Your Email"). The learner fields all share one
// object name, so this can return only one of them; learnerFields() gives the full list.
KTextField *ParentToLearnerSheet::field(const QString &name) const { return findChild<KTextField *>(name); }

// Trimmed numbers in field order with blank fields left out, so an extra learner field left empty
// does no harm.
QStringList ParentToLearnerSheet::learnerIds() const {
    QStringList out;
    for (KTextField *f : m_learnerFields)
        if (!f->text().trimmed().isEmpty())
            out << f->text().trimmed();
    return out;
}

// Problems are reported in a fixed order: a malformed number, no number at all, an empty detail,
// no relationship. With a full number in the first field and "12345" in the second, the result is
// the invalid-number text, even if the details are blank too.
QString ParentToLearnerSheet::check() const {
    static const QRegularExpression thirteen(QStringLiteral("^\\d{13}$"));
    for (KTextField *f : m_learnerFields) {
        const QString t = f->text().trimmed();
        if (!t.isEmpty() && !thirteen.match(t).hasMatch())
            return QStringLiteral("Invalid ID Number|Please enter a valid 13-digit ID number");
    }
    if (learnerIds().isEmpty())
        return QStringLiteral("No Learners|Please enter at least one learner ID number");
    for (KTextController *c : m_own)
        if (c->text().trimmed().isEmpty())
            return QStringLiteral("Missing Details|Please fill in all your details and select a relationship");
    if (m_relationship.isEmpty())
        return QStringLiteral("Missing Details|Please fill in all your details and select a relationship");
    return QString();
}

QCoro::Task<> ParentToLearnerSheet::link() {
    QPointer<ParentToLearnerSheet> alive(this);
    if (m_linking)
        co_return;
    const QString problem = check();
    if (!problem.isEmpty()) {
        // Splits at the first bar only: section 0 is the title and everything after it the
        // message, so a title must not contain a bar.
        IdentitySnacks::show(false, problem.section(QLatin1Char('|'), 0, 0), problem.section(QLatin1Char('|'), 1));
        co_return;
    }
    auto *c = Di::tryFind<ChannelController>();
    if (!c)
        co_return;
    // Set before the first co_await, so a second press during the wait returns at the guard above.
    // Every early return comes before this point and leaves the flag clear.
    m_linking = true;
    m_link->setBusy(true);
    const QStringList ids = learnerIds();
    // The sheet closed while the link is out: what became of it is still said, to the same
    // session at the same school only.
    const SentFor sentFor = SentFor::now();
    // The field texts are read while the call is being made, before the coroutine suspends, so a
    // sheet closed during the wait does not affect what is sent.
    const Json reply = co_await c->linkParentWithLearners(ids, m_own[3]->text().trimmed(), m_own[4]->text().trimmed(),
                                                          m_own[2]->text().trimmed(), m_own[0]->text().trimmed(),
                                                          m_own[1]->text().trimmed(), m_relationship);
    // Silent only when the sheet is gone and the session or school has changed as well. With the
    // sheet closed but the session the same, the code goes on to the snacks and must not touch
    // members.
    if (!alive && !sentFor.stillHere())
        co_return;
    if (alive) {
        m_linking = false;
        m_link->setBusy(false);
    }
    // A reference into reply, which lives in the coroutine frame and so stays valid across the
    // later co_await.
    const Json &success = TypeUtil::field(reply, "success");
    const QString message = TypeUtil::toStr(TypeUtil::field(reply, "message"));
    // The school's "desc" the gateway has shown already: the sheet says no more unless the school
    // gave other words of its own.
    const QString shown = TypeUtil::toStr(TypeUtil::field(reply, "desc")).trimmed();
    // With desc "Linked", an empty message or " Linked " counts as said already, while "Ask the
    // office" is shown. With no desc, the sheet always speaks for itself.
    const bool saidAlready = !shown.isEmpty() && (message.isEmpty() || message.trimmed() == shown);
    // Only a real JSON true counts as success; a missing field or the text "true" falls through to
    // the branches below.
    if (success.is_boolean() && success.get<bool>()) {
        if (!saidAlready)
            IdentitySnacks::show(true, QStringLiteral("Success"), message.isEmpty() ? QStringLiteral("Successfully linked learner(s)") : message);
        if (!alive)
            co_return; // told only: the user has moved on from the sheet
        Navigator::instance().backFrom(this); // only this sheet
        AppNavigation::offAllNamed(QStringLiteral("/SwitchChannels"));
        co_return;
    }
    if (TypeUtil::toBool(TypeUtil::field(reply, "noReply"))) {
        // Not "failed": the school may have made the link, and Link pressed again would ask a
        // second time. The sheet keeps what was typed; the user's schools are read again.
        IdentitySnacks::show(false, QStringLiteral("No reply"),
                             QStringLiteral("No reply came in time: your account may have been linked. Please check your "
                                            "schools before linking again."),
                             false, 6000);
        // Looked up afresh, since the earlier pointer was taken before a wait. This branch uses no
        // members, so it also runs when the sheet has closed.
        if (auto *again = Di::tryFind<ChannelController>())
            co_await again->refreshChannels();
        co_return;
    }
    if (!saidAlready)
        IdentitySnacks::show(false, QStringLiteral("Error"), message.isEmpty() ? QStringLiteral("Failed to link learner(s)") : message);
}
