/*
 * Asks a parent for the profile details the server reports as missing, and saves them.
 * loadCompleteness() fills the lists of missing fields and learners, rebuild() draws the page from
 * that state, and submit() checks the answers, sends params() and acts on the reply. What the user
 * typed or chose lives in the page's text controllers and in m_chosen, not in the widgets, so the
 * form can be thrown away and rebuilt at any time. The page leaves for home once the details are
 * complete or saved.
 */
#include "complete_parent_profile.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <exception>

#include "controllers/channels/channel_controller.h"
#include "controllers/forms/k_text_controller.h"
#include "controllers/identity/parents_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "services/app_navigation.h"
#include "services/identity/parents_service.h"
#include "ui/navigator.h"
#include "utils/formatters.h"
#include "utils/type_util.h"
#include "views/identity/identity_snacks.h"
#include "views/identity/parent_to_learner_sheet.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/buttons/k_button.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_keyboard.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/layout_reset.h"

namespace complete_parent_profile_detail {
// The screen layer opens the parent pages the controller asks for.
const bool openersInstalled = [] {
    ParentsController::setNagPageOpener([] { CompleteParentProfile::open(); });
    ParentsController::setLinkDialogOpener([](bool dismissible) { ParentToLearnerSheet::open(nullptr, dismissible); });
    return true;
}();

// A JSON null becomes an empty string, so a relationship of null counts as not given.
QString text(const Json &v) { return v.is_null() ? QString() : TypeUtil::toStr(v); }
} // namespace complete_parent_profile_detail

// The text controllers belong to the page and not to the fields, so typed text outlives the fields
// that each rebuild replaces.
CompleteParentProfile::CompleteParentProfile(QWidget *parent)
    : QWidget(parent), m_name(new KTextController(QString(), this)), m_surname(new KTextController(QString(), this)),
      m_email(new KTextController(QString(), this)), m_cell(new KTextController(QString(), this)),
      m_idNum(new KTextController(QString(), this)) {
    setObjectName(QStringLiteral("completeParentProfile"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    m_body = new QVBoxLayout(content);
    CustomAppBarOptions o;
    o.children = QList<QWidget *>{content};
    // A home glyph where Back would be: the page is the only one on the stack, so the button is
    // shown disabled (it has nothing to go back to).
    o.leftActionIcon = 0xe88a;
    l->addWidget(new CustomAppBar(QStringLiteral("Complete Your Profile"), o, this));
    rebuild();
    fireAndForget(loadCompleteness(), "parent completeness");
}

void CompleteParentProfile::open() {
    Navigator &n = Navigator::instance();
    n.backUntil(QString());
    fireAndForget(n.push([] { return new CompleteParentProfile(); }), "CompleteParentProfile");
}

// Takes the id as a number or as text: 42 and " 42 " both give 42. Null or text that is not a
// whole number gives 0.
qint64 CompleteParentProfile::learnerId(const Json &value) {
    if (value.is_number_integer())
        return value.get<qint64>();
    bool ok = false;
    const qint64 n = complete_parent_profile_detail::text(value).trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

// Reads which details are missing and redraws the page, or goes home when nothing is. A reply of
// the wrong shape is treated like an exception: read stays false and the load counts as failed.
// With afterNoReply set, as submit() does, a failed read leaves the form in place instead of
// showing the failure view.
QCoro::Task<> CompleteParentProfile::loadCompleteness(bool afterNoReply) {
    QPointer<CompleteParentProfile> alive(this);
    bool read = false;
    try {
        auto *c = Di::tryFind<ChannelController>();
        // The text "null" is sent when the channel has no linked user or there is no channel
        // controller; params() builds the same value, so both requests name the same parent.
        const QString pid = c ? (c->selectedChannel.get().linkToUser.isNull() ? QStringLiteral("null") : c->selectedChannel.get().linkToUser)
                              : QStringLiteral("null");
        const QString sid = c ? c->selectedChannel.get().ChannelID : QString();
        const Json reply = co_await ParentsService::getParentCompleteness(pid, sid);
        if (!alive)
            co_return;
        const Json &success = TypeUtil::field(reply, "success");
        const Json &data = TypeUtil::field(reply, "data");
        // Only a real JSON true counts as success; a 1 or the text "true" leaves the reply unread.
        if (success.is_boolean() && success.get<bool>() && data.is_object()) {
            read = true;
            m_missing.clear();
            const Json &missingList = TypeUtil::field(data, "missing_fields");
            if (missingList.is_array())
                for (const Json &m : missingList)
                    m_missing << complete_parent_profile_detail::text(m);
            const Json &learners = TypeUtil::field(data, "learners");
            // Anything but a list becomes an empty list, so rowLearners() can loop over both
            // members without checking them.
            m_learners = learners.is_array() ? learners : Json::array();
            const Json &unmigrated = TypeUtil::field(data, "unmigrated_learners");
            m_unmigrated = unmigrated.is_array() ? unmigrated : Json::array();
            if (ParentsController::completenessSaysComplete(reply)) {
                m_loading = false;
                AppNavigation::offAllNamed(QStringLiteral("/home"));
                co_return;
            }
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("CompleteParentProfile: Error loading completeness: ") + QString::fromUtf8(e.what()));
    }
    // Needed again after the catch, since an exception can also arrive once the page is gone.
    if (!alive)
        co_return;
    m_loading = false;
    // Unread, the missing details are not known: a form of none would send only the ids. After a
    // save without a reply the form the user filled in stays as it was.
    if (!afterNoReply)
        m_loadFailed = !read;
    rebuild();
}

// Lists the learners that need a relationship: first those whose relationship is empty, then all
// the unmigrated ones. buildForm() adds one drop-down for each entry in this order and refusal()
// finds a drop-down by its position here, so both must keep using this list.
QList<QPair<qint64, QString>> CompleteParentProfile::rowLearners() const {
    QList<QPair<qint64, QString>> out;
    for (const Json &l : m_learners)
        if (complete_parent_profile_detail::text(TypeUtil::field(l, "relationship")).isEmpty())
            out << qMakePair(learnerId(TypeUtil::field(l, "learner_id")),
                             complete_parent_profile_detail::text(TypeUtil::field(l, "learner_name")));
    for (const Json &l : m_unmigrated)
        out << qMakePair(learnerId(TypeUtil::field(l, "learner_id")),
                         complete_parent_profile_detail::text(TypeUtil::field(l, "learner_name")));
    return out;
}

// Replaces an earlier choice for the same learner, so m_chosen holds at most one entry for each id
// and params() sends one relationship for each learner.
void CompleteParentProfile::chooseRelationship(qint64 id, const QString &relationship) {
    for (auto &p : m_chosen)
        if (p.first == id) {
            p.second = relationship;
            return;
        }
    m_chosen << qMakePair(id, relationship);
}

// Gives null when the detail is not on the form, because only missing details get a field.
KTextField *CompleteParentProfile::field(const QString &key) const { return findChild<KTextField *>(QStringLiteral("parentField_") + key); }

QList<KDropDown *> CompleteParentProfile::relationshipRows() const {
    return findChildren<KDropDown *>(QStringLiteral("relationshipRow"));
}

void CompleteParentProfile::rebuild() {
    // The form is built anew as a save starts and as it ends: the control with the keyboard (a
    // field, a relationship or Save & Continue) is found again by its name and place, and the
    // keyboard goes back to it, so a refused save leaves the user in the field to correct. While
    // the save is out the keyboard waits on the page (Save & Continue takes none then).
    QString keyboardOn;
    qsizetype place = -1;
    QWidget *focused = window() ? window()->focusWidget() : nullptr;
    // The keyboard is usually on an inner editor or combo box, so the search climbs from there
    // until it meets a widget with one of the form's names, and stops at the page.
    for (QWidget *w = focused; w && w != this && isAncestorOf(w); w = w->parentWidget()) {
        const QString name = w->objectName();
        if (name.startsWith(QLatin1String("parentField_")) || name == QLatin1String("relationshipRow") ||
            name == QLatin1String("saveAndContinue")) {
            keyboardOn = name;
            // All relationship drop-downs share one name, so the position tells them apart: the
            // third one is remembered as place 2.
            place = findChildren<QWidget *>(name).indexOf(w);
            break;
        }
    }
    // Nothing on the form has the keyboard, but it is parked on the content widget since the last
    // press. The control remembered by the previous build is used then: pressing Save stores
    // "saveAndContinue" with place 0, and the build after the reply gives the keyboard back to it.
    if (keyboardOn.isEmpty() && focused && focused == m_body->parentWidget() && KitKeyboard::parkedAfterPress(focused)) {
        keyboardOn = m_keyboardOn;
        place = m_keyboardPlace;
    }
    // Forgotten before each build, so a remembered control serves the next build only and cannot
    // pull the keyboard back later.
    m_keyboardOn.clear();
    buildForm();
    if (keyboardOn.isEmpty())
        return;
    // value() gives null when the new form has no control at that place, for example when a second
    // read no longer lists that detail.
    QWidget *again = findChildren<QWidget *>(keyboardOn).value(place);
    // The field and the drop-down are wrappers; the keyboard has to go to the editor or combo box
    // inside them.
    if (auto *field = qobject_cast<KTextField *>(again))
        again = field->editor();
    else if (auto *drop = qobject_cast<KDropDown *>(again))
        again = drop->combo();
    if (again && again->isEnabled()) {
        again->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_keyboardOn = keyboardOn; // for the next build, once the control takes the keyboard again
    m_keyboardPlace = place;
}

// Draws exactly one of three states: loading, load failed, or the form. Loading is tested first,
// so a retry shows the loading line whatever the last attempt left behind.
void CompleteParentProfile::buildForm() {
    LayoutReset::clear(m_body);
    // The button went with the old form, and the two early returns below do not create a new one.
    m_save = nullptr;
    if (m_loading) {
        auto *spin = new QLabel(QStringLiteral("Loading…"));
        spin->setObjectName(QStringLiteral("completeProfileLoading"));
        spin->setAlignment(Qt::AlignCenter);
        m_body->addWidget(spin);
        return;
    }
    if (m_loadFailed) {
        LoadFailedOptions o;
        o.objectName = QStringLiteral("completeProfileLoadFailed");
        o.retryName = QStringLiteral("completeProfileRetry");
        o.retryAccessibleName = QStringLiteral("Retry loading your profile details");
        o.icon = true;
        o.fill = true;
        o.onRetry = [this] {
            // Both flags change before the rebuild, so the failure view gives way to the loading
            // line while the new read is out.
            m_loading = true;
            m_loadFailed = false;
            rebuild();
            fireAndForget(loadCompleteness(), "parent completeness");
        };
        m_body->addWidget(new LoadFailedView(QStringLiteral("Your profile details could not be loaded."), o));
        return;
    }
    auto *intro = new QLabel(QStringLiteral("We need a few more details to complete your parent profile."));
    intro->setWordWrap(true);
    m_body->addWidget(intro);
    // The order here is the order on the page, and refusal() checks in the same order. The email
    // is offered but is not in its list, so it may be left blank.
    const struct {
        const char *key;
        const char *label;
        KTextController *ctrl;
        KInputKind kind;
    } inputs[] = {{"name", "Your Name", m_name, KInputKind::Text},
                  {"surname", "Your Surname", m_surname, KInputKind::Text},
                  {"idNum", "Your ID / Passport Number", m_idNum, KInputKind::Text},
                  {"cell", "Your Cell Number", m_cell, KInputKind::Phone},
                  {"email", "Your Email", m_email, KInputKind::Email}};
    for (const auto &in : inputs) {
        if (!missing(in.key))
            continue;
        KTextFieldOptions o;
        // The page's own controller puts back what was typed before the rebuild.
        o.controller = in.ctrl;
        o.keyboardType = in.kind;
        auto *f = new KTextField(QString::fromUtf8(in.label), o);
        f->setObjectName(QStringLiteral("parentField_") + QString::fromLatin1(in.key));
        m_body->addWidget(f);
    }
    if (missing("relationship")) {
        auto *heading = new QLabel(QStringLiteral("Your relationship to each learner:"));
        heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
        m_body->addWidget(heading);
        for (const auto &[id, name] : rowLearners()) {
            auto *label = KitText::plainLabel(name);
            label->setStyleSheet(QStringLiteral("font-weight: 600;"));
            m_body->addWidget(label);
            // An earlier choice is shown again after a rebuild; with none this stays empty and the
            // drop-down shows its hint.
            QString current;
            for (const auto &p : m_chosen)
                if (p.first == id)
                    current = p.second;
            // A plain copy for the callback, because C++17 does not let a lambda capture a
            // structured binding.
            const qint64 learner = id;
            auto *drop = new KDropDown(ParentToLearnerSheet::relationships(),
                                       [this, learner](const QString &v) { chooseRelationship(learner, v); }, current,
                                       QStringLiteral("Select relationship"));
            drop->setObjectName(QStringLiteral("relationshipRow"));
            drop->setAccessibleName(QStringLiteral("Select relationship for ") + name);
            m_body->addWidget(drop);
        }
    }
    KButtonOptions o;
    o.onTap = [this] { fireAndForget(submit(), "updateParentProfile"); };
    o.mainAction = true;
    m_save = new KButton(m_saving ? QStringLiteral("Saving...") : QStringLiteral("Save & Continue"), o);
    m_save->setObjectName(QStringLiteral("saveAndContinue"));
    // The spoken name stays the same while the visible text changes to "Saving...".
    m_save->setAccessibleName(QStringLiteral("Save & Continue"));
    m_save->setDisabledState(m_saving);
    m_body->addWidget(m_save);
    m_body->addStretch();
}

QString CompleteParentProfile::check() const { return refusal().first; }

// Finds the first problem in page order and the control that can correct it; an empty message
// means the form can be sent. check() passes on the message alone, and submit() gives the keyboard
// to the control.
QPair<QString, QWidget *> CompleteParentProfile::refusal() const {
    const struct {
        const char *key;
        KTextController *ctrl;
        const char *problem;
    } required[] = {{"name", m_name, "Please enter your name"},
                    {"surname", m_surname, "Please enter your surname"},
                    {"idNum", m_idNum, "Please enter your ID number"},
                    {"cell", m_cell, "Please enter your cell number"}};
    for (const auto &r : required)
        if (missing(r.key) && Formatters::nothingToSee(r.ctrl->text()))
            return {QString::fromUtf8(r.problem), field(QString::fromLatin1(r.key))};
    if (missing("relationship")) {
        const QList<KDropDown *> rows = relationshipRows();
        // Counts along with rowLearners(): if the first of three learners has a choice and the
        // second has none, row is 1 and the second drop-down is returned. A choice stored as empty
        // text counts as none.
        qsizetype row = 0;
        for (const auto &[id, name] : rowLearners()) {
            bool chosen = false;
            for (const auto &p : m_chosen)
                chosen = chosen || (p.first == id && !p.second.isEmpty());
            if (!chosen)
                return {QStringLiteral("Please select a relationship for all learners"), rows.value(row)};
            ++row;
        }
    }
    return {};
}

// Collects the request from the controllers and m_chosen. Texts are trimmed and blank ones left
// out, so an unanswered optional detail such as the email is not sent as an empty value.
Json CompleteParentProfile::params() const {
    auto *c = Di::tryFind<ChannelController>();
    const QString pid = c ? (c->selectedChannel.get().linkToUser.isNull() ? QStringLiteral("null") : c->selectedChannel.get().linkToUser)
                          : QStringLiteral("null");
    Json p{{"PID", pid}, {"SID", c ? c->selectedChannel.get().ChannelID : QString()}};
    const std::pair<const char *, KTextController *> texts[] = {
        {"name", m_name}, {"surname", m_surname}, {"email", m_email}, {"cell", m_cell}, {"idNum", m_idNum}};
    for (const auto &[key, ctrl] : texts)
        if (!ctrl->text().trimmed().isEmpty())
            p[key] = ctrl->text().trimmed();
    if (!m_chosen.isEmpty()) {
        Json list = Json::array();
        for (const auto &[id, rel] : m_chosen)
            list.push_back(Json{{"learner_id", id}, {"relationship", rel}});
        // The list travels as JSON text inside one string parameter, not as a nested array.
        p["relationships"] = dumpJsonText(list);
    }
    return p;
}

// Sends the form once and handles four kinds of reply in turn: saved, queued for later, no reply,
// and refused. Each way out that keeps the page clears m_saving and rebuilds, since the Save
// button would otherwise stay disabled.
QCoro::Task<> CompleteParentProfile::submit() {
    QPointer<CompleteParentProfile> alive(this);
    // A second press while a save is out is ignored, so the same details are not sent twice at
    // once.
    if (m_saving)
        co_return;
    const QString problem = check();
    if (!problem.isEmpty()) {
        IdentitySnacks::show(false, QStringLiteral("Required"), problem);
        // The first detail missing, in the page's order, takes the keyboard and says why.
        KitKeyboard::toRefusedField(refusal().second, problem);
        co_return;
    }
    // Set before the rebuild, which reads it to disable the button and change its text, and before
    // the first wait.
    m_saving = true;
    rebuild();
    try {
        const Json result = co_await ParentsService::completeParentProfile(params());
        if (!alive)
            co_return;
        const Json &success = TypeUtil::field(result, "success");
        if (success.is_boolean() && success.get<bool>()) {
            // The parent details are fetched again before home opens, by the call that leaves the
            // navigation to this page.
            if (auto *p = Di::tryFind<ParentsController>())
                co_await p->fetchParentDetailsWithoutRedirect();
            if (!alive)
                co_return;
            IdentitySnacks::show(true, QStringLiteral("Thank you"), QStringLiteral("Your profile has been updated"));
            m_saving = false;
            AppNavigation::offAllNamed(QStringLiteral("/home"));
            co_return;
        }
        if (TypeUtil::toBool(TypeUtil::field(result, "queued"))) {
            // Not saved yet: it goes out once the connection is back. What was typed stays, and the
            // page is not left as though the profile were complete.
            IdentitySnacks::show(true, QStringLiteral("Saved offline"), QStringLiteral("Your details will be sent once you are back online."));
            m_saving = false;
            rebuild();
            co_return;
        }
        if (TypeUtil::toBool(TypeUtil::field(result, "noReply"))) {
            // It may have been saved: which details are still missing is read again (saved in
            // full, the page goes home), what was typed stays, and nothing is sent a second time.
            IdentitySnacks::show(false, QStringLiteral("No reply"),
                                 QStringLiteral("No reply came in time: your details may have been saved. Please check the form, "
                                                "read again, before saving again."),
                                 false, 6000);
            // This rebuilds the form while m_saving is still true, so Save stays disabled until
            // the second read has ended; the rebuild below enables it again.
            co_await loadCompleteness(true);
            if (!alive)
                co_return;
            m_saving = false;
            rebuild();
            co_return;
        }
        // A reason the gateway has shown already is not shown a second time.
        const QString message = TypeUtil::toStr(TypeUtil::field(result, "message"));
        if (!TypeUtil::toBool(TypeUtil::field(result, "refusalShown")))
            IdentitySnacks::show(false, QStringLiteral("Error"), message.isEmpty() ? QStringLiteral("Failed to update profile") : message);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("CompleteParentProfile: Submit error: ") + QString::fromUtf8(e.what()));
        IdentitySnacks::show(false, QStringLiteral("Error"), QStringLiteral("An error occurred. Please try again."));
    }
    // Refusals and exceptions both end here: the form comes back with what was typed and Save can
    // be pressed again.
    if (!alive)
        co_return;
    m_saving = false;
    rebuild();
}
