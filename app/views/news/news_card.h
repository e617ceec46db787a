#pragma once
// One article of the feed: title, category chip and dates, the content and the media block.
// Staff see a border in the article's status colour; the card with the keyboard shows a ring.
// A long press (or the context-menu key) asks for the article's actions. The card paints its own
// background and builds only the header form its width needs; the other form is made if the card
// is resized across kCompactBelow.
#include <QFrame>
#include <QList>

#include "models/news/news_category.h"
#include "models/news/news_model.h"
#include "views/news/news_media_block.h"

class QTimer;
class QVBoxLayout;

class NewsCard : public QFrame {
    Q_OBJECT
public:
    // Below this width the header is compact: title, then the chip and the end date.
    static constexpr int kCompactBelow = 600;
    // The ring drawn round the card that has the keyboard.
    static inline const QColor kFocusRing{0x32, 0x79, 0xB6};

    // The header form and the content's text width follow the parent's width when there is one.
    NewsCard(const NewsModel &article, const QList<NewsCategory> &categories, bool isTeacher, bool narrow, bool medium,
             NewsMediaActions actions, QWidget *parent = nullptr);
    const NewsModel &article() const { return m_article; }
    // A new category list (a renamed category, or the list arriving after the articles): the chip
    // shows the article's category by its current name.
    void setCategories(const QList<NewsCategory> &categories);
    bool compactHeader() const;

    static QColor statusColor(const std::optional<NewsStatus> &status);
    static QString categoryName(const NewsModel &article, const QList<NewsCategory> &categories);
    static QString shownTitle(const NewsModel &article);
    // The legend that heads the list for staff.
    static QWidget *statusIndicator(QWidget *parent = nullptr);

Q_SIGNALS:
    void longPressed(const NewsModel &article);

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void showHeader(bool wide);
    QWidget *compactForm();
    QWidget *wideForm();

    NewsModel m_article;
    QString m_categoryName;
    QColor m_border; // invalid: no border
    QVBoxLayout *m_column = nullptr;
    QWidget *m_compact = nullptr;
    QWidget *m_wide = nullptr;
    bool m_wideShown = false;
    QTimer *m_press = nullptr;
};
