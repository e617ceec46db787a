#include "teacher_presence_screen.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "controllers/channels/channel_controller.h"
#include "controllers/classroom/presence_controller.h"
#include "controllers/forms/k_text_controller.h"
#include "controllers/home/miscellaneous_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "core/toaster.h"
#include "plugins/i_geolocation.h"
#include "plugins/i_permissions.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "routes/page_registry.h"
#include "services/classroom/presence_range.h"
#include "ui/navigator.h"
#include "utils/gateway/sent_for.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/builders/k_signature.h"
#include "widgets/buttons/k_button.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_env.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"
#include "widgets/kit_keyboard.h"
#include "widgets/toasts/form_checks.h"

namespace teacher_presence_screen_detail {
const PageRegistry::Add teachersPresentPage(QStringLiteral("/teachersPresent"), [](const RouteCtx &) { return new TeachersPresent(); });
const PageRegistry::Add markPresentPage(QStringLiteral("MarkPresentPage"), [](const RouteCtx &) { return new MarkPresentPage(); });

// The presence step's signature sheet: one signer, "Teacher".
const bool signatureSheetInstalled = [] {
    PresenceController::setSignatureSheet([](const QString &title, std::function<void(PresenceController::Signature)> onDone) {
        auto *sheet = new KSignature({QStringLiteral("Teacher")}, title,
                                     [onDone](const QStringList &images, const QList<int> &refused, const QList<int> &witnessed) {
                                         onDone(PresenceController::Signature{images, refused, witnessed});
                                     });
        fireAndForget(KPopup::kShowBottomSheet(sheet), QStringLiteral("Signature"));
        return true;
    });
    return true;
}();

void snack(const QString &message, int ms = 5000) {
    Toaster::post({.message = message, .durationMs = ms});
}

ChannelInfoModel profile() {
    auto *channels = Di::tryFind<ChannelController>();
    return channels ? channels->channelInfo.get() : ChannelInfoModel{};
}

struct Tones {
    const char *fill, *border, *ink, *icon;
};
constexpr Tones kOrange{"#FFF3E0", "#FFB74D", "#BF360C", "location_searching"}; // ink at 5:1 on the fill
constexpr Tones kGreen{"#E8F5E9", "#81C784", "#1B5E20", "check_circle"};
constexpr Tones kRed{"#FFEBEE", "#E57373", "#B71C1C", "warning"};

// A two-button dialog; resolves true when `yes` was pressed.
QCoro::Task<bool> ask(QString title, QString text, QString no, QString yes, bool dismissible) {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("presenceDialog"));
    box->setAccessibleName(title);
    box->setAttribute(Qt::WA_StyledBackground, true);
    box->setStyleSheet(QStringLiteral("#presenceDialog { background: white; border-radius: 12px; }"));
    box->setFixedWidth(380);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(20, 20, 20, 12);
    auto *t = new QLabel(title, box);
    t->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    l->addWidget(t);
    auto *body = new QLabel(text, box);
    body->setWordWrap(true);
    l->addWidget(body);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto close = [box](bool answer) {
        if (Navigator::instance().topWidget() == box)
            Navigator::instance().back(answer);
    };
    if (!no.isEmpty()) {
        KButtonOptions o;
        o.color = Qt::transparent;
        o.textColor = QColor(0x32, 0x79, 0xB6);
        o.onTap = [close] { close(false); };
        auto *b = new KButton(no, o, box);
        b->setObjectName(QStringLiteral("dialogNo"));
        b->setAccessibleName(no);
        row->addWidget(b);
    }
    KButtonOptions o;
    o.onTap = [close] { close(true); };
    auto *b = new KButton(yes, o, box);
    b->setObjectName(QStringLiteral("dialogYes"));
    b->setAccessibleName(yes);
    row->addWidget(b);
    l->addLayout(row);
    DialogOptions d;
    d.dismissible = dismissible;
    d.name = title;
    const QVariant answer = co_await Navigator::instance().showDialog(box, d);
    co_return answer.toBool();
}
} // namespace teacher_presence_screen_detail

TeacherPresenceScreen::TeacherPresenceScreen(Kind kind, QWidget *parent) : QWidget(parent), m_kind(kind) {
    using namespace teacher_presence_screen_detail;
    setObjectName(kind == Kind::TeachersPresent ? QStringLiteral("teachersPresent") : QStringLiteral("markPresentPage"));
    m_reason = new KTextController(QString(), this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto *body = new QWidget;
    auto *l = new QVBoxLayout(body);
    l->setContentsMargins(16, 16, 16, 16);
    l->setSpacing(12);
    if (kind == Kind::MarkPresent) {
        auto *heading = new QHBoxLayout;
        auto *back = new QToolButton(body);
        back->setObjectName(QStringLiteral("presenceBack"));
        back->setAccessibleName(QStringLiteral("Back"));
        back->setAutoRaise(true);
        back->setFont(MaterialIcons::font(24));
        back->setText(MaterialIcons::glyph(MaterialIcons::byName(QStringLiteral("arrow_back"))));
        connect(back, &QToolButton::clicked, this, [this] {
            if (Navigator::instance().topWidget() == this)
                Navigator::instance().back();
        });
        heading->addWidget(back);
        auto *title = new QLabel(QStringLiteral("Present"), body);
        title->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 600;"));
        heading->addWidget(title, 1);
        l->addLayout(heading);
        m_signInHint = new QLabel(QStringLiteral("Sign in to be marked as present"), body);
        m_signInHint->setObjectName(QStringLiteral("signInHint"));
        l->addWidget(m_signInHint);
    } else {
        auto *users = Di::tryFind<UserController>();
        const QString name = users ? users->sessionUser.get().name : QString();
        auto *greeting = new QLabel(QStringLiteral("Hello, ") + (name.isEmpty() ? QStringLiteral("Default Name") : name) +
                                        QStringLiteral(" let's mark you as present"),
                                    body);
        greeting->setTextFormat(Qt::PlainText);
        greeting->setObjectName(QStringLiteral("presenceGreeting"));
        greeting->setWordWrap(true);
        greeting->setStyleSheet(QStringLiteral("font-size: 16px;"));
        l->addWidget(greeting);
    }
    m_box = new QWidget(body);
    m_box->setObjectName(QStringLiteral("locationBox"));
    m_box->setAttribute(Qt::WA_StyledBackground, true);
    m_boxLayout = new QVBoxLayout(m_box);
    l->addWidget(m_box);
    auto *buttons = new QWidget(body);
    m_buttons = new QVBoxLayout(buttons);
    m_buttons->setContentsMargins(0, 0, 0, 0);
    m_buttons->setSpacing(l->spacing());
    m_buttonsKeyboard = KeyboardKeeper(buttons);
    l->addWidget(buttons);
    l->addStretch(1);

    if (kind == Kind::TeachersPresent) {
        auto *line = new QLabel(QStringLiteral("Mark Teacher as Present"));
        line->setStyleSheet(QStringLiteral("color: white; padding: 4px 16px;"));
        CustomAppBarOptions o;
        o.childrenFixed = {{line}};
        o.children = QList<QWidget *>{body};
        outer->addWidget(new CustomAppBar(QStringLiteral("Teacher Present"), std::move(o), this));
    } else {
        auto *scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        // A page column in a wide window, as the teachers' own presence page has.
        scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        body->setMaximumWidth(KitLayout::maxPageWidth);
        scroll->setWidget(body);
        outer->addWidget(scroll);
    }
    renderBox();
    renderButtons();
    connect(&PresenceController::ensure(), &Notifier::changed, this, [this] {
        renderButtons();
        renderBox();
    });
    if (auto *misc = Di::tryFind<MiscellaneousController>())
        connect(&misc->isLoading, &Notifier::changed, this, &TeacherPresenceScreen::renderButtons);
    if (auto *channels = Di::tryFind<ChannelController>())
        connect(&channels->channelInfo, &Notifier::changed, this, [this] {
            updateDistance();
            renderBox();
        });
    // Once the page is in place: a dialog opened while it is being built (no location source) was
    // left under the page, unseen, and showed up once the page was left.
    QPointer<TeacherPresenceScreen> self(this);
    Clock::singleShot(0, this, [self] {
        if (self)
            fireAndForget(self->opening(), QStringLiteral("Teacher presence location"));
    });
}

QString TeacherPresenceScreen::teacherId() {
    auto *channels = Di::tryFind<ChannelController>();
    const QString id = channels ? channels->selectedChannel.get().linkToUser : QString();
    return id.isNull() ? QString() : id;
}

PresenceReason TeacherPresenceScreen::savedReason() const {
    // Yesterday's sign-in does not make today's "Already Signed In".
    if (!PresenceController::savedToday())
        return PresenceReason::unknown;
    return PresenceController::ensure().getSavedPresenceReason().value_or(PresenceReason::unknown);
}

QCoro::Task<> TeacherPresenceScreen::opening() {
    QPointer alive(this);
    using namespace teacher_presence_screen_detail;
    // The questions below are about this screen: none over another page the teacher opened (or
    // went back to) while the permission or the location service was looked up.
    const QPointer<QWidget> page = Navigator::instance().currentPage();
    const auto left = [page] { return Navigator::instance().currentPage() != page; };
    auto permissions = Plugins::get<IPermissions>();
    if (permissions) {
        const PermissionStatus status = co_await permissions->status(Permission::Location);
        if (!alive || left())
            co_return;
        if (status == PermissionStatus::Denied || status == PermissionStatus::PermanentlyDenied) {
            const bool go = co_await ask(QStringLiteral("Location Permission"),
                                         QStringLiteral("We need your permission to access your GPS location to verify your presence at school."),
                                         QStringLiteral("Decline"), QStringLiteral("Continue"), false);
            if (!alive || !go)
                co_return;
            const PermissionStatus answer = co_await permissions->request(Permission::Location);
            if (!alive)
                co_return;
            if (answer == PermissionStatus::Denied || answer == PermissionStatus::PermanentlyDenied) {
                snack(QStringLiteral("Location permission was denied. Please enable it in settings to use this feature."));
                m_status = QStringLiteral("Location permission denied");
                renderBox();
                co_return;
            }
        }
    }
    auto geo = Plugins::get<IGeolocation>();
    const bool on = geo ? co_await geo->isLocationServiceEnabled() : false;
    if (!alive || left())
        co_return;
    if (on) {
        co_await takePosition();
        co_return;
    }
    const QString title = KitEnv::localized(QStringLiteral("Location Services Disabled"), QStringLiteral("Ligging Dienste Gedeaktiveer"),
                                            QStringLiteral("Amasevisi Endawo Avaliwe"));
    // Without a language chosen the sentence ends with its full stop.
    const QString text = KitEnv::language() == KitEnv::Language::None
                             ? QStringLiteral("Please enable location services to continue.")
                             : KitEnv::localized(QStringLiteral("Please enable location services to continue"),
                                                 QStringLiteral("Aktiveer asseblief ligging dienste om voort te gaan"),
                                                 QStringLiteral("Sicela unike amandla amasevisi endawo ukuze uqhubeke"));
    // Only "OK" opens the settings: a dialog dismissed (a click beside it, Escape) asks for nothing.
    const bool ok = co_await ask(title, text, QString(), QStringLiteral("OK"), true);
    if (!alive || !geo || !ok)
        co_return;
    const bool opened = co_await geo->openLocationSettings();
    if (!alive)
        co_return;
    if (!opened) {
        const QString hint = geo->locationSettingsHint();
        Console::line(QStringLiteral("📍 Location settings: ") + hint);
        snack(hint);
    }
}

QCoro::Task<bool> TeacherPresenceScreen::takePosition() {
    QPointer alive(this);
    m_status = QStringLiteral("Getting location...");
    renderBox();
    QString error;
    std::optional<GeoPosition> fix;
    try {
        auto geo = Plugins::get<IGeolocation>();
        if (!geo)
            throw PluginError::unavailable(QStringLiteral("Geolocation"));
        fix = co_await withTimeout(geo->currentPosition(kFixTimeLimitMs), kFixTimeLimitMs + 500);
        if (!fix)
            error = QStringLiteral("No position within 15 seconds");
        else if (!std::isfinite(fix->latitude) || !std::isfinite(fix->longitude) || std::fabs(fix->latitude) > 90 ||
                 std::fabs(fix->longitude) > 180)
            error = QStringLiteral("The position source gave an invalid position");
    } catch (const std::exception &e) {
        // A location facility says why in words of its own after its kind ("failed: No location
        // source"): the teacher reads those words, the whole text goes to the console.
        const QString raw = QString::fromUtf8(e.what());
        Console::line(QStringLiteral("📍 No position: ") + raw);
        const auto *plugin = dynamic_cast<const PluginError *>(&e);
        error = plugin ? raw.mid(plugin->code().size() + 2) : QStringLiteral("the location could not be read");
    }
    if (!alive)
        co_return false;
    if (!error.isEmpty()) {
        m_hasLocation = false;
        m_status = QStringLiteral("Failed to get location");
        renderBox();
        teacher_presence_screen_detail::snack(KitEnv::localized(QStringLiteral("Failed to get current location"),
                                                                QStringLiteral("Kon nie huidige ligging kry nie"),
                                                                QStringLiteral("Kuhlulekile ukuthola indawo yamanje")) +
                                              QStringLiteral(": ") + error);
        co_return false;
    }
    m_latitude = fix->latitude;
    m_longitude = fix->longitude;
    m_hasLocation = true;
    updateDistance();
    renderBox();
    co_return true;
}

void TeacherPresenceScreen::updateDistance() {
    if (!m_hasLocation)
        return;
    m_distance = PresenceRange::distanceTo(PresenceRange::schoolPosition(teacher_presence_screen_detail::profile()), m_latitude, m_longitude);
}

QStringList TeacherPresenceScreen::boxLines() const {
    const int radius = PresenceRange::schoolPosition(teacher_presence_screen_detail::profile()).radiusMeters;
    if (!m_hasLocation)
        return {m_status};
    return {PresenceRange::rangeLine(m_distance, radius),
            QStringLiteral("Your location: ") + QString::number(m_latitude, 'f', 5) + QStringLiteral(", ") +
                QString::number(m_longitude, 'f', 5),
            QStringLiteral("Required range: ") + QString::number(radius) + QStringLiteral("m")};
}

void TeacherPresenceScreen::renderBox() {
    using namespace teacher_presence_screen_detail;
    // One content widget per state, so nothing of the previous state stays behind.
    LayoutReset::clear(m_boxLayout);
    const int radius = PresenceRange::schoolPosition(profile()).radiusMeters;
    const Tones &tones = !m_hasLocation ? kOrange : PresenceRange::withinRange(m_distance, radius) ? kGreen : kRed;
    m_box->setStyleSheet(QStringLiteral("#locationBox { background: %1; border: 1px solid %2; border-radius: 10px; } "
                                        "#locationBox QLabel { color: %3; }")
                             .arg(QLatin1String(tones.fill), QLatin1String(tones.border), QLatin1String(tones.ink)));
    const QStringList lines = boxLines();
    auto *content = new QWidget(m_box);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    auto *icon = MaterialIcons::label(MaterialIcons::byName(QLatin1String(tones.icon)), 28, QColor(QLatin1String(tones.ink)));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *col = new QVBoxLayout;
    for (int i = 0; i < lines.size(); ++i) {
        auto *label = new QLabel(lines[i]);
        label->setObjectName(QStringLiteral("locationLine%1").arg(i));
        label->setWordWrap(true);
        if (i == 0)
            label->setStyleSheet(QStringLiteral("font-weight: 600;"));
        col->addWidget(label);
    }
    row->addLayout(col, 1);
    m_boxLayout->addWidget(content);
}

void TeacherPresenceScreen::renderButtons() {
    // Built again whenever a request starts or ends (the shared busy flag) and when the presence
    // changes: the button pressed from the keyboard went with its old self, and Tab began again at
    // the page's top. Its new self takes the keyboard back once it is on again.
    m_buttonsKeyboard.note();
    LayoutReset::clear(m_buttons);
    const PresenceReason saved = m_kind == Kind::MarkPresent ? savedReason() : PresenceReason::unknown;
    auto *misc = Di::tryFind<MiscellaneousController>();
    // The app-wide busy flag falls when any request ends: a record still on its way keeps the
    // buttons off by itself.
    const bool busy = (misc && misc->isLoading.get()) || m_signingIn || PresenceController::ensure().isUnderWay();
    QPointer<TeacherPresenceScreen> self(this);
    auto add = [this, busy](const QString &text, const char *name, QColor colour, std::function<void()> tap, bool inert) {
        KButtonOptions o;
        o.color = inert ? QColor(0xBD, 0xBD, 0xBD) : colour;
        // White reads at under 4.5:1 on the grey of a step already taken and on the sign-in green.
        if (inert || colour == QColor(0x5C, 0xB7, 0x5C))
            o.textColor = Qt::black;
        o.height = 48;
        o.disabled = busy && !inert;
        if (!inert)
            o.onTap = std::move(tap);
        else
            o.onTap = [] {};
        auto *b = new KButton(text, o, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAccessibleName(text);
        m_buttons->addWidget(b);
    };
    auto run = [self](QCoro::Task<> (TeacherPresenceScreen::*step)()) {
        return [self, step] {
            if (self)
                fireAndForget((self->*step)(), QStringLiteral("Teacher presence"));
        };
    };
    if (m_signInHint)
        m_signInHint->setVisible(saved != PresenceReason::isPresent);
    if (m_kind == Kind::TeachersPresent) {
        add(QStringLiteral("Mark as present"), "signIn", QColor(0x32, 0x79, 0xB6), run(&TeacherPresenceScreen::signIn), false);
        add(QStringLiteral("Sign Out"), "signOut", QColor(0x75, 0x75, 0x75), run(&TeacherPresenceScreen::signOut), false);
        add(QStringLiteral("I'm absent today"), "absent", QColor(0x8B, 0x00, 0x00), run(&TeacherPresenceScreen::leave), false);
        m_buttonsKeyboard.restore();
        return;
    }
    const bool signedIn = saved == PresenceReason::isPresent;
    add(signedIn ? QStringLiteral("Already Signed In") : QStringLiteral("Sign In"), "signIn", QColor(0x5C, 0xB7, 0x5C),
        run(&TeacherPresenceScreen::signIn), signedIn);
    auto *away = new QLabel(QStringLiteral("Going away?"), this);
    away->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600; margin-top: 12px;"));
    m_buttons->addWidget(away);
    const bool signedOut = saved == PresenceReason::signOut;
    add(signedOut ? QStringLiteral("Already Signed Out") : QStringLiteral("Sign Out"), "signOut", QColor(0x32, 0x79, 0xB6),
        run(&TeacherPresenceScreen::signOut), signedOut);
    const bool gone = saved == PresenceReason::earlyDeparture;
    add(gone ? QStringLiteral("Already Gone") : QStringLiteral("Early Departure"), "earlyDeparture", QColor(0xEE, 0xAD, 0x4D),
        [self] {
            if (self)
                self->openEarlyDeparture();
        },
        gone);
    m_buttonsKeyboard.restore();
}

void TeacherPresenceScreen::setBusy(bool on) {
    if (auto *misc = Di::tryFind<MiscellaneousController>())
        misc->isLoading.set(on);
}

QCoro::Task<> TeacherPresenceScreen::signIn() {
    QPointer alive(this);
    // Refused before the screen's own fix, which would only lead to the same refusal.
    if (!PresenceController::hasTeacher(teacherId()))
        co_return;
    if (m_signingIn)
        co_return; // a second tap while this one takes its fix
    m_signingIn = true;
    setBusy(true);
    // The fix may take 15 s: after a sign-out or a change of school meanwhile, the teacher is not
    // marked present (against the last school's position) at the school shown then.
    const SentFor sentFor = SentFor::now();
    // Nor is anything said or signed over another page the teacher opened meanwhile.
    const QPointer<QWidget> page = Navigator::instance().currentPage();
    try {
        const bool located = co_await takePosition();
        if (!alive) {
            setBusy(false);
            co_return;
        }
        if (!sentFor.stillHere()) {
            Console::line(QStringLiteral("Sign in: the school or user changed while the position was taken"));
        } else if (Navigator::instance().currentPage() != page) {
            Console::line(QStringLiteral("Sign in: the page was left while the position was taken"));
        } else if (!located) {
            fireAndForget(KPopup::error(QStringLiteral("Could not get your location. Please try again.")), QStringLiteral("Location"));
        } else {
            const PresenceRange::SchoolPosition school = PresenceRange::schoolPosition(teacher_presence_screen_detail::profile());
            const std::optional<double> d = PresenceRange::distanceTo(school, m_latitude, m_longitude);
            if (!PresenceRange::withinRange(d, school.radiusMeters)) {
                PresenceController::ensure().update();
                fireAndForget(KPopup::error(PresenceRange::refusalMessage(m_distance, school.radiusMeters)), QStringLiteral("Range"));
            } else {
                Console::line(QStringLiteral("Teacher is close to school, marking as present..."));
                co_await PresenceController::ensure().markTeacherPresence(teacherId());
                PresenceController::ensure().update();
            }
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error signing in: ") + QString::fromUtf8(e.what()));
    }
    if (!alive) {
        setBusy(false);
        co_return;
    }
    m_signingIn = false;
    setBusy(false);
    renderButtons(); // the shared flag may have fallen already
}

QCoro::Task<> TeacherPresenceScreen::signOut() {
    QPointer alive(this);
    setBusy(true);
    co_await PresenceController::ensure().markTeacherSignedOut(teacherId());
    setBusy(false);
    if (!alive)
        co_return;
}

QCoro::Task<> TeacherPresenceScreen::leave() {
    setBusy(true);
    Console::line(QStringLiteral("Marking teacher as absent..."));
    QPointer alive(this);
    co_await PresenceController::ensure().markTeacherAbsent(teacherId());
    setBusy(false);
    if (alive)
        PresenceController::ensure().update();
}

void TeacherPresenceScreen::openEarlyDeparture() {
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("earlyDepartureSheet"));
    sheet->setAttribute(Qt::WA_StyledBackground, true);
    sheet->setStyleSheet(QStringLiteral("#earlyDepartureSheet { background: #EEEEEE; }"));
    auto *l = new QVBoxLayout(sheet);
    l->setContentsMargins(16, 16, 16, 16);
    auto *question = new QLabel(QStringLiteral("What is your reason for leaving?"), sheet);
    question->setStyleSheet(QStringLiteral("font-weight: bold;"));
    l->addWidget(question);
    KTextFieldOptions fo;
    fo.controller = m_reason;
    fo.keyboardType = KInputKind::Text;
    auto *field = new KTextField(QStringLiteral("Reason"), fo, sheet);
    field->setObjectName(QStringLiteral("reasonField"));
    m_reasonField = field;
    l->addWidget(field);
    auto *cptd = new QCheckBox(QStringLiteral("Is this for CPTD?"), sheet);
    cptd->setObjectName(QStringLiteral("cptdBox"));
    cptd->setAccessibleName(QStringLiteral("Is this for CPTD?"));
    l->addWidget(cptd);
    QPointer<TeacherPresenceScreen> self(this);
    QPointer<QCheckBox> box(cptd);
    KButtonOptions o;
    o.onTap = [self, box] {
        if (self)
            fireAndForget(self->continueEarlyDeparture(box && box->isChecked()), QStringLiteral("Early departure"));
    };
    o.mainAction = true; // Enter in the reason continues
    auto *go = new KButton(QStringLiteral("Continue"), o, sheet);
    go->setObjectName(QStringLiteral("earlyDepartureContinue"));
    go->setAccessibleName(QStringLiteral("Continue"));
    l->addWidget(go);
    fireAndForget(KPopup::kShowBottomSheet(sheet), QStringLiteral("Early departure"));
}

QCoro::Task<> TeacherPresenceScreen::continueEarlyDeparture(bool isForCptd) {
    QPointer alive(this);
    const QString reason = m_reason->text().trimmed();
    if (reason.isEmpty()) {
        // The forms' required-field check: its "Whoops" dialog lists the reason, and the reason has
        // the keyboard, and says why, once the dialog is closed.
        auto *edit = qobject_cast<QLineEdit *>(m_reasonField ? m_reasonField->editor() : nullptr);
        FormChecks::errorsValidate({{edit, QStringLiteral("Please add your reason")}}, true, this);
        co_return;
    }
    setBusy(true);
    co_await PresenceController::ensure().markTeacherEarlyDeparture(teacherId(), isForCptd, reason);
    setBusy(false);
    if (!alive)
        co_return;
}
