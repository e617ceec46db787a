#include "my_profile.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabBar>
#include <QVBoxLayout>
#include <exception>

#include "controllers/channels/channel_controller.h"
#include "controllers/forms/k_text_controller.h"
#include "controllers/identity/parents_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "plugins/i_updater.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "routes/page_registry.h"
#include "services/app_navigation.h"
#include "services/settings/version_manager.h"
#include "utils/formatters.h"
#include "utils/gateway/sent_for.h"
#include "views/identity/identity_snacks.h"
#include "views/identity/identity_ui.h"
#include "views/settings/settings_dialogs.h"
#include "widgets/utils/relabel_on_language.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/builders/k_tab_controller.h"
#include "widgets/buttons/k_button.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_env.h"
#include "widgets/qr/k_qr_code.h"
#include "widgets/settings/dark_mode.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/app_style.h"
#include "widgets/text/k_clamped_label.h"
#include "widgets/text/kit_text.h"

namespace my_profile_detail {
QWidget *build(const RouteCtx &c) {
    const Json v = c.arg(QStringLiteral("completeDetails"));
    const bool complete = v.is_boolean() && v.get<bool>();
    return new MyProfile(complete);
}
const PageRegistry::Add profilePage(QStringLiteral("/myProfile"), build);
const PageRegistry::Add generatorPage(QStringLiteral("/QRCodeGene"), [](const RouteCtx &) { return new QRCodeGene(); });

QString L(const char *en, const char *af, const char *zu) {
    return KitEnv::localized(QString::fromUtf8(en), QString::fromUtf8(af), QString::fromUtf8(zu));
}
// A button of the page reworded at each language switch, its accessible name with it.
void buttonInLanguage(KButton *b, std::function<QString()> text) {
    relabelOnLanguageChange(b, [b, text = std::move(text)] {
        b->setText(text());
        b->setAccessibleName(b->text());
    });
}
QString roleId() {
    auto *c = Di::tryFind<ChannelController>();
    return c ? c->selectedChannel.get().roleId : QString();
}
// The version line: "V " and the app version once it is known, nothing before.
QCoro::Task<> showVersion(QPointer<QLabel> line) {
    const QString version = co_await VersionManager::getVersion();
    if (line)
        line->setText(QStringLiteral("V ") + version);
}
// The account deletion, once while one is out: a second press sent a second deletion, whose
// refusal then showed over the sign-in screen.
QCoro::Task<> deleteAccountOnce(WriteInFlight guard) {
    const std::optional<WriteInFlight::Run> run = guard.start();
    if (!run)
        co_return;
    auto *u = Di::tryFind<UserController>();
    if (!u)
        co_return;
    co_await u->userDelete();
}
QWidget *row(const QString &title, const QString &subtitle, QWidget *trailing) {
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    auto *texts = new QVBoxLayout;
    auto *t = new QLabel(title);
    t->setStyleSheet(QStringLiteral("font-weight: 600;"));
    texts->addWidget(t);
    if (!subtitle.isEmpty()) {
        auto *s = new QLabel(subtitle);
        s->setStyleSheet(QStringLiteral("color: %1;").arg(KitColors::mutedText.name()));
        texts->addWidget(s);
    }
    l->addLayout(texts, 1);
    if (trailing)
        l->addWidget(trailing);
    // The rows' buttons are alike ("Open"): each is said with its row's title.
    if (auto *b = qobject_cast<KButton *>(trailing))
        KitAccessibility::nameAfter(b, title);
    return w;
}
// A tab's content in a scroll area. The tabs are as tall as the window leaves them: in one 600
// high the parent form with its checks' messages (or its load failure) stood taller, and the
// fields were squeezed until their labels were cut; the form now keeps its height and scrolls.
QWidget *scrolled(QWidget *content) {
    auto *s = new QScrollArea;
    s->setObjectName(content->objectName() + QStringLiteral("Scroll"));
    s->setFrameShape(QFrame::NoFrame);
    s->setWidgetResizable(true);
    s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s->setFocusPolicy(Qt::NoFocus); // Tab goes from control to control; the area follows
    s->setStyleSheet(KitColors::transparentScrollAreaCss());
    s->setWidget(content);
    return s;
}
} // namespace my_profile_detail

QWidget *qrWithCode(const QString &code) {
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("qrWithCode"));
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0); // the 250 image fits the 300-wide code pop-ups
    // At most two whole lines, the second cut with an ellipsis: a box held to two lines' height
    // showed a longer code's middle, the lines above and below cut through.
    auto *header = new KClampedLabel(code, 2);
    header->setObjectName(QStringLiteral("qrCodeText"));
    header->setAlignment(Qt::AlignCenter);
    header->setContentsMargins(8, 20, 8, 20);
    // The heading style in white, on the standard container's rounded box in slate.
    kHeadingStyle().withColor(Qt::white).applyTo(header);
    header->setStyleSheet(QStringLiteral("background: #57607A; color: white; border-radius: 12px;"));
    l->addWidget(header);
    auto *line = kitDivider();
    l->addWidget(line);
    auto *qr = new KQrCode(code);
    qr->setObjectName(QStringLiteral("qrImage"));
    qr->setFixedSize(250, 250);
    qr->setAccessibleName(QStringLiteral("QR code"));
    l->addWidget(qr, 0, Qt::AlignCenter);
    return w;
}

QString MyProfile::requiredCheck(const QString &v) {
    // A title or name of blanks or invisible marks only is no name: it would go for review as the
    // parent's name.
    return Formatters::nothingToSee(v) ? my_profile_detail::L("This field is required", "Hierdie veld is verplig", "Leli nkundla liyadingeka") : QString();
}

QString MyProfile::emailCheck(const QString &v) {
    if (v.isEmpty())
        return requiredCheck(v);
    static const QRegularExpression re(QStringLiteral(
        R"(^(([^<>()\[\]\\.,;:\s@"]+(\.[^<>()\[\]\\.,;:\s@"]+)*)|(".+"))@((\[[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\])|(([a-zA-Z\-0-9]+\.)+[a-zA-Z]{2,}))$)"));
    return re.match(v).hasMatch() ? QString()
                                  : my_profile_detail::L("Please enter a valid email address", "Voer asseblief 'n geldige e-posadres in",
                                                         "Sicela ufake ikheli le-imeyili elisebenzayo");
}

QString MyProfile::phoneCheck(const QString &v) {
    if (v.isEmpty())
        return requiredCheck(v);
    static const QRegularExpression re(QStringLiteral(R"(^[+]*[(]{0,1}[0-9]{1,4}[)]{0,1}[-\s\./0-9]*$)"));
    const bool ok = v.size() >= 9 && v.size() <= 16 && re.match(v).hasMatch();
    return ok ? QString()
              : my_profile_detail::L("Please enter a valid cell number", "Voer asseblief 'n geldige selnommer in",
                                     "Sicela ufake inombolo yeselula efanelekile");
}

bool MyProfile::hasLearnerManage() {
    auto *c = Di::tryFind<ChannelController>();
    if (!c)
        return false;
    for (const MenuModel &cat : c->menuList.get())
        for (const MenuModel &child : cat.displayMenu)
            if (child.Naam.toLower() == QLatin1String("learner manage"))
                return true;
    return false;
}

MyProfile::MyProfile(bool completeDetails, QWidget *parent) : QWidget(parent), m_completeDetails(completeDetails) {
    using namespace my_profile_detail;
    setObjectName(QStringLiteral("myProfile"));
    for (int i = 0; i < 6; ++i) {
        m_ctrls << new KTextController(QString(), this);
        m_filled << QString();
    }
    m_parentTab = roleId() == QLatin1String("3");
    if (m_parentTab) {
        fillFromParentRecord();
        if (auto *p = Di::tryFind<ParentsController>())
            connect(&p->parentRecord, &Notifier::changed, this, [this] { fillFromParentRecord(); });
    }
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    QList<KTabEntry> tabs{{L("Account", "Rekening", "I-akhawunti"), scrolled(accountTab())}};
    if (m_parentTab)
        tabs << KTabEntry{L("Parents Panel", "Ouers Paneel", "Iphaneli Yabazali"), scrolled(parentTab())};
    m_tabs = new KTabController(int(tabs.size()), m_parentTab && completeDetails ? 1 : 0, this);
    CustomAppBarOptions o;
    o.topTabs = tabs;
    o.topTabController = m_tabs;
    m_frame = new CustomAppBar(L("My Profile", "My Profiel", "Iphrofayili Yami"), o, this);
    l->addWidget(m_frame);
    relabelOnLanguageChange(this, [this] { retranslate(); });
    if (auto *u = Di::tryFind<UserController>())
        connect(&u->sessionUser, &Notifier::changed, this, [this] {
            refreshMicrosoft();
            refreshTilesSwitch();
        });
    refreshMicrosoft();
}

void MyProfile::retranslate() {
    using my_profile_detail::L;
    if (QTabBar *strip = m_frame->tabStrip()) {
        strip->setTabText(0, L("Account", "Rekening", "I-akhawunti"));
        if (m_parentTab && strip->count() > 1)
            strip->setTabText(1, L("Parents Panel", "Ouers Paneel", "Iphaneli Yabazali"));
    }
    if (m_frame->titleLabel())
        m_frame->titleLabel()->setText(L("My Profile", "My Profiel", "Iphrofayili Yami"));
    const QString labels[] = {L("Title", "Titel", "Isihloko"), L("Name", "Naam", "Igama"), L("Surname", "Van", "Isibongo"),
                              L("Email", "E-pos", "I-imeyili"), L("Phone Number", "Telefoonnommer", "Inombolo Yefoni"),
                              QStringLiteral("ID Number")};
    for (int i = 0; i < int(m_fields.size()) && i < 6; ++i)
        m_fields[i]->setTexts(labels[i], QString());
}

void MyProfile::fillFromParentRecord() {
    auto *p = Di::tryFind<ParentsController>();
    if (!p)
        return;
    const ParentsDetailsModel r = p->parentRecord.get();
    const QString values[] = {r.title, r.name, r.surname, r.email, r.cell, r.idNum};
    for (int i = 0; i < 6; ++i) {
        const QString value = values[i].isNull() ? QString(QStringLiteral("")) : values[i];
        // A field the user has typed in keeps what was typed: a record read again (a late answer,
        // a retry) refills only the fields left as they were filled.
        if (m_ctrls[i]->text() == m_filled[i])
            m_ctrls[i]->setText(value);
        if (m_ctrls[i]->text() == value)
            m_filled[i] = value;
    }
}

QWidget *MyProfile::accountTab() {
    using namespace my_profile_detail;
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("accountTab"));
    auto *l = new QVBoxLayout(w);
    m_msLabel = KitText::plainLabel(QString());
    m_msLabel->setObjectName(QStringLiteral("microsoftEmail"));
    m_msButton = IdentityUi::button(QStringLiteral("Link Account"), 0xFF3279B6, QStringLiteral("microsoftLink"),
                                    [this] { fireAndForget(linkMicrosoft(), "linkMicrosoftAccount"); });
    auto *ms = new QWidget;
    auto *msl = new QHBoxLayout(ms);
    auto *mst = new QVBoxLayout;
    mst->addWidget(new QLabel(QStringLiteral("Microsoft Account")));
    mst->addWidget(m_msLabel);
    msl->addLayout(mst, 1);
    msl->addWidget(m_msButton);
    l->addWidget(ms);
    auto *version = new QLabel;
    version->setObjectName(QStringLiteral("versionLine"));
    // In a row of its own, as the rows around it: straight in the tab it stood their margin to the left.
    auto *versionRow = new QWidget;
    (new QHBoxLayout(versionRow))->addWidget(version);
    l->addWidget(versionRow);
    fireAndForget(showVersion(version), "versionLine");
    l->addWidget(IdentityUi::button(QStringLiteral("Check for Updates"), 0xFF57607A, QStringLiteral("checkUpdates"),
                                    [this] { fireAndForget(checkForUpdates(), "checkForUpdates"); }));
    const bool learner = roleId() == QLatin1String("4");
    m_codeLabel = new QLabel;
    textInLanguage(m_codeLabel, [learner] {
        return learner ? L("Admission Code", "Toelatings Kode", "Ikhodi Yokungenisa") : L("Link Code", "Koppel Kode", "Ikhodi Yokuxhuma");
    });
    m_codeLabel->setObjectName(QStringLiteral("codeLabel"));
    auto *codeRow = new QWidget;
    auto *crl = new QHBoxLayout(codeRow);
    crl->addWidget(m_codeLabel, 1);
    KButton *show = IdentityUi::button(L("Show", "Wys", "Bonisa"), 0xFF4CAF50, QStringLiteral("showCode"), [this] { showCode(); });
    KitAccessibility::nameAfter(show, m_codeLabel->text());
    relabelOnLanguageChange(show, [show, label = m_codeLabel] {
        show->setText(L("Show", "Wys", "Bonisa"));
        show->setAccessibleName(QString()); // named anew: the old name would stand before the new one
        KitAccessibility::nameAfter(show, label->text());
    });
    crl->addWidget(show);
    l->addWidget(codeRow);
    l->addWidget(row(QStringLiteral("Notification Preferences"), QStringLiteral("Choose which notifications to receive"),
                     IdentityUi::button(QStringLiteral("Open"), 0xFF3279B6, QStringLiteral("openNotificationPreferences"),
                                        [] { AppNavigation::toNamed(QStringLiteral("/notificationPreferences")); })));
    l->addWidget(row(QStringLiteral("Display"), QStringLiteral("System / Light / Dark theme"),
                     IdentityUi::button(QStringLiteral("Open"), 0xFF3279B6, QStringLiteral("openDisplay"),
                                        [] { AppNavigation::toNamed(QStringLiteral("/settings/display")); })));
    if (hasLearnerManage()) {
        auto *sw = new QCheckBox;
        m_tilesSwitch = sw;
        sw->setObjectName(QStringLiteral("showTilesSwitch"));
        const auto tilesText = [sw] {
            sw->setText(L("Show Tiles", "Wys Teëls", "Bonisa Amathayile"));
            sw->setAccessibleName(sw->text());
        };
        tilesText();
        relabelOnLanguageChange(sw, tilesText);
        auto *u = Di::tryFind<UserController>();
        sw->setChecked(u && u->sessionUser.get().upShowTilesLearners);
        connect(sw, &QCheckBox::toggled, this, [](bool on) {
            if (auto *uc = Di::tryFind<UserController>()) {
                UserModel m = uc->sessionUser.get();
                m.upShowTilesLearners = on;
                uc->updateUserModel(m);
            }
        });
        QWidget *manage = row(L("Learner Management", "Leerder Bestuur", "Ukuphatha Umfundi"), QString(), sw);
        if (auto *title = manage->findChild<QLabel *>())
            textInLanguage(title, [] { return L("Learner Management", "Leerder Bestuur", "Ukuphatha Umfundi"); });
        l->addWidget(manage);
    }
    KButton *remove = IdentityUi::button(L("Delete Account", "Skrap Rekening", "Susa I-akhawunti"), 0xFFF44336,
                                         QStringLiteral("deleteAccount"), [this] { askDelete(); });
    buttonInLanguage(remove, [] { return L("Delete Account", "Skrap Rekening", "Susa I-akhawunti"); });
    l->addWidget(remove);
    l->addStretch();
    return w;
}

QWidget *MyProfile::parentTab() {
    using namespace my_profile_detail;
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("parentTab"));
    auto *l = new QVBoxLayout(w);
    auto *note = new QLabel(QStringLiteral("ⓘ Changes will be reviewed by your school"));
    note->setStyleSheet(QStringLiteral("color: #1565C0; background: #E3F2FD; padding: 8px; border-radius: 8px;"));
    l->addWidget(note);
    // A record that could not be read is said, with Retry: blank fields would read as details the
    // school does not have.
    LoadFailedOptions failed;
    failed.form = LoadFailedOptions::Form::Inline;
    failed.objectName = QStringLiteral("parentRecordLoadFailed");
    failed.retryName = QStringLiteral("parentRecordRetry");
    failed.retryAccessibleName = QStringLiteral("Retry loading your details");
    failed.onRetry = [] {
        if (auto *p = Di::tryFind<ParentsController>())
            fireAndForget(p->fetchParentDetailsWithoutRedirect(), "parent record retry");
    };
    m_recordFailed = new LoadFailedView(QStringLiteral("Your details could not be loaded."), failed);
    auto *p = Di::tryFind<ParentsController>();
    m_recordFailed->setVisible(p && p->recordUnread.get());
    if (p)
        connect(&p->recordUnread, &Notifier::changed, m_recordFailed, [this] {
            auto *again = Di::tryFind<ParentsController>();
            m_recordFailed->setVisible(again && again->recordUnread.get());
        });
    l->addWidget(m_recordFailed);
    const struct {
        QString label;
        KInputKind kind;
        std::function<QString(const QString &)> check;
    } fields[] = {{L("Title", "Titel", "Isihloko"), KInputKind::Text, requiredCheck},
                  {L("Name", "Naam", "Igama"), KInputKind::Text, requiredCheck},
                  {L("Surname", "Van", "Isibongo"), KInputKind::Text, requiredCheck},
                  {L("Email", "E-pos", "I-imeyili"), KInputKind::Email, emailCheck},
                  {L("Phone Number", "Telefoonnommer", "Inombolo Yefoni"), KInputKind::Phone, phoneCheck},
                  // An ID or a passport number: typed as written, letters kept (digits only, a
                  // passport number could not be entered, and an edit stripped a stored one).
                  {QStringLiteral("ID Number"), KInputKind::Text, nullptr}};
    for (int i = 0; i < 6; ++i) {
        KTextFieldOptions o;
        o.controller = m_ctrls[i];
        o.keyboardType = fields[i].kind;
        o.required = i < 5;
        o.validator = fields[i].check;
        auto *f = new KTextField(fields[i].label, o);
        f->setObjectName(QStringLiteral("parentDetail%1").arg(i));
        m_fields << f;
        l->addWidget(f);
    }
    KButtonOptions o;
    o.mainAction = true;
    o.onTap = [this] { fireAndForget(update(), "parentSelfUpdate"); };
    m_update = new KButton(L("Update", "Opdateer", "Buyekeza"), o);
    m_update->setObjectName(QStringLiteral("parentUpdate"));
    m_update->setAccessibleName(m_update->text());
    buttonInLanguage(m_update, [] { return L("Update", "Opdateer", "Buyekeza"); });
    m_updating.showOn(m_update);
    l->addWidget(m_update);
    l->addStretch();
    return w;
}

void MyProfile::refreshMicrosoft() {
    auto *u = Di::tryFind<UserController>();
    const QString ms = u ? u->sessionUser.get().microsoftEmail : QString();
    if (!m_msLabel)
        return;
    m_msLabel->setText(ms.isEmpty() ? QStringLiteral("Not linked") : ms);
    m_msLabel->setStyleSheet(QStringLiteral("color: %1;").arg(ms.isEmpty() ? KitColors::mutedText.name() : QStringLiteral("#2E7D32")));
    m_msButton->setText(ms.isEmpty() ? QStringLiteral("Link Account") : QStringLiteral("Re-link"));
    m_msButton->setAccessibleName(m_msButton->text());
}

// The user's record changed elsewhere (Learner Management's list switch, a record read again):
// the switch shows what is stored, without storing it again.
void MyProfile::refreshTilesSwitch() {
    auto *u = Di::tryFind<UserController>();
    if (!m_tilesSwitch || !u)
        return;
    const QSignalBlocker quiet(m_tilesSwitch);
    m_tilesSwitch->setChecked(u->sessionUser.get().upShowTilesLearners);
}

QCoro::Task<> MyProfile::linkMicrosoft() {
    QPointer<MyProfile> alive(this);
    auto *u = Di::tryFind<UserController>();
    if (!u)
        co_return;
    const bool ok = co_await u->linkMicrosoftAccount();
    if (!alive)
        co_return;
    if (ok)
        IdentitySnacks::show(true, QStringLiteral("Success"), QStringLiteral("Microsoft account linked successfully."));
    else
        IdentitySnacks::show(false, QStringLiteral("Error"), QStringLiteral("Failed to link Microsoft account. Please try again."));
}

QCoro::Task<> MyProfile::checkForUpdates() {
    QPointer<MyProfile> alive(this);
    // Busy while the check is out: more presses neither check again nor stack more snack bars.
    QPointer<KButton> button = findChild<KButton *>(QStringLiteral("checkUpdates"));
    if (button && button->isBusy())
        co_return;
    if (button)
        button->setBusy(true);
    auto updater = Plugins::get<IUpdater>();
    // The snack bar says what happened in words; the updater's own text goes to the log.
    QString error = QStringLiteral("updates are not offered on this computer.");
    if (updater) {
        try {
            const auto found = co_await updater->checkForUpdates(false);
            if (!alive)
                co_return;
            if (button)
                button->setBusy(false);
            // A version found is offered with its download, as at start: a line naming it left
            // the user without a way to get it once the start's offer was put off.
            if (found)
                fireAndForget(SettingsDialogs::offerUpdate(*found), QStringLiteral("Update offer"));
            else
                IdentitySnacks::show(true, QStringLiteral("Update Check"), QStringLiteral("You have the latest version."));
            co_return;
        } catch (const PluginError &e) {
            Console::line(QStringLiteral("Update check failed: ") + QString::fromUtf8(e.what()));
            if (e.code() != QLatin1String(PluginError::kUnavailable) && e.code() != QLatin1String(PluginError::kUnsupported))
                error = QStringLiteral("the update information could not be fetched. Check your connection and try again.");
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("Update check failed: ") + QString::fromUtf8(e.what()));
            error = QStringLiteral("the update information could not be fetched. Check your connection and try again.");
        }
    }
    if (!alive)
        co_return;
    if (button)
        button->setBusy(false);
    IdentitySnacks::show(false, QStringLiteral("Update Check"), QStringLiteral("Could not check for updates: ") + error);
}

void MyProfile::showCode() {
    using namespace my_profile_detail;
    auto *u = Di::tryFind<UserController>();
    if (!u)
        return;
    const bool learner = roleId() == QLatin1String("4");
    QString code;
    QString title;
    QString text;
    if (learner) {
        code = u->learnerRecord.get().toelatingsnommer;
        title = L("Admission Code", "Toelatings Kode", "Ikhodi Yokungenisa");
        text = L("Scan this code for admission verification", "Skandeer hierdie kode vir toelatings verifikasie",
                 "Skena le khodi ukuqinisekisa ukungena");
    } else {
        code = u->sessionUser.get().id;
        Console::line(QStringLiteral("User Code button pressed"));
        Console::line(QStringLiteral("User Code data: ") + code);
        title = L("Link Code", "Koppel Kode", "Ikhodi Yokuxhuma");
        text = L("Use this only when first linking your account. For daily scanning, use the Admission Code above.",
                 "Gebruik dit slegs wanneer jy jou rekening die eerste keer koppel. Vir daaglikse skandering, gebruik die "
                 "Toelatingsnommer-kode hierbo.",
                 "Sebenzisa lokhu kuphela uma uxhuma i-akhawunti yakho okokuqala. Ukuze uskene nsuku zonke, sebenzisa Ikhodi "
                 "Yokungena ngenhla.");
    }
    if (code.isEmpty()) {
        // Not a learner without a number: the record could not be read. It is read again, and
        // the code shown once it comes.
        if (learner && u->learnerRecordFailed.get())
            fireAndForget(readAdmissionCodeAgain(), "admission code");
        return;
    }
    auto *caption = new QLabel(text);
    caption->setObjectName(QStringLiteral("codeCaption"));
    caption->setWordWrap(true);
    // As wide as the image: the pop-up's height is taken from the text's lines at this width (at
    // its natural width it counted too few, and the text was cut off at the side).
    caption->setMaximumWidth(250);
    caption->setAlignment(Qt::AlignCenter);
    DialogStaticOptions o;
    o.centerTitle = true;
    o.width = 300;
    fireAndForget(KPopup::popUp(title, {qrWithCode(code), caption}, o), "code pop-up");
}

QCoro::Task<> MyProfile::readAdmissionCodeAgain() {
    QPointer<MyProfile> alive(this);
    auto *u = Di::tryFind<UserController>();
    if (!u || m_readingCode)
        co_return;
    m_readingCode = true;
    const LearnersModal learner = co_await u->getLearnerDetails();
    if (!alive)
        co_return;
    m_readingCode = false;
    auto *again = Di::tryFind<UserController>();
    if (!again)
        co_return;
    if (again->learnerRecordFailed.get()) {
        IdentitySnacks::show(false, QStringLiteral("Admission Code"),
                             QStringLiteral("Your admission code could not be loaded. Please check your connection and try again."));
        co_return;
    }
    if (!learner.toelatingsnommer.isEmpty())
        showCode();
}

void MyProfile::askDelete() {
    using namespace my_profile_detail;
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("deleteAsk"));
    auto *l = new QVBoxLayout(box);
    auto *text = new QLabel(L("If you delete, all information pertaining to this user will be erased from the system and will no "
                              "longer be retrievable.",
                              "As jy skrap, sal alle inligting rakende hierdie gebruiker uit die stelsel verwyder word en sal nie "
                              "meer herwinbaar wees nie.",
                              "Uma ususa, lonke ulwazi oluphathelene nalo msebenzisi luzosulwa ohlelweni futhi alukwazi "
                              "ukubuyiselwa."));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    l->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(IdentityUi::button(L("No", "Nee", "Cha"), 0xFF9E9E9E, QStringLiteral("deleteNo"), [] { KPopup::closeTop(); }));
    WriteInFlight deleting;
    KButton *yes = IdentityUi::button(L("Yes", "Ja", "Yebo"), 0xFF4CAF50, QStringLiteral("deleteYes"),
                                      [deleting] { fireAndForget(deleteAccountOnce(deleting), "userDelete"); });
    deleting.showOn(yes);
    buttons->addWidget(yes);
    l->addLayout(buttons);
    DialogStaticOptions o;
    o.centerTitle = true;
    fireAndForget(KPopup::popUp(L("Caution!", "Waarskuwing!", "Qaphela!"), {box}, o), "delete account");
}

QCoro::Task<> MyProfile::update() {
    using namespace my_profile_detail;
    QPointer<MyProfile> alive(this);
    // A second press while the request is out would send a second request for review.
    const std::optional<WriteInFlight::Run> run = m_updating.start();
    if (!run)
        co_return;
    for (KTextField *f : m_fields)
        f->markChecked();
    if (!KTextField::validateForm(m_fields))
        co_return;
    auto *p = Di::tryFind<ParentsController>();
    if (!p)
        co_return;
    // The changes are the record of the school selected now: once another is chosen (or another
    // user signed in) their outcome is not said there, nor is home opened for it.
    const SentFor sentFor = SentFor::now();
    try {
        const bool ok = co_await p->parentSelfUpdate(m_ctrls[4]->text(), m_ctrls[3]->text(), m_ctrls[5]->text(),
                                                     m_ctrls[1]->text(), m_ctrls[2]->text(), m_ctrls[0]->text());
        if (!alive || !sentFor.unchanged())
            co_return;
        if (ok) {
            IdentitySnacks::show(true, L("Success", "Sukses", "Kuphumelele"), QStringLiteral("Your changes have been submitted for review"));
            if (m_completeDetails)
                AppNavigation::offAllNamed(QStringLiteral("/home"));
        } else if (auto *again = Di::tryFind<ParentsController>(); !again || !again->lastSelfUpdateTold()) {
            // Not when the user was told already: that it may have gone through (no reply), or
            // the school's reason.
            IdentitySnacks::show(false, L("Error", "Fout", "Iphutha"),
                                 L("Failed to update parent details", "Kon nie ouer besonderhede opdateer nie",
                                   "Kwehluleka ukubuyekeza imininingwane yomzali"));
        }
    } catch (const std::exception &) {
        if (!alive || !sentFor.unchanged())
            co_return;
        IdentitySnacks::show(false, L("Error", "Fout", "Iphutha"),
                             L("An error occurred while updating details", "'n Fout het voorgekom tydens opdatering van besonderhede",
                               "Kuye kwenzeka iphutha ngesikhathi kubuyekezwa imininingwane"));
    }
}

int QRCodeGene::sideFor(int windowWidth) { return std::min(std::min(windowWidth, 1000), 600); }

QRCodeGene::QRCodeGene(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("QRCodeGene"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    auto *tab = new QWidget;
    m_tab = tab;
    auto *tl = new QVBoxLayout(tab);
    m_code = new KTextController(QString(), this);
    KTextFieldOptions o;
    o.controller = m_code;
    o.keyboardType = KInputKind::Text;
    auto *f = new KTextField(QStringLiteral("Code"), o);
    f->setObjectName(QStringLiteral("qrGeneCode"));
    m_field = f;
    tl->addWidget(f);
    m_image = new QLabel;
    m_image->setObjectName(QStringLiteral("qrGeneImage"));
    m_image->setAccessibleName(QStringLiteral("QR code"));
    m_image->setAlignment(Qt::AlignCenter);
    // Dark modules on a light ground in dark mode too: an inverted code does not scan.
    tl->addWidget(new DarkModeBypass(m_image));
    tl->addStretch();
    auto *tabs = new KTabController(1, 0, this);
    CustomAppBarOptions ao;
    ao.topTabs = QList<KTabEntry>{{QStringLiteral("Generate"), tab}};
    ao.topTabController = tabs;
    l->addWidget(new CustomAppBar(QStringLiteral("My Profile"), ao, this));
    connect(m_code, &KTextController::textChanged, this, [this] { redraw(); });
    tab->installEventFilter(this); // the room under the field is known once the tab has its size
    redraw();
}

void QRCodeGene::resizeEvent(QResizeEvent *) { redraw(); }

bool QRCodeGene::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_tab && event->type() == QEvent::Resize)
        redraw();
    return QWidget::eventFilter(watched, event);
}

void QRCodeGene::redraw() {
    int side = sideFor(window() ? window()->width() : width());
    // In a low window the image keeps to the room under the field: cut off at the bottom, the
    // code could not be scanned.
    if (m_tab && m_field && m_tab->height() > 0) {
        const QLayout *tl = m_tab->layout();
        const int room = m_tab->height() - m_field->geometry().bottom() - 2 * tl->spacing() - tl->contentsMargins().bottom();
        if (room > 0)
            side = std::min(side, room);
    }
    QrStyle style;
    QImage logo(QStringLiteral(":/assets/images/only_logo_trans.png"));
    if (!logo.isNull())
        style.logo = logo.scaled(100, 100, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    style.logoSide = 100;
    m_image->setPixmap(QPixmap::fromImage(QrCode::image(m_code->text(), side, style)));
}
