#pragma once
// The export preview of a subject's mark list: the terms to export ("All Terms" or any of them,
// at least one), the format (CSV, PDF or Excel), the first ten rows of the table as it will be
// exported, and the export button. Choosing terms drops the other terms' columns and works the
// term totals and the year average out again over the terms kept.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "models/marks/marks_export.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QHBoxLayout;

class MarksExportSheet : public QWidget {
    Q_OBJECT
public:
    MarksExportSheet(MarksExportData data, QHash<QString, QString> termNames, QWidget *parent = nullptr);

    QString format() const { return m_format; }
    QStringList selectedTerms() const;
    QList<QStringList> filteredRows() const;
    void tapAllTerms();
    void tapTerm(const QString &term);
    void setFormat(const QString &format); // "csv", "pdf" or "excel"
    void pressExport();

    QTableWidget *table() const { return m_table; }
    QLabel *countsLabel() const { return m_counts; }
    QLabel *showingLabel() const { return m_showing; }
    QPushButton *exportButton() const { return m_export; }

signals:
    // The format, every filtered row (header included) and the selected terms in their order.
    void exportRequested(const QString &format, const QList<QStringList> &rows, const QStringList &terms);

private:
    void refresh();

    MarksExportData m_data;
    QHash<QString, QString> m_names;
    QString m_format = QStringLiteral("csv");
    QStringList m_selected;
    QLabel *m_counts = nullptr;
    QLabel *m_showing = nullptr;
    QTableWidget *m_table = nullptr;
    QPushButton *m_export = nullptr;
    QPushButton *m_allTerms = nullptr;
    QHash<QString, QPushButton *> m_termChips;
    QHash<QString, QPushButton *> m_formatChips;
};
