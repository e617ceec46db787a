#include "news_card.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "utils/formatters.h"
#include "views/news/news_content_view.h"
#include "widgets/builders/k_flow_layout.h"
#include "widgets/kit_env.h"
#include "widgets/style/material_icons.h"

namespace news_card_detail {
QWidget *iconText(char16_t glyph, const QString &text, QWidget *parent, const QString &style = {}) {
    auto *w = new QWidget(parent);
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    l->addWidget(MaterialIcons::label(glyph, 14, QColor(0x61, 0x61, 0x61)));
    auto *label = new QLabel(text, w);
    if (!style.isEmpty())
        label->setStyleSheet(style);
    l->addWidget(label);
    return w;
}
char16_t glyph(const char *name) { return MaterialIcons::byName(QString::fromLatin1(name)); }
QString noExpiry() {
    return KitEnv::localized(QStringLiteral("No Expiry Date"), QStringLiteral("Geen Vervaldatum"),
                             QStringLiteral("Akukho Usuku Lokuphela"));
}
QString endDate(const NewsModel &a) { return a.date.isValid() ? Formatters::formatDateV2(a.date) : noExpiry(); }

QWidget *chip(const NewsModel &a, const QList<NewsCategory> &categories, QWidget *parent) {
    auto *w = iconText(glyph("category"), NewsCard::categoryName(a, categories), parent);
    w->setObjectName(QStringLiteral("newsCategoryChip"));
    w->setStyleSheet(QStringLiteral("QWidget#newsCategoryChip { background: #E8F0F8; border-radius: 10px; }"));
    w->layout()->setContentsMargins(8, 2, 8, 2);
    return w;
}

QLabel *title(const NewsModel &a, QWidget *parent) {
    auto *t = new QLabel(NewsCard::shownTitle(a), parent);
    t->setObjectName(QStringLiteral("newsTitle"));
    t->setWordWrap(true);
    t->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 16px;"));
    return t;
}
} // namespace news_card_detail

NewsCard::NewsCard(const NewsModel &article, const QList<NewsCategory> &categories, bool isTeacher, bool narrow, bool medium,
                   NewsMediaActions actions, QWidget *parent)
    : QFrame(parent), m_article(article) {
    using namespace news_card_detail;
    setObjectName(QStringLiteral("newsCard"));
    setAccessibleName(QStringLiteral("News article ") + shownTitle(article));
    setFocusPolicy(Qt::StrongFocus);
    const QString border = isTeacher ? QStringLiteral("2px solid ") + statusColor(article.status).name() : QStringLiteral("none");
    setStyleSheet(QStringLiteral("QFrame#newsCard { background: white; border-radius: 12px; border: ") + border + QStringLiteral("; }"));
    setProperty("borderColor", isTeacher ? statusColor(article.status).name() : QString());

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(16, 12, 16, 12);
    col->setSpacing(8);

    // Two header forms; the card's width picks one.
    m_header = new QStackedWidget(this);
    auto *compact = new QWidget(m_header);
    auto *cl = new QVBoxLayout(compact);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->addWidget(title(article, compact));
    auto *row = new QHBoxLayout;
    row->addWidget(chip(article, categories, compact));
    row->addStretch(1);
    auto *compactDate = iconText(glyph("schedule"), endDate(article), compact);
    compactDate->setObjectName(QStringLiteral("newsCompactDate"));
    row->addWidget(compactDate);
    cl->addLayout(row);
    m_header->addWidget(compact);

    auto *wide = new QWidget(m_header);
    auto *wl = new QVBoxLayout(wide);
    wl->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout;
    top->addWidget(title(article, wide), 1);
    auto *dates = new QWidget(wide);
    dates->setObjectName(QStringLiteral("newsDates"));
    auto *dl = new QVBoxLayout(dates);
    dl->setContentsMargins(0, 0, 0, 0);
    const QString published = KitEnv::localized(QStringLiteral("Published"), QStringLiteral("Gepubliseer"), QStringLiteral("Kushicilelwe"));
    const QString until = KitEnv::localized(QStringLiteral("Until"), QStringLiteral("Tot"), QStringLiteral("Kuze kube"));
    dl->addWidget(iconText(glyph("publish"), published + QStringLiteral(": ") +
                           (article.publishingDate.isValid() ? Formatters::formatDateV2(article.publishingDate) : QStringLiteral("No Date")), dates),
                  0, Qt::AlignRight);
    dl->addWidget(iconText(glyph("event_busy"), until + QStringLiteral(": ") + endDate(article), dates), 0, Qt::AlignRight);
    top->addWidget(dates);
    wl->addLayout(top);
    wl->addWidget(chip(article, categories, wide), 0, Qt::AlignLeft);
    m_header->addWidget(wide);
    m_header->setCurrentIndex(0);
    col->addWidget(m_header);

    auto *content = new NewsContentView(article.message, this);
    if (content->isRichDocument())
        content->setStyleSheet(QStringLiteral("QTextBrowser { border: 1px solid #e0e0e0; border-radius: 8px; }"));
    col->addWidget(content);

    if (!article.image.isEmpty())
        col->addWidget(new NewsMediaBlock(article, narrow, medium, std::move(actions), this));

    m_press = new QTimer(this);
    m_press->setSingleShot(true);
    m_press->setInterval(500);
    connect(m_press, &QTimer::timeout, this, [this] { Q_EMIT longPressed(m_article); });
}

bool NewsCard::compactHeader() const { return m_header->currentIndex() == 0; }

QColor NewsCard::statusColor(const std::optional<NewsStatus> &status) {
    if (!status)
        return QColor(0x9E, 0x9E, 0x9E);
    return *status == NewsStatus::Editor ? QColor(0xFF, 0x98, 0x00) : QColor(0x4C, 0xAF, 0x50);
}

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
    return t.replace(QStringLiteral("\\'"), QStringLiteral("'"));
}

QWidget *NewsCard::statusIndicator(QWidget *parent) {
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("newsStatusIndicator"));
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
        dot->setStyleSheet(QStringLiteral("background: ") + statusColor(s).name() + QStringLiteral("; border-radius: 6px;"));
        il->addWidget(dot);
        il->addWidget(new QLabel(NewsStatusText::name(s), item));
        fl->addWidget(item);
    }
    col->addWidget(flow);
    return box;
}

void NewsCard::resizeEvent(QResizeEvent *e) {
    QFrame::resizeEvent(e);
    m_header->setCurrentIndex(width() < kCompactBelow ? 0 : 1);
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
    e->accept();
    Q_EMIT longPressed(m_article);
}

void NewsCard::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Menu || ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) &&
                                     e->modifiers() & Qt::ShiftModifier)) {
        Q_EMIT longPressed(m_article);
        return;
    }
    QFrame::keyPressEvent(e);
}
