#include "utils/files/free_file_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace free_file_name_detail {
constexpr int kMostCopies = 999;

// Whether a file of this name may take the bytes: none is there, or it holds the same bytes.
bool usable(const QString &path, const QByteArray &bytes) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    if (!info.isFile() || info.size() != bytes.size())
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll() == bytes;
}
} // namespace free_file_name_detail

namespace FreeFileName {
QString in(const QString &folder, const QString &name, const QByteArray &bytes) {
    const QDir dir(folder);
    if (free_file_name_detail::usable(dir.filePath(name), bytes))
        return name;
    // "ReportCard_Term_2_2026.pdf" -> "ReportCard_Term_2_2026 (2).pdf"; the whole name without a suffix.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString suffix = dot > 0 ? name.mid(dot) : QString();
    for (int n = 2; n <= free_file_name_detail::kMostCopies; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(base, QString::number(n), suffix);
        if (free_file_name_detail::usable(dir.filePath(candidate), bytes))
            return candidate;
    }
    return QString();
}
} // namespace FreeFileName
