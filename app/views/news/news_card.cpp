/*
 * Builds and paints a news card and turns presses and keys into its one signal, longPressed. The
 * constructor stacks header, content and optional media block in m_column; showHeader alone
 * chooses between the wide and the compact header, and the constructor, resizeEvent and the
 * language handler all go through it. Both forms draw their text from m_article and
 * m_categoryName, so a form made late matches one made early. The static helpers for colour,
 * category and title serve both the card and the legend above the list.
 */
#include "news_card.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <limits>

#include "utils/formatters.h"
#include "views/news/news_card_parts.h"
#include "views/news/news_content_view.h"
#include "widgets/builders/k_flow_layout.h"
#include "widgets/kit_env.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/k_clamped_label.h"
#include "widgets/utils/relabel_on_language.h"

namespace news_card_detail {
const QColor kGrey(0x61, 0x61, 0x61);

char16_t glyph(const char *name) { return MaterialIcons::byName(QString::fromLatin1(name)); }
QString noExpiry() {
    return KitEnv::localized(QStringLiteral("No Expiry Date"), QStringLiteral("Geen Vervaldatum"),
                             QStringLiteral("Akukho Usuku Lokuphela"));
}
// Shared by both header forms, so an article without a valid end date reads the same in either.
QString endDate(const NewsModel &a) { return a.date.isValid() ? Formatters::formatDateV2(a.date) : noExpiry(); }

NewsGlyphLabel *iconText(const char *icon, const QString &text, QWidget *parent) {
    return new NewsGlyphLabel(glyph(icon), 14, kGrey, text, parent);
}

QWidget *chip(const QString &name, QWidget *parent) {
    auto *w = iconText("category", name, parent);
    // setCategories finds the chips by this object name; change it there too.
    w->setObjectName(QStringLiteral("newsCategoryChip"));
    w->setBackground(QColor(0xE8, 0xF0, 0xF8), 10, QMargins(8, 2, 8, 2));
    // Maximum keeps the chip no wider than its text, where a layout would otherwise stretch its
    // background.
    w->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    return w;
}

// Every line of the title, broken at words and, where one run is wider than the card (a long
// file name), inside it: a word-wrapped label would widen the card past the window instead.
QLabel *title(const NewsModel &a, QWidget *parent) {
    auto *t = new KClampedLabel(NewsCard::shownTitle(a), std::numeric_limits<int>::max(), parent);
    t->setObjectName(QStringLiteral("newsTitle"));
    QFont f = t->font();
    f.setBold(true);
    f.setPixelSize(16);
    t->setFont(f);
    return t;
}
} // namespace news_card_detail

// m_categoryName is filled in the initialiser list because showHeader, called below, already
// builds a chip from it.
NewsCard::NewsCard(const NewsModel &article, const QList<NewsCategory> &categories, bool isTeacher, bool narrow, bool medium,
                   NewsMediaActions actions, QWidget *parent)
    : QFrame(parent), m_article(article), m_categoryName(categoryName(article, categories)) {
    setObjectName(QStringLiteral("newsCard"));
    setAccessibleName(QStringLiteral("News article ") + shownTitle(article));
    // Tab and click both give the card focus; keyPressEvent and the ring in paintEvent depend on
    // it.
    setFocusPolicy(Qt::StrongFocus);
    if (isTeacher) {
        // Left invalid for non-staff, and that invalid colour is what the margins below and
        // paintEvent test for "no border".
        m_border = statusColor(article.status);
        // The border's colour is the status for those who see it; a screen reader says it.
        setAccessibleDescription(QStringLiteral("Status: ") +
                                 (article.status ? NewsStatusText::name(*article.status) : QStringLiteral("none")));
    }
    setProperty("borderColor", isTeacher ? m_border.name() : QString());

    m_column = new QVBoxLayout(this);
    // The border is painted inside the card, so the margins grow by its 2 px: 18 at the sides and
    // 14 above and below, against 16 and 12 without it.
    const int border = m_border.isValid() ? 2 : 0;
    m_column->setContentsMargins(16 + border, 12 + border, 16 + border, 12 + border);
    m_column->setSpacing(8);
    // Without a parent the width counts as 0 and the compact form is built; resizeEvent changes it
    // once the card gets a width of 600 or more.
    const int width = parent ? parent->width() : 0;
    showHeader(width >= kCompactBelow);
    // The header's words and dates follow a language switch made while the list is open.
    relabelOnLanguageChange(this, [this] {
        // Both forms hold text in the old language, so both go. The null pointer is what makes
        // showHeader build again; the form not on screen waits until a resize needs it.
        for (QWidget **form : {&m_wide, &m_compact})
            if (*form) {
                m_column->removeWidget(*form);
                delete *form;
                *form = nullptr;
            }
        showHeader(m_wideShown);
    });

    // Laid out once at the width it will be shown at, when that is known.
    const QMargins m = m_column->contentsMargins();
    // For a parent 800 wide and a status border this gives 800 - 18 - 18 = 764; -1 stands for a
    // width not yet known.
    const int textWidth = width > 0 ? width - m.left() - m.right() : -1;
    auto *content = new NewsContentView(article.message, this, textWidth);
    // Said with its article's title: "Article text" alike on every card told a screen reader nothing.
    content->setAccessibleName(QStringLiteral("Text of ") + shownTitle(article));
    m_column->addWidget(content);

    // The actions are moved into the block, so nothing after this may read them.
    if (!article.image.isEmpty())
        m_column->addWidget(new NewsMediaBlock(article, narrow, medium, std::move(actions), this));

    // Started by a left press and stopped by a release: held for 500 ms it fires once, let go
    // sooner it never does.
    m_press = new QTimer(this);
    m_press->setSingleShot(true);
    m_press->setInterval(500);
    connect(m_press, &QTimer::timeout, this, [this] { Q_EMIT longPressed(m_article); });
}

QWidget *NewsCard::compactForm() {
    using namespace news_card_detail;
    auto *compact = new QWidget(this);
    auto *cl = new QVBoxLayout(compact);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->addWidget(title(m_article, compact));
    auto *row = new QHBoxLayout;
    row->addWidget(chip(m_categoryName, compact));
    row->addStretch(1);
    auto *compactDate = iconText("schedule", endDate(m_article), compact);
    compactDate->setObjectName(QStringLiteral("newsCompactDate"));
    row->addWidget(compactDate);
    cl->addLayout(row);
    return compact;
}

QWidget *NewsCard::wideForm() {
    using namespace news_card_detail;
    auto *wide = new QWidget(this);
    auto *wl = new QVBoxLayout(wide);
    wl->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout;
    top->addWidget(title(m_article, wide), 1);
    auto *dates = new QVBoxLayout;
    const QString published = KitEnv::localized(QStringLiteral("Published"), QStringLiteral("Gepubliseer"), QStringLiteral("Kushicilelwe"));
    const QString until = KitEnv::localized(QStringLiteral("Until"), QStringLiteral("Tot"), QStringLiteral("Kuze kube"));
    dates->addWidget(iconText("publish", published + QStringLiteral(": ") +
                                             (m_article.publishingDate.isValid() ? Formatters::formatDateV2(m_article.publishingDate) : QStringLiteral("No Date")),
                              wide),
                     0, Qt::AlignRight);
    dates->addWidget(iconText("event_busy", until + QStringLiteral(": ") + endDate(m_article), wide), 0, Qt::AlignRight);
    top->addLayout(dates);
    wl->addLayout(top);
    wl->addWidget(chip(m_categoryName, wide), 0, Qt::AlignLeft);
    return wide;
}

void NewsCard::showHeader(bool wide) {
    // A reference to the member pointer, so the form built below is stored in m_wide or m_compact
    // and reused next time.
    QWidget *&form = wide ? m_wide : m_compact;
    if (!form) {
        form = wide ? wideForm() : compactForm();
        // Index 0 keeps the header above the content, also when it is built long after the rest.
        m_column->insertWidget(0, form);
    }
    // Null while the other form was never needed. Once hidden, it takes no room in the column.
    if (QWidget *other = wide ? m_compact : m_wide)
        other->hide();
    // A child made after its parent is on screen stays hidden until shown.
    form->show();
    m_wideShown = wide;
}

bool NewsCard::compactHeader() const { return !m_wideShown; }

QColor NewsCard::statusColor(const std::optional<NewsStatus> &status) {
    // Grey marks an article with no status; below, Editor is orange and any other status green.
    if (!status)
        return QColor(0x9E, 0x9E, 0x9E);
    return *status == NewsStatus::Editor ? QColor(0xFF, 0x98, 0x00) : QColor(0x4C, 0xAF, 0x50);
}

void NewsCard::setCategories(const QList<NewsCategory> &categories) {
    const QString name = categoryName(m_article, categories);
    if (name == m_categoryName)
        return;
    m_categoryName = name;
    // Reaches the hidden form's chip too; a form not built yet will take the name from
    // m_categoryName.
    for (QLabel *chip : findChildren<QLabel *>(QStringLiteral("newsCategoryChip")))
        chip->setText(name);
}

// The article holds its category as text, so ids are compared as decimal strings: id 7 matches "7"
// but not "07". An id missing from the list, as before the list has arrived, gives "General".
QString NewsCard::categoryName(const NewsModel &article, const QList<NewsCategory> &categories) {
    if (article.category.isNull())
        return QStringLiteral("General");
    for (const NewsCategory &c : categories)
        if (QString::number(c.id) == article.category)
            return c.name;
    return QStringLiteral("General");
}

QString NewsCard::shownTitle(const NewsModel &article) {
    if (article.title.isNull())
        return KitEnv::localized(QStringLiteral("No Title"), QStringLiteral("Geen Titel"), QStringLiteral("Akukho Isihloko"));
    QString t = article.title;
    // Turns an escaped apostrophe into a plain one: Don\'t becomes Don't.
    return t.replace(QStringLiteral("\\'"), QStringLiteral("'"));
}

QWidget *NewsCard::statusIndicator(QWidget *parent) {
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("newsStatusIndicator"));
    // The selector names this one frame because QLabel is a QFrame as well: a bare QFrame rule
    // would also style the labels inside.
    box->setStyleSheet(QStringLiteral("QFrame#newsStatusIndicator { background: white; border-radius: 8px; }"));
    auto *col = new QVBoxLayout(box);
    auto *title = new QLabel(QStringLiteral("Status Indicators"), box);
    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    col->addWidget(title);
    auto *flow = new QWidget(box);
    auto *fl = new KFlowLayout(flow, 16, 8);
    for (NewsStatus s : {NewsStatus::Editor, NewsStatus::Done}) {
        auto *item = new QWidget(flow);
        auto *il = new QHBoxLayout(item);
        il->setContentsMargins(0, 0, 0, 0);
        auto *dot = new QLabel(item);
        dot->setFixedSize(12, 12);
        // Takes its colour from statusColor, so legend and card borders cannot drift apart. A
        // radius of half the 12 px side makes the square a circle.
        dot->setStyleSheet(QStringLiteral("background: ") + statusColor(s).name() + QStringLiteral("; border-radius: 6px;"));
        il->addWidget(dot);
        il->addWidget(new QLabel(NewsStatusText::name(s), item));
        fl->addWidget(item);
    }
    col->addWidget(flow);
    return box;
}

void NewsCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::white);
    if (m_border.isValid()) {
        p.setPen(QPen(m_border, 2));
        // A pen is centred on its path, so the 2 px line is drawn 1 px in; on the edge itself its
        // outer half would be cut off.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    } else {
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
    // The card with the keyboard shows it, inside any status border.
    if (hasFocus()) {
        // The 3 px ring reaches 1.5 px either side of its path: at inset 4 it covers 2.5 to 5.5
        // px, clear of the 2 px border, and at 1.5 it covers 0 to 3.
        const qreal inset = m_border.isValid() ? 4 : 1.5;
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kFocusRing, 3));
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 10, 10);
    }
}

void NewsCard::resizeEvent(QResizeEvent *e) {
    QFrame::resizeEvent(e);
    const bool wide = width() >= kCompactBelow;
    // Acts only when the limit is crossed (599 is compact, 600 wide), not at every step of a
    // resize.
    if (wide != m_wideShown)
        showHeader(wide);
}

void NewsCard::mousePressEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton)
        m_press->start();
    QFrame::mousePressEvent(e);
}

void NewsCard::mouseReleaseEvent(QMouseEvent *e) {
    m_press->stop();
    QFrame::mouseReleaseEvent(e);
}

void NewsCard::contextMenuEvent(QContextMenuEvent *e) {
    // Accepted, so the request does not go on to the parent widgets as well.
    e->accept();
    Q_EMIT longPressed(m_article);
}

void NewsCard::keyPressEvent(QKeyEvent *e) {
    // Shift is needed with Return, Enter and Space but not with Menu. Testing the single bit lets
    // keypad Enter through, which carries a keypad modifier too.
    if (e->key() == Qt::Key_Menu || ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) &&
                                     e->modifiers() & Qt::ShiftModifier)) {
        Q_EMIT longPressed(m_article);
        return;
    }
    // Other keys go to the base class, which ignores them, so a parent can still use them, for
    // example to scroll.
    QFrame::keyPressEvent(e);
}
