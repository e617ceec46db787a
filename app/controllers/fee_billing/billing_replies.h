#pragma once
// How the billing screens read a list reply of records: every item must be a map, read in
// order; the first item that is not one fails the whole list with
// FeesException("Invalid response format"), so nothing is kept from half a list.
#include <QList>

#include "core/json.h"
#include "services/fees/fees_exception.h"

namespace BillingReplies {
template <class T>
QList<T> records(const Json &list) {
    QList<T> read;
    for (const Json &item : list) {
        if (!item.is_object())
            throw FeesException(QStringLiteral("Invalid response format"));
        read << T::fromJson(item);
    }
    return read;
}
} // namespace BillingReplies
