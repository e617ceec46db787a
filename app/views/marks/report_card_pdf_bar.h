#pragma once
// The bar at the bottom of the report card page: downloads a term's report as a PDF (the backend
// generates it, the bar fetches it into the documents folder), offers the other terms, and once
// a file is saved shows "Saved: <file>" with Share, Open (the app's PDF page) and Open in viewer.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "models/marks/report_card_model.h"

class QAbstractButton;
class QLabel;
class QPushButton;
class QToolButton;
class ReportCardController;

class ReportCardPdfBar : public QWidget {
    Q_OBJECT
public:
    explicit ReportCardPdfBar(ReportCardController *controller, QWidget *parent = nullptr);

    // The terms offered: the current one on the main button, the others in the sheet.
    void setTerms(ReportTermModel current, QList<ReportTermModel> others);
    // Forgets the saved file (the page stopped showing the bar).
    void reset();

    QCoro::Task<> downloadAndSave(ReportTermModel term);
    QCoro::Task<> openOtherTerms();
    QCoro::Task<> share();
    QCoro::Task<> openInApp();
    QCoro::Task<> openInViewer();

    QPushButton *mainButton() const { return m_main; }
    QToolButton *moreButton() const { return m_more; }
    QToolButton *shareButton() const { return m_share; }
    QLabel *savedLabel() const { return m_saved; }
    QString savedPath() const { return m_savedPath; }
    // Where the bar saves (tests point it at a temporary folder); empty: the documents folder.
    void setFolder(const QString &folder) { m_folder = folder; }

private:
    void refresh();
    bool busy() const;
    bool waiting() const; // busy, or the year's report still loading

    QPointer<ReportCardController> m_c;
    ReportTermModel m_current;
    QList<ReportTermModel> m_others;
    bool m_busy = false;
    bool m_off = false;               // the main and three-dot buttons are off (waiting())
    QPointer<QWidget> m_keyboardFrom; // which of the two had the keyboard when they went off
    QString m_savedPath;
    std::optional<ReportTermModel> m_savedTerm;
    QString m_savedYear; // the saved report's year, not the one picked since
    QString m_folder;
    QPushButton *m_main = nullptr;
    QToolButton *m_more = nullptr;
    QToolButton *m_share = nullptr;
    QWidget *m_savedRow = nullptr;
    QLabel *m_saved = nullptr;
};
