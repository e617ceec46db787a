#pragma once
// A scrolling list of white cards drawn by one delegate (no widget per card), for long lists of
// invoices and report rows. Each card is a few lines; a line has a left text, an optional chip
// and a right text, each with its own colour, size and weight. A card may end in a button of its
// own (an icon, or a filled button with a label) that the list reports as actionPressed. The
// list's model gives each card's whole text as its display text (what tests and screen readers read).
#include <QColor>
#include <QFont>
#include <QList>
#include <QListView>
#include <QRect>
#include <QString>

struct FeeCardText {
    QString text;
    QColor color = QColor(0x21, 0x21, 0x21);
    int px = 14;
    bool bold = false;
    bool italic = false;
    char16_t icon = 0; // drawn before the text
    QColor iconColor;  // the icon's own colour; none: the text's

    QFont font() const;
    // The whole pixels it takes drawn in full, its icon included (rounded up: a width rounded
    // down would elide the text's last letters).
    int width() const;
};

struct FeeCardChip {
    QString text;
    QColor background;
    QColor foreground = Qt::white;
    bool bold = true;
};

struct FeeCardLine {
    FeeCardText left;
    FeeCardText right;
    QList<FeeCardChip> chips;   // after the left text
    QList<FeeCardChip> rightChips; // at the right end, before the right text
};

// A button at a card's right end, centred on its height: an icon alone (`icon` in `color`), or,
// with a label, a 150 by 32 button filled with `color` and lettered in white.
struct FeeCardAction {
    char16_t icon = 0;
    QString label;
    QColor color = QColor(0x32, 0x79, 0xB6);
    QString toolTip;
    bool isSet() const { return icon != 0 || !label.isEmpty(); }
};

struct FeeCard {
    QList<FeeCardLine> lines;
    QColor accent; // a bar at the left edge when valid
    FeeCardAction action; // none unless set
    // "Invoice #INV-1, R 150.00, Due: Jan 05, 2026, 12 days overdue": every text, in order.
    QString spoken() const;
};

class FeeCardModel;
namespace fee_card_list_detail {
class Delegate;
}

class FeeCardList : public QListView {
    Q_OBJECT
public:
    explicit FeeCardList(QWidget *parent = nullptr);
    void setCards(QList<FeeCard> cards);
    const QList<FeeCard> &cards() const;
    int count() const { return int(cards().size()); }
    // The spoken text of each card, in order.
    QStringList texts() const;
    // The list grows with its cards up to this height, then scrolls (0: no limit).
    void setMaximumListHeight(int px);
    // Where a card's own button is drawn, in the viewport's coordinates (empty when it has none or
    // is not laid out).
    QRect actionRect(int row) const;
    QSize sizeHint() const override;
    void doItemsLayout() override;

signals:
    // A card's own button was pressed (a click on it; Enter on a card is the list's `activated`).
    void actionPressed(int row);

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    bool viewportEvent(QEvent *e) override;

private:
    int actionAt(const QPoint &viewportPos) const; // the row whose button is there, else -1

    FeeCardModel *m_model = nullptr;
    fee_card_list_detail::Delegate *m_delegate = nullptr;
    int m_maxHeight = 0;
    int m_pressedAction = -1; // the row whose button the mouse went down on
};
