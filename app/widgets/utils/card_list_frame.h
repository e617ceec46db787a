#pragma once
// A page's long list of cards with its status part above them: the loading text, a failure with
// Retry, "nothing to show", a note over the cards. The cards come a batch at a time
// (BatchedCards). What the frame shows is replaced only through show(), which empties the status
// part and the cards before it puts up the new ones: a status put in the list's place left the
// old cards behind it, in the window and its searches, and a list shown again was built over them.
#include <QList>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "widgets/utils/card_blocks.h"

class QScrollArea;
class QVBoxLayout;
class QWidget;

struct CardListFrameOptions {
    QString objectName;                // the body's: the column of the status part and the cards
    bool ownScroll = true;             // false: the body lies in a page that scrolls it
    bool framed = true;                // the own scroll area draws its frame
    std::optional<QMargins> margins;   // the body's (none: the style's)
    int spacing = -1;                  // between the status part's entries and the cards (-1: the style's)
    QMargins cardMargins;              // around the cards
    int cardSpacing = -1;              // between the cards (-1: the style's)
    bool stretch = true;               // room left under the cards stays empty (they stand at the top)
    int batch = BatchedCards::kBatch;
};

class CardListFrame : public QObject {
public:
    // An entry of the status part, laid out with its alignment.
    struct Status {
        QWidget *widget = nullptr;
        Qt::Alignment alignment = {};
        // Shown without cards, the status part takes the room the cards would fill and this entry
        // stands in its middle (a loading ring), not at its top.
        bool centred = false;
    };
    // A loading ring (or any lone entry) in the middle of the room the cards will fill.
    static Status centred(QWidget *widget) { return {widget, Qt::AlignCenter, true}; }

    explicit CardListFrame(CardListFrameOptions options = {});
    // What the page lays out: the own scroll area, or the body.
    QWidget *widget() const;
    QWidget *body() const { return m_body; }
    QScrollArea *scrollArea() const { return m_scroll; } // null without one of its own

    // Empties the status part and the cards, then shows `status` above `count` cards (card `row`
    // made by `make(row)`; BatchedCards::show tells `atLeast` and `keyboardRow`). No cards: the
    // status alone.
    void show(const QList<Status> &status, int count = 0, std::function<QWidget *(int)> make = {}, int atLeast = 0,
              int keyboardRow = -1);
    // Nothing shown (a page that shows its status elsewhere, or nothing while it waits).
    void clear() { show({}); }

    // The cards listed (built or waiting to be); BatchedCards::reach.
    int built() const { return m_cards->built(); }
    bool waiting() const { return m_cards->waiting(); }
    void reach(int rows) { m_cards->reach(rows); }
    // Whether the status part shows anything.
    bool hasStatus() const;

private:
    QScrollArea *m_scroll = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_column = nullptr;
    QVBoxLayout *m_status = nullptr;
    BatchedCards *m_cards = nullptr;
};
