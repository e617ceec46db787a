#pragma once
// A wait shown as a dialog: a spinner (and a line saying what it waits for) that a click outside
// does not close, while a read or write the page must not change under runs.
#include <QPointer>
#include <QString>
#include <QWidget>

namespace WaitDialog {
// Shows the wait, its content named `name` (its line `name` + "Text"), and returns its content;
// the pointer goes null once the wait is closed. Escape gives the wait up when `escapeCloses`.
QPointer<QWidget> show(const QString &name, const QString &waitingFor, bool escapeCloses);
// True when the wait was given up (Escape) or closed.
bool givenUp(const QPointer<QWidget> &wait);
// Closes the wait when it is still open.
void close(const QPointer<QWidget> &wait);
} // namespace WaitDialog
