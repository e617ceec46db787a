#include "channel_create_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>

#include "controllers/channels/channel_controller.h"
#include "controllers/forms/k_text_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "services/home/parent_child_service.h"
#include "utils/files/upload_to_server.h"
#include "utils/gateway/sent_for.h"
#include "utils/k_toasties.h"
#include "utils/urls.h"
#include "widgets/kit_keyboard.h"
#include "widgets/utils/relabel_on_language.h"
#include "widgets/buttons/k_button.h"
#include "widgets/input/email_valid.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_env.h"
#include "widgets/static/k_divider.h"
#include "widgets/style/app_style.h"
#include "widgets/toasts/form_checks.h"

namespace channel_create_view_detail {
struct FieldSpec {
    QString label, hint, missing;
    KInputKind kind;
};

// In form order: name, contact, e-mail, website, postal, physical, fax, telephone.
QList<FieldSpec> createFields() {
    auto l = [](const char *en, const char *af, const char *zu) {
        return KitEnv::localized(QString::fromUtf8(en), QString::fromUtf8(af), QString::fromUtf8(zu));
    };
    return {
        {QStringLiteral("Organization name"), l("Enter name", "Voer naam in", "Faka igama"), QStringLiteral("Please enter the name"), KInputKind::Text},
        {l("Contact us", "Kontak Ons", "Thintana Nathi"),
         l("Enter contact details", "Voer kontakbesonderhede in", "Faka imininingwane yokuxhumana"),
         QStringLiteral("Please enter the contact details"), KInputKind::Phone},
        {l("Email", "E-pos", "I-imeyili"), l("Enter email of admin", "Voer e-pos van admin in", "Faka i-imeyili yomlawuli"),
         QStringLiteral("Please enter the email"), KInputKind::Email},
        {l("Website", "Webwerf", "Iwebusayithi"),
         l("Enter link of website", "Voer skakel van webwerf in", "Faka ikhongolose lewebhusayithi"),
         QStringLiteral("Please enter the website"), KInputKind::Text},
        {l("Postal Address", "Posadres", "Ikheli Leposi"), l("Enter postal address", "Voer posadres in", "Faka ikheli leposi"),
         QStringLiteral("Please enter the postal address"), KInputKind::Text},
        {l("Physical Address", "Fisiese Adres", "Ikheli Lomzimba"),
         l("Enter physical address", "Voer fisiese adres in", "Faka ikheli elijwayelekile"),
         QStringLiteral("Please enter the address"), KInputKind::Text},
        {QStringLiteral("Fax"), l("Enter details of fax", "Voer besonderhede van faks in", "Faka imininingwane yefeksi"),
         QStringLiteral("Please enter the fax"), KInputKind::Phone},
        {l("Telephone Number", "Telefoon Nommer", "Inombolo Yocingo"),
         l("Enter telephone number", "Voer telefoonnommer in", "Faka inombolo yomnxeba"),
         QStringLiteral("Please enter the telephone number"), KInputKind::Phone},
    };
}
enum Field { Name, Contact, Email, Website, Postal, Physical, Fax, Tel };
const QColor kGrey = QColor::fromRgba(0xFF9E9E9E);
} // namespace channel_create_view_detail

ChannelCreateView::ChannelCreateView(std::function<void()> onCreated, QWidget *parent)
    : QWidget(parent), m_onCreated(std::move(onCreated)) {
    using namespace channel_create_view_detail;
    setObjectName(QStringLiteral("channelCreate"));
    // Eight fields, the logo choice and "Add" stand taller than the tab on most windows: the form
    // scrolls (following the keyboard focus) so that every part of it can be reached.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("createScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("createBody"));
    auto *lay = new QVBoxLayout(body);
    lay->setContentsMargins(12, 12, 12, 12);
    lay->setSpacing(10);
    const QList<FieldSpec> all = createFields();
    for (int i = 0; i < all.size(); ++i) {
        auto *ctrl = new KTextController(QString(), this);
        m_controllers << ctrl;
        KTextFieldOptions o;
        o.controller = ctrl;
        o.hintText = all[i].hint;
        o.keyboardType = all[i].kind;
        o.required = true;
        if (i == Email)
            o.validator = [](const QString &t) { return emailValid(t) ? QString() : QStringLiteral("Please add valid email address"); };
        auto *field = new KTextField(all[i].label, o, this);
        field->setObjectName(QStringLiteral("createField%1").arg(i));
        field->setAccessibleName(all[i].label);
        if (QWidget *editor = field->editor())
            editor->setAccessibleName(all[i].label);
        m_fields << field;
        lay->addWidget(field);
    }

    auto *logoRow = new QHBoxLayout;
    m_logoRow = logoRow;
    KButtonOptions choose;
    choose.onTap = [this] { fireAndForget(chooseLogo(), QStringLiteral("Choose logo")); };
    choose.height = 40;
    m_choose = new KButton(KitEnv::localized(QStringLiteral("Choose Logo"), QStringLiteral("Kies Logo"), QStringLiteral("Khetha Ilogo")),
                           choose, this);
    m_choose->setObjectName(QStringLiteral("chooseLogo"));
    logoRow->addWidget(m_choose, 1);
    logoRow->addWidget(new QLabel(QStringLiteral("/"), this));
    KButtonOptions def;
    def.onTap = [this] { chooseDefaultLogo(); };
    def.height = 40;
    m_default = new KButton(QStringLiteral("Default Logo"), def, this);
    m_default->setObjectName(QStringLiteral("defaultLogo"));
    m_default->setAccessibleName(QStringLiteral("Default Logo"));
    logoRow->addWidget(m_default, 1);
    lay->addLayout(logoRow);
    lay->addWidget(new KDivider(QColor(), this));
    KButtonOptions addO;
    addO.onTap = [this] { fireAndForget(add(), QStringLiteral("Create school")); };
    addO.mainAction = true;
    addO.height = 44;
    const QString addText = KitEnv::localized(QStringLiteral("Add"), QStringLiteral("Voeg By"), QStringLiteral("Engeza"));
    m_add = new KButton(addText, addO, this);
    m_add->setObjectName(QStringLiteral("createAdd"));
    m_add->setAccessibleName(addText);
    lay->addWidget(m_add);
    lay->addWidget(new KDivider(QColor(), this));
    lay->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll);
    updateLogoButtons();
    relabelOnLanguageChange(this, [this] { retranslate(); });
}

void ChannelCreateView::retranslate() {
    const QList<channel_create_view_detail::FieldSpec> all = channel_create_view_detail::createFields();
    for (int i = 0; i < all.size() && i < m_fields.size(); ++i) {
        m_fields[i]->setTexts(all[i].label, all[i].hint);
        m_fields[i]->setAccessibleName(all[i].label);
    }
    const QString addText = KitEnv::localized(QStringLiteral("Add"), QStringLiteral("Voeg By"), QStringLiteral("Engeza"));
    m_add->setText(addText);
    m_add->setAccessibleName(addText);
    const QString chooseText = m_picked
        ? KitEnv::localized(QStringLiteral("Chosen"), QStringLiteral("Gekies"), QStringLiteral("Kukhethiwe"))
        : KitEnv::localized(QStringLiteral("Choose Logo"), QStringLiteral("Kies Logo"), QStringLiteral("Khetha Ilogo"));
    m_choose->setText(chooseText);
    m_choose->setAccessibleName(chooseText);
}

void ChannelCreateView::updateLogoButtons() {
    using channel_create_view_detail::kGrey;
    const QString chooseText = m_picked
        ? KitEnv::localized(QStringLiteral("Chosen"), QStringLiteral("Gekies"), QStringLiteral("Kukhethiwe"))
        : KitEnv::localized(QStringLiteral("Choose Logo"), QStringLiteral("Kies Logo"), QStringLiteral("Khetha Ilogo"));
    // The buttons' colours are fixed when they are made: new ones replace the old.
    auto replace = [this](KButton *&button, const QString &text, const QColor &color, const QString &name, bool chosen) {
        KButtonOptions o = button->options();
        o.color = color;
        auto *next = new KButton(text, o, this);
        next->setObjectName(name);
        next->setAccessibleName(text);
        // The logo chosen is told by more than the button's blue: a screen reader says it checked.
        next->setCheckable(true);
        next->setChecked(chosen);
        const bool hadFocus = button->hasFocus();
        delete m_logoRow->replaceWidget(button, next); // the old button's layout item is ours to free
        button->hide();
        button->deleteLater();
        button = next;
        if (hadFocus)
            next->setFocus();
    };
    const bool ownChosen = m_picked && m_logoPath.isEmpty();
    replace(m_choose, chooseText, ownChosen ? KitColors::primary : kGrey, QStringLiteral("chooseLogo"), ownChosen);
    replace(m_default, QStringLiteral("Default Logo"), m_logoPath.isEmpty() ? kGrey : KitColors::primary, QStringLiteral("defaultLogo"),
            !m_logoPath.isEmpty());
}

QCoro::Task<> ChannelCreateView::chooseLogo() {
    QPointer<ChannelCreateView> alive(this);
    m_logoPath.clear();
    m_uploadedLogo.clear();
    const QStringList accepted{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("webp")};
    const qint64 limit = ParentChildService::kMaxPictureBytes;
    auto picked = co_await Uploads::pickFile(accepted, limit);
    if (!alive)
        co_return;
    if (picked) {
        // Only a picture of a sensible size goes up as the school's logo.
        const QString problem = picked->size > limit || picked->bytes.size() > limit
                                    ? QStringLiteral("The picture is too large (at most 10 MB).")
                                    : ParentChildService::pictureProblem(picked->bytes);
        if (!problem.isEmpty()) {
            KToasties::error(problem);
            picked.reset();
        }
    }
    m_picked = std::move(picked);
    updateLogoButtons();
}

void ChannelCreateView::chooseDefaultLogo() {
    m_logoPath = kDefaultLogo;
    updateLogoButtons();
}

void ChannelCreateView::clearForm() {
    for (KTextController *c : m_controllers)
        c->setText(QString());
    m_logoPath.clear();
    m_picked.reset();
    m_uploadedLogo.clear();
    updateLogoButtons();
}

QCoro::Task<> ChannelCreateView::add() {
    using namespace channel_create_view_detail;
    QPointer<ChannelCreateView> alive(this);
    if (m_busy)
        co_return;
    FormChecks::RequiredFields required;
    const QList<FieldSpec> all = createFields();
    for (int i = 0; i < m_fields.size(); ++i)
        if (auto *line = qobject_cast<QLineEdit *>(m_fields[i]->editor()))
            required.append({line, all[i].missing});
    if (!FormChecks::errorsValidate(required, true, this))
        co_return;
    auto text = [this](int i) { return m_controllers[i]->text(); };
    if (!emailValid(text(Email))) {
        KToasties::error(QStringLiteral("Please add valid email address"));
        // The email's own check says it under the field, which takes the keyboard with it.
        KTextField::validateForm({m_fields[Email]});
        co_return;
    }
    QString logo;
    if (!m_logoPath.isEmpty()) {
        logo = m_logoPath;
    } else if (m_picked && !m_uploadedLogo.isEmpty()) {
        logo = m_uploadedLogo;
    } else if (m_picked) {
        m_busy = true;
        m_add->setBusy(true);
        const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces) + Uploads::getFileExtention(*m_picked);
        const UploadResult stored = co_await Uploads::upload(name, m_picked->bytes, UploadCategory::Logos, QStringLiteral("0"));
        if (!alive)
            co_return;
        m_busy = false;
        m_add->setBusy(false);
        if (!stored.ok) {
            // Without a reply the logo may be stored: a second "Add" would store another copy.
            if (stored.outcomeUnknown)
                KToasties::error(QStringLiteral("No reply came in time: the logo may have been uploaded, but the school was not "
                                                "created. Please check your connection before adding it again."));
            else
                KToasties::error(QStringLiteral("Failed to upload logo. Please try again."));
            co_return;
        }
        // The server's name is one segment of the address: a "#", "?", "%" or blank in it is text.
        logo = URLS::keyMedia() + QStringLiteral("/logos/") + URLS::encodeSegment(stored.name);
        m_uploadedLogo = logo;
    } else {
        const QString problem = QStringLiteral("Please select a logo");
        KToasties::error(problem);
        // No field holds the choice: the button that picks one takes the keyboard and says why.
        KitKeyboard::toRefusedField(m_choose, problem);
        co_return;
    }
    auto *channels = Di::tryFind<ChannelController>();
    if (!channels)
        co_return;
    m_busy = true;
    m_add->setBusy(true);
    // The form gone (Back) while the school is out: what became of it is still said, to the same
    // session at the same school only; a school not created left unsaid would pass for created.
    const SentFor sentFor = SentFor::now();
    QCoro::Task<ChannelCreation> creating = channels->createChannel(text(Name), text(Contact), text(Tel), text(Email),
                                                                    text(Website), text(Postal), text(Physical), text(Fax), logo);
    const ChannelCreation created = co_await std::move(creating);
    if (!alive && !sentFor.stillHere())
        co_return;
    if (alive) {
        m_busy = false;
        m_add->setBusy(false);
    }
    if (!created.created) {
        // The form keeps what was typed. A refusal's reason the gateway has shown already; a
        // server error or a refusal without a reason is said here. Without a reply the school may
        // exist: a second "Add" would make a second one.
        if (created.noReply)
            KToasties::error(QStringLiteral("No reply came in time: the school may have been created. Please check your "
                                            "schools before creating it again."));
        else if (!created.refusalShown)
            KToasties::error(QStringLiteral("Failed to create school. Please try again."));
        co_return;
    }
    KToasties::successful(QStringLiteral("School created successfully!"));
    if (!alive)
        co_return;
    clearForm();
    if (m_onCreated) {
        auto onCreated = m_onCreated;
        onCreated();
    }
}
