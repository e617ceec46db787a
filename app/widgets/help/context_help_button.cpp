/*
 * Draws a help button in one of two forms, chosen at construction, and opens a dialog built from
 * its ContextHelp. A left click, Return, Enter, Space and the accessibility press all end in
 * showHelpDialog(), which builds a new card through buildHelpDialog(), caps its height and hands
 * it to the Navigator. The edge tab also watches its parent, so that place() can put it back at
 * the right edge after each resize. Icon names go through glyph() for both the button and the
 * dialog, so the two show the same picture.
 */
#include "widgets/help/context_help_button.h"

#include "widgets/kit_accessibility.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/async.h"
#include "ui/navigator.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/settings/settings_ui.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/dialogs/window_fit.h"

namespace context_help_button_detail {
constexpr int kTabWidth = 30;
constexpr int kTabHeight = 80;
char16_t glyph(const QString &name) {
    // byName() giving 0 means there is no icon to draw, so the info icon stands in and the button
    // is not left blank.
    const char16_t c = MaterialIcons::byName(name);
    return c ? c : MaterialIcons::info;
}
} // namespace context_help_button_detail

// The help argument is moved into m_help first, so the body has to read m_help; the argument may
// be empty by then.
ContextHelpButton::ContextHelpButton(ContextHelp help, bool showAsEdgeTab, QWidget *parent)
    : QWidget(parent), m_help(std::move(help)), m_edge(showAsEdgeTab) {
    using namespace context_help_button_detail;
    setObjectName(QStringLiteral("contextHelpButton"));
    // Strong focus lets both Tab and a click reach the button; without it keyPressEvent() would
    // get no keys and the focus marks would not be drawn.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Help for ") + m_help.title);
    KitAccessibility::setPressable(this, [this] { showHelpDialog(); });
    if (m_edge) {
        setFixedSize(kTabWidth, kTabHeight);
        // Resizes of the parent are not sent to its children, so the tab has to listen in on the
        // parent's own events.
        if (parent)
            parent->installEventFilter(this);
        place();
    } else {
        setFixedSize(40, 40);
        setToolTip(QStringLiteral("Help for ") + m_help.title);
    }
}

void ContextHelpButton::place() {
    if (!m_edge || !parentWidget())
        return;
    const QWidget *p = parentWidget();
    // The 40 is half of kTabHeight and must change with it. In a parent 1000 wide and 600 high the
    // tab goes to x = 1000 - 30 = 970 and y = 300 - 40 = 260, so it spans 260 to 340, centred on
    // 300.
    move(p->width() - width(), p->height() / 2 - 40);
    // Siblings created later would otherwise lie over the tab.
    raise();
}

bool ContextHelpButton::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    // The event is only observed: the base class returns false, so the parent still handles its
    // own resize.
    return QWidget::eventFilter(watched, event);
}

void ContextHelpButton::paintEvent(QPaintEvent *) {
    using namespace context_help_button_detail;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const char16_t code = glyph(m_help.icon);
    if (!m_edge) {
        // An offset of 8 centres the 24 pixel icon in the 40 pixel button: (40 - 24) / 2. The
        // device pixel ratio is passed on for a pixmap that suits the screen's scale.
        p.drawPixmap(8, 8, MaterialIcons::pixmap(code, 24, m_help.color, devicePixelRatioF()));
        if (hasFocus()) {
            p.setPen(QPen(m_help.color, 1.5));
            p.drawEllipse(rect().adjusted(2, 2, -2, -2));
        }
        return;
    }
    // A tab with curved left corners and a light shadow, the icon above an upward "HELP".
    QPainterPath shadow;
    shadow.addRoundedRect(QRectF(1, 2, width(), height() - 2), 10, 10);
    p.fillPath(shadow, QColor(0, 0, 0, 40));
    QPainterPath tab;
    // The shape is 12 wider than the widget, so its right corners, with their radius of 10, fall
    // outside and are clipped, leaving a straight edge against the parent's side. It ends 2 above
    // the bottom, where the shadow shows.
    tab.addRoundedRect(QRectF(0, 0, width() + 12, height() - 2), 10, 10);
    // The tab has no focus ring; a darker fill marks the focus instead.
    p.fillPath(tab, hasFocus() ? m_help.color.darker(120) : m_help.color);
    p.drawPixmap((width() - 18) / 2, 8, MaterialIcons::pixmap(code, 18, Qt::white, devicePixelRatioF()));
    QFont f = font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    // The origin moves to (19, 70) in the 30 by 80 tab, and the quarter turn to the left then
    // makes the text run upward from there.
    p.translate(width() / 2.0 + 4, height() - 10);
    p.rotate(-90);
    p.drawText(QPointF(0, 0), QStringLiteral("HELP"));
}

void ContextHelpButton::mouseReleaseEvent(QMouseEvent *e) {
    // The button acts on release, so a press can still be called off by moving the pointer away
    // before letting go.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        showHelpDialog();
}

void ContextHelpButton::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
        showHelpDialog();
        return;
    }
    // Keys not used here go to the base class, which leaves them unaccepted so that the parent can
    // act on them.
    QWidget::keyPressEvent(e);
}

// The header sits outside the scroll area, so the title and Close stay in view when the steps need
// more room than maxHeight allows.
QWidget *ContextHelpButton::buildHelpDialog(const ContextHelp &help, int maxHeight) {
    using namespace context_help_button_detail;
    auto *card = SettingsUi::dialogCard(500);
    card->setMaximumHeight(maxHeight);
    auto *outer = new QVBoxLayout(card);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *header = new QFrame(card);
    header->setObjectName(QStringLiteral("helpDialogHeader"));
    // The selector names the frame, so the background and corners do not spread to the labels and
    // button inside it.
    header->setStyleSheet(QStringLiteral("#helpDialogHeader { background: %1; border-top-left-radius: 16px; border-top-right-radius: 16px; }")
                              .arg(KitColors::css(help.color)));
    auto *hr = new QHBoxLayout(header);
    hr->setContentsMargins(16, 12, 8, 12);
    auto *badge = MaterialIcons::label(glyph(help.icon), 22, Qt::white);
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.25); border-radius: 20px;"));
    hr->addWidget(badge, 0, Qt::AlignTop);
    auto *title = SettingsUi::label(help.title, 18, Qt::white, 700);
    title->setObjectName(QStringLiteral("helpDialogTitle"));
    hr->addWidget(title, 1);
    auto *close = new QToolButton(header);
    close->setObjectName(QStringLiteral("helpDialogClose"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setIcon(MaterialIcons::icon(MaterialIcons::close, Qt::white, 22));
    close->setAutoRaise(true);
    // The card goes up through the Navigator, so Close asks the Navigator to go back instead of
    // hiding the card itself.
    QObject::connect(close, &QToolButton::clicked, close, [] { Navigator::instance().back(); });
    hr->addWidget(close, 0, Qt::AlignTop);
    outer->addWidget(header);

    auto *scroll = new QScrollArea(card);
    // The body follows the width of the viewport instead of keeping its own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setObjectName(QStringLiteral("helpDialogScroll"));
    SettingsUi::readableByKeyboard(scroll, help.title); // steps alone: the keyboard scrolls them
    auto *body = new QWidget();
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(10);
    auto *info = new QFrame(body);
    info->setObjectName(QStringLiteral("helpDialogInfo"));
    info->setStyleSheet(QStringLiteral("#helpDialogInfo { background: %1; border: 1px solid %2; border-radius: 8px; }")
                            .arg(KitColors::css(KitColors::withAlpha(help.color, 0.08)), KitColors::css(KitColors::withAlpha(help.color, 0.4))));
    auto *ir = new QHBoxLayout(info);
    ir->addWidget(MaterialIcons::label(MaterialIcons::info, 20, help.color), 0, Qt::AlignTop);
    auto *desc = SettingsUi::label(help.description, 14, QColor(0x21, 0x21, 0x21));
    desc->setObjectName(QStringLiteral("helpDialogDescription"));
    ir->addWidget(desc, 1);
    col->addWidget(info);
    auto *how = new QHBoxLayout();
    how->addWidget(MaterialIcons::label(glyph(QStringLiteral("list")), 20, help.color));
    how->addWidget(SettingsUi::label(QStringLiteral("How to use this feature:"), 15, Qt::black, 600), 1);
    col->addLayout(how);
    // Numbers follow the order of the list: two steps get 1 and 2. With no steps the loop adds
    // nothing and the tip comes straight after the heading.
    int n = 1;
    for (const QString &step : help.steps) {
        auto *stepCard = new QFrame(body);
        stepCard->setObjectName(QStringLiteral("helpDialogStep"));
        stepCard->setStyleSheet(QStringLiteral("#helpDialogStep { background: #F5F5F5; border-radius: 8px; }"));
        auto *sr = new QHBoxLayout(stepCard);
        auto *num = SettingsUi::numberBadge(n++, help.color);
        sr->addWidget(num, 0, Qt::AlignTop);
        sr->addWidget(SettingsUi::label(step, 14, QColor(0x21, 0x21, 0x21)), 1);
        col->addWidget(stepCard);
    }
    auto *tip = new QFrame(body);
    tip->setObjectName(QStringLiteral("helpDialogTip"));
    tip->setStyleSheet(QStringLiteral("#helpDialogTip { background: #E8F5E9; border-radius: 8px; }"));
    auto *tr = new QHBoxLayout(tip);
    tr->addWidget(MaterialIcons::label(glyph(QStringLiteral("lightbulb")), 20, QColor(0x2E, 0x7D, 0x32)), 0, Qt::AlignTop);
    auto *tipText = SettingsUi::label(QStringLiteral("Tip: Look for the help button (?) on any feature for quick assistance!"), 12,
                                      QColor(0x2E, 0x7D, 0x32));
    QFont f = tipText->font();
    f.setItalic(true);
    tipText->setFont(f);
    tr->addWidget(tipText, 1);
    col->addWidget(tip);
    // Spare height collects below the tip, so the cards are not stretched apart when the content
    // is short.
    col->addStretch(1);
    scroll->setWidget(body);
    // The card's white shows through the body: the window's grey there hid the light grey step
    // cards and squared off the card's lower corners.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    // This has to come after setWidget(), which turns the property on for the widget it is given.
    body->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);
    return card;
}

void ContextHelpButton::showHelpDialog() {
    DialogOptions o;
    o.name = QStringLiteral("contextHelpDialog");
    // The first cap is worked out before the card is shown: a height of 900 gives 720, with any
    // fraction dropped. The card is built anew on each opening, so it shows what m_help holds at
    // that time.
    QWidget *dialog = buildHelpDialog(m_help, int(KPopup::screenSize().height() * 0.8));
    // Its share of the window follows the window when it is resized.
    new WindowFit(dialog, [dialog](QSize window) { dialog->setMaximumHeight(int(window.height() * 0.8)); });
    fireAndForget(Navigator::instance().showDialog(dialog, o), QStringLiteral("Context help"));
}
