/*
 * Builds a hidden label that follows a shared flag through its change signal.
 */
#include "views/activities/search_failed_line.h"

#include <QLabel>

QLabel *ActivitySearch::failedLine(Rx<bool> &failed, const QString &text, const QString &objectName, QWidget *owner) {
    auto *line = new QLabel(text, owner);
    line->setObjectName(objectName);
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    line->setStyleSheet(QStringLiteral("color: #C62828;"));
    failed.set(false);
    line->setVisible(false);
    // With the line as context, the connection ends when the label is deleted.
    QObject::connect(&failed, &Notifier::changed, line, [line, &failed] { line->setVisible(failed.get()); });
    return line;
}
