#include "contact_us_page.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include "controllers/channels/channel_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "ui/after_frame.h"
#include "widgets/builders/k_network_fade_image.h"
#include "widgets/kit_env.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/text/k_clamped_label.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/layout_reset.h"
#include "widgets/utils/relabel_on_language.h"

namespace contact_us_page_detail {
// The school's name in at most two lines at the width it is given, the second ending with an
// ellipsis when the name needs more, in the label's own (styled) font.
QLabel *schoolNameLabel(const QString &full, QWidget *parent) {
    auto *l = new KClampedLabel(full, 2, parent);
    l->setObjectName(QStringLiteral("contactSchoolName"));
    l->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 18px;"));
    KitText::setPlainToolTip(l, full);
    return l;
}

QWidget *detail(const QString &label, const QString &value, QWidget *parent) {
    auto *w = new QWidget(parent);
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 6, 0, 6);
    auto *title = new QLabel(label, w);
    title->setStyleSheet(QStringLiteral("font-weight: 600; color: #616161;"));
    l->addWidget(title);
    auto *shown = new QLabel(w);
    shown->setObjectName(QStringLiteral("contactValue"));
    KitText::setSelectableText(shown, ContactUsPage::shownValue(value)); // to copy; nothing here opens anything
    l->addWidget(shown);
    return w;
}
} // namespace contact_us_page_detail

ContactUsPage::ContactUsPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("contactUs"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 16, 0, 0);
    auto *area = new QScrollArea(this);
    m_area = area;
    area->setObjectName(QStringLiteral("contactCard"));
    area->setWidgetResizable(true);
    area->setStyleSheet(QStringLiteral("QScrollArea#contactCard { background: white; border-radius: 12px; border: 1px solid #e0e0e0; }"));
    m_card = new QWidget(area);
    m_cardLayout = new QVBoxLayout(m_card);
    area->setWidget(m_card);
    // As tall as its details (scrolling only when the page is shorter than they are); 90 % of the
    // page's width (resizeEvent), at most 90 % of the screen's.
    const QSize screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableSize() : QSize(1280, 800);
    area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    m_widest = screen.width() * 90 / 100;
    col->addWidget(area, 0, Qt::AlignTop);
    col->addStretch(1);
    if (auto *channels = Di::tryFind<ChannelController>()) {
        connect(&channels->selectedChannel, &Notifier::changed, this, [this] { rebuild(); });
        connect(&channels->channelInfo, &Notifier::changed, this, [this] { rebuild(); });
        connect(&channels->channelInfoUnread, &Notifier::changed, this, [this] { rebuild(); });
    }
    // The headings in the language in force: a switch made while the tab is open shows at once.
    relabelOnLanguageChange(this, [this] { rebuild(); });
    rebuild();
    afterFrame(this, [] {
        if (auto *channels = Di::tryFind<ChannelController>())
            fireAndForget(channels->fetchChannelInfo(), QStringLiteral("School information"));
    });
}

void ContactUsPage::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // Left at the width its wrapped details ask for, the card was a narrow column that scrolled
    // its details on a page with room to spare. The margins centre it, and never hold the page wider.
    const int side = (width() - qMin(width() * 90 / 100, m_widest)) / 2;
    layout()->setContentsMargins(side, 16, side, 0);
}

QString ContactUsPage::shownValue(const QString &value) {
    if (value.trimmed().isEmpty())
        return KitEnv::localized(QStringLiteral("Not available"), QStringLiteral("Nie beskikbaar nie"), QStringLiteral("Akutholakalanga"));
    return value;
}

QString ContactUsPage::schoolName() const {
    auto *channels = Di::tryFind<ChannelController>();
    if (channels && !channels->selectedChannel.get().SchoolName.isEmpty())
        return channels->selectedChannel.get().SchoolName;
    if (channels && !channels->channelInfo.get().SchoolName.isEmpty())
        return channels->channelInfo.get().SchoolName;
    return KitEnv::localized(QStringLiteral("School Name Not Available"), QStringLiteral("Skoolnaam Nie Beskikbaar Nie"),
                             QStringLiteral("Igama Lesikole Alitholakalanga"));
}

void ContactUsPage::rebuild() {
    using contact_us_page_detail::detail;
    LayoutReset::clear(m_cardLayout);
    auto *channels = Di::tryFind<ChannelController>();
    const ChannelInfoModel info = channels ? channels->channelInfo.get() : ChannelInfoModel{};
    auto *top = new QWidget(m_card);
    auto *tl = new QHBoxLayout(top);
    tl->setContentsMargins(0, 0, 0, 0);
    KNetworkFadeImageOptions o;
    o.fit = Qt::KeepAspectRatio;
    auto *logo = new KNetworkFadeImage(ChannelController::logoUrl(channels ? channels->selectedChannel.get().Logo : QString()), o, top);
    logo->setFixedWidth(40);
    logo->setMinimumHeight(40);
    tl->addWidget(logo);
    // At most two lines, ended with an ellipsis: measured in the page's default font and held
    // below two of its lines, a long name lost its second line's lower half and its end unmarked.
    tl->addWidget(contact_us_page_detail::schoolNameLabel(schoolName(), top), 1);
    m_cardLayout->addWidget(top);
    if (channels && channels->channelInfoUnread.get()) {
        // A profile that could not be read is not one without details: "Not available" under
        // every heading would say the school gave none.
        LoadFailedOptions o;
        o.objectName = QStringLiteral("contactLoadFailed");
        o.retryName = QStringLiteral("contactRetry");
        o.retryText = KitEnv::localized(QStringLiteral("Retry"), QStringLiteral("Probeer Weer"), QStringLiteral("Zama Futhi"));
        o.onRetry = [] {
            if (auto *c = Di::tryFind<ChannelController>())
                fireAndForget(c->fetchChannelInfo(), QStringLiteral("School information"));
        };
        m_cardLayout->addWidget(new LoadFailedView(KitEnv::localized(QStringLiteral("The school's contact details could not be loaded."),
                                                                     QStringLiteral("Die skool se kontakbesonderhede kon nie gelaai word nie."),
                                                                     QStringLiteral("Imininingwane yokuxhumana yesikole ayikwazanga ukulayishwa.")),
                                                   o, m_card));
        m_cardLayout->addStretch(1);
        if (auto *area = findChild<QScrollArea *>(QStringLiteral("contactCard")))
            area->updateGeometry();
        return;
    }
    const QString contact = KitEnv::language() == KitEnv::Language::None
                                ? QStringLiteral("Contact Us")
                                : KitEnv::localized(QStringLiteral("Contact us"), QStringLiteral("Kontak Ons"), QStringLiteral("Thintana Nathi"));
    m_cardLayout->addWidget(detail(contact, info.Contact, m_card));
    m_cardLayout->addWidget(detail(KitEnv::localized(QStringLiteral("Email"), QStringLiteral("E-pos"), QStringLiteral("I-imeyili")), info.Email, m_card));
    m_cardLayout->addWidget(detail(KitEnv::localized(QStringLiteral("Telephone"), QStringLiteral("Telefoon"), QStringLiteral("Ifoni")), info.Tel, m_card));
    m_cardLayout->addWidget(detail(KitEnv::localized(QStringLiteral("Website"), QStringLiteral("Webwerf"), QStringLiteral("Iwebusayithi")), info.Website, m_card));
    m_cardLayout->addStretch(1);
    if (auto *area = findChild<QScrollArea *>(QStringLiteral("contactCard")))
        area->updateGeometry(); // its height follows the new details
}
