#pragma once
// Drawing pieces the receipts-and-collections pages share: badges, chip rows (one choice), the
// refresh control that stands in for pull-to-refresh (a button and F5), empty states and
// the detail rows of the dialogs.
#include <QColor>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class FeeTapCard;
class QFont;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace CollectionsUi {
QColor color(quint32 argb);
// The font of the texts painted on the pages' list cards: the application's family at `px` pixels.
QFont cardFont(int px, int weight = 400);
// The colour for a text on white, or a fill under white text: the colour itself where it reads at
// 4.5:1, else its hue darkened just enough (an amber or a light green reads at under 3:1).
QColor ink(quint32 argb);
QColor ink(const QColor &c);
// A rounded badge: filled (white bold text) or tinted (20 % of the colour, text in the colour).
QLabel *badge(const QString &text, quint32 argb, bool tinted, int radius = 12);
// Single-choice chips: (key, label) pairs; the checked one follows `selected`. Each chip has its
// label as accessible name, after the row's heading when it has one ("Filter by Stage: All": a page
// with two rows has an "All" in each), and objectName prefix + key.
class ChipRow : public QWidget {
    Q_OBJECT
public:
    ChipRow(const QList<QPair<QString, QString>> &chips, const QString &namePrefix, QWidget *parent = nullptr,
            const QString &heading = QString());
    void setSelected(const QString &key);
    // An icon before a chip's label, drawn in the label's colour (white while chosen).
    void setIcon(const QString &key, char16_t codepoint);
    QString selected() const { return m_selected; }
    QPushButton *chip(const QString &key) const;
    std::function<void(const QString &)> onChoose; // runs only for a chip that was not selected

private:
    QList<QPair<QString, QPushButton *>> m_chips;
    QString m_selected;
};
// The page's column inside `content`: margins 16, 12, 16, 24 and 12 between its rows.
QVBoxLayout *pageColumn(QWidget *content);
// The column the page's cards go into, named `objectName`, added to `col` with a stretch under it.
QVBoxLayout *cardList(QVBoxLayout *col, const QString &objectName);
// The spinner that stands for the cards while they load, named `objectName`.
void addBusy(QVBoxLayout *list, const QString &objectName);
// A raised card that runs `onTap` when pressed; `*layout` is its column (margins 16, 12, 16, 12).
FeeTapCard *tapCard(const QString &accessibleName, const QString &objectName, int spacing, std::function<void()> onTap,
                    QVBoxLayout **layout);
// What a press on an item's card does: `open(item)` on `page`, while the page lives.
template <class Page, class Item>
std::function<void()> opener(Page *page, void (Page::*open)(const Item &), Item item) {
    QPointer<Page> self(page);
    return [self, open, item] {
        if (self)
            (self.data()->*open)(item);
    };
}
// Shows `dialog` in a modal at most 560 wide; `what` names it in the log should it fail.
void showDialog(QWidget *dialog, const QString &what);
// The scrolling body of a details dialog: as tall as its content up to maxHeight where the window
// has room, shorter (and scrolling) where it has not, so the dialog's buttons never lie over it.
QWidget *dialogScroll(QWidget *body, int maxHeight);
// A big centred count (`*value`, "0" at first, named `name`, read out as `caption` and the count)
// over its grey caption, in a new column of `w`, which it returns. Set the count with setFigure.
QVBoxLayout *counter(QWidget *w, QLabel **value, const QColor &color, const QString &caption, const QString &name);
// What a screen reader says of a figure under its caption: "Open Cases 3", "Total Collected R 1500.50";
// a figure not read (empty or a dash) is "Open Cases not loaded". Named by the caption alone, the
// figure itself was never said.
QString figureName(const QString &caption, const QString &figure);
// The row in a card's object name (`prefix` followed by the row, "planCard12"); -1 for another name.
int cardRow(const QString &objectName, const QString &prefix);
// Shows the figure and names it so.
void setFigure(QLabel *value, const QString &caption, const QString &figure);
// "Refresh" text button on the right of a row, plus F5 on `page`.
QWidget *refreshRow(QWidget *page, const QString &objectName, std::function<void()> onRefresh);
// Centred icon, bold title and grey line.
QWidget *emptyState(char16_t icon, quint32 iconArgb, const QString &title, const QString &line, const QString &objectName);
// "Label:" in bold grey in a column of `labelWidth`, then the value.
QWidget *detailRow(const QString &label, const QString &value, int labelWidth);
// Record text on at most `maxLines` lines of the label's width, the last cut with an ellipsis where
// the text goes on; the whole text is its accessible name and, while cut, its tool tip.
QLabel *linesLabel(const QString &text, int maxLines, int px, const QColor &color);

// While `on`, a small ring (in `ring`, the brand blue when not given) turns in the middle of
// `button` in place of its text (the ring shared by plain buttons), the button as large as with its
// text; off, `text` is back. The button is named `text` throughout.
void setButtonBusy(QPushButton *button, bool on, const QString &text, const QColor &ring = QColor());

// The foot of a dialog that sends one write, added to `into`: a red error line (hidden until
// there is one), then "Cancel" and the default confirm button on the right, filled with `fill`
// ("#RRGGBB"; `disabledFill` while disabled). Object names are `namePrefix` + "Error", "Cancel"
// and "Confirm".
struct DialogFoot {
    QLabel *error = nullptr;
    QPushButton *cancel = nullptr;
    QPushButton *confirm = nullptr;
};
DialogFoot dialogFoot(QVBoxLayout *into, const QString &namePrefix, const QString &confirmText, const QString &fill,
                      const QString &disabledFill);
} // namespace CollectionsUi
