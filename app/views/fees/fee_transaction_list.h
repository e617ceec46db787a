#pragma once
// The statement's rows as one list view: for each month a header ("MARCH 2025" and the month's
// net) and then its transactions (type mark, title, date and reference, signed amount and, for
// an invoice still owed, its balance). Rows are painted by a delegate, not one widget each, so a
// history of thousands of rows scrolls and refilters at once. Activating a row (click, Enter or
// Space) reports its transaction.
#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>

#include "views/fees/fee_transactions.h"

class FeeTransactionModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole + 1, TransactionRole };
    enum class Kind { Header, Row };
    struct Item {
        Kind kind = Kind::Row;
        int transaction = -1; // rows: index into the transaction list
        QDate month;          // headers
        std::optional<Money> net; // headers; none: a row did not read or the sum is too large
        bool lastInGroup = false;
    };

    using List = std::shared_ptr<const QList<FeeTransaction>>;
    explicit FeeTransactionModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}
    // Shows the groups' rows of `list`.
    void setGroups(List list, const QList<FeeMonthGroup> &groups);
    const FeeTransaction *transactionAt(int row) const;
    const Item &item(int row) const { return m_items[row]; }
    // Rows of invoices still owed show "Bal " and the balance under the amount.
    void setShowBalance(bool on) { m_showBalance = on; }
    bool showsBalance() const { return m_showBalance; }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_items.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The texts a row shows.
    static QString amountText(const FeeTransaction &t);      // "-R 1,500" / "+R 0"; "—" unread
    static QString balanceText(const FeeTransaction &t);     // "Bal R 400"; "Bal —" unread
    static QString subtitleText(const FeeTransaction &t);    // "5 Mar 2025 · EFT"
    static QString headerNetText(const std::optional<Money> &net); // "Net +R 600"; "Net —"
    // A row's balance is listed: an invoice still owed, or one whose balance did not read.
    bool listsBalance(const FeeTransaction &t) const { return m_showBalance && (t.balanceUnread || t.balance > Money()); }

private:
    List m_list;
    QList<Item> m_items;
    bool m_showBalance = false;
};

class FeeTransactionDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The colours of a type mark: foreground and background.
    static QColor markColor(FeeTransactionType type);
    static QColor markBackground(FeeTransactionType type);
    static char16_t markIcon(FeeTransactionType type);
    // A signed amount's colour: green for money paid in (negative), red for money owed; shades
    // that read at 4.5:1 on a row's white and on the keyboard's pale blue.
    static QColor amountColor(Money amount);
    // The date, reference and balance under a row's title, in a grey that reads there too.
    static QColor mutedColor();
};

class FeeTransactionList : public QListView {
    Q_OBJECT
public:
    // fitContents: the view is as tall as its rows and never scrolls (for lists inside a page).
    explicit FeeTransactionList(bool fitContents, QWidget *parent = nullptr);
    FeeTransactionModel *transactions() const { return m_model; }
    void setGroups(FeeTransactionModel::List list, const QList<FeeMonthGroup> &groups);
    std::function<void(const FeeTransaction &)> onActivate;
    // Activates the model row as a click does.
    void activateRow(int row);
    // How much of the page's view, at its bottom, something floats over (a pay button): a row
    // the keyboard moves to is scrolled clear of it.
    void setBottomInset(int px) { m_bottomInset = px; }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    // A list that fits its rows never scrolls itself: the page around it is scrolled to the row
    // the keyboard moved to, which was left below (or above) the page's view.
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void fit();
    bool m_fit;
    int m_bottomInset = 0;
    FeeTransactionModel *m_model;
};
