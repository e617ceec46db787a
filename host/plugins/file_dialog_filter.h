#pragma once
// The file dialogs' name filter for a list of extensions (without dots): "*.pdf *.docx"; none for
// an empty list.
#include <QFileDialog>
#include <QStringList>

inline void filterByExtensions(QFileDialog *dialog, const QStringList &extensions) {
    if (extensions.isEmpty())
        return;
    QStringList patterns;
    for (const auto &ext : extensions)
        patterns << QStringLiteral("*.") + ext;
    dialog->setNameFilter(patterns.join(QLatin1Char(' ')));
}
