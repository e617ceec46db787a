#pragma once
// A name under which bytes can be saved in a folder without replacing a different file kept
// there: "<name>" when it is free, else "<base> (2).<suffix>", "<base> (3).<suffix>", ... A name
// that already holds the same bytes is used again, so saving the same file twice adds no copy.
#include <QByteArray>
#include <QString>

namespace FreeFileName {
// The file name (not the path) in folder; empty when every candidate is taken.
QString in(const QString &folder, const QString &name, const QByteArray &bytes);
} // namespace FreeFileName
