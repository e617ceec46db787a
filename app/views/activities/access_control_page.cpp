#include "views/activities/access_control_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include "controllers/activities/access_control_controller.h"
#include "controllers/activities/activities_controller.h"
#include "controllers/channels/channel_controller.h"
#include "controllers/forms/k_text_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "core/secret_mask.h"
#include "routes/page_registry.h"
#include "services/activities/access_control_service.h"
#include "services/app_navigation.h"
#include "services/media/form_data_storage.h"
#include "ui/navigator.h"
#include "utils/formatters.h"
#include "utils/gateway/sent_for.h"
#include "utils/top_snack_bar.h"
#include "views/activities/gym_visits_view.h"
#include "views/identity/my_profile.h"
#include "views/media/pdf_screen.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/buttons/k_button.h"
#include "widgets/cards/more_info_cards.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_nav.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"
#include "widgets/static/loading_indicator.h"

namespace access_control_page_detail {
const PageRegistry::Add page(QStringLiteral("/accessControlPage"), [](const RouteCtx &) { return new AccessControlPage(); });

AccessControlController *ctrl() {
    if (auto *c = Di::tryFind<AccessControlController>())
        return c;
    return &Di::put<AccessControlController>();
}
QMap<QString, QString> row(const QString &t, const QString &d) { return {{QStringLiteral("title"), t}, {QStringLiteral("desc"), d}}; }
QString longDate(const std::optional<QDateTime> &d) { return d ? Formatters::formatDateV2(*d) : QString(); }
QLabel *heading(const QString &t, const char *name = nullptr) {
    auto *l = new QLabel(QStringLiteral("<b style='font-size:16px'>") + t.toHtmlEscaped() + QStringLiteral("</b>"));
    l->setTextFormat(Qt::RichText);
    if (name)
        l->setObjectName(QString::fromLatin1(name));
    return l;
}
} // namespace access_control_page_detail

AccessControlPage::AccessControlPage(QWidget *parent) : QWidget(parent) {
    using namespace access_control_page_detail;
    setObjectName(QStringLiteral("accessControlPage"));
    auto *content = new QWidget;
    m_body = new QVBoxLayout(content);
    auto *tabs = new KTabController(1, 0, this);
    CustomAppBarOptions o;
    o.topTabs = QList<KTabEntry>{{QStringLiteral("Gym"), content}};
    o.topTabController = tabs;
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new CustomAppBar(QStringLiteral("Access Control"), o, this));

    AccessControlController *c = ctrl();
    connect(c, &Notifier::changed, this, &AccessControlPage::render);
    // A signed copy stored by the PDF screen shows at once.
    connect(&FormDataStorage::instance(), &FormDataStorage::changed, this, &AccessControlPage::render);
    render();
    fireAndForget(loadMember(), QStringLiteral("gym member"));
    fireAndForget(loadVisits(), QStringLiteral("gym visits"));
    // The package and start chosen are the last school's: an application made with them would
    // go to the school chosen since. The page starts again with that school's membership.
    ChannelController::onSchoolChanged(this, [this] {
        m_package = GymPackagesModel{};
        m_start.reset();
        m_memberFailed = false;
        render();
        fireAndForget(loadMember(), QStringLiteral("gym member"));
        fireAndForget(loadVisits(), QStringLiteral("gym visits"));
    });
}

QCoro::Task<> AccessControlPage::loadVisits() {
    QPointer<AccessControlPage> alive(this);
    if (m_visitsLoaded) {
        m_visitsLoaded = false; // the ring while a retry is out
        render();
    }
    const QDate today = Clock::now().date();
    Json visits{{"pageIndex", 0}, {"month", QString::number(today.month())}, {"year", QString::number(today.year())}};
    co_await access_control_page_detail::ctrl()->fetchGymVisits(std::move(visits));
    if (!alive)
        co_return;
    m_visitsLoaded = true;
    render();
}

QCoro::Task<> AccessControlPage::loadMember() {
    QPointer<AccessControlPage> alive(this);
    if (m_memberFailed) {
        m_memberFailed = false;
        render();
    }
    const std::optional<AccessControlModel> read = co_await access_control_page_detail::ctrl()->fetchGymMember({}, true);
    if (!alive)
        co_return;
    m_memberFailed = !read;
    render();
}

std::optional<QDate> AccessControlPage::endDate() const {
    if (m_package.ID.isEmpty() || !m_start || !m_package.Duration)
        return std::nullopt;
    return GymDates::endDate(*m_start, *m_package.Duration);
}

QStringList AccessControlPage::requiredForms() const {
    // "pdf_required" is "" for a package that needs no forms, and "a,,b" leaves a blank between
    // two names: a blank piece names no form.
    QStringList forms;
    for (const QString &form : m_package.pdfRequired)
        if (!form.trimmed().isEmpty())
            forms << form;
    return forms;
}

bool AccessControlPage::formsComplete() const {
    for (const QString &form : requiredForms())
        if (!getFormData(form))
            return false;
    return true;
}

void AccessControlPage::choosePackage(const QString &description) {
    for (const GymPackagesModel &p : access_control_page_detail::ctrl()->packages.get())
        if (p.Description == description) {
            m_package = p;
            break;
        }
    render();
}

void AccessControlPage::setStartDate(const QDate &date) {
    m_start = date;
    render();
}

QCoro::Task<> AccessControlPage::startDatePicker() {
    QPointer<AccessControlPage> alive(this);
    const QDate today = Clock::now().date();
    const std::optional<QDate> picked = co_await KTextField::pickDate(today, m_start.value_or(today), QDate(today.year() + 1, 1, 1));
    if (!alive || !picked)
        co_return;
    setStartDate(*picked);
}

void AccessControlPage::render() {
    using namespace access_control_page_detail;
    AccessControlController *c = ctrl();
    auto *channels = Di::tryFind<ChannelController>();
    Shown now{c->member.get(),
              m_memberFailed,
              c->ownMemberRead(),
              m_visitsLoaded,
              c->visitsReadFailed,
              c->visits.get(),
              c->packages.get(),
              c->packagesRead,
              c->packagesReadFailed,
              m_package,
              m_start,
              {},
              channels ? channels->selectedChannel.get().roleDesc : QString()};
    for (const QString &form : requiredForms())
        now.formsSigned << getFormData(form).has_value();
    // Apply off while an application is out (or made) is set on the button shown: the rest of the
    // view stays as it is.
    const auto applyState = qScopeGuard([this] {
        const bool off = !formsComplete() || !endDate() || m_applying;
        if (!m_applyButton || m_applyButton->isEnabled() != off)
            return;
        // Turned off, it keeps the keyboard waiting on the page, and gets it back once on again.
        m_keyboard.note();
        m_applyButton->setDisabledState(off);
        m_keyboard.restore();
    });
    if (m_shown == now)
        return;
    m_shown = std::move(now);
    ++m_builds;
    // A package chosen with the keyboard (or a reply coming in) builds the view again: without
    // this the keyboard was left on the page, and Tab began again at its top.
    m_keyboard.note();
    const auto restore = qScopeGuard([this] { m_keyboard.restore(); });
    LayoutReset::clear(m_body);
    m_applyButton = nullptr;
    const AccessControlModel &m = c->member.get();
    // Without any membership read, a failed one offers no application: the user may well be a
    // member, and a new application would replace the membership.
    const bool unknown = m_memberFailed && !c->ownMemberRead();
    QWidget *view = m.isActive() ? activeView() : m.isPending() ? pendingView() : unknown ? failedView() : applyView();
    m_body->addWidget(view);
    m_body->addStretch(1);
}

QWidget *AccessControlPage::activeView() {
    using namespace access_control_page_detail;
    const AccessControlModel m = ctrl()->member.get();
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("gymActiveView"));
    auto *l = new QVBoxLayout(w);
    auto *head = new QHBoxLayout;
    head->addWidget(heading(QStringLiteral("Active")), 1);
    auto *qr = new QPushButton(w);
    MaterialIcons::setButtonIcon(qr, MaterialIcons::qrCode, QColor(0x32, 0x79, 0xB6));
    qr->setFlat(true);
    qr->setObjectName(QStringLiteral("gymMemberCode"));
    qr->setAccessibleName(QStringLiteral("Gym User Code"));
    qr->setToolTip(QStringLiteral("Gym User Code"));
    connect(qr, &QPushButton::clicked, this, &AccessControlPage::showMemberCode);
    head->addWidget(qr);
    l->addLayout(head);
    auto *card = new MoreInfoCards({row(QStringLiteral("Start"), longDate(m.startDate)), row(QStringLiteral("End"), longDate(m.endDate)),
                                    row(QStringLiteral("Description"), m.Description),
                                    row(QStringLiteral("Total Visits this month"), m.totalVisits.isEmpty() ? QStringLiteral("0") : m.totalVisits)},
                                   {}, {}, {}, {.decoration = {.fill = Qt::white, .radius = 10, .border = KitColors::primary, .borderWidth = 1}});
    card->setObjectName(QStringLiteral("gymMembershipCard"));
    l->addWidget(card);
    l->addWidget(heading(QStringLiteral("Recent Visits")));
    QPointer<AccessControlPage> self(this);
    if (!m_visitsLoaded) {
        l->addWidget(LoadingIndicator::forPage(QStringLiteral("gymVisitsLoading")), 0, Qt::AlignHCenter);
    } else if (ctrl()->visits.get().isEmpty() && ctrl()->visitsReadFailed) {
        LoadFailedOptions o;
        o.form = LoadFailedOptions::Form::Inline;
        o.objectName = QStringLiteral("gymVisitsFailed");
        o.messageName = QStringLiteral("gymVisitsFailedText");
        o.retryName = QStringLiteral("gymVisitsRetry");
        o.retryAccessibleName = QStringLiteral("Retry loading visits");
        o.onRetry = [self] {
            if (self)
                fireAndForget(self->loadVisits(), QStringLiteral("gym visits"));
        };
        l->addWidget(new LoadFailedView(QStringLiteral("The visits could not be loaded."), o));
    } else if (ctrl()->visits.get().isEmpty()) {
        auto *none = new QLabel(QStringLiteral("No visits recorded yet"));
        none->setObjectName(QStringLiteral("noGymVisits"));
        none->setStyleSheet(QStringLiteral("border: 1px solid #E0E0E0; border-radius: 8px; padding: 12px;"));
        l->addWidget(none);
    } else {
        QList<std::pair<QString, QString>> shown;
        for (const GymVisitsModel &v : ctrl()->visits.get())
            shown.append({longDate(v.dateIn), v.timeIn});
        auto *list = new GymVisitsView;
        list->setVisits(shown);
        l->addWidget(list);
    }
    return w;
}

void AccessControlPage::showMemberCode() {
    const QString code = access_control_page_detail::ctrl()->member.get().memberCode();
    // The code opens the gym's door: the console notes the press, not the code.
    Console::line(QStringLiteral("Gym user code pressed: ") + QString::fromLatin1(SecretMask::kMask));
    auto *line = new QLabel(QStringLiteral("Scan this code for gym access"));
    line->setAlignment(Qt::AlignCenter);
    DialogStaticOptions o;
    o.centerTitle = true;
    fireAndForget(KPopup::popUp(QStringLiteral("Gym User Code"), {qrWithCode(code), line}, o), QStringLiteral("gym code"));
}

QWidget *AccessControlPage::pendingView() {
    auto *box = new QLabel(QStringLiteral("<b style='font-size:16px'>Pending</b><br>Please speak to the gym admin for clarity of what is still needed"));
    box->setObjectName(QStringLiteral("gymPendingView"));
    box->setWordWrap(true);
    box->setStyleSheet(QStringLiteral("background: #EEAD4D; border-radius: 10px; padding: 14px;"));
    return box;
}

QWidget *AccessControlPage::failedView() {
    QPointer<AccessControlPage> self(this);
    return new LoadFailedView(QStringLiteral("Could not load your membership"),
                              {.objectName = QStringLiteral("gymMemberFailed"),
                               .messageName = QStringLiteral("gymMemberFailedText"),
                               .retryName = QStringLiteral("gymMemberRetry"), .onRetry = [self] {
                                   if (self)
                                       fireAndForget(self->loadMember(), QStringLiteral("gym member"));
                               }});
}

QWidget *AccessControlPage::applyView() {
    using namespace access_control_page_detail;
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("gymApplyView"));
    auto *l = new QVBoxLayout(w);
    l->addWidget(heading(QStringLiteral("Apply")));
    auto *row2 = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Start Date")));
    auto *startText = new KTextController(m_start ? m_start->toString(QStringLiteral("yyyy-MM-dd")) : QString(), w);
    KTextFieldOptions so;
    so.controller = startText;
    so.keyboardType = KInputKind::Text;
    so.disbaleEditing = true;
    // The calendar mark stands at the field's end; the field and the mark both open the picker.
    so.removePrefix = true;
    so.suffixIcon = MaterialIcons::label(MaterialIcons::byName(QStringLiteral("calendar_today")), 20, QColor(0x75, 0x75, 0x75));
    so.suffixIcon->setObjectName(QStringLiteral("gymStartDatePick"));
    so.suffixIcon->setAccessibleName(QStringLiteral("Pick the start date"));
    QPointer<AccessControlPage> self(this);
    so.onClick = [self] {
        if (self)
            fireAndForget(self->startDatePicker(), QStringLiteral("gym start date"));
    };
    so.onSuffixTap = so.onClick;
    auto *start = new KTextField(QStringLiteral("Start Date"), so);
    start->setObjectName(QStringLiteral("gymStartDate"));
    left->addWidget(start);
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Choose Package")));
    QStringList names;
    for (const GymPackagesModel &p : ctrl()->packages.get())
        names << p.Description;
    auto *packages = new KDropDown(names, [self](const QString &d) {
        if (self)
            self->choosePackage(d);
    }, m_package.Description);
    packages->setObjectName(QStringLiteral("gymPackages"));
    packages->setAccessibleName(QStringLiteral("Choose Package"));
    right->addWidget(packages);
    row2->addLayout(left, 1);
    row2->addSpacing(8);
    row2->addLayout(right, 1);
    l->addLayout(row2);
    QFrame *rule = kitDivider();
    rule->setObjectName(QStringLiteral("gymApplyDivider"));
    l->addWidget(rule);
    // No package to choose is said: a failed read (with Retry) is no school without packages.
    AccessControlController *c = ctrl();
    if (c->packages.get().isEmpty() && c->packagesReadFailed) {
        LoadFailedOptions failed;
        failed.form = LoadFailedOptions::Form::Inline;
        failed.objectName = QStringLiteral("gymPackagesFailed");
        failed.messageName = QStringLiteral("gymPackagesFailedText");
        failed.retryName = QStringLiteral("gymPackagesRetry");
        failed.retryAccessibleName = QStringLiteral("Retry loading packages");
        failed.onRetry = [] { fireAndForget(ctrl()->gymPackages(), QStringLiteral("gym packages")); };
        l->addWidget(new LoadFailedView(QStringLiteral("The packages could not be loaded."), failed));
    } else if (c->packages.get().isEmpty() && c->packagesRead) {
        auto *none = new QLabel(QStringLiteral("No gym packages are offered for your role at this school."));
        none->setObjectName(QStringLiteral("noGymPackages"));
        none->setWordWrap(true);
        l->addWidget(none);
    }
    const std::optional<QDate> end = endDate();
    if (!m_package.ID.isEmpty() && m_start) {
        l->addWidget(heading(QStringLiteral("Costs")));
        auto *channels = Di::tryFind<ChannelController>();
        auto *card = new MoreInfoCards({row(QStringLiteral("Start"), Formatters::formatDateV2(m_start->startOfDay())),
                                        row(QStringLiteral("End"), end ? Formatters::formatDateV2(end->startOfDay()) : QString()),
                                        row(QStringLiteral("Cost"), QStringLiteral("R ") + m_package.cost),
                                        row(QStringLiteral("Type"), channels ? channels->selectedChannel.get().roleDesc : QString())});
        card->setObjectName(QStringLiteral("gymCostsCard"));
        l->addWidget(card);
        const QStringList forms = requiredForms();
        if (!forms.isEmpty())
            l->addWidget(new QLabel(QStringLiteral("Pdfs that needs to be signed")));
        for (const QString &form : forms) {
            KButtonOptions b;
            b.color = QColor::fromRgba(getFormData(form) ? 0xFF3279B6 : 0xFF57607A);
            b.onTap = [form] {
                fireAndForget(Navigator::instance().push([form] { return new PdfScreen(form, QStringLiteral("assets/pdfs"), false, false); }),
                              QStringLiteral("gym form"));
            };
            auto *button = new KButton(form, b);
            button->setObjectName(QStringLiteral("gymForm_") + form);
            l->addWidget(button);
        }
        KButtonOptions apply;
        apply.color = QColor::fromRgb(0x4CAF50);
        apply.disabled = !formsComplete() || !end || m_applying;
        apply.onTap = [self] {
            if (self)
                fireAndForget(self->apply(), QStringLiteral("gym apply"));
        };
        auto *applyButton = new KButton(QStringLiteral("Apply"), apply);
        applyButton->setObjectName(QStringLiteral("gymApply"));
        m_applyButton = applyButton;
        m_application.showOn(applyButton);
        QFrame *above = kitDivider();
        above->setObjectName(QStringLiteral("gymApplyDivider"));
        l->addWidget(above);
        l->addWidget(applyButton);
    }
    return w;
}

void AccessControlPage::reopenAfterApplying() {
    // The application is in: "Apply" stays off until the page is opened afresh, and that replaces
    // this page only, never a dialog or page opened over it meanwhile (then once it is on top).
    m_applying = true;
    render();
    KitNav::replaceWhenOnTop(this, QStringLiteral("/accessControlPage"));
}

QCoro::Task<bool> AccessControlPage::apply() {
    using access_control_page_detail::ctrl;
    QPointer<AccessControlPage> alive(this);
    const std::optional<QDate> end = endDate();
    if (m_applying || !end || !m_start || !formsComplete())
        co_return false;
    m_applying = true;
    // Until its forms are up (or it failed), Apply says it is at work rather than looking ready.
    const std::optional<WriteInFlight::Run> running = m_application.start();
    const GymPackagesModel package = m_package;
    const QStringList forms = requiredForms();
    const QDate start = *m_start;
    // Each request goes out under the school selected when it leaves: once the user has moved to
    // another school, the membership read and the uploads would reach that school's gym.
    const QString school = ActivitiesController::schoolId();
    // Left (Back) while the application is out, the page is gone but the application goes on: its
    // signed forms still go up and what became of them is said (unsaid, the forms were never sent
    // and nobody knew). Not once the session that sent it has ended: the rest would go as another's.
    const SentFor sentFor = SentFor::now();
    const auto sessionEnded = [&sentFor] { return !sentFor.sameSession(); }; // a school change is told below
    // Forms that went out without a reply in time may be with the gym: never called "not sent".
    QStringList mayBeIn;
    const auto notSent = [this, &alive, &mayBeIn](const QStringList &names) {
        if (alive)
            m_applying = false;
        if (!mayBeIn.isEmpty())
            TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("No reply came in time: these signed forms may have been received: ") +
                                                            mayBeIn.join(QStringLiteral(", ")) +
                                                            QStringLiteral(". Please check with the gym before sending them again."));
        if (!names.isEmpty())
            TopSnackBar::error(QStringLiteral("Error"),
                               QStringLiteral("These signed forms were not sent: ") + names.join(QStringLiteral(", ")));
        if (alive)
            render();
    };
    // The controller is found again after each wait: it may have gone with its route.
    const auto leftSchool = [&school, &notSent, &sessionEnded](const QStringList &names) {
        if (sessionEnded())
            return true;
        const bool moved = ActivitiesController::schoolId() != school;
        if (!moved && Di::tryFind<AccessControlController>())
            return false;
        if (moved)
            Console::line(QStringLiteral("Gym application: the school changed before its signed forms were sent"));
        notSent(names);
        return true;
    };
    const QDateTime endAt = end->startOfDay();
    const QDateTime startAt = start.startOfDay();
    const AccessControlService::GymWrite applied = co_await ctrl()->applyGymMember(package.ID, endAt, startAt);
    if (!alive && sessionEnded())
        co_return applied.ok;
    if (applied.outcomeUnknown) {
        // The application may be in: no "Apply" for a second one; the page opened afresh reads
        // the membership as the gym holds it.
        Console::line(QStringLiteral("Error applying gym member: no reply came in time"));
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("No reply came in time: the application may have been made. "
                                                                   "Please check your membership before applying again."));
        if (alive)
            reopenAfterApplying();
        co_return false;
    }
    if (!applied.ok) {
        Console::line(QStringLiteral("Error applying gym member: ") + applied.message);
        if (!applied.messageShown) // a reason the gateway has shown is not said a second time
            TopSnackBar::error(QStringLiteral("Error"), applied.message.isEmpty()
                                                            ? QStringLiteral("The application was not accepted.")
                                                            : QStringLiteral("The application was not accepted: ") + applied.message);
        if (alive) {
            m_applying = false;
            render();
        }
        co_return false;
    }
    // The page shows an application made as pending; once gone, it is said.
    if (!alive)
        TopSnackBar::success(QStringLiteral("Success"), QStringLiteral("Your gym application was made."));
    if (leftSchool(forms))
        co_return false;
    const std::optional<AccessControlModel> read = co_await Di::find<AccessControlController>().fetchGymMember();
    if (leftSchool(forms))
        co_return false;
    // Unread: no member id, so each form is named as not sent.
    const AccessControlModel member = read.value_or(AccessControlModel{});
    QStringList failed;
    for (qsizetype i = 0; i < forms.size(); ++i) {
        const QString &form = forms[i];
        const std::optional<QByteArray> bytes = getFormData(form);
        const QString document = form + QLatin1Char('_') + member.ID;
        const QByteArray pdf = bytes.value_or(QByteArray());
        const AccessControlService::GymWrite sent = co_await Di::find<AccessControlController>().addPdfsToMember(member.ID, document, pdf);
        if (sessionEnded())
            co_return false;
        if (sent.outcomeUnknown)
            mayBeIn << form;
        else if (!sent.ok)
            failed << form;
        if (i + 1 < forms.size() && leftSchool(failed + forms.mid(i + 1))) // the rest are not sent
            co_return false;
    }
    if (!failed.isEmpty() || !mayBeIn.isEmpty()) {
        // The application stands, but the gym admin must know which documents are missing. The
        // page is opened afresh as after a success: left as it was, it offered "Apply" again to a
        // user whose application is in.
        notSent(failed);
        if (alive)
            reopenAfterApplying();
        co_return false;
    }
    if (alive)
        reopenAfterApplying();
    co_return true;
}
