#include "users_pages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "controllers/channels/channel_controller.h"
#include "controllers/forms/k_text_controller.h"
#include "controllers/home/miscellaneous_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "services/app_navigation.h"
#include "ui/navigator.h"
#include "utils/gateway/sent_for.h"
#include "utils/http_service.h"
#include "views/identity/identity_snacks.h"
#include "views/identity/identity_ui.h"
#include "widgets/builders/k_pagination_with_custom_app_bar.h"
#include "utils/formatters.h"
#include "widgets/buttons/k_button.h"
#include "widgets/cards/k_student_card.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_keyboard.h"
#include "widgets/toasts/form_checks.h"
#include "widgets/utils/write_in_flight.h"
#include "widgets/utils/unsaved_input.h"

namespace users_pages_detail {
const PageRegistry::Add usersPage(QStringLiteral("/allVerifiedUsers"), [](const RouteCtx &) { return new AllVerifiedUsers(); });
const PageRegistry::Add rolesPage(QStringLiteral("/roleManagement"), [](const RouteCtx &) { return new RoleManagement(); });

// `shownOnly` fields show their value but take no typing.
UserForm form(const QStringList &labels, const QStringList &values, QObject *owner, const QStringList &shownOnly = {}) {
    UserForm f;
    for (int i = 0; i < labels.size(); ++i) {
        auto *c = new KTextController(i < values.size() ? values[i] : QString(), owner);
        KTextFieldOptions o;
        o.controller = c;
        o.keyboardType = KInputKind::Text;
        o.readOnly = shownOnly.contains(labels[i]);
        auto *field = new KTextField(labels[i], o);
        field->setObjectName(QStringLiteral("formField_") + labels[i]);
        f.fields << field;
        f.controllers << c;
    }
    return f;
}
QWidget *card(const QList<QPair<QString, QString>> &rows, KButton *action, const QString &name) {
    auto *w = new QWidget;
    w->setObjectName(name);
    w->setStyleSheet(QStringLiteral("#%1 { background: white; border-radius: 10px; }").arg(name));
    auto *l = new QHBoxLayout(w);
    auto *texts = new QVBoxLayout;
    for (const auto &[k, v] : rows) {
        auto *row = new QLabel(QStringLiteral("<b>%1</b>: %2").arg(k.toHtmlEscaped(), v.toHtmlEscaped()));
        row->setTextFormat(Qt::RichText);
        texts->addWidget(row);
    }
    l->addLayout(texts, 1);
    if (action)
        l->addWidget(action);
    return w;
}
QString joined(const QString &a, const QString &b) { return (a + QLatin1Char(' ') + b).trimmed(); }

QCoro::Task<std::optional<QVariantList>> loadUsers(int pageSize, int pageIndex, QString search, int) {
    QVariantList out;
    auto *c = Di::tryFind<ChannelController>();
    if (!c)
        co_return out;
    const std::optional<QList<UserModel>> users = co_await c->fetchUsersChannels(pageSize, pageIndex, search);
    if (!users)
        co_return std::nullopt;
    for (const UserModel &u : *users)
        out << QVariant(dumpJsonText(u.toJson()));
    co_return out;
}
QCoro::Task<std::optional<QVariantList>> loadTeachers(int, int pageIndex, QString search, int) {
    QVariantList out;
    auto *c = Di::tryFind<ChannelController>();
    if (!c)
        co_return out;
    const std::optional<QList<TeachersModel>> teachers = co_await c->fetchTeachersChannels(pageIndex, search);
    if (!teachers)
        co_return std::nullopt;
    for (const TeachersModel &t : *teachers) {
        // An empty page comes back as one blank teacher. The first page keeps it to carry the "Add"
        // button; on a further page it is left out, so that the empty page ends the list.
        if (pageIndex > 0 && t.id.isNull() && t.email.isNull())
            continue;
        out << QVariant(dumpJsonText(t.toJson()));
    }
    co_return out;
}
// A list still open once another school was chosen shows that school's people: the last school's
// rows go, and a page of theirs still out (dropped as the last school's) left the list empty.
void reloadAtAnotherSchool(KPagiantionWithCustomAppBar *list) {
    if (auto *c = Di::tryFind<ChannelController>())
        QObject::connect(&c->group(QStringLiteral("school_directory")), &Notifier::changed, list,
                         &KPagiantionWithCustomAppBar::reload);
}
Json record(const QVariantList &records, int i) { return parseJson(records.value(i).toString().toUtf8()); }

// A learner-style card: a default picture picked at random, the name and the e-mail, with a green
// accent; a tap opens the menu assignment for this user.
QWidget *userCard(int index, const QVariantList &records) {
    const UserModel u = UserModel::fromJson(record(records, index));
    KStudentCardOptions o;
    o.imageUrl = Formatters::userImageUrl(true);
    o.name = joined(u.name, u.surname);
    o.detail = u.email;
    o.borderColor = QColor::fromRgba(0xFF4CAF50);
    o.onTap = [u] {
        if (auto *c = Di::tryFind<ChannelController>()) {
            // A role left chosen by a role picker would turn the grant into one for every user of
            // that role: this user's menus are this user's.
            c->selectedRole.set(RolesModel{});
            c->selectedUser.set(u);
        }
        AppNavigation::toNamed(QStringLiteral("/menuAssign"));
    };
    auto *card = new KStudentCard(o);
    card->setObjectName(QStringLiteral("verifiedUserCard"));
    return card;
}

QWidget *teacherCard(int index, const QVariantList &records) {
    const Json j = record(records, index);
    const TeachersModel t = TeachersModel::fromJson(j);
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    if (index == 0)
        l->addWidget(IdentityUi::button(QStringLiteral("Add"), 0xFF3279B6, QStringLiteral("addTeacher"),
                                        [] { RoleManagement::onTeachersEC(dumpJsonText(Json::object()), false); }));
    if (!t.email.isNull()) {
        const QString text = dumpJsonText(j);
        KButton *edit = IdentityUi::button(QStringLiteral("Edit"), 0xFF57607A, QStringLiteral("editTeacher"),
                                           [text] { RoleManagement::onTeachersEC(text, true); });
        KitAccessibility::nameAfter(edit, t.fullName.isEmpty() ? t.email : t.fullName);
        l->addWidget(card({{QStringLiteral("Title"), t.title}, {QStringLiteral("Name"), t.fullName}, {QStringLiteral("Email"), t.email}},
                          edit, QStringLiteral("teacherCard")));
    }
    return w;
}

QWidget *roleUserCard(int index, const QVariantList &records) {
    const QString text = records.value(index).toString();
    const UserModel u = UserModel::fromJson(parseJson(text.toUtf8()));
    KButton *edit = IdentityUi::button(QStringLiteral("Edit"), 0xFF57607A, QStringLiteral("editRoleUser"),
                                       [text] { RoleManagement::onUserEdit(text); });
    const QString who = joined(u.name, u.surname);
    KitAccessibility::nameAfter(edit, who.isEmpty() ? u.email : who);
    return card({{QStringLiteral("Email"), u.email}, {QStringLiteral("Name"), joined(u.name, u.surname)}}, edit,
                QStringLiteral("roleUserCard"));
}

// The dialog closes once the backend took the teacher; otherwise it stays with what was typed.
QCoro::Task<> saveTeacher(Json params, bool isEdit, QPointer<QWidget> dialog) {
    auto *c = Di::tryFind<ChannelController>();
    if (!c)
        co_return;
    QPointer<KButton> save = dialog ? dialog->findChild<KButton *>(QStringLiteral("saveTeacher")) : nullptr;
    if (save)
        save->setBusy(true);
    QCoro::Task<ChannelServices::TeacherSave> sent = isEdit ? c->updateTeacher(std::move(params)) : c->createTeacher(std::move(params));
    const ChannelServices::TeacherSave saved = co_await std::move(sent);
    if (!dialog)
        co_return; // closed meanwhile
    if (save)
        save->setBusy(false);
    if (saved == ChannelServices::TeacherSave::NotSaved || saved == ChannelServices::TeacherSave::Refused) {
        // A refusal's reason the gateway has shown already; the dialog stays with what was typed.
        if (saved == ChannelServices::TeacherSave::NotSaved)
            IdentitySnacks::show(false, QStringLiteral("Error"), QStringLiteral("The teacher was not saved. Please try again."));
        co_return;
    }
    if (saved == ChannelServices::TeacherSave::Queued) {
        // Kept offline: the school does not have the teacher yet. The dialog closes, as the save
        // will send what was typed.
        IdentitySnacks::show(true, QStringLiteral("Saved offline"),
                             QStringLiteral("The teacher will be saved once you are back online."));
    }
    if (saved == ChannelServices::TeacherSave::NoReply) {
        // Not "not saved": the backend may have the teacher, and Create pressed again would add
        // them twice. The dialog closes and the list, read again, shows whether it was saved.
        IdentitySnacks::tinted(QStringLiteral("No reply"), GatewayReply::stillRunningText(QStringLiteral("saving the teacher")),
                               IdentitySnacks::Tint::Caution, 6000);
    }
    QWidget *top = Navigator::instance().topWidget();
    if (top && (top == dialog || top->isAncestorOf(dialog)))
        KPopup::closeTop();
}
// What a change of a user came to, said in words: a change the backend did not take, or that got
// no reply, showed nothing at all, as if it had been made. A change made, or perhaps made, has the
// list read again, so that its card shows the name the backend holds.
QCoro::Task<> changeUser(QString id, UserController::UserChanges changes, bool block) {
    auto *uc = Di::tryFind<UserController>();
    if (!uc)
        co_return;
    const SentFor sentFor = SentFor::now();
    const UserController::UserUpdate outcome = co_await uc->updateUser(std::move(id), std::move(changes));
    // Answered after a sign-out or a move to another school: told to nobody there.
    if (!sentFor.unchanged())
        co_return;
    if (outcome == UserController::UserUpdate::Saved || outcome == UserController::UserUpdate::NoReply)
        if (auto *misc = Di::tryFind<MiscellaneousController>())
            misc->pagesToRefresh.mutate([](QStringList &l) { l.append(QStringLiteral("All Roles")); });
    if (outcome == UserController::UserUpdate::Saved)
        IdentitySnacks::show(true, QStringLiteral("Success"), block ? QStringLiteral("User blocked") : QStringLiteral("User updated successfully"));
    else if (outcome == UserController::UserUpdate::NoReply)
        IdentitySnacks::tinted(QStringLiteral("No reply"),
                               block ? QStringLiteral("No reply came in time: the user may have been blocked. Please check the user "
                                                      "before blocking again.")
                                     : QStringLiteral("No reply came in time: the changes may have been saved. Please check the user "
                                                      "before saving again."),
                               IdentitySnacks::Tint::Caution, 6000);
    else if (outcome == UserController::UserUpdate::Queued) // kept offline: the school does not have it yet
        IdentitySnacks::show(true, QStringLiteral("Saved offline"),
                             block ? QStringLiteral("The user will be blocked once you are back online.")
                                   : QStringLiteral("The changes will be sent once you are back online."));
    else if (outcome == UserController::UserUpdate::NotSaved) // a refusal's reason the gateway has shown already
        IdentitySnacks::show(false, block ? QStringLiteral("Block Failed") : QStringLiteral("Update Failed"),
                             block ? QStringLiteral("The user could not be blocked. Please try again.")
                                   : QStringLiteral("The user could not be updated. Please try again."));
}
// One update of a user while one is out: a second press of "Update" sent the change again.
QCoro::Task<> updateUserOnce(WriteInFlight guard, QString id, UserController::UserChanges changes) {
    const std::optional<WriteInFlight::Run> run = guard.start();
    if (!run)
        co_return;
    co_await changeUser(std::move(id), std::move(changes), false);
}
} // namespace users_pages_detail

UserForm updateUser(const QStringList &values, QObject *owner) {
    // The update sends no title: a title typed here would be dropped while the update said it was
    // saved, so it is shown and not edited.
    return users_pages_detail::form({QStringLiteral("Title"), QStringLiteral("Name"), QStringLiteral("Surname")}, values, owner,
                                    {QStringLiteral("Title")});
}

UserForm updateTeachers(const QStringList &values, QObject *owner) {
    return users_pages_detail::form({QStringLiteral("Title"), QStringLiteral("Email"), QStringLiteral("Name"), QStringLiteral("Surname"),
                                     QStringLiteral("Abbreviation"), QStringLiteral("Class")},
                                    values, owner);
}

AllVerifiedUsers::AllVerifiedUsers(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("allVerifiedUsers"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    m_list = new KPagiantionWithCustomAppBar({users_pages_detail::loadUsers}, {users_pages_detail::userCard},
                                             QStringLiteral("All Verified Users"), {}, this);
    l->addWidget(m_list);
    users_pages_detail::reloadAtAnotherSchool(m_list);
}

RoleManagement::RoleManagement(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("roleManagement"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    KPaginationOptions o;
    o.tabsUnderSearch = {QStringLiteral("Teachers"), QStringLiteral("Users")};
    m_list = new KPagiantionWithCustomAppBar({users_pages_detail::loadTeachers, users_pages_detail::loadUsers},
                                             {users_pages_detail::teacherCard, users_pages_detail::roleUserCard},
                                             QStringLiteral("All Roles"), o, this);
    l->addWidget(m_list);
    users_pages_detail::reloadAtAnotherSchool(m_list);
}

void RoleManagement::onTeachersEC(const QString &teacherJson, bool isEdit) {
    using namespace users_pages_detail;
    const Json j = parseJson(teacherJson.toUtf8());
    const TeachersModel t = TeachersModel::fromJson(j);
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("teacherDialog"));
    auto *l = new QVBoxLayout(box);
    const UserForm f = updateTeachers({t.title, t.email, t.name, t.surname, t.afkorting, t.regKlas}, box);
    for (KTextField *field : f.fields)
        l->addWidget(field);
    const QList<KTextController *> c = f.controllers;
    const QString id = t.id;
    const QPointer<QWidget> dialog(box);
    KButton *save = IdentityUi::button(isEdit ? QStringLiteral("Update") : QStringLiteral("Create"), 0xFF3279B6, QStringLiteral("saveTeacher"),
                                    [c, id, isEdit, dialog] {
                                        // A field of blanks alone is empty: sent, it made a teacher without
                                        // a name or an address.
                                        QStringList missing;
                                        if (FormChecks::isBlank(c[1]->text()))
                                            missing << QStringLiteral("Email required");
                                        if (FormChecks::isBlank(c[2]->text()))
                                            missing << QStringLiteral("Name required");
                                        if (FormChecks::isBlank(c[3]->text()))
                                            missing << QStringLiteral("Surame required");
                                        if (!missing.isEmpty()) {
                                            fireAndForget(KPopup::error(missing.join(QLatin1Char('\n'))), "teacher check");
                                            return;
                                        }
                                        Json params = Json::object();
                                        if (isEdit)
                                            params["ID"] = id;
                                        params["Title"] = c[0]->text();
                                        params["Email"] = c[1]->text();
                                        params["Name"] = c[2]->text();
                                        params["Surname"] = c[3]->text();
                                        params["Afkorting"] = c[4]->text();
                                        params["RegKlas"] = c[5]->text();
                                        fireAndForget(saveTeacher(std::move(params), isEdit, dialog), "save teacher");
                                    });
    KitKeyboard::setMainButton(save); // Enter in the last field saves
    l->addWidget(save);
    // Escape or a click outside asks before the teacher's details typed go.
    UnsavedInput::watchFields(box, QList<QWidget *>(f.fields.begin(), f.fields.end()));
    DialogStaticOptions o;
    o.height = 600;
    fireAndForget(KPopup::popUp(isEdit ? QStringLiteral("Update Teacher") : QStringLiteral("Create Teacher"), {box}, o), "teacher dialog");
}

void RoleManagement::onUserEdit(const QString &userJson) {
    using namespace users_pages_detail;
    const UserModel u = UserModel::fromJson(parseJson(userJson.toUtf8()));
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("userDialog"));
    auto *l = new QVBoxLayout(box);
    const UserForm f = updateUser({u.title, u.name, u.surname}, box);
    for (KTextField *field : f.fields)
        l->addWidget(field);
    const QList<KTextController *> c = f.controllers;
    const QString id = u.id;
    auto *row = new QHBoxLayout;
    row->addWidget(IdentityUi::button(QStringLiteral("Block"), 0xFF9E9E9E, QStringLiteral("blockUser"), [id] {
        KPopup::closeTop();
        UserController::UserChanges ch;
        ch.Status = QStringLiteral("-1");
        fireAndForget(changeUser(id, ch, true), "block user");
    }));
    WriteInFlight updating;
    KButton *update = IdentityUi::button(QStringLiteral("Update"), 0xFF4CAF50, QStringLiteral("updateRoleUser"), [c, id, updating] {
        UserController::UserChanges ch;
        ch.Name = c[1]->text();
        ch.Surname = c[2]->text();
        fireAndForget(updateUserOnce(updating, id, ch), "update user");
    });
    updating.showOn(update);
    KitKeyboard::setMainButton(update); // Enter in the last field updates (never blocks)
    row->addWidget(update);
    l->addLayout(row);
    UnsavedInput::watchFields(box, QList<QWidget *>(f.fields.begin(), f.fields.end()), [updating] { return updating.running(); });
    DialogStaticOptions o;
    o.height = 400;
    fireAndForget(KPopup::popUp(QStringLiteral("Update User"), {box}, o), "user dialog");
}
