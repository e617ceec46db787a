/*
 * Builds two form screens, one that creates an activity type with a colour and one that creates an
 * activity of an existing type, and registers a route for each. In both, the button starts a
 * coroutine that refuses to run twice at once, validates the fields, marks the page as saving and
 * awaits a write through the shared controller. The page can be destroyed during that wait, so its
 * members are touched again only after a liveness check. The activity screen also keeps the chosen
 * type in step with its search text and drops it when the school changes.
 */
#include "views/activities/create_activity_screens.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "controllers/activities/laravel_activities_controller.h"
#include "controllers/channels/channel_controller.h"
#include "controllers/forms/k_text_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "services/activities/activities_service.h"
#include "services/app_navigation.h"
#include "ui/navigator.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/buttons/k_button.h"
#include "widgets/colors/k_color_picker.h"
#include "widgets/input/fixed_auto_complete.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_keyboard.h"
#include "widgets/toasts/form_checks.h"

namespace create_activity_screens_detail {
// These are namespace-scope objects, so constructing them is what registers the routes. Each
// lambda call builds a new page without a parent, which leaves ownership to the caller.
const PageRegistry::Add typePage(QStringLiteral("/CreateActivityType"), [](const RouteCtx &) { return new CreateActivityType(); });
const PageRegistry::Add activityPage(QStringLiteral("/CreateActivity"), [](const RouteCtx &) { return new CreateActivity(); });

// Looks the controller up on each call instead of caching it, and registers one only when none is
// found. The suggestion search and chooseType both come through here, which is how a pick can read
// the list of types found.
LaravelActivitiesController *ctrl() {
    if (auto *c = Di::tryFind<LaravelActivitiesController>())
        return c;
    return &Di::put<LaravelActivitiesController>();
}

QWidget *framed(QList<QWidget *> parts) {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("activityFormBox"));
    // The id selector keeps the border and background on the box itself; a bare rule would cascade
    // to the labels and fields inside it.
    box->setStyleSheet(QStringLiteral("#activityFormBox { background: white; border: 1px solid #E0E0E0; border-radius: 10px; }"));
    auto *l = new QVBoxLayout(box);
    for (QWidget *p : parts)
        l->addWidget(p);
    return box;
}

void page(QWidget *owner, const QString &title, QWidget *body) {
    CustomAppBarOptions o;
    o.children = QList<QWidget *>{body};
    auto *l = new QVBoxLayout(owner);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new CustomAppBar(title, o, owner));
}

// Gives null when the field is null or its editor is not a QLineEdit.
QLineEdit *lineOf(KTextField *f) { return f ? qobject_cast<QLineEdit *>(f->editor()) : nullptr; }

// A create's write answered: the form is free again, and the page closes once the write is taken
// or may have been (one without a reply may be stored already: no kept form to add it a second
// time). Only this page closes, never what was opened over it meanwhile. Says whether it was taken.
bool afterCreate(QWidget *page, bool &saving, KButton *create, const ActivitiesService::EventWrite &w) {
    // The flag is a reference into the page, so callers must know the page still exists before
    // calling. Both resets happen on every outcome, which lets a refused write be tried again.
    // With taken false and outcomeUnknown true, the page closes yet the result is false.
    saving = false;
    create->setBusy(false);
    if (w.taken || w.outcomeUnknown)
        Navigator::instance().backFrom(page);
    return w.taken;
}

} // namespace create_activity_screens_detail

CreateActivityType::CreateActivityType(QWidget *parent) : QWidget(parent) {
    using namespace create_activity_screens_detail;
    setObjectName(QStringLiteral("createActivityType"));
    m_name = new KTextController({}, this);
    KTextFieldOptions o;
    o.controller = m_name;
    o.keyboardType = KInputKind::Text;
    m_nameField = new KTextField(QStringLiteral("ex: Rugby Oefening"), o);
    m_nameField->setObjectName(QStringLiteral("activityTypeName"));
    // Seeded with m_color, so the colour first shown is also the one sent if the user never
    // touches the picker.
    m_picker = new KColorPicker(m_color);
    m_picker->setObjectName(QStringLiteral("activityTypeColour"));
    connect(m_picker, &KColorPicker::colorChanged, this, &CreateActivityType::changeColor);
    KButtonOptions b;
    b.mainAction = true;
    QPointer<CreateActivityType> self(this);
    b.onTap = [self] {
        if (self)
            fireAndForget(self->create(), QStringLiteral("create activity type"));
    };
    m_create = new KButton(QStringLiteral("Create"), b);
    m_create->setObjectName(QStringLiteral("createActivityTypeButton"));
    page(this, QStringLiteral("Create Activity Type"),
         framed({new QLabel(QStringLiteral("Create a main type of the activity")), m_nameField,
                 new QLabel(QStringLiteral("Pick a colour that will be labeled and shown on the calendar ")), m_picker, m_create}));
}

void CreateActivityType::changeColor(const QColor &c) { m_color = c; }

// The initial colour 0xFF443A49, for instance, gives "FF443A49".
QString CreateActivityType::colourText() const { return ColorHex::argb(m_color); }

QCoro::Task<bool> CreateActivityType::create() {
    QPointer<CreateActivityType> alive(this);
    if (m_saving)
        co_return false;
    const FormChecks::RequiredFields required{{create_activity_screens_detail::lineOf(m_nameField), QStringLiteral("Please enter activity type name")}};
    if (!FormChecks::errorsValidate(required, true, this))
        co_return false;
    // Set before the first suspension, so a second press during the wait stops at the check above
    // and sends nothing.
    m_saving = true;
    m_create->setBusy(true);
    const QString colour = colourText();
    const QString name = m_name->text();
    const ActivitiesService::EventWrite w = co_await create_activity_screens_detail::ctrl()->storeActivityTypeWrite(colour, name);
    // The page may have been deleted during the wait. The result is still returned, but no member
    // may be used from here on.
    if (!alive)
        co_return w.taken;
    co_return create_activity_screens_detail::afterCreate(this, m_saving, m_create, w);
}

CreateActivity::CreateActivity(QWidget *parent) : QWidget(parent) {
    using namespace create_activity_screens_detail;
    setObjectName(QStringLiteral("createActivity"));
    m_name = new KTextController({}, this);
    m_typeSearch = new KTextController({}, this);
    KTextFieldOptions o;
    o.controller = m_name;
    o.keyboardType = KInputKind::Text;
    m_nameField = new KTextField(QStringLiteral("ex: Rugby 16/o"), o);
    m_nameField->setObjectName(QStringLiteral("activityName"));
    QPointer<CreateActivity> self(this);
    auto *types = m_types = new FixedAutoComplete(
        m_typeSearch, [self](const QString &picked) {
            if (self)
                self->chooseType(picked);
        },
        KSearchLoader([](QString typed) { return ctrl()->searchActivityTypes(std::move(typed)); }),
        QStringLiteral("ex: Rugby Oefening"), true, 1000);
    types->setObjectName(QStringLiteral("activityTypeSearch"));
    // A type picked and then cleared or typed over is no longer the one chosen: the field shows another.
    connect(m_typeSearch, &KTextController::textChanged, this, [this](const QString &text) {
        // Picking works whichever comes first, the text change or chooseType: an early change
        // clears the type before it is set, a late one finds the names equal. After "Rugby" is
        // picked, typing "Rugby 1" drops the type, and deleting back to "Rugby" does not restore
        // it.
        if (text != m_type.actTypeName)
            m_type = ActivityType{};
    });
    KButtonOptions b;
    b.mainAction = true;
    b.onTap = [self] {
        if (self)
            fireAndForget(self->create(), QStringLiteral("create activity"));
    };
    m_create = new KButton(QStringLiteral("Create"), b);
    m_create->setObjectName(QStringLiteral("createActivityButton"));
    page(this, QStringLiteral("Create Activity"),
         framed({new QLabel(QStringLiteral("Create a main activity")), m_nameField, types, m_create}));
    // A type picked is the last school's: an activity of it is not made at the school chosen since.
    ChannelController::onSchoolChanged(this, [this] {
        m_type = ActivityType{};
        m_typeSearch->clear();
    });
}

// Matches the whole name, case included, against the types found at that moment. Without a match
// the previous choice is left as it was.
void CreateActivity::chooseType(const QString &name) {
    for (const ActivityType &t : create_activity_screens_detail::ctrl()->foundActivityTypes.get())
        if (t.actTypeName == name) {
            m_type = t;
            return;
        }
}

QCoro::Task<bool> CreateActivity::create() {
    QPointer<CreateActivity> alive(this);
    if (m_saving)
        co_return false;
    // The type counts only when picked from the suggestions.
    auto *typeHolder = new QLineEdit(m_type.actTypeName, this);
    // Holds the chosen type's name, not the typed text, so "Rugby" typed but never picked is
    // checked as an empty field.
    typeHolder->hide();
    // The stand-in above is never shown: with the name given, the type's own search field is the
    // first refused, so it takes the keyboard (back from the Whoops dialog) and says why.
    const QString noType = QStringLiteral("Please enter 'Activity'");
    // Runs only when the name passes and the type does not; if the name is missing too, the
    // keyboard is not sent to the type field.
    if (!FormChecks::errors(create_activity_screens_detail::lineOf(m_nameField)) && FormChecks::errors(typeHolder))
        KitKeyboard::toRefusedField(create_activity_screens_detail::lineOf(m_types->inlineField()), noType);
    const FormChecks::RequiredFields required{{create_activity_screens_detail::lineOf(m_nameField), QStringLiteral("Please enter 'Name'")},
                                              {typeHolder, noType}};
    const bool valid = FormChecks::errorsValidate(required, true, this);
    // The holder is needed only for the checks, so it goes on both the valid and the refused path
    // and does not pile up with repeated presses.
    typeHolder->deleteLater();
    if (!valid)
        co_return false;
    m_saving = true;
    m_create->setBusy(true);
    // The id is optional: 7 is sent as "7", and a type without one sends an empty string instead
    // of dereferencing nothing.
    const QString typeId = m_type.actTypeId ? QString::number(*m_type.actTypeId) : QString();
    const QString name = m_name->text();
    const QString typeName = m_type.actTypeName;
    const ActivitiesService::EventWrite w = co_await create_activity_screens_detail::ctrl()->storeActivityWrite(name, typeId, typeName);
    if (!alive)
        co_return w.taken;
    co_return create_activity_screens_detail::afterCreate(this, m_saving, m_create, w);
}
