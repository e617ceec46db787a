#pragma once
// "Payment Reports" (route "/fees_admin_reports"): one of three fee reports for the last 30
// days, shown as cards, and its CSV text saved where the user chooses ("Export to Excel").
#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/json.h"

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class KButton;
class FeeCardList;
struct FeeCard;

class FeesAdminReports : public QWidget {
    Q_OBJECT
public:
    explicit FeesAdminReports(QWidget *parent = nullptr);

    // Loads the selected report; true when it loaded. Only the newest call's reply changes the
    // rows, and only while the type is still the one asked for: a superseded call answers false.
    QCoro::Task<bool> loadReportData();
    QCoro::Task<> generateReport();
    QCoro::Task<> exportReport();
    // Selects another type and clears the rows; a load still out for the old type is dropped.
    void setReportType(const QString &key);

    bool isLoading() const { return m_loading; }
    const QString &reportType() const { return m_type; }
    const QList<Json> &rows() const { return m_rows; }
    QDate startDate() const { return m_start.date(); }
    QDate endDate() const { return m_end.date(); }
    QComboBox *typeBox() const { return m_typeBox; }
    QLabel *reportTitle() const { return m_title; }
    QPushButton *exportButton() const { return m_export; }
    KButton *generateButton() const { return m_generate; }
    FeeCardList *cardList() const { return m_list; }
    QLabel *emptyText() const { return m_empty; }
    QList<QPushButton *> dateButtons() const { return m_dateButtons; }

private:
    void refresh();
    // The cards' texts in the language in force; the rows, the scroll position and the card the
    // keyboard is on stay.
    void relabel();
    QList<FeeCard> cardsOfRows() const;

    QString m_type = QStringLiteral("payments");
    QDateTime m_start;
    QDateTime m_end;
    QList<Json> m_rows;
    bool m_loading = false;
    bool m_loadFailed = false; // the newest load of this type failed
    quint64 m_generation = 0; // loads and type changes so far; a reply of an older one is dropped
    bool m_exporting = false;

    QComboBox *m_typeBox = nullptr;
    QLabel *m_title = nullptr;
    QPushButton *m_export = nullptr;
    KButton *m_generate = nullptr;
    QStackedWidget *m_content = nullptr;
    FeeCardList *m_list = nullptr;
    QLabel *m_empty = nullptr;
    QList<QPushButton *> m_dateButtons;
};
