#include "utils/service_helpers.h"

void ServiceHelpers::logListHandlerError(const QString &label, const QString &error) {
    Console::line(QStringLiteral("ServiceHelpers.listHandler error in ") + label + QStringLiteral(": ") + error);
}
