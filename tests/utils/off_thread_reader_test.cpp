// Reading a large value on the large-reply worker and handing its result to the window's thread.
#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <stdexcept>

#include "test_util.h"
#include "utils/off_thread_reader.h"

namespace off_thread_reader_test {
// A result that counts its copies on each thread; the window's thread should make none.
struct Counted {
    static inline thread_local int copies = 0;
    Json list;
    bool onWorker = false;
    Counted() = default;
    Counted(const Counted &o) : list(o.list), onWorker(o.onWorker) { ++copies; }
    Counted(Counted &&) = default;
    Counted &operator=(const Counted &o) {
        ++copies;
        list = o.list;
        onWorker = o.onWorker;
        return *this;
    }
    Counted &operator=(Counted &&) = default;
};
Counted keep(Json &&value) {
    Counted c;
    c.list = std::move(value);
    c.onWorker = QThread::currentThread() != QCoreApplication::instance()->thread();
    return c;
}
Counted refuse(const Json &) { throw std::runtime_error("cannot read"); }
Json listOf(int n) {
    Json list = Json::array();
    for (int i = 0; i < n; ++i)
        list.push_back(Json{{"id", i}, {"name", "Item " + std::to_string(i)}});
    return list;
}
} // namespace off_thread_reader_test

// The worker's result was copied out of its future on the window's thread (a list shared with the
// future's store, a Json copied whole). It is taken out, in the order read; a short value is read
// in place; what the reader throws reaches the caller.
TEST(OffThreadReaderTest, TheResultIsTakenFromTheWorkerNotCopied) {
    using namespace off_thread_reader_test;
    for (const int n : {5000, 3}) {
        SCOPED_TRACE(n);
        const int before = Counted::copies;
        const Counted read = testutil::await(OffThreadReader::read(listOf(n), &keep));
        EXPECT_EQ(Counted::copies - before, 0) << "the result was copied on the window's thread";
        EXPECT_EQ(read.onWorker, n >= int(OffThreadReader::kLargeListItems));
        ASSERT_EQ(read.list.size(), size_t(n));
        EXPECT_EQ(read.list.back()["id"], n - 1);
    }
    EXPECT_ANY_THROW(testutil::await(OffThreadReader::read(listOf(5000), &refuse)));
}

// A list under another key of a value, or kept apart from it, was judged by hand by each service.
// The read taking the list's length judges it as the one rule does: from the threshold on, on the
// worker, the value moved there and the result taken back; below it in place. The reader may
// carry what it needs, and what it throws reaches the caller.
TEST(OffThreadReaderTest, AListsLengthDecidesWhereItsValueIsRead) {
    using namespace off_thread_reader_test;
    const size_t large = OffThreadReader::kLargeListItems;
    for (const size_t items : {size_t(0), large - 1, large, size_t(5000)}) {
        SCOPED_TRACE(items);
        Json value{{"success", true}, {"messages", listOf(int(items))}};
        const int before = Counted::copies;
        const std::string key = "messages";
        const Counted read = testutil::await(OffThreadReader::read(std::move(value), items, [key](const Json &v) {
            Json copy = v[key];
            return keep(std::move(copy));
        }));
        EXPECT_EQ(Counted::copies - before, 0) << "the result was copied on the window's thread";
        EXPECT_EQ(read.onWorker, items >= large);
        EXPECT_EQ(read.onWorker, OffThreadReader::isLarge(listOf(int(items))));
        ASSERT_EQ(read.list.size(), items);
        if (items > 0) {
            EXPECT_EQ(read.list.back()["id"], int(items) - 1);
        }
    }
    EXPECT_ANY_THROW(testutil::await(OffThreadReader::read(listOf(5000), 5000, &refuse)));
    EXPECT_ANY_THROW(testutil::await(OffThreadReader::read(listOf(3), 3, &refuse)));
}
