#include "books_service.h"

#include <exception>

#include "core/console.h"
#include "models/record_fields.h"
#include "utils/http_service.h"
#include "utils/service_helpers.h"
#include "utils/type_util.h"

QCoro::Task<std::optional<QList<BooksModel>>> BooksService::fetchSpecificUserBooksAsync(int pageSize, int pageIndex, QString learnerId,
                                                                         QString teacherId, bool media) {
    try {
        Json params{{"pageSize", QString::number(pageSize)}, {"pageIndex", QString::number(pageIndex)}, {"search", ""},
                    {"isMedia", media ? "1" : "0"},          {"LID", learnerId},                          {"TID", teacherId}};
        CallOptions o;
        o.showLoadingIndicator = false;
        const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getSpecificUserBooks"), o);
        if (!r.delivered())
            co_return std::nullopt;
        if (r.refused())
            co_return QList<BooksModel>{};
        // Books of another shape (a text, a number, one map) are a reply that cannot be read, not "no books".
        if (!r.value.is_null() && !r.value.is_array()) {
            Console::line(QStringLiteral("❌ BooksService.fetchSpecificUserBooksAsync: the books are a ") + TypeUtil::typeName(r.value) +
                          QStringLiteral(", not a list"));
            co_return std::nullopt;
        }
        // A book that cannot be read is passed over; books none of which can be read (numbers,
        // texts) are no answer either.
        co_return ServiceHelpers::tryReadSkipping<BooksModel>(r.value, QStringLiteral("getSpecificUserBooks"));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ BooksService.fetchSpecificUserBooksAsync: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}
