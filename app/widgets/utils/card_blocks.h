#pragma once
// Long lists of cards built a batch at a time keep each batch in a block of its own: a batch
// joining the list then lays out the blocks, not every card built before it (each card that
// joined a visible list laid the whole list out again, so every batch took longer than the one
// before). A block's column keeps its height for each width it was asked at until its content
// changes: the list asks at several widths on every layout, and the cards' texts were laid out
// anew each time.
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class ListEndFill;
class QAbstractScrollArea;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace CardBlocks {
// An empty block whose cards lie `spacing` apart; its layout is a QVBoxLayout.
QWidget *newBlock(int spacing);
// Where `content` (inside `scroll`'s widget) ends in the scroll area's view, as tall as its layout
// asks it to be: a list's sheet may be stretched to the page, so its own height says nothing of
// whether its cards fill the view. Lists that go on filling while their end is in sight use it.
int endInView(const QWidget *content, const QAbstractScrollArea *scroll);
} // namespace CardBlocks

// The cards of one list, built a batch at a time: the first batch at once, the next when the list
// is scrolled near its end (BatchScroll), or in the next turn while the list's end is in sight (a
// tall window: with nothing to scroll, nothing more came). `list` holds nothing else while cards
// are shown.
// A list asked to list cards far down (a refresh with the keyboard on card 1,900) built every card
// above them at once, holding the window for seconds. The batches of the cards asked for and of
// those in sight are built; the others wait in holders as tall as they were, and are built when
// scrolled into sight (the view kept still) or reached with Tab.
class BatchedCards : public QObject {
public:
    static constexpr int kBatch = 40;
    // `batch` cards are built at a time (fewer where each card is a row of several).
    explicit BatchedCards(QVBoxLayout *list, int batch = kBatch);
    // Empties the list and lists `count` cards, card `row` made by `make(row)`: a batch, and at
    // least the first `atLeast`, card `atLeast - 1` and card `keyboardRow` (when not -1) built (so
    // the one that had the keyboard is there to take it back), the view where it was; with no
    // card asked for, the view no further down than the list's top.
    void show(int count, std::function<QWidget *(int)> make, int atLeast = 0, int keyboardRow = -1);
    // Empties the list, for a spinner or a message in its place; the view's place is kept for the
    // next show().
    void clear();
    // Lists at least the first `rows` cards and builds card `rows - 1` (one further down is to
    // take the keyboard).
    void reach(int rows);
    // The cards listed, built or waiting to be.
    int built() const { return m_listed; }
    // Whether some listed cards wait to be built.
    bool waiting() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Slot {
        QWidget *widget = nullptr; // the batch's block, or its holder while it waits
        bool built = false;
        bool sized = false; // a holder given its height
        QList<QPointer<QWidget>> stops; // a built batch's Tab stops, in order
    };
    struct Kept {
        bool valid = false;
        int value = 0;        // the list's scroll position
        int listTop = 0;      // where the list began on the scrolled page
        QList<int> heights;   // each batch's height
        QList<int> cardTops;  // where each card began in the list; -1 for one not built
    };
    QScrollArea *scrollArea();
    // The blocks' column, on a sheet of its own in `list` (made when first needed): emptied, the
    // list lets the sheet go with every card on it.
    QVBoxLayout *column();
    void scrolled();
    // A batch more in the next turn of the event loop, while the list's end is in sight and cards
    // remain, one a turn until the list fills the view (m_fill, made with the scroll area).
    void queueFill();
    void buildTo(int end);
    void listTo(int end, const QList<int> &heights);
    void sizeHolders();
    QList<QWidget *> build(int block); // the batch's Tab stops, in order; none when it was built
    void tabInto(int block, Qt::FocusReason reason);
    void buildInSight();
    void settle();
    int width() const;
    int blockHeight(int block) const;

    QVBoxLayout *m_list;
    QPointer<QWidget> m_sheet;
    int m_batch;
    QPointer<QScrollArea> m_scroll;
    std::function<QWidget *(int)> m_make;
    int m_count = 0;
    int m_listed = 0;
    QList<Slot> m_slots;
    Kept m_kept;
    bool m_buildingInSight = false;
    ListEndFill *m_fill = nullptr;
};
