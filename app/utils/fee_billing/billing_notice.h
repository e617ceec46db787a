#pragma once
// The billing pages' notice: a bar at the bottom of the window, 16 from its edges, for 3 seconds,
// titled "Success" (dark green on light green) or "Error" (dark red on light red) over the message.
// Drawn by the installed toaster, so code without a window can post it.
#include <QString>

namespace BillingNotice {
void show(const QString &message, bool isError);
// The session a write is sent in (the gateway's token; empty when signed out), and whether what
// became of a write sent in it is still to be said once its page has been closed: not when the
// session has ended meanwhile.
QString session();
bool stillToSay(const QString &sentIn);
} // namespace BillingNotice
