#pragma once
// The conversation's message list: a model over the chat controller's messages (held newest
// first, shown oldest at the top so the newest sits at the bottom), a delegate that paints each
// message as a bubble with cached heights, and the view that keeps its place while older pages
// arrive at the top and follows new messages at the bottom when it is there. The view measures
// only the messages it shows: the others keep a height estimated from their text's length.
#include <QAbstractListModel>
#include <QCache>
#include <QHash>
#include <QListView>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <algorithm>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "models/chat/chat_message_model.h"

class QNetworkReply;
class QProgressBar;
class QPainter;
class QTimer;

class ChatMessageListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { MessageIdRole = Qt::UserRole + 1, StatusRole };
    explicit ChatMessageListModel(QObject *parent = nullptr);

    // Takes the controller's list (newest first): older messages added at its end become rows at
    // the top, newer ones at its start rows at the bottom, anything else resets the rows.
    void sync(const QList<ChatMessageModel> &newestFirst);
    const ChatMessageModel &messageAt(int row) const;
    // While sync changes the rows: the current row moving off a removed one is not scrolled to.
    bool isSyncing() const { return m_syncing; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // Texts a bubble shows, for the delegate, the info dialog and screen readers.
    static QString statusText(const QString &moderationStatus);
    static QString senderBadge(const QString &senderType);
    static QColor senderColor(const QString &senderType);
    static QString accessibleText(const ChatMessageModel &m);
    // "HH:mm" of when a message was sent, on this desktop's clock (a time sent in UTC is moved to it).
    static QString timeText(const ChatMessageModel &m);

private:
    QList<ChatMessageModel> m_messages; // newest first, as the controller holds them
    bool m_syncing = false;
};

// Pictures of image attachments as the bubbles show them: fetched once per address, decoded only
// as large as the largest bubble needs and kept in memory within a limit (the least recently
// shown go first). An address that failed is tried again after a while, or when a conversation
// is opened again; everything held goes at sign-out.
class ChatImageCache : public QObject {
    Q_OBJECT
public:
    enum class State { Missing, Loading, Ready, Failed };
    static constexpr int kMaxKilobytes = 24 * 1024;
    static constexpr qint64 kFailedForMs = 60 * 1000;
    static ChatImageCache &instance();
    State state(const QString &url) const;
    // The picture covering the largest bubble at the pixel ratio it was asked for; null unless ready.
    QPixmap pixmap(const QString &url) const;
    // Fetches the picture unless it is held, on its way or failed a moment ago; `dpr`: the pixel
    // ratio of the screen it is painted on.
    void request(const QString &url, qreal dpr = 1.0);
    // The whole picture at its own size, for the viewer: fetched each time and not kept. Null
    // when it cannot be had.
    // `progress`, when given, shows the share of it received once its size is known.
    static QCoro::Task<QPixmap> whole(QString url, QPointer<QProgressBar> progress = {});
    // The share of a picture on its way received so far, once its reply has said its size.
    std::optional<double> loadedShare(const QString &url) const;
    // A picture on its way received `received` of `total` bytes: its bubbles show the share.
    void noteProgress(const QString &url, qint64 received, qint64 total);
    // Addresses that failed are tried again when next painted.
    void retryFailed();
    int keptKilobytes() const { return int(m_ready.totalCost()); }
    void clear();

Q_SIGNALS:
    void changed(const QString &url);

private:
    void keep(const QString &url, int generation, qreal ratio, const QImage &picture);

    QCache<QString, QPixmap> m_ready{kMaxKilobytes}; // cost: kilobytes
    QSet<QString> m_loading;
    QHash<QString, qint64> m_failed; // address -> when it failed
    QHash<QString, double> m_share;  // address on its way -> the share received, once its size is known
    int m_generation = 0;            // bumped by clear(): downloads of before are not kept
};

class ChatBubbleDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ChatBubbleDelegate(QObject *parent = nullptr);

    struct Layout {
        QRect avatar, bubble, name, attachment, text, time, note, failed, retry;
        int height = 0;
    };
    // Where every part of a message goes in a row of this width (row origin at 0, 0).
    static Layout layoutFor(const ChatMessageModel &m, int width);
    // A row's height guessed without shaping its text (from its length and the font's average
    // character width): for rows not yet shown.
    static int estimatedHeight(const ChatMessageModel &m, int width);
    // The row's exact height at rowWidth(), kept once measured.
    int measuredHeight(const ChatMessageModel &m) const { return keptLayout(m).height; }
    static bool showsAttachment(const ChatMessageModel &m) { return m.hasAttachment && !m.attachmentUrl.isNull(); }
    // The sender's name as drawn in its line and the badge's pill after it: a name too long for the
    // line is cut with an ellipsis, so the pill stays inside the bubble.
    struct NameLine {
        QString name;
        QRect pill; // null without a badge
    };
    static NameLine nameLine(const ChatMessageModel &m, const QRect &line);
    // A file's tile: its name on up to two lines (the second cut with an ellipsis when the name is
    // longer still) and its type under them, each in a line of its own inside the tile.
    struct FileTile {
        QString first, second;
        QRect firstLine, secondLine, type;
    };
    static FileTile fileTile(const ChatMessageModel &m, const QRect &tile);

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    // The width rows are laid out for (the list's viewport); heights are kept per width.
    void setRowWidth(int width);
    int rowWidth() const { return m_width; }
    // Paints a message's text in its box as QPainter::drawText paints word-wrapped text aligned
    // to the top left, except that a word wider than the box is broken onto further lines
    // instead of being cut at the box's edge; reuses the text's shaping from the last time the
    // message was measured or painted. A text written right to left is aligned to the top right.
    void drawText(QPainter *p, const ChatMessageModel &m, const QRect &box) const;
    // The part of the view being painted (in the coordinates of the rows' rects; null: all):
    // parts of a bubble outside it are not drawn.
    void setExposed(const QRect &area) { m_exposed = area; }

Q_SIGNALS:
    void retryPressed(const ChatMessageModel &m);
    void attachmentPressed(const ChatMessageModel &m);

private:
    // Layouts by message id and state, for m_width; each keeps the text it measured (shared
    // with the message, so checking it is one comparison of two pointers).
    struct Kept {
        Layout layout;
        QString text;
    };
    const Layout &keptLayout(const ChatMessageModel &m) const;
    mutable QHash<qint64, Kept> m_layouts;
    // Message texts shaped and wrapped, for the rows measured or painted most recently: a row
    // measured as it comes into sight is painted from the shaping its measuring did.
    struct Wrapped {
        QString text; // shared with the message: checking it is one comparison of two pointers
        int width = 0; // the width it was wrapped at
        QTextLayout layout;
        QSizeF size;
    };
    // Lays the text out as QPainter::drawText does word-wrapped, top-left aligned text, a word
    // wider than the box broken where the box ends.
    static void wrap(Wrapped &w, const QString &text, int width, const QFont &font);
    static Layout layoutFor(const ChatMessageModel &m, int width, Wrapped *text);
    mutable QCache<qint64, Wrapped> m_texts{96};
    mutable bool m_spinQueued = false; // a repaint is asked for to turn the spinners of pictures on their way
    int m_width = 400;
    QRect m_exposed;
};

// QListView lays out every row at each change (measuring each one's text); this view keeps the
// rows' heights and tops itself instead: rows added are given an estimated height and rows
// brought into sight (with a margin) are measured before they are painted. A correction moves
// the rows above the topmost measured row in sight (or keeps the bottom when the view is
// there), so what is being read stays put.
class ChatMessageListView : public QListView {
    Q_OBJECT
public:
    explicit ChatMessageListView(QWidget *parent = nullptr);
    ChatMessageListModel *messages() const { return m_model; }
    ChatBubbleDelegate *bubbles() const { return m_delegate; }
    bool isAtBottom() const;
    // Rows shown and the view within kNearOldestPx of the top (where the rows do not fill the
    // view, at it): nearOldestEnd's rule.
    static constexpr int kNearOldestPx = 200;
    bool oldestInSight() const;
    // Row of the message under a point of the viewport, -1 for none.
    int rowAt(const QPoint &viewportPos) const;
    // Whether the row's height is its measured one (not an estimate).
    bool isMeasured(int row) const { return row >= 0 && row < int(m_exact.size()) && m_exact[size_t(row)]; }
    // The "loading older" bar over the list's top edge, hidden until shown. The rows beneath it
    // are painted once into a picture kept while they stay as they are: showing, animating and
    // hiding the bar then repaint no row.
    QWidget *olderBar() const { return m_olderBar; }

    QRect visualRect(const QModelIndex &index) const override;
    QModelIndex indexAt(const QPoint &p) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    void doItemsLayout() override;
    void reset() override;

Q_SIGNALS:
    void optionsRequested(const ChatMessageModel &m); // long press, right click, Enter, Menu key
    void nearOldestEnd();                              // scrolled to within kNearOldestPx of the top

protected:
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool viewportEvent(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags flags) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    QSize viewportSizeHint() const override;
    void rowsInserted(const QModelIndex &parent, int first, int last) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int first, int last) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles = {}) override;

private:
    // Where reading is: a row and how far the viewport's top is into it, or the bottom.
    struct Anchor {
        int row = -1;
        int into = 0;
        bool bottom = false;
    };
    // What the viewport shows: the rows in sight, where, and its size.
    struct Sight {
        qint64 first = -1, last = -1; // message ids
        int top = 0;
        QSize viewport;
        bool operator==(const Sight &) const = default;
    };
    int rowAtY(int contentY) const; // the row covering a content y, clamped to the rows
    int contentHeight() const { return m_tops.empty() ? 0 : m_tops.back(); }
    int maxOffset() const { return std::max(0, contentHeight() - viewport()->height()); }
    Anchor anchor() const;
    Sight sight() const;
    void retop(size_t from = 0);
    void rebuild();      // every row estimated again (new rows, a new width)
    void setOffset(int offset); // the scroll bar's range and value, moving nothing on screen
    void keep(const Anchor &a); // scrolls so the anchor is where it was
    // Measures the rows in sight (and a margin) that hold an estimate, keeping the anchor where it
    // is; true if any height changed.
    bool settle();
    bool settle(const Anchor &first, bool margin = true);
    int measure(int row); // the row's exact height, kept; returns the change
    QRect olderBarArea() const; // the bar's rect in the viewport, empty while hidden
    // The scroll bar repaints with every page that changes its range. Where its style fills all of
    // its rect, Qt is told it is opaque, so that repaint paints the bar alone, not the list, the
    // page and the window beneath it as well; a bar drawn see-through anywhere is left as it is.
    void judgeScrollBarOpaque();
    bool m_barJudgeDue = false; // a judgement is queued
    bool m_judgingBar = false;  // the bar is being drawn for it
    void paintRows(QPainter &painter, const QRect &area);

    ChatMessageListModel *m_model = nullptr;
    ChatBubbleDelegate *m_delegate = nullptr;
    QTimer *m_longPress = nullptr;
    QPoint m_pressAt;
    std::vector<int> m_heights; // per row, oldest first
    std::vector<char> m_exact;  // whether the height was measured
    std::vector<int> m_tops;    // m_tops[row] is the row's top; one more entry: the content's height
    bool m_adjusting = false;   // the scroll bar is being set to what the rows already show
    bool m_inserting = false;
    Anchor m_anchorBefore; // before rows are inserted or removed
    Sight m_sightBefore;
    QWidget *m_olderBar = nullptr;
    // The rows beneath the bar as last painted there; valid while no paint, scroll or resize
    // has touched them since.
    struct Beneath {
        QPixmap picture;
        QRect area;
        Sight sight;
        bool valid = false;
    } m_beneath;
};
