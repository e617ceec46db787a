#pragma once
// Small drawing pieces the payment pages share: badges, cards, labelled icons, the kit button
// with its accessible name, the refresh button with F5, the progress dialog of a running request, the result notices and the
// "dd MMM yyyy" date form.
#include <QColor>
#include <QDate>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "utils/money/money.h"

class QFrame;
class QLabel;
class QWidget;
class KButton;

namespace PaymentUi {
// A plain-text label: names and messages from records are shown as written, never read as markup.
QLabel *text(const QString &s, int px, const QColor &color, int weight = 400);
// The same on one line, cut with an ellipsis only where its room ends (whole in its tool tip).
QLabel *oneLine(const QString &s, int px, const QColor &color, int weight = 400);
// White text on a rounded coloured box.
QLabel *badge(const QString &s, const QColor &background, const QString &objectName = {}, const QColor &foreground = Qt::white);
// A white card with rounded corners and a light border.
QFrame *card(const QColor &background = Qt::white, const QColor &border = QColor(0xE0, 0xE0, 0xE0));
// An icon (by Material name) in the colour, then the text (on one line cut where its room ends
// when `cutToFit`).
QWidget *iconLine(const char *icon, const QString &s, const QColor &color, QLabel **textLabel = nullptr, bool cutToFit = false);
QLabel *icon(const char *name, int px, const QColor &color);
KButton *button(const QString &label, const char *icon, const QColor &color, const QString &objectName, std::function<void()> onTap);
// Pull-to-refresh on a desktop: a blue "Refresh" button, and F5 anywhere inside `scope`; both
// call `reload`.
KButton *refreshButton(QWidget *scope, const QString &objectName, std::function<void()> reload);

// A modal progress dialog a click beside it does not close; closeProgress closes it (nothing when
// gone). With what it waits for, it is the wait for a write: it says so and stays, since giving it
// up would not stop the write. Without, it is the wait for a read: Escape gives it up, and
// progressGivenUp then tells the caller to drop the answer.
QPointer<QWidget> showProgress(const QString &waitingFor = {});
bool progressGivenUp(const QPointer<QWidget> &dialog);
void closeProgress(const QPointer<QWidget> &dialog);
// A titled notice at the bottom, the payment notices' bar: green for success, red otherwise.
void notice(const QString &title, const QString &message, bool success, int durationMs);

// A calendar dialog offering first..last and starting at initial; nothing when cancelled.
QCoro::Task<std::optional<QDate>> pickDate(QDate first, QDate initial, QDate last);
using DatePicker = std::function<QCoro::Task<std::optional<QDate>>(QDate first, QDate initial, QDate last)>;
// Replaces the dialog (tests answer with a date of their own); null restores it.
void setDatePicker(DatePicker picker);

// "05 Mar 2025" for a date or date-time text; anything else unchanged.
QString formatDate(const QString &s);
// A record's amount as the payment pages show it: null is 0; none (shown as "—", never R 0.00)
// for one that is there and does not read or is too large to hold.
std::optional<Money> shownAmount(const Json &value);
} // namespace PaymentUi
