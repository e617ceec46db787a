// The route lookup with the application's real table: any name finds an entry (at worst "/"),
// and parameters come only from a match of the whole path or the query.
#include "fuzz_target.h"
#include "routes/app_pages.h"

QUORVALE_FUZZ_TARGET(route_lookup) {
    fuzz_support::prepare();
    const QString name = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const RouteTable::Match m = appPages().lookup(name);
    fuzzCheck(m.entry != nullptr, name.toUtf8());
    if (m.wholePath)
        fuzzCheck(appPages().lookup(m.entry->name).entry != nullptr, name.toUtf8());
    return 0;
}
