// What escapes an event's handling is stopped where the event is delivered: reported as a
// critical message, the event not handled, and the program goes on.
#include <QEvent>
#include <QObject>
#include <QStringList>
#include <gtest/gtest.h>
#include <stdexcept>

#include "guarded_application.h"

namespace guarded_application_test {
// Global because a Qt message handler is a plain function and cannot capture a test's local list.
QStringList g_critical;
void record(QtMsgType type, const QMessageLogContext &, const QString &text) {
    // Other message types are dropped, so a stray warning cannot upset the count of one checked
    // below.
    if (type == QtCriticalMsg)
        g_critical << text;
}
} // namespace guarded_application_test

TEST(GuardedApplication, WhatEscapesADeliveryIsReportedAndTheEventCountsAsNotHandled) {
    using namespace guarded_application_test;
    struct Case {
        const char *name;
        int kind; // 0 returns true, 1 throws a std::exception, 2 throws something else
        bool result;
        // Text the critical message must contain; null means that no critical message may appear.
        const char *reported;
    };
    const Case cases[] = {
        {"handled", 0, true, nullptr},
        {"a std::exception", 1, false, "No service registered: Toaster"},
        {"another type", 2, false, "an exception of unknown type"},
    };
    QObject receiver;
    receiver.setObjectName(QStringLiteral("receiver"));
    QEvent event(QEvent::Timer);
    // The handler is process-wide, so the previous one is kept and put back after the loop.
    const QtMessageHandler before = qInstallMessageHandler(record);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the third case would also hold the second case's message and fail the size
        // check.
        g_critical.clear();
        const bool result = GuardedApplication::guarded(&receiver, &event, [&c] {
            if (c.kind == 1)
                throw std::runtime_error("No service registered: Toaster");
            // An int does not derive from std::exception, so a handler for that type alone would
            // let it through.
            if (c.kind == 2)
                throw 42;
            return true;
        });
        EXPECT_EQ(result, c.result);
        if (!c.reported) {
            EXPECT_TRUE(g_critical.isEmpty());
            continue;
        }
        // Stops here when the list is empty, since the checks below read its first entry.
        ASSERT_EQ(g_critical.size(), 1);
        EXPECT_TRUE(g_critical[0].contains(QLatin1String(c.reported))) << g_critical[0].toStdString();
        EXPECT_TRUE(g_critical[0].contains(QLatin1String("QObject"))) << g_critical[0].toStdString();
        // The report must also carry the event type as a decimal number, beside the receiver's
        // class name.
        EXPECT_TRUE(g_critical[0].contains(QString::number(int(QEvent::Timer)))) << g_critical[0].toStdString();
    }
    qInstallMessageHandler(before);
}
