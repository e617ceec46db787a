#include "books_service.h"

#include <exception>

#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "models/record_fields.h"
#include "services/learners/school_directory.h"
#include "utils/data_cache_manager.h"
#include "utils/http_service.h"
#include "utils/service_helpers.h"
#include "utils/type_util.h"

namespace books_service_detail {
constexpr int kUserBooksTtlMinutes = 60;

// One page as read: none when no answer came or it could not be read; `refused` when the backend
// turned the request down (no books to show, but nothing to keep for offline use either).
struct Read {
    std::optional<QList<BooksModel>> books;
    bool refused = false;
};

QCoro::Task<Read> readUserBooks(int pageSize, int pageIndex, QString learnerId, QString teacherId, bool media) {
    try {
        Json params{{"pageSize", QString::number(pageSize)}, {"pageIndex", QString::number(pageIndex)}, {"search", ""},
                    {"isMedia", media ? "1" : "0"},          {"LID", learnerId},                          {"TID", teacherId}};
        CallOptions o;
        o.showLoadingIndicator = false;
        const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getSpecificUserBooks"), o);
        // No reply, a body that is not JSON (a proxy's page) or a map with neither "success" nor the
        // books says nothing of them; the backend's own refusal says there are none.
        if (!ServiceHelpers::noneListAnswered(r))
            co_return Read{};
        if (r.refused())
            co_return Read{QList<BooksModel>{}, true};
        // Books of another shape (a text, a number, one map) are a reply that cannot be read, not "no books".
        if (!r.value.is_null() && !r.value.is_array()) {
            Console::line(QStringLiteral("❌ BooksService.fetchSpecificUserBooksAsync: the books are a ") + TypeUtil::typeName(r.value) +
                          QStringLiteral(", not a list"));
            co_return Read{};
        }
        // A book that cannot be read is passed over; books none of which can be read (numbers,
        // texts) are no answer either.
        co_return Read{ServiceHelpers::tryReadSkipping<BooksModel>(r.value, QStringLiteral("getSpecificUserBooks"))};
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ BooksService.fetchSpecificUserBooksAsync: ") + QString::fromUtf8(e.what()));
    }
    co_return Read{};
}
} // namespace books_service_detail

QCoro::Task<std::optional<QList<BooksModel>>> BooksService::fetchSpecificUserBooksAsync(int pageSize, int pageIndex, QString learnerId,
                                                                         QString teacherId, bool media) {
    books_service_detail::Read read = co_await books_service_detail::readUserBooks(pageSize, pageIndex, learnerId, teacherId, media);
    co_return std::move(read.books);
}

QString BooksService::userBooksCacheKey(const QString &sid, const QString &learnerId, const QString &teacherId, bool media,
                                        int pageIndex) {
    const QString person = !learnerId.isEmpty() ? QStringLiteral("L") + learnerId : QStringLiteral("T") + teacherId;
    return QStringLiteral("user_books_") + sid + QLatin1Char('_') + person + QLatin1Char('_') +
           (media ? QStringLiteral("media") : QStringLiteral("books")) + QStringLiteral("_page") + QString::number(pageIndex);
}

QCoro::Task<HeldBooks> BooksService::fetchSpecificUserBooksKept(int pageSize, int pageIndex, QString learnerId, QString teacherId,
                                                                bool media) {
    // Whose read it is, taken before it goes out: an answer that comes after a switch is kept
    // under the school and user it was asked for.
    const QString sid = SchoolDirectory::selectedSid();
    const QString userId = UserController::signedInId();
    const QString key = userBooksCacheKey(sid, learnerId, teacherId, media, pageIndex);
    books_service_detail::Read read = co_await books_service_detail::readUserBooks(pageSize, pageIndex, learnerId, teacherId, media);
    if (read.books) {
        if (!read.refused && SchoolDirectory::isSchoolSelected(sid) && !userId.isEmpty())
            fireAndForget(DataCacheManager::cacheData(writeList(*read.books), key, sid, books_service_detail::kUserBooksTtlMinutes, userId),
                          QStringLiteral("books offline copy"));
        co_return HeldBooks{std::move(read.books), std::nullopt};
    }
    std::optional<CachedDataResult> cached = DataCacheManager::getCachedData(key);
    // Another user's copy (a teacher's, read on this computer before) is not this user's to see.
    if (!cached || userId.isEmpty() || cached->userId != userId || !cached->data.is_array())
        co_return HeldBooks{};
    std::optional<QList<BooksModel>> books = ServiceHelpers::tryReadSkipping<BooksModel>(cached->data, QStringLiteral("user books cache"));
    if (!books)
        co_return HeldBooks{};
    // Always said, also for a young copy: the list shown was not just read.
    std::optional<QString> notice = cached->stalenessWarning();
    if (!notice) {
        const QString age = cached->ageMinutes < 1 ? QStringLiteral("just now") : cached->ageString();
        notice = QStringLiteral("The books issued could not be refreshed (cached ") + age + QLatin1Char(')');
    }
    Console::line(QStringLiteral("✅ Loaded ") + QString::number(books->size()) + QStringLiteral(" user books from cache (") +
                  cached->ageString() + QLatin1Char(')'));
    co_return HeldBooks{std::move(books), std::move(notice)};
}
