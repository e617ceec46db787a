#pragma once
// Tests of the key-value store look at its file the way another program would: through a
// connection of their own, not through the store.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <sqlite3.h>
#include <utility>
#include <vector>

#include "core/json.h"
#include "stores/kv_store.h"

namespace kvtest {
using Rows = std::vector<std::pair<QString, QByteArray>>;

// Every stored row in stored order (nothing when the file cannot be read).
inline Rows storedRows(const QString &path) {
    Rows rows;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT key, value FROM kv ORDER BY ord", -1, &s, nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW)
                rows.emplace_back(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0))),
                                  QByteArray(static_cast<const char *>(sqlite3_column_blob(s, 1)), sqlite3_column_bytes(s, 1)));
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return rows;
}

// The stored rows as one JSON object text, {"key":value,...}, as the values lie on disk.
inline QByteArray storedText(KvStore &kv) {
    kv.flush();
    QByteArray out = "{";
    for (const auto &[key, value] : storedRows(kv.filePath())) {
        if (out.size() > 1)
            out += ',';
        out += dumpJson(Json(key)) + ':' + value;
    }
    return out + '}';
}

// Replaces the stored rows with the members of a JSON object text (as a previous run left
// them) and reads them back into the store.
inline bool writeStored(KvStore &kv, const QByteArray &objectText) {
    kv.flush();
    auto parsed = tryParseJson(objectText);
    if (!parsed || !parsed->is_object())
        return false;
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(kv.filePath()).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, "BEGIN; DELETE FROM kv;", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (auto it = parsed->begin(); ok && it != parsed->end(); ++it) {
        sqlite3_stmt *s = nullptr;
        const QByteArray value = dumpJson(it.value());
        ok = sqlite3_prepare_v2(db, "INSERT INTO kv(key, value) VALUES(?1, ?2)", -1, &s, nullptr) == SQLITE_OK;
        if (ok) {
            sqlite3_bind_text(s, 1, it.key().data(), int(it.key().size()), SQLITE_TRANSIENT);
            sqlite3_bind_blob(s, 2, value.constData(), int(value.size()), SQLITE_TRANSIENT);
            ok = sqlite3_step(s) == SQLITE_DONE;
        }
        sqlite3_finalize(s);
    }
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    kv.reload();
    return ok;
}
} // namespace kvtest
