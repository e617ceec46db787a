#pragma once
// "/marksOverview": the teacher's classes for a year and term, grouped by the state of their marks
// (complete, incomplete, set up without marks, not set up, no subject), with the summary figures
// and status filter chips. A class card opens mark capture when its marks are set up, else the
// mark setup page.
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "models/marks/class_marks_status.h"
#include "widgets/utils/keyboard_keeper.h"

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

class MarksOverviewPage : public QWidget {
    Q_OBJECT
public:
    explicit MarksOverviewPage(QWidget *parent = nullptr);

    QCoro::Task<> loadConfig();
    // The teacher's classes for the chosen year and term.
    // Only the newest call's reply changes them: an older term or year answered late is not shown.
    QCoro::Task<> fetchClassesData();
    // Opens the class's mark capture (or its mark setup) over the overview; returns once it is
    // opening, and the classes are read again when it closes.
    QCoro::Task<> openClass(ClassMarksStatus klas);
    void setFilter(const QString &filter);

    const QList<ClassMarksStatus> &shownClasses() const { return m_shown; }
    QString statusFilter() const { return m_filter; }
    QStringList groupHeadings() const;
    QStringList summaryTexts() const; // "<label>: <value>" per card shown
    QString bodyText() const { return m_bodyText; }
    QList<QPushButton *> classCards() const { return m_cards; }
    QComboBox *yearBox() const { return m_year; }
    QComboBox *termBox() const { return m_term; }
    QString termLabel(int term) const;

private:
    void render();
    void fillTerms();
    QWidget *classCard(const ClassMarksStatus &c);
    QString teacherId() const;
    // Waits for the page `opened` opened over the overview to close, then reads the classes again:
    // the marks captured or set up there change their state.
    QCoro::Task<> reloadAfter(QCoro::Task<QVariant> opened);

    bool m_loading = false;
    bool m_failed = false; // the last load of the classes failed or was refused
    int m_selectedTerm = 1;
    int m_termCount = 4;
    QStringList m_termNames;
    QString m_selectedYear;
    QList<ClassMarksStatus> m_shown;
    quint64 m_classesAsked = 0; // calls of fetchClassesData so far
    QString m_filter = QStringLiteral("all");
    QComboBox *m_year = nullptr;
    QComboBox *m_term = nullptr;
    QWidget *m_body = nullptr;
    // The summary, chips and cards are built again for each filter and load: the keyboard goes
    // back to the chip or card that had it (else Qt handed it on to Back).
    KeyboardKeeper m_keyboard{nullptr};
    QVBoxLayout *m_bodyLayout = nullptr;
    QList<QPushButton *> m_cards;
    bool m_openingClass = false; // a class's learners are loading before its marks open
    QStringList m_summary;
    QString m_bodyText;
};
