#pragma once
// The list behind a dashboard figure: a coloured header with the title, subtitle and a close
// cross; a search over the shown columns with the count of matching rows; the rows as a table
// whose headings sort (by mouse or keyboard) on windows wider than 900 pixels or as cards on
// narrower ones; and the total with a "Close" button. Works on its own copy of the rows; makes no backend call.
#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "models/dashboard/drill_down_column.h"

class DrillDownTableModel;
class DrillDownFilterProxy;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QTableView;

class DrillDownModal : public QWidget {
    Q_OBJECT
public:
    DrillDownModal(QString title, QString subtitle, QList<Json> data, QList<DrillDownColumn> columns,
                   std::optional<QString> emptyMessage = std::nullopt, QColor headerColor = QColor(),
                   QWidget *parent = nullptr);
    ~DrillDownModal() override;

    // Shows the modal as a dialog (a click outside closes it) and completes when it closes.
    static QCoro::Task<> open(QString title, QString subtitle, QList<Json> data, QList<DrillDownColumn> columns,
                              std::optional<QString> emptyMessage = std::nullopt, QColor headerColor = QColor());

    // Wide when the window is wider than 900 pixels.
    static bool isWideFor(int windowWidth) { return windowWidth > 900; }
    void setWide(bool wide);
    bool isWide() const { return m_wide; }
    // The size asked of the dialog frame, which sizes a dialog by its hint: without it the modal
    // opened at its minimum (320 by 360) whatever the window, its table scrolling sideways.
    void setPreferredSize(const QSize &size) { m_preferred = size; updateGeometry(); }
    QSize sizeHint() const override { return m_preferred.isValid() ? m_preferred : QWidget::sizeHint(); }
    bool hasHeightForWidth() const override { return !m_preferred.isValid() && QWidget::hasHeightForWidth(); }

    void search(const QString &text);   // as typing in the search field
    void sortBy(int column);            // as a tap, or Enter on the chosen heading (wide layout)
    int shownCount() const;
    QString shownText(int row, int column) const; // in the current order

    QLineEdit *searchField() const { return m_search; }
    QLabel *badge() const { return m_badge; }
    QLabel *totalLabel() const { return m_total; }
    QLabel *emptyLabel() const { return m_empty; }
    QLabel *hintLabel() const { return m_hint; }
    QTableView *table() const { return m_table; }
    QListView *cards() const { return m_cards; }
    // "table", "cards" or "empty".
    QString rowsShown() const;

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    QString m_emptyMessage;
    bool m_wide = true;
    QSize m_preferred;
    DrillDownTableModel *m_model = nullptr;
    DrillDownFilterProxy *m_proxy = nullptr;
    QLineEdit *m_search = nullptr;
    QLabel *m_badge = nullptr;
    QLabel *m_total = nullptr;
    QLabel *m_empty = nullptr;
    QLabel *m_hint = nullptr;
    QStackedWidget *m_rows = nullptr;
    QTableView *m_table = nullptr;
    QListView *m_cards = nullptr;
    QWidget *m_emptyPage = nullptr;
    QPointer<QWidget> m_watchedWindow;
};
