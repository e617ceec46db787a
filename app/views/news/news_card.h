#pragma once
// One article of the feed: title, category chip and dates, the content and the media block.
// Staff see a border in the article's status colour. A long press (or the context-menu key)
// asks for the article's actions.
#include <QFrame>
#include <QList>

#include "models/news/news_category.h"
#include "models/news/news_model.h"
#include "views/news/news_media_block.h"

class QStackedWidget;
class QTimer;

class NewsCard : public QFrame {
    Q_OBJECT
public:
    // Below this width the header is compact: title, then the chip and the end date.
    static constexpr int kCompactBelow = 600;

    NewsCard(const NewsModel &article, const QList<NewsCategory> &categories, bool isTeacher, bool narrow, bool medium,
             NewsMediaActions actions, QWidget *parent = nullptr);
    const NewsModel &article() const { return m_article; }
    bool compactHeader() const;

    static QColor statusColor(const std::optional<NewsStatus> &status);
    static QString categoryName(const NewsModel &article, const QList<NewsCategory> &categories);
    static QString shownTitle(const NewsModel &article);
    // The legend that heads the list for staff.
    static QWidget *statusIndicator(QWidget *parent = nullptr);

Q_SIGNALS:
    void longPressed(const NewsModel &article);

protected:
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    NewsModel m_article;
    QStackedWidget *m_header = nullptr;
    QTimer *m_press = nullptr;
};
