#pragma once
// The media block that ends an article card: "Attachments", a grid of square tiles (pictures,
// PDFs, voice notes, teacher videos) and the YouTube previews below it. Tiles open the picture
// viewer or the PDF page, or play the voice note through the feed's one player; a teacher video
// plays in its own player inside the grid.
#include <QString>
#include <QWidget>
#include <functional>

#include "models/news/news_model.h"

class QGridLayout;

// What the tiles ask of the screen that shows them.
struct NewsMediaActions {
    std::function<void(const QString &url)> openImage;
    std::function<void(const QString &url)> openPdf;
    std::function<void(const QString &url)> playVoiceNote;
};

class NewsMediaBlock : public QWidget {
    Q_OBJECT
public:
    NewsMediaBlock(const NewsModel &article, bool narrow, bool medium, NewsMediaActions actions, QWidget *parent = nullptr);
    int gridEntries() const { return m_gridCount; }
    int columns() const;
    // The selected school's id, "1" without one.
    static QString schoolId();

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    QWidget *tile(const QString &entry);
    // The play button's name: with the article's title, so the notes of a feed are told apart.
    QString voiceNoteName();
    QWidget *youTubeItem(const QString &entry);

    bool m_narrow, m_medium;
    NewsMediaActions m_actions;
    QWidget *m_grid = nullptr;
    int m_gridCount = 0;
    QString m_title;     // the article's title as its card shows it
    int m_voiceNotes = 0; // of this article
    int m_voiceNamed = 0; // voice-note tiles made so far
};
