#pragma once
// Long lists of cards built a batch at a time keep each batch in a block of its own: a batch
// joining the list then lays out the blocks, not every card built before it (each card that
// joined a visible list laid the whole list out again, so every batch took longer than the one
// before). A block's column keeps its height for each width it was asked at until its content
// changes: the list asks at several widths on every layout, and the cards' texts were laid out
// anew each time.
#include <QObject>
#include <QPointer>
#include <functional>

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace CardBlocks {
// An empty block whose cards lie `spacing` apart; its layout is a QVBoxLayout.
QWidget *newBlock(int spacing);
} // namespace CardBlocks

// The cards of one list, built a batch at a time: the first batch at once, the next when the list
// is scrolled near its end (BatchScroll). `list` holds nothing else while cards are shown.
class BatchedCards : public QObject {
public:
    static constexpr int kBatch = 40;
    explicit BatchedCards(QVBoxLayout *list);
    // Empties the list and lists `count` cards, card `row` made by `make(row)`: a batch, and at
    // least the first `atLeast` (so the one that had the keyboard is there to take it back).
    void show(int count, std::function<QWidget *(int)> make, int atLeast = 0);
    // Empties the list, for a spinner or a message in its place.
    void clear();
    // Lists at least the first `rows` cards (one further down is to take the keyboard).
    void reach(int rows) { buildTo(rows); }
    int built() const { return m_built; }

private:
    void more();
    void buildTo(int end);

    QVBoxLayout *m_list;
    QPointer<QScrollArea> m_scroll;
    std::function<QWidget *(int)> m_make;
    int m_count = 0;
    int m_built = 0;
};
