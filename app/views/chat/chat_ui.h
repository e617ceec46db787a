#pragma once
// Small shared parts of the chat screens: the titled snack bars, colours, icon buttons, labels
// and the centred states (spinner, empty state).
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <memory>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QProgressBar;
class QToolButton;
class QWidget;

namespace ChatUi {
inline const QColor blue = QColor::fromRgba(0xFF3279B6);
inline const QColor red = QColor::fromRgba(0xFFA51A10);
inline const QColor green = QColor::fromRgba(0xFF5CB75C);
inline const QColor orange = QColor::fromRgba(0xFFEEAD4D);
inline const QColor purple = QColor::fromRgba(0xFF9C27B0);
// Secondary text (times, sizes, captions): reads at 4.5:1 or better on white and the light greys.
inline const QColor grey = QColor::fromRgba(0xFF555555);
inline const QColor lightGrey = QColor::fromRgba(0xFFEEEEEE);
// A warning's words beside an orange icon: orange itself reads at under 2:1 on white.
inline const QColor noteText = QColor::fromRgba(0xFF8A5300);
// The fill under a pill's white words: the colour itself, or its hue darkened until white reads
// at 4.5:1 on it (white reads at under 2:1 on the amber, 2.5:1 on the green). A see-through fill
// is kept as it is.
QColor pillFill(const QColor &color);

enum class Tone { Error, Success, Notice, Info };
QColor toneColor(Tone tone);
// A bold title over a message in white, 3 s, at the bottom of the window (or the top).
void snack(Tone tone, const QString &title, const QString &message, bool top = false, int durationMs = 3000);
// A write kept offline: "Saved offline" over `what` ("The approval") and what it does once back
// online (`then`, "will be sent" unless given).
void savedOffline(const QString &what, const QString &then = QStringLiteral("will be sent"));
// The line on an item whose decision is kept offline ("waitingToSend"): its decision buttons stay
// off until the list is read again, so the same item is not decided twice.
QLabel *waitingToSend();

// The band over a list shown from what is saved on this computer because its newest read got no
// answer (hidden until the list is such a copy).
QLabel *savedCopyNotice(const QString &objectName, const QString &text);

// An icon button named for assistive technology, with a tool tip.
QToolButton *iconButton(char16_t icon, const QString &name, const QColor &color, std::function<void()> onPress,
                        QWidget *parent = nullptr, int size = 24);
// The face the chat lists paint their words in: `pixelSize` pixels, a CSS-like weight (400, 700),
// italic when asked.
QFont font(int pixelSize, int weight = 400, bool italic = false);
// A plain-text label: names and messages from records are shown as written, never read as markup.
QLabel *label(const QString &text, int pixelSize, const QColor &color, int weight = 400, QWidget *parent = nullptr);
// A text with break opportunities (zero-width spaces) between the characters of words too long for
// a line, so that a word-wrapped label holding it never widens its page past the window; texts
// without such words come back unchanged.
QString breakable(const QString &text);
// A plain-text label of several lines whose long words break rather than widen the page; read by
// its text as written.
QLabel *wrapping(const QString &text, int pixelSize, const QColor &color, int weight = 400, QWidget *parent = nullptr);
// Makes a wrapping label's text selectable; what is copied from it (Ctrl+C, its menu's Copy, the
// mouse's selection) is the text as written, without the break opportunities `breakable` put in.
void selectable(QLabel *wrappingLabel);
// The text without the break opportunities `breakable` put in.
QString withoutBreaks(QString text);
// A plain-text label on one line that a narrow window cuts with an ellipsis rather than being
// widened by it; read by its whole text.
class OneLineLabel : public QLabel {
public:
    explicit OneLineLabel(QWidget *parent = nullptr);
    void setFullText(const QString &text);
    QString fullText() const { return m_full; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void elide();
    QString m_full;
};
OneLineLabel *oneLine(const QString &text, int pixelSize, const QColor &color, int weight = 400, QWidget *parent = nullptr);
// A centred spinner in the app's blue, read as "Loading".
QWidget *spinner(QWidget *parent = nullptr);
// The spinner's bar alone (160 by 6), read as "Loading".
QProgressBar *busyBar(QWidget *parent = nullptr);
// A centred large icon, a heading and an optional line under it.
QWidget *emptyState(char16_t icon, const QColor &iconColor, const QString &heading, const QString &line,
                    QWidget *parent = nullptr);
// "99+" from 100.
QString badgeCount(int count);
// A button of a chat dialog: pressing it closes the dialog with its index unless `accept`
// answers false (the dialog then stays open).
struct DialogButton {
    QString label;
    QColor color;
    std::function<bool()> accept;
    QString objectName;
};
// A dialog with a bold title (after an icon in its colour, when given), the content and a row of
// buttons; the index of the button that closed it, none when it was dismissed.
QCoro::Task<std::optional<int>> ask(QString title, QList<QWidget *> content, QList<DialogButton> buttons,
                                    bool dismissible = true, char16_t titleIcon = 0, QColor titleIconColor = QColor());

// The modal centred spinner a tap outside does not close. open() is the wait for a write: it
// says what it waits for and stays, since giving it up would not stop the write. openForRead() is
// the wait for a read: Escape gives it up, and givenUp() then tells the caller to drop the answer.
class BusyIndicator {
public:
    void open(const QString &waitingFor);
    void openForRead();
    void close();
    bool isOpen() const { return !m_content.isNull(); }
    bool givenUp() const { return m_ended && *m_ended; }

private:
    void show(const QString &waitingFor, bool escapable);
    QPointer<QWidget> m_content;
    std::shared_ptr<const bool> m_ended; // set once the dialog has gone, by whatever closed it
};

// What a button on a message's card is said after: its sender and the message's first words
// ("Pieter: Can we move the test to…"), so a card's "Approve" is told from the next card's.
QString aboutMessage(const QString &sender, const QString &text);

// A rounded pill with white bold text (and an optional icon before it).
QWidget *pill(const QString &text, const QColor &color, char16_t icon = 0, QWidget *parent = nullptr);
} // namespace ChatUi
