/*
 * Formats the critical message for what guarded() caught, with a fallback for each null argument.
 */
#include "guarded_application.h"

#include <QEvent>

void GuardedApplication::reportEscaped(const QObject *receiver, const QEvent *event, const char *what) {
    const char *type = receiver ? receiver->metaObject()->className() : "no receiver";
    // A null event gives -1, as 0 is QEvent::None.
    const int kind = event ? int(event->type()) : -1;
    qCritical("An error escaped the handling of event %d for %s and was stopped there: %s", kind, type,
              what ? what : "an exception of unknown type");
}
