#pragma once
// What every step screen of the accounting setup wizard shares: the step contract (the setup
// controller, the validity callback and, for the review, the jump to a step), a scrolling column
// at most 600 wide and centred, and the small boxes, cards and chips the steps are drawn with.
#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "controllers/accounting/accounting_setup_controller.h"
#include "utils/money/money.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

class SetupStep : public QWidget {
    Q_OBJECT
public:
    SetupStep(AccountingSetupController *controller, std::function<void(bool)> onValidationChanged,
              QWidget *parent = nullptr);

protected:
    // The step's column; its content goes here, top to bottom.
    QVBoxLayout *column() const { return m_column; }
    // Reports validity to the wizard.
    void report(bool valid);
    // Reports "valid" after the first frame (every step's start), then runs `then` when given.
    void reportValidAfterFirstFrame(std::function<void()> then = {});

    QPointer<AccountingSetupController> m_c;

private:
    std::function<void(bool)> m_onValidationChanged;
    QVBoxLayout *m_column = nullptr;
};

namespace SetupUi {
inline constexpr quint32 kLightBlue = 0xFFE3F2FD;
inline constexpr quint32 kLightOrange = 0xFFFFF3E0;
inline constexpr quint32 kLightGreen = 0xFFE8F5E9;
inline constexpr quint32 kLightGrey = 0xFFF5F5F5;
inline constexpr quint32 kDarkGreen = 0xFF2E7D32;
inline constexpr quint32 kPurple = 0xFF9C27B0;
inline constexpr quint32 kTeal = 0xFF009688;
// Reads on white and on the steps' light grey boxes (#F5F5F5) at over 4.5:1.
inline constexpr quint32 kTextGrey = 0xFF666666;
// A step save or the completion went out and no reply came: it may have been done, so the
// wizard stays where it is and says to check rather than "Failed", which invites a second send.
inline constexpr const char *kStepNoReply =
    "No reply came in time: this step may have been saved. Please check it before saving it again.";
inline constexpr const char *kCompleteNoReply = "No reply came in time: the setup may have been completed. Please check "
                                                "the accounting dashboard before completing it again.";

// A tinted box with an icon and a text (word-wrapped).
QWidget *notice(const QString &text, quint32 background, quint32 accent, char16_t icon, const QString &objectName = {});
// A tinted box with an icon, a bold title and lines below it.
QWidget *titledBox(const QString &title, const QStringList &lines, quint32 background, quint32 accent, char16_t icon,
                   const QString &objectName = {});
// A white card with a bold title (18) above its content.
QWidget *section(const QString &title, QWidget *content, const QString &objectName = {});
// A thin grey rule between the rows of a card.
QWidget *divider(const QString &objectName = {});
// A grey explanatory line.
QLabel *grey(const QString &text, qreal size = 13);
// A chip pressed with the mouse, Enter or Space; with an icon (a code point) before its text.
QPushButton *chip(const QString &text, std::function<void()> onPress, const QString &objectName = {},
                  bool selected = false, quint32 color = 0xFF3279B6, char16_t icon = 0);
// Takes a rebuilt part out of the screen at once (hidden, out of the widget tree) and deletes it
// later, so nothing finds or draws the old part meanwhile. Null does nothing.
void discard(QWidget *widget);
// A column widget with no margins.
QWidget *stack(QList<QWidget *> children, int spacing = 8);
QWidget *row(QList<QWidget *> children, int spacing = 8);
// One choice of a list of radio cards: the radio (named radioName, read as `title`) runs onChoose
// when clicked, and so does a click anywhere on the card; the icon is in `color` when chosen and grey otherwise; the card (named cardName)
// is outlined in `color` when chosen.
struct Choice {
    QString radioName;
    QString cardName;
    QString title;
    char16_t icon = 0;
    int iconSize = 24;
    QColor color;
    bool selected = false;
    QWidget *texts = nullptr;
    std::function<void()> onChoose;
};
// Adds the choice's card to `into`; its radio takes the focus back when it had it before the
// list was rebuilt (focusedName).
void addChoice(QVBoxLayout *into, const Choice &choice, const QString &focusedName);
// An amount with two decimals, no thousands separator, a minus sign when negative ("-150.00").
QString twoDecimals(Money amount);
// A figure in rand as the steps show it ("R 150.00"), the "R" held to the number by a no-break
// space so that a wrapping line never leaves it on a line of its own.
QString money(const QString &figure);
QString money(Money amount);
// The amount of a list entry's key (null or unreadable: 0); none when it is too large to hold.
std::optional<Money> amountOf(const Json &entry, const char *key);
// That amount as money(); a dash when it is too large to hold (R 0.00 would pass for none).
QString amountText(const Json &entry, const char *key);
// The sum of `key` over the entries `counts` keeps, as money(); a dash when an amount is too large
// to hold or the amounts add up past what an amount holds.
QString totalText(const Json &entries, const char *key, bool (*counts)(const Json &) = nullptr);
// A flag as the accounting replies send it: true, 1 or "1".
bool isSet(const Json &value);
// The text of a record's key as the steps show it: "" when the key is absent or null.
QString textOf(const Json &record, const char *key);
} // namespace SetupUi
