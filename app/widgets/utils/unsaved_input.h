#pragma once
// Input a page, dialog or sheet alone holds (a note being written, marks typed and not saved, a
// form filled in): closing the window asks before it goes with the page, as the page's Back does,
// and a dialog or sheet holding such input asks before Escape, a click outside or its close icon
// throws it away ("Discard changes?": Keep Editing goes back to the form).
#include <QList>
#include <functional>

class QObject;
class QWidget;

namespace UnsavedInput {
// `page` holds unsaved input while `has()` is true; forgotten when `page` is destroyed. A dialog's
// or sheet's content (or a widget inside it) watched here is asked about before it is dismissed.
void watch(QObject *page, std::function<bool()> has);
// watch() for a form's own fields: `form` holds unsaved input while one of `fields` (line and
// text edits, combo boxes, checkable buttons, or a widget holding a line or text edit, as the
// kit's text fields do) differs from what it held at this call, and
// `settled()` (when given: saved, or its save on its way) is false.
void watchFields(QWidget *form, const QList<QWidget *> &fields, std::function<bool()> settled = {});
// True while a watched page holds unsaved input.
bool any();
// True while `within`, or a watched object inside it, holds unsaved input.
bool holds(const QObject *within);
// The navigator's dismiss guard: true when `content` may go at once; otherwise it asks first and
// closes the content itself on "Discard Changes".
bool mayDismiss(QWidget *content);
} // namespace UnsavedInput
