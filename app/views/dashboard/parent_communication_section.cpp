/*
 * Draws the section about news posts and parent engagement as a line of text over two rows of
 * cards, three in the first and two in the second. New data enters through setData, and rebuild
 * then empties the column and makes the cards anew rather than updating labels in place. The card
 * builders take no arguments: they read m_data, so it has to hold the new data before rebuild
 * runs. Missing values show as fallbacks or short notes, so the section can also be drawn before
 * data has arrived.
 */
#include "parent_communication_section.h"

#include <QLabel>
#include <QVBoxLayout>

#include "models/dashboard/section_values.h"
#include "views/dashboard/dashboard_parts.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/layout_reset.h"

// The column is made in the initializer list because rebuild already fills it here. This first
// build shows the cards with their fallbacks until setData brings values.
ParentCommunicationSection::ParentCommunicationSection(QWidget *parent) : QWidget(parent), m_column(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("parentCommunication"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    rebuild();
}

// takeData gets the new data together with m_data and m_built, and its answer decides whether the
// cards are made again. When it returns false, the widgets on screen stay as they are.
void ParentCommunicationSection::setData(const Json &data) {
    if (DashboardParts::takeData(data, m_data, m_built))
        rebuild();
}

// Only the first row is asked, so the answer says nothing about the second. The empty check comes
// first because first() on an empty list is not allowed.
bool ParentCommunicationSection::rowsSideBySide() const { return !m_rows.isEmpty() && m_rows.first()->sideBySide(); }

void ParentCommunicationSection::rebuild() {
    m_built = true;
    LayoutReset::clear(m_column);
    // Emptied together with the column, so that rowsSideBySide asks the rows built below and not
    // those of the previous build.
    m_rows.clear();
    m_column->addWidget(DashboardParts::text(QStringLiteral("Track news posts, channels, and parent engagement"), this,
                                             QStringLiteral("color: #757575;")));
    auto *first = new DashboardRow(900, this);
    first->add(newsPosts());
    first->add(channels());
    first->add(postingRate());
    auto *second = new DashboardRow(900, this);
    second->add(categories());
    second->add(recentPosts());
    m_rows << first << second;
    m_column->addWidget(first);
    m_column->addWidget(second);
}

QWidget *ParentCommunicationSection::newsPosts() {
    const Json &posts = SectionValues::mapAt(m_data, "news_posts");
    // Read once and used three times: for the trend, the big number and the "Published" row, which
    // therefore agree.
    const qint64 published = SectionValues::wholeAt(posts, "published");
    QFrame *c = DashboardParts::card(this, QStringLiteral("newsPostsCard"));
    auto *v = DashboardParts::column(c);
    v->addWidget(DashboardParts::heading(DashboardParts::icon("article"), QStringLiteral("News Posts"), QColor(0x009688), c));
    // The trend sets this period's published count against previous_period's count. When
    // postingTrend gives no result, the line is left out and the big number follows the heading
    // directly.
    if (const auto trend = SectionValues::postingTrend(published, SectionValues::wholeAt(SectionValues::mapAt(m_data, "previous_period"), "count")))
        v->addWidget(DashboardParts::text(trend->text, c, QStringLiteral("font-size: 11px; color: %1;").arg(DashboardParts::ink(trend->color).name()),
                                          QStringLiteral("postTrend")));
    v->addWidget(DashboardParts::bigNumber(QString::number(published), QColor(0x212121), c));
    v->addWidget(DashboardParts::dotRow(c, QStringLiteral("statRow"), QStringLiteral("Published"), QString::number(published),
                                        QColor(0x009688)));
    v->addWidget(DashboardParts::dotRow(c, QStringLiteral("statRow"), QStringLiteral("Drafts"),
                                        QString::number(SectionValues::wholeAt(posts, "drafts")), QColor(0xFF9800)));
    v->addStretch();
    return c;
}

QWidget *ParentCommunicationSection::channels() {
    QFrame *c = DashboardParts::card(this, QStringLiteral("channelsCard"));
    auto *v = DashboardParts::column(c);
    v->addWidget(DashboardParts::heading(DashboardParts::icon("campaign"), QStringLiteral("Active Channels"), QColor(0x3F51B5), c));
    v->addWidget(DashboardParts::bigNumber(QString::number(SectionValues::wholeAt(m_data, "active_channels")), QColor(0x212121), c));
    v->addWidget(DashboardParts::text(QStringLiteral("Communication channels"), c, QStringLiteral("color: #757575;")));
    v->addStretch();
    return c;
}

QWidget *ParentCommunicationSection::postingRate() {
    QFrame *c = DashboardParts::card(this, QStringLiteral("postingRateCard"));
    auto *v = DashboardParts::column(c);
    v->addWidget(DashboardParts::heading(DashboardParts::icon("speed"), QStringLiteral("Posting Rate"), QColor(0x7B1FA2), c));
    // Number and unit share one label so that they can differ in size. Only the formatted rate is
    // put into the markup, no text from the data.
    auto *rate = DashboardParts::text(QStringLiteral("<span style='font-size:28px;font-weight:700;'>%1</span>"
                                                     "<span style='font-size:14px;'>/day</span>")
                                          .arg(SectionValues::oneDecimal(SectionValues::realAt(m_data, "posting_rate"))),
                                      c, QString(), QStringLiteral("postingRate"));
    rate->setTextFormat(Qt::RichText);
    // The label's own text holds span tags, so the accessible name repeats the rate as plain
    // words, such as "2.5/day".
    rate->setAccessibleName(SectionValues::oneDecimal(SectionValues::realAt(m_data, "posting_rate")) + QStringLiteral("/day"));
    v->addWidget(rate);
    const Json &daysValue = SectionValues::at(m_data, "period_days");
    // Stays 30 when period_days is missing, blank or of another type, or is text that does not
    // parse as a whole number: "14" is accepted, while "14.5" and "two weeks" leave 30. A numeric
    // 0 is not replaced by 30, as no range is checked here.
    qint64 days = 30;
    if (daysValue.is_number() || (daysValue.is_string() && !daysValue.get<QString>().trimmed().isEmpty())) {
        // Starts true because a JSON number needs no parsing. For a string, toLongLong is called
        // just for this flag and its result is dropped; the value itself comes from whole below.
        bool ok = true;
        if (daysValue.is_string())
            daysValue.get<QString>().trimmed().toLongLong(&ok);
        if (ok)
            days = SectionValues::whole(daysValue);
    }
    v->addWidget(DashboardParts::text(QStringLiteral("Over ") + QString::number(days) + QStringLiteral(" days"), c,
                                      QStringLiteral("color: #757575;"), QStringLiteral("periodDays")));
    v->addStretch();
    return c;
}

QWidget *ParentCommunicationSection::categories() {
    const Json &list = SectionValues::listAt(m_data, "categories");
    QFrame *c = DashboardParts::card(this, QStringLiteral("categoriesCard"));
    auto *v = DashboardParts::column(c);
    v->addWidget(DashboardParts::heading(DashboardParts::icon("category"), QStringLiteral("News by Category"), QColor(0x303F9F), c));
    if (list.empty())
        v->addWidget(DashboardParts::text(QStringLiteral("No categories with posts"), c, QStringLiteral("color: #757575;"),
                                          QStringLiteral("noCategories")));
    int shown = 0;
    for (const Json &item : list) {
        // Compares before counting up: the first five items see 0 to 4 and are drawn, the sixth
        // sees 5 and ends the loop. The list is not sorted here, so the five are the first in the
        // data's order.
        if (shown++ == 5)
            break;
        auto *row = new QWidget(c);
        row->setObjectName(QStringLiteral("category"));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        auto *name = KitText::plainLabel(QString(), row);
        name->setObjectName(QStringLiteral("categoryName"));
        const QString nameText = SectionValues::textAt(item, "name", QStringLiteral("Unknown"));
        name->setText(nameText);
        KitText::setPlainToolTip(name, nameText);
        name->setMinimumWidth(40);
        // Ignored keeps a long name's width from widening the card: the label takes the space the
        // badge leaves, but not less than the 40 pixels set above. The tool tip holds the whole
        // name for when it is cut.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        h->addWidget(name, 1);
        h->addWidget(DashboardParts::badge(SectionValues::textAt(item, "count", QStringLiteral("0")), QColor(0xE8EAF6),
                                           QColor(0x303F9F), row, QStringLiteral("categoryCount")));
        v->addWidget(row);
    }
    v->addStretch();
    return c;
}

// Unlike the categories, the posts are not limited in number here: each item in the list adds a
// title and a date line.
QWidget *ParentCommunicationSection::recentPosts() {
    const Json &list = SectionValues::listAt(m_data, "recent_posts");
    QFrame *c = DashboardParts::card(this, QStringLiteral("recentPostsCard"));
    auto *v = DashboardParts::column(c);
    v->addWidget(DashboardParts::heading(DashboardParts::icon("history"), QStringLiteral("Recent Posts"), QColor(0x616161), c));
    if (list.empty())
        v->addWidget(DashboardParts::text(QStringLiteral("No recent posts"), c, QStringLiteral("color: #757575;"),
                                          QStringLiteral("noRecentPosts")));
    for (const Json &item : list) {
        auto *title = DashboardParts::text(SectionValues::textAt(item, "title", QStringLiteral("Untitled")), c,
                                           QStringLiteral("font-weight: 600;"), QStringLiteral("postTitle"));
        // Caps a long title at about two lines: with a line spacing of 16 pixels the label is at
        // most 36 high. The height is taken from the label's font at this moment and does not
        // follow a later font change.
        title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 4);
        v->addWidget(title);
        // The date is shown as the text that came, without parsing. A post without one still gets
        // its label, only empty.
        v->addWidget(DashboardParts::text(SectionValues::textAt(item, "published_at", QString()), c,
                                          QStringLiteral("font-size: 11px; color: %1;").arg(KitColors::mutedText.name()), QStringLiteral("postDate")));
    }
    // Takes up spare height below the posts, so they stay at the top when the card is taller than
    // its content.
    v->addStretch();
    return c;
}
