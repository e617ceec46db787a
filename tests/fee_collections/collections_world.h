#pragma once
// The receipts-and-collections test world: a session at school 77 and helpers to script fee
// replies and read the fields a request carried before the gateway's own.
#include <QDate>
#include <QDateTime>
#include <QTest>
#include <QTime>

#include "backend_test.h"
#include "core/clock.h"
#include "sent_fields.h"

class CollectionsTest : public BackendTest {
protected:
    using Fields = testutil::Fields;

    void SetUp() override {
        BackendTest::SetUp();
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
    }

    static Json ok(Json data) { return Json{{"success", true}, {"code", 200}, {"data", std::move(data)}}; }
    static Json refusal(const char *desc) {
        return Json{{"success", false}, {"code", 400}, {"desc", desc}, {"data", Json::array()}};
    }
    static void setToday(int y, int m, int d) { Clock::setManual(QDateTime(QDate(y, m, d), QTime(12, 0), Qt::LocalTime)); }

    // The fields the page and its service put in, before the gateway's own ("path" first of those).
    Fields ownFields(const QString &action) const { return testutil::ownFields(backend.last(action)); }
};
