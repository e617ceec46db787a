/*
 * Builds a page frame: a coloured header over a body of scrolling children or stacked tab pages,
 * with a drawer that slides over both. The constructor makes header, body and drawer in that
 * order, because the body and its tab pages depend on the tab entries the header gathers. Tab bar
 * and page stack follow a shared tab controller, or the stack follows the bar when there is none.
 * Width decides sizes and margins, so each resize runs applyWidth again. Opening the drawer moves
 * keyboard focus into it, and closing it hands the focus back.
 */
#include "widgets/builders/custom_app_bar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

#include "core/console.h"
#include "core/rx.h"
#include "ui/navigator.h"
#include "widgets/builders/page_frame_env.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_env.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/k_elided_label.h"
#include "widgets/text/kit_text.h"
#include "widgets/kit_keyboard.h"
#include "widgets/safe_image.h"

namespace custom_app_bar_detail {
constexpr int kHeaderRadius = 26;
// The header runs from the app blue to a deep green: white text (the title, every tab) reads at
// 4.5:1 or better on each point of it. The app's lighter green left the tabs on the right at
// under 3:1.
const QColor kHeaderEnd = QColor::fromRgba(0xFF2E7D32);

// The blue-to-green header decoration with curved lower corners and a soft shadow.
void paintHeaderDecoration(QPainter &p, const QRectF &r) {
    p.setRenderHint(QPainter::Antialiasing);
    // Only the lower corners are curved. Each is a quadratic curve with the rectangle's own corner
    // as control point, starting and ending kHeaderRadius away from it, so the box must be at
    // least twice that wide to keep its shape.
    auto shape = [](const QRectF &b) {
        QPainterPath path;
        path.moveTo(b.topLeft());
        path.lineTo(b.topRight());
        path.lineTo(b.right(), b.bottom() - kHeaderRadius);
        path.quadTo(b.bottomRight(), QPointF(b.right() - kHeaderRadius, b.bottom()));
        path.lineTo(b.left() + kHeaderRadius, b.bottom());
        path.quadTo(b.bottomLeft(), QPointF(b.left(), b.bottom() - kHeaderRadius));
        path.closeSubpath();
        return path;
    };
    // The body stops 5 px short of the right edge and 8 px short of the bottom. A widget cannot
    // paint outside itself, so this strip is where the shadow shows.
    const QRectF body = r.adjusted(0, 0, -5, -8);
    // Three faint copies, shifted by (5, 8), about (3.3, 5.3) and about (1.7, 2.7), each with
    // alpha 24. Where they overlap they add up, so the shadow is darkest next to the body and
    // fades outwards. The body is filled last and covers their middle.
    for (int i = 3; i >= 1; --i)
        p.fillPath(shape(body.translated(5 * i / 3.0, 8 * i / 3.0)), QColor(0, 0, 0, 0x60 / 4));
    QLinearGradient g(body.topLeft(), body.bottomRight());
    g.setColorAt(0, KitColors::primary);
    g.setColorAt(1, kHeaderEnd);
    p.fillPath(shape(body), g);
}

// The bar's header and the drawer's header: a box painted with the header decoration.
class HeaderBlock : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        paintHeaderDecoration(p, QRectF(rect()));
    }
};

// The dimmed page behind the open drawer; a tap closes the drawer.
class DrawerBarrier : public QWidget {
public:
    DrawerBarrier(QWidget *parent, std::function<void()> onTap) : QWidget(parent), m_onTap(std::move(onTap)) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 138));
    }
    // The base handler is not called, so the press stays accepted and does not travel on to the
    // page underneath.
    void mousePressEvent(QMouseEvent *) override {
        if (m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// A drawer entry: its words at the start of the row and its icon at the end, as the rows of a
// list stand (a tool button centres its words). A second line (a subtitle) is smaller and grey.
class DrawerEntryButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent *) override {
        QStylePainter p(this);
        QStyleOptionToolButton o;
        initStyleOption(&o);
        // The words are taken out of the style option and then cleared, so the style draws only
        // the button's ground and hover state. The text is painted by hand below, at most two
        // lines of it.
        const QStringList lines = KitText::withoutShortcutMarks(o.text).split(QLatin1Char('\n'));
        o.text.clear();
        p.drawComplexControl(QStyle::CC_ToolButton, o);
        // The 56 px on the right are the 24 px icon, its 16 px margin from addDrawerEntry and a 16
        // px gap. Change them together, or long words run under the icon.
        const QRect room = rect().adjusted(16, 0, -56, 0); // the icon's place at the end left free
        QFont title = font();
        QFont sub = font();
        sub.setPixelSize(13);
        const QFontMetrics tm(title), sm(sub);
        // Both lines are centred as one block. With line heights of 20 and 16 in a 60 px row, h is
        // 36 and the title starts at 12, the subtitle at 32.
        const int h = tm.height() + (lines.size() > 1 ? sm.height() : 0);
        int y = room.top() + (room.height() - h) / 2;
        p.setFont(title);
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(QRect(room.left(), y, room.width(), tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   tm.elidedText(lines.value(0), Qt::ElideRight, room.width()));
        if (lines.size() > 1) {
            y += tm.height();
            p.setFont(sub);
            p.setPen(QColor::fromRgba(0xFF616161));
            p.drawText(QRect(room.left(), y, room.width(), sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       sm.elidedText(lines.value(1), Qt::ElideRight, room.width()));
        }
    }
};

// The icon is a character of the icon font set as the button's text, so its colour comes from the
// style sheet's text colour. Callers may append further rules to that sheet.
QToolButton *iconButton(char16_t icon, const QColor &color, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setFont(MaterialIcons::font(24));
    b->setText(MaterialIcons::glyph(icon));
    b->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; background: transparent; }")
                         .arg(KitColors::css(color)));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}
} // namespace custom_app_bar_detail

KBusyBar::KBusyBar(QWidget *parent) : QWidget(parent) {
    setFixedHeight(5);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The timer is only prepared here and runs while the bar is active. Each 33 ms tick moves the
    // phase by 2 of 100, so one sweep takes 50 ticks, about 1.65 seconds.
    m_timer = new QTimer(this);
    m_timer->setInterval(33);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_phase = (m_phase + 2) % 100;
        update();
    });
}

void KBusyBar::setActive(bool on) {
    // The busy signals can repeat the same state. Leaving early keeps a running timer from being
    // started afresh each time, which would delay its next tick.
    if (m_active == on)
        return;
    m_active = on;
    if (on)
        m_timer->start();
    else
        m_timer->stop();
    update();
}

void KBusyBar::paintEvent(QPaintEvent *) {
    if (!m_active)
        return; // transparent: keeps its height, shows nothing
    QPainter p(this);
    p.fillRect(rect(), KitColors::amber);
    const qreal w = width();
    // The moving block is 40 % of the width and travels 140 % of it, so it enters from outside the
    // left edge and leaves past the right. At 500 px wide, phase 0 puts it at -200, phase 50 at
    // 150 and phase 98 at 486.
    const qreal x = (m_phase / 100.0) * (w * 1.4) - w * 0.4;
    p.fillRect(QRectF(x, 0, w * 0.4, height()), KitColors::primary);
}

CustomAppBar::CustomAppBar(const QString &title, CustomAppBarOptions options, QWidget *parent)
    : QWidget(parent), m_titleText(title), m_o(std::move(options)) {
    setObjectName(QStringLiteral("customAppBar"));
    AppFonts::ensureLoaded();
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_column = new QWidget(this);
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->setSpacing(0);
    // The column takes all the width until it reaches the maximum set in applyWidth. Only then do
    // the two empty stretches share what is left, which centres the column.
    outer->addStretch(0);
    outer->addWidget(m_column, 1);
    outer->addStretch(0);

    buildHeader();
    buildBody();
    if (m_o.bottomNavigationBar) {
        m_o.bottomNavigationBar->setParent(m_column);
        m_columnLayout->addWidget(m_o.bottomNavigationBar);
    }
    // The floating button is a child of the frame and stands in no layout, so it can lie over the
    // body. resizeEvent gives it its place.
    if (m_o.floatingActionButton) {
        m_o.floatingActionButton->setParent(this);
        m_o.floatingActionButton->raise();
    }
    buildDrawer();
    m_lastNarrow = isNarrow();
    applyWidth();
}

bool CustomAppBar::isNarrow() const { return KitLayout::isNarrow(width()); }
int CustomAppBar::bodySideMargin() const { return isNarrow() ? 8 : 16; }
int CustomAppBar::titleFontSize() const { return isNarrow() ? 20 : 24; }
// The same rule as the column's maximum width in applyWidth: the full width when narrow, otherwise
// capped at maxPageWidth. Keep the two in step.
int CustomAppBar::pageColumnWidth() const {
    return isNarrow() ? width() : std::min(width(), KitLayout::maxPageWidth);
}

void CustomAppBar::buildHeader() {
    auto *header = new custom_app_bar_detail::HeaderBlock(m_column);
    m_header = header;
    header->setObjectName(QStringLiteral("appBarHeader"));
    // In true colours under the dark-mode inversion: the app's blue-to-green with its white title,
    // not an orange-to-pink one lettered in black.
    SafeImage::guard(header);
    auto *lay = new QVBoxLayout(header);
    lay->setContentsMargins(0, 0, 0, 14);
    lay->setSpacing(0);

    m_busy = new KBusyBar(header);
    m_busy->setObjectName(QStringLiteral("appBarBusy"));
    lay->addWidget(m_busy);
    // The flag's present value is read at once, since a change made before this page was built
    // sends it no signal. After that the bar follows each change.
    auto &busy = KitEnv::busyFlag();
    m_busy->setActive(busy.get());
    connect(&busy, &Notifier::changed, this, [this] { m_busy->setActive(KitEnv::busyFlag().get()); });
    // An optional second trigger. It carries no state of its own here: the busy flag is simply
    // read again.
    if (auto *updates = PageFrameEnv::hooks().frameUpdates)
        connect(updates, &Notifier::changed, this, [this] { m_busy->setActive(KitEnv::busyFlag().get()); });

    // Without this row there is no left button, title or settings cell. That is why applyWidth,
    // updateBackButton and closeDrawer test their pointers before using them.
    if (!m_titleText.isEmpty() || m_o.keepTitleRow) {
        m_titleRow = new QWidget(header);
        m_titleRow->setObjectName(QStringLiteral("appBarTitleRow"));
        // The row's 4 px above and below are the left and title cells' own, so that the 36 px
        // settings button at the right fills the row's height instead of adding to it; the row is
        // at least that tall, so a header with it is as tall as one without (also with the
        // narrow window's smaller title).
        m_titleRow->setMinimumHeight(36);
        auto *row = new QHBoxLayout(m_titleRow);
        row->setContentsMargins(4, 0, 4, 0);
        // The icon and the action are chosen separately. A page that gives an icon but no
        // leftActionFunction shows its own icon, yet a press still goes back, as pressLeftButton
        // decides by the function alone.
        const char16_t leftIcon = m_o.showOptionsMenu ? MaterialIcons::menu
                                  : m_o.leftActionIcon ? m_o.leftActionIcon
                                                       : MaterialIcons::arrowBack;
        auto *left = custom_app_bar_detail::iconButton(leftIcon, Qt::white, m_titleRow);
        left->setObjectName(QStringLiteral("appBarLeftButton"));
        // Read by what it does: a page's own left action that does not go back (to the sign-in
        // screen) names itself, or the arrow would be announced as "Back".
        left->setAccessibleName(m_o.showOptionsMenu                                 ? QStringLiteral("Open menu")
                                : m_o.leftActionFunction && !m_o.leftActionName.isEmpty() ? m_o.leftActionName
                                : m_o.leftActionIcon                                ? MaterialIcons::spokenName(leftIcon)
                                                                                    : QStringLiteral("Back"));
        connect(left, &QToolButton::clicked, this, &CustomAppBar::pressLeftButton);
        m_left = left;
        // Only a button that really goes back can be disabled, so only that one needs the dimmed
        // look and the route signal. The rule is appended to the sheet from iconButton, as
        // replacing it would lose the white colour and flat look.
        if (!m_o.showOptionsMenu && !m_o.leftActionFunction) {
            // Shown dimmed while it has no page to go back to.
            left->setStyleSheet(left->styleSheet() + QStringLiteral(" QToolButton:disabled { color: rgba(255, 255, 255, 110); }"));
            connect(&Navigator::instance(), &Navigator::routeChanged, this, [this] { updateBackButton(); });
        }
        auto *leftCell = new QWidget(m_titleRow);
        auto *lc = new QHBoxLayout(leftCell);
        lc->setContentsMargins(0, 4, 0, 4);
        lc->addWidget(left, 0, Qt::AlignLeft | Qt::AlignVCenter);
        row->addWidget(leftCell, 1);

        m_title = new KElidedLabel(m_titleText, m_titleRow); // cut to its cell, the menu staying on screen
        m_title->setTextFormat(Qt::PlainText);
        m_title->setObjectName(QStringLiteral("appBarTitle"));
        KitAccessibility::setRole(m_title, QAccessible::Heading); // screen readers jump between headings
        m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_title->setContentsMargins(0, 4, 0, 4);
        QPalette pal = m_title->palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        m_title->setPalette(pal);
        // The cells share the row 1 : 4 : 1, so 600 px give roughly 100, 400 and 100 unless a cell
        // needs more. The side cells exist even when they hold nothing, which keeps the title in
        // the same place.
        row->addWidget(m_title, 4);

        auto *rightCell = new QWidget(m_titleRow);
        auto *rc = new QHBoxLayout(rightCell);
        rc->setContentsMargins(0, 0, 8, 0); // keeps the menu off the window's edge
        // A menu supplied by the page comes before the one the hook builds. With neither, or when
        // the hook returns null, the cell stays empty.
        QWidget *menu = m_o.optionMenu;
        if (!menu && PageFrameEnv::hooks().settingsMenu)
            menu = PageFrameEnv::hooks().settingsMenu(m_o.logOutPressed, rightCell);
        if (menu) {
            menu->setParent(rightCell);
            rc->addWidget(menu, 0, Qt::AlignRight | Qt::AlignVCenter);
        }
        m_right = rightCell;
        row->addWidget(rightCell, 1);
        lay->addWidget(m_titleRow);
    }

    // Absent entries are dropped before anything is numbered, so tab bar, page stack and
    // controller all count present tabs only. With A, an absent entry and C, index 1 means C.
    if (m_o.topTabs) {
        for (const KTabEntry &e : *m_o.topTabs)
            if (!e.absent)
                m_tabEntries.append(e);
    }
    if (!m_tabEntries.isEmpty()) {
        m_tabs = new QTabBar(header);
        m_tabs->setObjectName(QStringLiteral("appBarTabs"));
        m_tabs->setDrawBase(false);
        m_tabs->setExpanding(false);
        m_tabs->setUsesScrollButtons(true);
        // Reached with Tab (the arrow keys then change the tab), never taken by a click.
        m_tabs->setFocusPolicy(Qt::TabFocus);
        for (const KTabEntry &e : std::as_const(m_tabEntries))
            m_tabs->addTab(e.label);
        auto *strip = new QWidget(header);
        auto *sl = new QHBoxLayout(strip);
        sl->setContentsMargins(0, 0, 0, m_o.compactMode ? 4 : 8);
        // A stretch on each side centres the tabs, which do not expand to fill the strip.
        sl->addStretch(1);
        sl->addWidget(m_tabs);
        sl->addStretch(1);
        lay->addWidget(strip);
        // The controller is connected only after the tabs are added and the index is set. Adding
        // the first tab to an empty bar makes it current and signals that, so an earlier
        // connection would push the controller back to 0.
        if (auto *tc = m_o.topTabController) {
            // An index beyond the tabs is clamped: 5 with three tabs selects tab 2. The list is
            // not empty here, so the upper bound is never below 0.
            m_tabs->setCurrentIndex(std::clamp(tc->index(), 0, int(m_tabEntries.size()) - 1));
            connect(tc, &KTabController::indexChanged, m_tabs, [this](int i) {
                if (i < m_tabs->count())
                    m_tabs->setCurrentIndex(i);
            });
            // The controller is the connection's context object, so the captured pointer is not
            // used after the controller is destroyed. The two-way link comes to rest because the
            // tab bar signals only a real change of tab.
            connect(m_tabs, &QTabBar::currentChanged, tc, [tc](int i) { tc->setIndex(i); });
        }
    }

    if (!m_o.version.isEmpty()) {
        m_version = KitText::plainLabel(QStringLiteral("Version: ") + m_o.version, header);
        m_version->setObjectName(QStringLiteral("appBarVersion"));
        KTextStyle{QString(), Qt::white, 12, 400}.applyTo(m_version);
        m_version->setContentsMargins(16, 0, 16, 0);
        lay->addWidget(m_version);
    }

    // The first inner list supplies the widgets, and null entries in it are passed over. Adding
    // them to the layout makes m_fixed their parent, so they are deleted with the header.
    if (!m_o.childrenFixed.isEmpty() && !m_o.childrenFixed.first().isEmpty()) {
        m_fixed = new QWidget(header);
        m_fixed->setObjectName(QStringLiteral("appBarFixed"));
        auto *fl = new QVBoxLayout(m_fixed);
        fl->setContentsMargins(0, 0, 0, 8);
        fl->setSpacing(0);
        for (QWidget *w : m_o.childrenFixed.first())
            if (w)
                fl->addWidget(w);
        lay->addWidget(m_fixed);
    }
    m_columnLayout->addWidget(header);
}

void CustomAppBar::buildBody() {
    // At least one present tab selects the page stack. The scrolling list of children is built
    // only when there are no tabs.
    const bool tabMode = !m_tabEntries.isEmpty();
    if (tabMode) {
        m_pages = new QStackedWidget(m_column);
        m_pages->setObjectName(QStringLiteral("appBarTabPages"));
        for (const KTabEntry &e : std::as_const(m_tabEntries)) {
            Console::line(QStringLiteral("🔍 CustomAppBar: tab \"%1\" -> %2")
                              .arg(e.label, e.page ? QString::fromLatin1(e.page->metaObject()->className())
                                                   : QStringLiteral("no page")));
            // A tab without a page gets an empty widget. Skipping it would shift the later pages,
            // and the tab bar would then open the wrong one.
            m_pages->addWidget(e.page ? e.page : new QWidget(m_pages));
        }
        if (auto *tc = m_o.topTabController) {
            m_pages->setCurrentIndex(std::clamp(tc->index(), 0, m_pages->count() - 1));
            // An index with no page is ignored, which leaves the present page showing, whereas the
            // starting index above is clamped.
            connect(tc, &KTabController::indexChanged, m_pages, [this](int i) {
                if (i < m_pages->count())
                    m_pages->setCurrentIndex(i);
            });
        } else if (m_tabs) {
            // With no controller the bar drives the pages directly. Only one of the two routes is
            // ever connected.
            connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
        }
        m_bodyBox = m_pages;
    } else if (m_o.children) {
        m_scroll = new QScrollArea(m_column);
        m_scroll->setObjectName(QStringLiteral("appBarBody"));
        // The inner list is stretched to fill the viewport when it is shorter than that. The
        // vertical alignment below relies on this, since its stretches need spare height to share
        // out.
        m_scroll->setWidgetResizable(true);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setStyleSheet(KitColors::transparentScrollAreaCss());
        auto *inner = new QWidget;
        inner->setObjectName(QStringLiteral("appBarBodyList"));
        auto *il = new QVBoxLayout(inner);
        il->setContentsMargins(0, 0, 0, 0);
        il->setSpacing(0);
        // Centred, or no horizontal flag, ends as no alignment at all, so the widget fills the
        // width. Left or right instead lets it keep its own preferred width on that side.
        const Qt::Alignment h = m_o.alignBody & Qt::AlignHorizontal_Mask;
        for (QWidget *w : *m_o.children)
            if (w)
                il->addWidget(w, 0, h == Qt::AlignHCenter ? Qt::Alignment() : h);
        // This space comes right after the last child and before any closing stretch, so it
        // remains below the children even when they are aligned to the bottom.
        il->addSpacing(kListEndSpace);
        // The stretches do the placing: after the list for top, before it for bottom, on both
        // sides for centre. With no vertical flag the list stands at the top. Once the content is
        // taller than the view they shrink to nothing and the list scrolls.
        const Qt::Alignment v = m_o.alignBody & Qt::AlignVertical_Mask;
        if (v == Qt::AlignBottom || v == Qt::AlignVCenter)
            il->insertStretch(0, 1);
        if (v != Qt::AlignBottom)
            il->addStretch(1);
        m_scroll->setWidget(inner);
        m_bodyBox = m_scroll;
    }
    // The body takes the height that header and bottom bar leave. With no body a stretch stands in
    // for it, so the header stays at the top and the bottom bar at the bottom.
    if (m_bodyBox) {
        m_columnLayout->addWidget(m_bodyBox, 1);
    } else {
        m_columnLayout->addStretch(1);
    }
}

// Makes the row's button and also records its text and action in m_drawerEntries, which
// drawerEntryTexts and tapDrawerEntry work from. m_drawer must exist already, and onTap must be
// callable because it is run without a check. The button is returned so that its words can be
// changed later.
QToolButton *CustomAppBar::addDrawerEntry(QVBoxLayout *lay, const QString &text, const QString &subtitle, char16_t icon,
                                          std::function<void()> onTap) {
    auto *b = new custom_app_bar_detail::DrawerEntryButton(m_drawer);
    b->setObjectName(QStringLiteral("drawerEntry"));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The line break is what DrawerEntryButton::paintEvent splits on to find the smaller second
    // line.
    b->setText(KitKeyboard::shownAsWritten(subtitle.isEmpty() ? text : text + QStringLiteral("\n") + subtitle));
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setMinimumHeight(subtitle.isEmpty() ? 48 : 60);
    b->setStyleSheet(QStringLiteral("QToolButton { text-align: left; border: none; padding: 8px 16px; background: "
                                    "transparent; font-size: 16px; } QToolButton:hover { background: #F2F2F2; }"));
    auto *row = new QHBoxLayout(b);
    row->setContentsMargins(0, 0, 16, 0);
    row->addStretch(1);
    row->addWidget(MaterialIcons::label(icon, 24, Qt::black, b));
    connect(b, &QToolButton::clicked, this, [onTap] { onTap(); });
    lay->addWidget(b);
    // The plain text is recorded without the subtitle, so a lookup for the developer row uses
    // "Developer Panel" alone.
    m_drawerEntries.append({text, onTap});
    return b;
}

void CustomAppBar::buildDrawer() {
    const auto &h = PageFrameEnv::hooks();
    // Barrier and drawer are children of the frame outside its layout. They start hidden, and
    // openDrawer sets their geometry.
    m_drawerBarrier = new custom_app_bar_detail::DrawerBarrier(this, [this] { closeDrawer(); });
    // Its shade in true colours: inverted with the page, it turned white and washed the dark page out.
    SafeImage::guard(m_drawerBarrier);
    m_drawerBarrier->hide();
    m_drawer = new QWidget(this);
    m_drawer->setObjectName(QStringLiteral("appDrawer"));
    m_drawer->setAutoFillBackground(true);
    QPalette pal = m_drawer->palette();
    pal.setColor(QPalette::Window, Qt::white);
    m_drawer->setPalette(pal);
    m_drawer->hide();
    auto *scroll = new QScrollArea(m_drawer);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *outer = new QVBoxLayout(m_drawer);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    auto *list = new QWidget;
    auto *lay = new QVBoxLayout(list);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    auto *headerBox = new custom_app_bar_detail::HeaderBlock(list);
    headerBox->setObjectName(QStringLiteral("drawerHeaderBlock"));
    // The school's header in true colours under the dark mode's inversion, as the page header is.
    SafeImage::guard(headerBox);
    headerBox->setMinimumHeight(120);
    auto *hl = new QVBoxLayout(headerBox);
    hl->setContentsMargins(16, 16, 16, 24);
    // The hook is optional and may return null. The coloured block then stays empty at its minimum
    // height of 120 px.
    if (h.drawerHeader)
        if (QWidget *w = h.drawerHeader(headerBox))
            hl->addWidget(w);
    lay->addWidget(headerBox);
    auto divider = [&] {
        auto *d = new QFrame(list);
        d->setFrameShape(QFrame::HLine);
        d->setFixedHeight(1);
        d->setStyleSheet(QStringLiteral("background: rgba(0,0,0,31); border: none;"));
        lay->addWidget(d);
    };
    divider();
    auto *menuBlock = new QWidget(list);
    menuBlock->setMinimumHeight(100);
    auto *ml = new QVBoxLayout(menuBlock);
    ml->setContentsMargins(0, 0, 0, 0);
    if (h.drawerMenu)
        if (QWidget *w = h.drawerMenu(menuBlock))
            ml->addWidget(w);
    lay->addWidget(menuBlock);

    // Asked once, while the drawer is being built. A later change of the organisation type does
    // not add or remove this row.
    if (h.orgType && h.orgType() == QLatin1String("training_provider")) {
        addDrawerEntry(lay, QStringLiteral("My Courses"), QString(), MaterialIcons::school, [this] {
            // The drawer is closed before the new page opens, so the focus goes back into this
            // page while it is still showing.
            closeDrawer();
            Navigator::instance().toNamed(QStringLiteral("/lms/courses"));
        });
    }
    divider();
    const auto closeText = [] {
        return KitEnv::language() != KitEnv::Language::None
                   ? KitEnv::localized(QStringLiteral("Close"), QStringLiteral("Sluit"), QStringLiteral("Vala"))
                   : QStringLiteral("Close");
    };
    // With no language set the words are "Log Out", while the English text passed for translation
    // is "Logout". tapDrawerEntry compares exact text, so a caller has to use the words now in
    // force.
    const auto logOutText = [] {
        return KitEnv::language() != KitEnv::Language::None
                   ? KitEnv::localized(QStringLiteral("Logout"), QStringLiteral("Meld Af"), QStringLiteral("Phuma"))
                   : QStringLiteral("Log Out");
    };
    // The position is noted before the row is added, because optional rows move it. With neither
    // optional row, Close is 0 and Log Out is 1; with both, Close is 1 and Log Out is 3.
    const int closeAt = int(m_drawerEntries.size());
    QToolButton *close = addDrawerEntry(lay, closeText(), QString(), MaterialIcons::cancel, [this] { closeDrawer(); });
    // Whether the row exists is settled when the drawer is built, but the panel's builder is
    // looked up at the tap. If there is no builder then, the tap only closes the drawer.
    if (h.userEmail && PageFrameEnv::isDeveloper(h.userEmail())) {
        addDrawerEntry(lay, QStringLiteral("Developer Panel"), QStringLiteral("Offline & Cache Testing"),
                       MaterialIcons::developerMode, [this] {
                           closeDrawer();
                           if (auto build = PageFrameEnv::hooks().developerPanel)
                               Navigator::instance().push([build] { return build(); });
                       });
    }
    const int logOutAt = int(m_drawerEntries.size());
    QToolButton *logOut = addDrawerEntry(lay, logOutText(), QString(), MaterialIcons::logout, [this] {
        // The hook is read at the moment of the tap, so one installed after this page was built is
        // still used. Without a hook the drawer just closes.
        closeDrawer();
        if (auto logOut = PageFrameEnv::hooks().logOutUser)
            logOut();
    });
    lay->addStretch(1);
    // The two entries the kit names itself follow a language switch made while the page is open.
    if (h.languageChanged)
        connect(h.languageChanged, &Notifier::changed, this, [this, close, logOut, closeAt, logOutAt, closeText, logOutText] {
            // Button and recorded text change together, or tapDrawerEntry would go on answering to
            // the old words. The saved positions hold only while rows are appended to
            // m_drawerEntries, never inserted or removed.
            for (const auto &[button, at, text] : {std::tuple{close, closeAt, closeText()}, std::tuple{logOut, logOutAt, logOutText()}}) {
                button->setText(KitKeyboard::shownAsWritten(text));
                m_drawerEntries[at].first = text;
            }
        });
    scroll->setWidget(list);
}

// The first case that applies wins: the menu, then the page's own action, then going back.
// canGoBack is asked again here, so a press with no page below does nothing.
void CustomAppBar::pressLeftButton() {
    if (m_o.showOptionsMenu) {
        menuAction();
        return;
    }
    if (m_o.leftActionFunction) {
        m_o.leftActionFunction();
        return;
    }
    if (canGoBack())
        Navigator::instance().back();
}

bool CustomAppBar::canGoBack() const {
    const Navigator &nav = Navigator::instance();
    const QWidget *page = nav.currentPage();
    // When this frame is the current page or lies inside it, what counts is whether a page is
    // below that one. Otherwise the depth of the whole stack decides: 1 gives no way back, 2 does.
    if (page && (page == this || page->isAncestorOf(this)))
        return nav.hasPageBelow(page);
    return nav.depth() > 1;
}

void CustomAppBar::updateBackButton() {
    if (m_left && !m_o.showOptionsMenu && !m_o.leftActionFunction)
        m_left->setEnabled(canGoBack());
}

void CustomAppBar::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // The constructor leaves the button's state alone, so this sets it when the frame appears.
    // From then on routeChanged keeps it right.
    updateBackButton();
}

void CustomAppBar::menuAction() {
    const auto &h = PageFrameEnv::hooks();
    // In this mode the drawer is not used. The home route is opened first and the icon menu after
    // it, and the function returns at once without touching this object again.
    if (h.menuIconsMode && h.menuIconsMode()) {
        Navigator &nav = Navigator::instance();
        nav.offAllNamed(QStringLiteral("/homeSR"));
        nav.toNamed(QStringLiteral("/MenuOptionsIcons"));
        return;
    }
    if (!isDrawerOpen())
        openDrawer();
}

// Also called by resizeEvent while the drawer is open, so it must be repeatable: it fits the
// geometry again without losing the remembered focus or moving the present one.
void CustomAppBar::openDrawer() {
    m_drawerBarrier->setGeometry(rect());
    // At most 400 px wide: a 360 px window is covered completely, a 1200 px window keeps 800 px of
    // shaded page.
    m_drawer->setGeometry(0, 0, std::min(400, width()), height());
    m_drawerBarrier->show();
    // The barrier is raised first and the drawer second. The other way round, the barrier would
    // cover the drawer and take its taps.
    m_drawerBarrier->raise();
    m_drawer->show();
    m_drawer->raise();
    // The keyboard goes with the drawer: the page behind its barrier cannot be pressed either. The
    // window's own keyboard is asked, so this holds too when another window is the active one (a
    // screen reader's press).
    QWidget *had = window()->focusWidget();
    // Focus already inside the drawer is not remembered, as that would overwrite the page's widget
    // on a resize. If nothing had the focus this stores null, and closeDrawer falls back to the
    // left button.
    if (!m_drawer->isAncestorOf(had))
        m_focusBeforeDrawer = had;
    // The first row takes the focus only if no row of the drawer has it yet.
    if (const QList<QWidget *> in = drawerFocusables(); !in.isEmpty() && !in.contains(had))
        in.first()->setFocus(Qt::PopupFocusReason);
}

void CustomAppBar::closeDrawer() {
    // Read before hiding, because Qt moves the focus away from a widget that gets hidden and the
    // answer would then be lost.
    const bool hadFocus = m_drawer->isAncestorOf(window()->focusWidget());
    m_drawer->hide();
    m_drawerBarrier->hide();
    QWidget *back = m_focusBeforeDrawer ? m_focusBeforeDrawer.data() : m_left;
    m_focusBeforeDrawer = nullptr;
    // Focus is given back only if the drawer held it, so closing does not pull it from somewhere
    // else. A target that has since been hidden or disabled is left alone.
    if (hadFocus && back && back->isVisible() && back->isEnabled())
        back->setFocus(Qt::PopupFocusReason);
}

QList<QWidget *> CustomAppBar::drawerFocusables() const {
    QList<QWidget *> out;
    // The focus chain is a ring through the whole window, so the walk ends when it comes round to
    // the drawer again. Visibility is judged relative to the drawer, which lets rows count even
    // while the drawer itself is hidden.
    for (QWidget *w = m_drawer->nextInFocusChain(); w && w != m_drawer; w = w->nextInFocusChain())
        if (m_drawer->isAncestorOf(w) && w->isVisibleTo(m_drawer) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            !out.contains(w))
            out.append(w);
    // In the order they stand, top to bottom: the school's menu rows are built again whenever the
    // menu changes, which puts them at the end of the focus chain, after Close and Log Out below them.
    const auto at = [this](const QWidget *w) { return w->mapTo(m_drawer, QPoint(0, 0)); };
    std::stable_sort(out.begin(), out.end(), [&at](const QWidget *a, const QWidget *b) {
        const QPoint pa = at(a), pb = at(b);
        // Higher rows come first, and at equal height the one further left. Positions are taken in
        // the drawer's coordinates, so widgets with different parents can be compared.
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return out;
}

// Qt hands Tab and Shift+Tab up through the parent widgets, so this sees them from anywhere inside
// the frame. While the drawer is open the focus circles among its widgets.
bool CustomAppBar::focusNextPrevChild(bool next) {
    if (!isDrawerOpen())
        return QWidget::focusNextPrevChild(next);
    const QList<QWidget *> in = drawerFocusables();
    // Nothing in the drawer can take the focus. Returning true still uses up the key, which would
    // otherwise move on into the page behind.
    if (in.isEmpty())
        return true;
    const qsizetype at = in.indexOf(window()->focusWidget());
    const qsizetype n = in.size();
    // Stepping back adds n - 1 instead of subtracting 1, so the remainder never goes negative.
    // With four rows, forward from 3 gives (3 + 1) % 4 = 0 and back from 0 gives (0 + 3) % 4 = 3.
    // Focus outside the drawer enters at the first row, or the last when going backwards.
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    in[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool CustomAppBar::isDrawerOpen() const { return m_drawer->isVisible(); }

void CustomAppBar::keyPressEvent(QKeyEvent *e) {
    // Escape is taken only while the drawer is open. Otherwise it goes to the base class like
    // other keys, so a parent can still act on it.
    if (e->key() == Qt::Key_Escape && isDrawerOpen()) {
        closeDrawer();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

QStringList CustomAppBar::drawerEntryTexts() const {
    QStringList out;
    for (const auto &e : m_drawerEntries)
        out << e.first;
    return out;
}

// Runs the recorded action directly, without a click, so the drawer need not be open. The first
// entry with exactly this text wins, and false means that none matched.
bool CustomAppBar::tapDrawerEntry(const QString &text) {
    for (const auto &e : m_drawerEntries) {
        if (e.first == text) {
            e.second();
            return true;
        }
    }
    return false;
}

void CustomAppBar::applyWidth() {
    const bool narrow = isNarrow();
    // QWIDGETSIZE_MAX is Qt's value for no limit, so going from wide to narrow lifts the earlier
    // cap.
    m_column->setMaximumWidth(narrow ? QWIDGETSIZE_MAX : KitLayout::maxPageWidth);
    if (m_title)
        m_title->setFont(AppFonts::titleFont(titleFontSize()));
    const int side = bodySideMargin();
    // For a scrolling body the margin goes inside the scrolled list, which leaves the scroll bar
    // at the column's edge. The page stack gets the margin on itself.
    if (m_scroll && m_scroll->widget() && m_scroll->widget()->layout())
        m_scroll->widget()->layout()->setContentsMargins(side, 0, side, 0);
    else if (m_bodyBox)
        m_bodyBox->setContentsMargins(side, 0, side, 0);
    if (m_tabs) {
        const int labelMargin = m_o.compactMode ? (narrow ? 6 : 12) : (narrow ? 8 : 16);
        // The sheet's height leaves out the 2 px underline, so 34 becomes 32 plus the border.
        // Unselected tabs carry the same border in transparent, which keeps labels from shifting
        // when the selection moves.
        const int stripH = m_o.compactMode ? 28 : 34;
        const int labelSize = m_o.compactMode ? 13 : 14;
        // Every resize comes here; the sheet changes only between narrow and wide. Every label is
        // white, as white at 40 % read at about 1.6:1 on the header; the chosen tab stands out by
        // its underline and a darker ground. (A bolder chosen label would not fit: the bar sizes
        // its tabs with the plain font.)
        restyle(m_tabs, QStringLiteral("QTabBar { background: transparent; font-family: '%4'; }"
                                       "QTabBar::tab { color: white; background: transparent; border: none;"
                                       " border-bottom: 2px solid transparent; padding: 0 %1px; height: %2px; font-size: %3px; }"
                                       "QTabBar::tab:selected { background: rgba(0,0,0,46); border-bottom: 2px solid white;"
                                       " border-top-left-radius: 4px; border-top-right-radius: 4px; }"
                                       "QTabBar QToolButton { color: white; background: transparent; border: none; }")
                            .arg(labelMargin)
                            .arg(stripH - 2)
                            .arg(labelSize)
                            .arg(AppFonts::textFamily()));
    }
}

void CustomAppBar::resizeEvent(QResizeEvent *) {
    // The width is read on every resize, so resizing the window switches narrow and wide.
    m_lastNarrow = isNarrow();
    applyWidth();
    // Opening it again fits the drawer and its barrier to the new size.
    if (isDrawerOpen())
        openDrawer();
    if (m_o.floatingActionButton) {
        // Placed by the size it will have: a button of a fixed size (a round "+") is not the size
        // its hint gives, and placed by the hint it stood partly outside the frame.
        QWidget *fab = m_o.floatingActionButton;
        // The hint is raised to the minimum size and then cut to the maximum. A hint of 40 x 30 on
        // a button fixed at 56 x 56 therefore gives 56 x 56.
        const QSize s = fab->sizeHint().expandedTo(fab->minimumSize()).boundedTo(fab->maximumSize());
        const int bottom = m_o.bottomNavigationBar ? m_o.bottomNavigationBar->height() : 0;
        // Keeps 16 px from the right edge and 16 px above the bottom bar. In a 400 x 800 frame
        // with a 60 px bar, a 56 px button stands at x 328, y 668.
        fab->setGeometry(width() - s.width() - 16, height() - bottom - s.height() - 16, s.width(), s.height());
        fab->raise();
    }
}

void CustomAppBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Fills the whole frame, including the strips beside the column when the window is wider than
    // the page.
    p.fillRect(rect(), KitColors::pageBackground);
}
