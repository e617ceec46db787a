/*
 * Builds the terms window as one column: a header, a scrolling body that takes all spare height,
 * and a footer, with thin lines between them. The static show() is the way in: it creates the
 * widget, hands it to KitModal and finishes when the modal's task does. The text is assembled anew
 * for each dialog, with the contact details looked up in the settings at that moment. The widget
 * paints its own rounded white background, so the parts on top must stay see-through. Both close
 * controls end in the same KitModal::close() call on the dialog.
 */
#include "terms_dialog.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/clock.h"
#include "core/settings.h"
#include "ui/page_stack.h"
#include "ui/navigator.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_modal.h"
#include "widgets/settings/settings_ui.h"
#include "widgets/style/material_icons.h"

namespace terms_dialog_detail {
// The lead ends with one line break and each item begins with another, which leaves a blank line
// between the lead and the list. For example, lead "You agree to:" with items "a" and "b" gives
// "You agree to:", an empty line, "• a" and "• b". An empty list gives the lead and one trailing
// line break.
QString bullets(const QString &lead, const QStringList &items) {
    QString s = lead + QStringLiteral("\n");
    for (const QString &i : items)
        s += QStringLiteral("\n• ") + i;
    return s;
}

// Returns title and body pairs in the order they are shown. The numbers are part of the title
// strings, so adding, removing or moving a section means renumbering the ones after it by hand.
QList<QPair<QString, QString>> sections() {
    // Both values are looked up on each call and end up only in the last section.
    const QString email = Settings::get(QStringLiteral("support_email"), QStringLiteral("support@quorvale.co.za"));
    const QString site = Settings::get(QStringLiteral("public_website"), QStringLiteral("https://www.quorvale.co.za"));
    return {
        {QStringLiteral("1. Acceptance of Terms"),
         QStringLiteral("By accessing and using the Quorvale application, you accept and agree to be bound by the terms and provision of this agreement. If you do not agree to abide by the above, please do not use this service.")},
        {QStringLiteral("2. Use License"),
         bullets(QStringLiteral("Permission is granted to use the Quorvale application for personal, non-commercial transitory viewing only. This is the grant of a license, not a transfer of title, and under this license you may not:"),
                 {QStringLiteral("modify or copy the materials"), QStringLiteral("use the materials for any commercial purpose or for any public display"),
                  QStringLiteral("attempt to reverse engineer any software contained in the application"),
                  QStringLiteral("remove any copyright or other proprietary notations from the materials")})},
        {QStringLiteral("3. Privacy Policy"),
         QStringLiteral("Your use of Quorvale is also governed by our Privacy Policy. Please review our Privacy Policy, which also governs the Site and informs users of our data collection practices.")},
        {QStringLiteral("4. User Account"),
         bullets(QStringLiteral("Some features of the application require an account. You agree to:"),
                 {QStringLiteral("provide accurate, current and complete information"), QStringLiteral("update your information promptly when it changes"),
                  QStringLiteral("keep your password secure and accept all risks of unauthorised access to your account"),
                  QStringLiteral("notify us immediately of any unauthorised use of your account")})},
        {QStringLiteral("5. School Data and Information"),
         bullets(QStringLiteral("Quorvale carries communication between schools, parents and students. You acknowledge that:"),
                 {QStringLiteral("information shared through the platform is subject to school policies"),
                  QStringLiteral("you will use the platform responsibly and in line with your school's guidelines"),
                  QStringLiteral("you will not share sensitive information with unauthorised parties"),
                  QStringLiteral("academic and personal data is kept confidential")})},
        {QStringLiteral("6. Payment Terms"),
         bullets(QStringLiteral("For paid services or products:"),
                 {QStringLiteral("payments are processed through approved payment gateways"), QStringLiteral("prices may change with notice"),
                  QStringLiteral("refunds follow the policies of the vendor or school"), QStringLiteral("you are responsible for the fees of your payment method")})},
        {QStringLiteral("7. Prohibited Uses"),
         bullets(QStringLiteral("You may not use the application:"),
                 {QStringLiteral("for any unlawful purpose"),
                  QStringLiteral("to violate any international, federal, provincial or state regulations, rules, laws or local ordinances"),
                  QStringLiteral("to infringe upon or violate our intellectual property rights or the intellectual property rights of others"),
                  QStringLiteral("to harass, abuse, insult, harm, defame, slander, disparage, intimidate or discriminate"),
                  QStringLiteral("to submit false or misleading information")})},
        {QStringLiteral("8. Disclaimer"),
         bullets(QStringLiteral("The information in the application is provided on an \"as is\" basis. To the fullest extent permitted by law, we exclude:"),
                 {QStringLiteral("all representations and warranties relating to the application and its contents"),
                  QStringLiteral("all liability for damages arising out of or in connection with your use of the application")})},
        {QStringLiteral("9. Limitation of Liability"),
         QStringLiteral("In no event shall Quorvale, nor its directors, employees, partners, agents, suppliers or affiliates, be liable for any indirect, incidental, special, consequential or punitive damages, including without limitation loss of profits, data, use, goodwill or other intangible losses.")},
        {QStringLiteral("10. Governing Law"),
         QStringLiteral("These Terms shall be governed and construed in accordance with the laws of South Africa, without regard to its conflict of law provisions. Our failure to enforce any right or provision of these Terms will not be considered a waiver of those rights.")},
        {QStringLiteral("11. Changes to Terms"),
         QStringLiteral("Quorvale reserves the right, at our sole discretion, to modify or replace these Terms at any time. If a revision is material, we will provide at least 30 days notice prior to any new terms taking effect.")},
        {QStringLiteral("12. Contact Information"),
         QStringLiteral("If you have any questions about these Terms and Conditions, please contact us at:\n\nEmail: ") + email +
             QStringLiteral("\nWebsite: ") + site},
    };
}
// A thin grey line between the dialog's bands.
QWidget *rule(QWidget *parent) {
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    // Asks Qt to paint the style sheet's background on this bare widget. The line is nothing but
    // that background at a height of one pixel, and the column layout gives it its width.
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background: #E0E0E0;"));
    return line;
}
} // namespace terms_dialog_detail

// The date is read when the label is built, so a dialog left open past midnight keeps the earlier
// day. On 5 March 2031 the line reads "Last updated: 2031-03-05".
QString TermsDialog::lastUpdatedLine() {
    return QStringLiteral("Last updated: ") + Clock::now().date().toString(QStringLiteral("yyyy-MM-dd"));
}

TermsDialog::TermsDialog(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TermsDialog"));
    // White rounded box painted below; the parts inside stay transparent.
    setStyleSheet(QStringLiteral("QScrollArea, #termsDialogBody { background: transparent; }"));
    auto *col = new QVBoxLayout(this);
    // No margins or spacing here, so the dividing lines run from edge to edge. Each band sets its
    // own padding instead.
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto *headerBand = new QWidget(this);
    headerBand->setObjectName(QStringLiteral("termsDialogHeader"));
    auto *header = new QHBoxLayout(headerBand);
    header->setContentsMargins(20, 12, 8, 12);
    auto *title = new QLabel(QStringLiteral("Terms and Conditions"), headerBand);
    // Takes the text from the visible label, so the announced title and the one on screen stay the
    // same.
    KitAccessibility::setDialogTitle(this, title->text());
    QFont tf = title->font();
    tf.setPixelSize(20);
    tf.setBold(true);
    title->setFont(tf);
    // The stretch gives the title all spare width, which keeps the close icon at the right edge.
    header->addWidget(title, 1);
    auto *closeIcon = new QToolButton(headerBand);
    closeIcon->setObjectName(QStringLiteral("termsDialogCloseIcon"));
    // The button shows only an icon, so without this name a screen reader has no text for it.
    closeIcon->setAccessibleName(QStringLiteral("Close"));
    closeIcon->setIcon(MaterialIcons::icon(MaterialIcons::close, Qt::black, 24));
    closeIcon->setIconSize(QSize(24, 24));
    closeIcon->setAutoRaise(true);
    closeIcon->setCursor(Qt::PointingHandCursor);
    closeIcon->setToolTip(QStringLiteral("Close"));
    // The dialog opens on the terms, which the arrows then scroll, not on this icon.
    OverlayFrame::passOverAtOpening(closeIcon);
    header->addWidget(closeIcon);
    col->addWidget(headerBand);
    col->addWidget(terms_dialog_detail::rule(this));

    auto *scroll = new QScrollArea(this);
    // The body follows the viewport's width, so long labels wrap and only the height needs
    // scrolling. Turning the horizontal bar off depends on this.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setObjectName(QStringLiteral("termsDialogScroll"));
    SettingsUi::readableByKeyboard(scroll, QStringLiteral("Terms and Conditions")); // the keyboard reads it all
    auto *body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("termsDialogBody"));
    auto *bcol = new QVBoxLayout(body);
    bcol->setContentsMargins(20, 16, 20, 16);
    bcol->setSpacing(0);
    auto *heading = new QLabel(QStringLiteral("Quorvale Terms and Conditions"), body);
    QFont hf = heading->font();
    hf.setPixelSize(22);
    hf.setBold(true);
    heading->setFont(hf);
    heading->setWordWrap(true);
    bcol->addWidget(heading);
    bcol->addSpacing(8);
    auto *updated = new QLabel(lastUpdatedLine(), body);
    updated->setObjectName(QStringLiteral("termsLastUpdated"));
    updated->setStyleSheet(QStringLiteral("color: #757575;"));
    bcol->addWidget(updated);
    // Each pass adds a bold title and its text, with 20 pixels above the title and 8 below it. The
    // list is a temporary that the loop keeps alive until it ends.
    for (const auto &[t, text] : terms_dialog_detail::sections()) {
        bcol->addSpacing(20);
        auto *st = new QLabel(t, body);
        QFont f = st->font();
        f.setPixelSize(16);
        f.setBold(true);
        st->setFont(f);
        st->setWordWrap(true);
        bcol->addWidget(st);
        bcol->addSpacing(8);
        // The fixed texts hold no markup, so the label treats them as plain text and keeps the
        // line breaks that bullets() puts in.
        auto *sb = new QLabel(text, body);
        sb->setWordWrap(true);
        // Lets the user select and copy text such as the email address. Link activation is not
        // among the flags, so the addresses are not clickable.
        sb->setTextInteractionFlags(Qt::TextSelectableByMouse);
        bcol->addWidget(sb);
    }
    // Takes up leftover height when the text is shorter than the viewport, so the sections stay
    // together at the top.
    bcol->addStretch();
    // The scroll area takes ownership of the body here and also turns on its background fill. The
    // #termsDialogBody rule in the dialog's style sheet keeps the body transparent all the same,
    // and the viewport's own fill is turned off next, so the painted white box shows through.
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    col->addWidget(scroll, 1);
    col->addWidget(terms_dialog_detail::rule(this));

    auto *footer = new QWidget(this);
    auto *fl = new QVBoxLayout(footer);
    fl->setContentsMargins(16, 12, 16, 16);
    // The kit's button, in the same blue.
    KButtonOptions closeOptions;
    closeOptions.height = 44;
    // Capturing the dialog is sound because the button is a descendant of it and is destroyed with
    // it.
    closeOptions.onTap = [this] { KitModal::close(this); };
    auto *close = new KButton(QStringLiteral("Close"), closeOptions, footer);
    close->setObjectName(QStringLiteral("termsDialogClose"));
    close->setAccessibleName(QStringLiteral("Close"));
    fl->addWidget(close);
    col->addWidget(footer);
    connect(closeIcon, &QToolButton::clicked, this, [this] { KitModal::close(this); });
}

// The navigator's host is preferred, then the parent, and 600 by 500 is used when there is
// neither. show() creates the dialog without a parent, so the parent is only what it has been
// placed in since. Fractions are cut off: a window of 1280 by 800 gives 1152 by 640, and a width
// of 1001 gives 900.
QSize TermsDialog::sizeHint() const {
    // 90 % of the window's width and 80 % of its height, following the window as it changes.
    QWidget *window = Navigator::instance().host();
    if (!window)
        window = parentWidget();
    if (!window)
        return QSize(600, 500);
    return QSize(int(window->width() * 0.9), int(window->height() * 0.8));
}

// Overrides the minimum that the inner layout would report, so a small window can still hold the
// dialog to its share instead of being forced to fit the contents.
QSize TermsDialog::minimumSizeHint() const { return QSize(0, 0); }

// Fills only the rounded shape. The corners outside the 12 pixel radius are left unpainted, so
// whatever lies behind shows there.
void TermsDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(path, Qt::white);
}

QCoro::Task<> TermsDialog::show(bool dismissible) {
    auto *d = new TermsDialog();
    KitModal::Options o;
    // Governs only the click outside. Escape is switched on whatever the caller passes, so the
    // acceptance page's show(false) still leaves the keyboard a way out.
    o.dismissible = dismissible;
    o.escapeCloses = true; // as its close icon and Close, also where a click outside does not close it
    co_await KitModal::show(d, o);
}
