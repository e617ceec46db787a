#pragma once
// The frame the three financial reports share: a filter card with date fields and "Generate",
// then the empty state until the first Generate, a spinner while one runs, and the report after
// (a Generate that fails shows the empty state with the failure, never the last figures);
// once generated the frame carries "Export", which only says it is coming. The figures are the
// backend's, through AccountingReportsController.
#include <QDate>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/json.h"

class AccountingReportsController;
class KFloatingActionButton;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTableView;
class QVBoxLayout;

class ReportPage : public QWidget {
    Q_OBJECT
public:
    bool isGenerating() const { return m_generating; }
    bool isGenerated() const { return m_generated; }
    QCoro::Task<> generate();
    QWidget *report() const { return m_report; }

protected:
    struct Empty {
        char16_t icon;
        QString title;
        QString hint;
    };
    ReportPage(const QString &objectName, const QString &title, const Empty &empty, QWidget *parent);
    // The filter card's row; pages add their fields, then call finishFilters().
    QHBoxLayout *filterRow() const { return m_filterRow; }
    void finishFilters();
    // A date field whose picker offers first..last and that sets the date it shows.
    QPushButton *dateField(const QString &label, const QString &name, QDate *date, QDate first, QDate last);
    // Whether the report came; the figures are then those of the dates as they were asked for.
    virtual QCoro::Task<bool> load(AccountingReportsController &c) = 0;
    // The arguments load() asks with now, and those of the figures the controller holds: another
    // page of the same report may have read other dates into the fields since.
    virtual QStringList askedFor() const = 0;
    virtual QStringList heldFor(const AccountingReportsController &c) const = 0;
    // What the date field that shows `field` held when the figures on screen were asked for: the
    // header and the drill-downs name the period of the figures, not a date picked since.
    QDate generatedDate(const QDate &field) const;
    // Rebuilds the report's content into layout (cleared before).
    virtual void buildReport(QVBoxLayout *layout, const AccountingReportsController &c) = 0;
    void rebuild();
    void refreshDates();
    AccountingReportsController *controller() const;

    // A table of report lines (no inner scrolling: as tall as its rows); the caller gives it the
    // name a screen reader says.
    static QTableView *linesTable(const QString &name);
    static void fitHeight(QTableView *table);
    // A small card: grey label over a bold value in its colour.
    static QWidget *figure(const QString &label, const QString &value, const QColor &color, const QString &name);
    // A drill-down into the general ledger for an account of a report over the given dates.
    static void openLedger(const Json &row, const QDate &from, const QDate &to);

    static QString day(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }
    static QString shown(const QDate &d);

private:
    void schoolChanged();

    QPointer<AccountingReportsController> m_controller;
    quint64 m_forgets = 0;    // the controller's schoolForgets() the figures on show belong to
    quint64 m_generation = 0; // Generates started, and school changes, so far
    bool m_generating = false, m_generated = false;
    QList<QDate> m_generatedDates; // one per date field, at the last Generate that came
    QStringList m_generatedFor;    // askedFor() at the last Generate that came
    QLabel *m_failure = nullptr;
    QHBoxLayout *m_filterRow = nullptr;
    QPushButton *m_generate = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_report = nullptr;
    QVBoxLayout *m_reportLayout = nullptr;
    KFloatingActionButton *m_export = nullptr;
    QList<std::pair<QPushButton *, QDate *>> m_dates;
};
