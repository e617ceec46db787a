#pragma once
// The billing pages' notice: a bar at the bottom of the window, 16 from its edges, for 3 seconds,
// titled "Success" (dark green on light green) or "Error" (dark red on light red) over the message.
// Drawn by the installed toaster, so code without a window can post it.
#include <QString>

namespace BillingNotice {
void show(const QString &message, bool isError);
} // namespace BillingNotice
