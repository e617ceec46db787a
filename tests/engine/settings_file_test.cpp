/*
 * Each case writes one text to the path the settings are read from, reloads, and checks both the
 * values handed out and the console lines. The loaded settings outlive a case, so every case
 * reloads after writing, and the end of the test removes the file and reloads once more.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "core/console.h"
#include "core/settings.h"

// The deployer's settings file as it may be found: what cannot be taken from it is said, and the
// built-in value is used for it.
TEST(SettingsFile, WhatCannotBeReadIsSaidAndTheBuiltInValueUsed) {
    const QString path = Settings::filePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    // The test overwrites this path and later deletes it, so it stops here if a file is already
    // there.
    ASSERT_FALSE(QFile::exists(path)) << "the test home holds a settings file";
    const struct {
        const char *label;
        QByteArray text;
        const char *said; // empty: nothing said
        // What get() must return for the three keys; "built-in" is the fallback the test passes
        // in, so it marks a value not taken from the file. The number 900 comes back as the text
        // "900".
        const char *email, *probe, *site;
    } cases[] = {
        {"cut short", R"({"support_email": "help@school.example", "public_w)", "is not a JSON object of settings (not JSON",
         "built-in", "built-in", "built-in"},
        {"a list", R"(["support_email", "help@school.example"])", "is not a JSON object of settings (a JSON array)",
         "built-in", "built-in", "built-in"},
        {"a key of another kind", R"({"support_email": {"address": "help@school.example"}, "remembered_host_probe_ms": 900,
          "public_website": "https://school.example"})",
         "\"support_email\" is a JSON object, not a text; its built-in value is used", "built-in", "900", "https://school.example"},
        {"empty", "", "", "built-in", "built-in", "built-in"},
        {"whole", R"({"support_email": "help@school.example"})", "", "help@school.example", "built-in", "built-in"},
    };
    for (const auto &c : cases) {
        {
            // The inner scope closes the file, which flushes it before the reload reads it.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << c.label;
            f.write(c.text);
        }
        // Made before the reload to catch its lines, and anew for each case so that earlier lines
        // do not count.
        Console::Capture capture;
        Settings::reload();
        EXPECT_EQ(Settings::get("support_email", "built-in"), c.email) << c.label;
        EXPECT_EQ(Settings::get("remembered_host_probe_ms", "built-in"), c.probe) << c.label;
        EXPECT_EQ(Settings::get("public_website", "built-in"), c.site) << c.label;
        if (*c.said) {
            EXPECT_TRUE(capture.contains(c.said)) << c.label << ": " << capture.lines().join('\n').toStdString();
            EXPECT_TRUE(capture.contains(path)) << c.label;
        } else {
            EXPECT_TRUE(capture.lines().isEmpty()) << c.label << ": " << capture.lines().join('\n').toStdString();
        }
    }
    QFile::remove(path);
    // Without this, the last case's address would stay loaded for later tests in the same process.
    Settings::reload();
}
