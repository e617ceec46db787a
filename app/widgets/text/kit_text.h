#pragma once
// Record text (names, titles, notes, messages) shown as written. A label left to decide its format,
// and every tool tip, reads text that looks like markup as rich text: tags vanish or load files.
#include <QString>
#include <QStringList>

class QColor;
class QFont;
class QLabel;
class QLineEdit;
class QListView;
class QWidget;

namespace KitText {
// A label that shows `text` as plain text; word-wrapped, it also breaks a word longer than its line.
QLabel *plainLabel(const QString &text, QWidget *parent = nullptr);
// The same, word-wrapped, in a point size and weight (a QFont weight) and coloured through its
// palette. (SettingsUi::label is the pixel-size form coloured by a style sheet.)
QLabel *styledLabel(const QString &text, int pointSize, const QColor &color, int weight = 400, QWidget *parent = nullptr);
// `text` with break opportunities (zero-width spaces) between the characters of a word too long for
// a narrow line, so a word-wrapped label holding it never widens its page past the window; a text
// without such a word comes back unchanged.
QString breakable(const QString &text);
// `text` without the break opportunities `breakable` puts in: what is copied or read out.
QString withoutBreaks(const QString &text);
// Shows record text in `label` for the user to select and copy: plain and word-wrapped, a word too
// long for a line broken for display as by `breakable` (a selectable label lays its text out
// itself, so one long word held it and its page wider than the window), and copied as written
// (copyAsWritten). Selectable with the mouse unless the label's flags already say how; selectable
// from the keyboard too, an arrow moves the cursor one letter as shown, over the hidden breaks.
void setSelectableText(QLabel *label, const QString &text);
// What is copied from a selectable label showing `breakable` text (Ctrl+C, its menu's Copy, the
// mouse's selection on desktops that keep one) is the text as written, without the breaks.
void copyAsWritten(QLabel *label);
// Record text for a rich-text label: escaped, and broken like `breakable`. A rich-text label
// breaks only where its text allows, so one long word in a name or place held the page wide.
QString breakableHtml(const QString &text);
// The tool tip that shows `text` literally: unchanged when it would read as plain text anyway, else
// escaped (line breaks kept). Item models of the data layer call Formatters::plainToolTip, the same rule.
QString plainToolTip(const QString &text);
void setPlainToolTip(QWidget *w, const QString &text);
// `text` broken into the lines that fit `width` in `font` (at word boundaries, a word too long for
// a line where it no longer fits), at most `maxLines`, the last taking the rest cut with an ellipsis.
QStringList linesWithin(const QString &text, const QFont &font, int width, int maxLines);
// The drawing flag (for QPainter::drawText) that lays `text` out in its own direction: a widget's
// painter lays text out left to right, so a name written right to left (Hebrew, Arabic) would start
// at the left, a bracket or full stop at its end on the wrong side. Qt::TextForceRightToLeft for
// such a text (which also puts an Qt::AlignLeft text at the right of its box), else none.
int ownDirection(const QString &text);
// `text` on one line: line breaks at its ends dropped, a run of them inside made one space.
QString oneLine(const QString &text);
// A field label's text as it reads: written with shortcut marks, "&&" shows one '&', a lone '&' none.
QString withoutShortcutMarks(const QString &text);
// Keeps a one-line field on one line, however text comes in (typed, pasted, dropped, set): a line
// edit keeps a pasted line break in its text, unseen, so a cell copied from a spreadsheet with its
// line end went on as "name@school.org\n". The field is cleaned before it tells of the edit.
void keepOneLine(QLineEdit *edit);
// A list's rows go on over lines at the list's width: a long entry (a scheme's full name, an
// address) ran past the list's right edge, to be read only by scrolling sideways.
void wrapRows(QListView *list);
} // namespace KitText
