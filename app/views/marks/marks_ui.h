#pragma once
// Small drawing helpers shared by the marks pages: record text in labels styled by a style sheet,
// and colours written for one.
#include <QString>

class QColor;
class QLabel;
class QWidget;

namespace MarksUi {
// `text` shown as plain text (a name that looks like markup stays as written), styled by `style`,
// with the object name `name` when one is given.
QLabel *label(const QString &text, const QString &style, const char *name = nullptr);
// The same, word-wrapped: a long word of a record (a name, a subject, a criterion) breaks at the
// line's end.
QLabel *wrapLabel(const QString &text, const QString &style, const char *name = nullptr);
// A sentence across the body, centred. Word-wrapped labels placed by the layout's own centring get
// the height of one line for the width of two, and the second line is cut.
QLabel *centred(QLabel *l);
// A light-blue note across the page: an information icon and `text`, word-wrapped. The note is
// named `name`, its text `name` followed by "Text".
QWidget *infoBanner(const QString &text, const char *name);
// A colour as a style sheet writes it: "#rrggbb".
QString hex(const QColor &c);
} // namespace MarksUi
