#pragma once
// The pieces the two guided import pages share: the four-step indicator, summary cards, the
// file drop zone, the error panel with its "Import Errors" dialog, and the pages' snack bars.
#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "plugins/i_file_picker.h"

class QLabel;
class QPushButton;

namespace ImportWizard {
// Red (0xFFA51A10) for an error, else green (0xFF5CB75C).
void snack(const QString &message, bool isError);
QWidget *summaryCard(const QString &label, const QString &value, char16_t icon, const QColor &color, const QString &objectName);
// Shows a new value on a summary card (nothing changes when it is the same).
void setSummaryValue(QWidget *card, const QString &label, const QString &value);
QLabel *text(const QString &s, int px, const QColor &color = QColor(0x21, 0x21, 0x21), bool bold = false);
QWidget *infoBox(const QString &title, const QStringList &lines);
// "R 6500.00": two decimals, no thousands separators.
QString rand(qint64 cents);
// "2.00 KB" for 2048 bytes.
QString kilobytes(qint64 bytes);
void showErrorLog(const QStringList &log);
// One spreadsheet (csv, xlsx or xls) asked for under the dialog's title; nothing when cancelled or
// when picking failed ("Error selecting file" is shown then, unless `owner` has gone meanwhile).
QCoro::Task<std::optional<PickedFile>> pickSpreadsheet(QString dialogTitle, QPointer<QObject> owner);
} // namespace ImportWizard

// Four numbered circles joined by lines; circle n is active from step n on.
class ImportStepIndicator : public QWidget {
public:
    ImportStepIndicator(const QStringList &labels, QWidget *parent = nullptr);
    void setStep(int step); // 1 to 4
private:
    QList<QLabel *> m_circles;
    QList<QLabel *> m_labels;
    QList<QWidget *> m_lines;
};

// The blue-bordered box that opens the file dialog.
class ImportDropZone : public QWidget {
    Q_OBJECT
public:
    ImportDropZone(const QString &prompt, QWidget *parent = nullptr);
    void setFile(const QString &name, qint64 bytes); // empty name: the prompt
    QPushButton *button() const { return m_button; }
signals:
    void pressed();
private:
    QString m_prompt;
    QPushButton *m_button = nullptr;
};

// "Errors" with "View All" over the first five lines of a log and "... and N more errors".
class ImportErrorPanel : public QWidget {
public:
    explicit ImportErrorPanel(const QString &heading, QWidget *parent = nullptr);
    void setLog(const QStringList &log);
    const QStringList &log() const { return m_log; }
private:
    QStringList m_log;
    QWidget *m_lines = nullptr;
    QLabel *m_more = nullptr;
};
