// The one rule for addresses from outside that may be fetched (pictures, documents, update downloads).
#include <gtest/gtest.h>

#include <QUrl>

#include "core/web_address.h"

// Runs a table of addresses through two separate checks, so a plain http address on another host
// must still count as web while being refused for fetching.
TEST(WebAddress, HttpsAnywherePlainHttpOnlyOnThisMachine) {
    const struct {
        const char *address;
        bool web, fetchable;
    } cases[] = {
        {"https://school.example/doc.pdf", true, true},
        {"HTTPS://School.Example/doc.pdf", true, true},
        {"http://school.example/doc.pdf", true, false},
        {"http://127.0.0.1:8080/doc.pdf", true, true},
        {"http://127.0.0.2/doc.pdf", true, true}, // all of 127/8 is this machine
        {"http://[::1]:8080/doc.pdf", true, true},
        {"http://LocalHost/doc.pdf", true, true},
        {"http://localhost.school.example/doc.pdf", true, false},
        {"http://128.0.0.1/doc.pdf", true, false},
        {"http://10.0.0.5/doc.pdf", true, false},
        {"https:evil", false, false},
        {"http:/x", false, false},
        {"file:///etc/passwd", false, false},
        {"ftp://school.example/doc.pdf", false, false},
        {"javascript:alert(1)", false, false},
        {"", false, false},
    };
    for (const auto &c : cases) {
        // QUrl lower-cases scheme and host, and parses "https:evil" as scheme https with no host,
        // so the scheme alone cannot decide the verdict.
        const QUrl url(QString::fromUtf8(c.address));
        EXPECT_EQ(WebAddress::isWeb(url), c.web) << c.address;
        EXPECT_EQ(WebAddress::isFetchable(url), c.fetchable) << c.address;
    }
}
