#pragma once
// One learner's report card for a data year: the header with the learner, the year and the
// overall figure, the released terms as chips, the shown term's summary and subject cards with
// their trends, a detail page per subject, and the PDF bar. Opened with the learner id and the
// school id; it registers its own ReportCardController and removes it when it closes.
#include <QPointer>
#include <QString>
#include <QWidget>

#include "widgets/utils/keyboard_keeper.h"

class QLabel;
class QVBoxLayout;
class ReportCardController;
class ReportCardPdfBar;

class ReportCardPage : public QWidget {
    Q_OBJECT
public:
    ReportCardPage(int learnerId, QString schoolId, QWidget *parent = nullptr);
    ~ReportCardPage() override;

    ReportCardController *controller() const;
    ReportCardPdfBar *pdfBar() const { return m_bar; }
    QString stateName() const { return m_state; } // "loading", "empty", "noData", "notReleased", "report"
    QStringList termChips() const { return m_chips; }
    QStringList subjectTexts() const { return m_subjects; }
    QString overallText() const { return m_overall; }
    QString photoAddress() const { return m_photoAddress; }
    void tapTerm(int indexInAllTerms);
    void openSubject(int index);

private:
    void render();
    void showPhoto();

    QPointer<ReportCardController> m_c;
    QString m_schoolId;
    QVBoxLayout *m_body = nullptr;
    // The report is drawn again for each term, year and load: the keyboard goes back to the chip
    // or year box that had it (else Qt handed it on to Back).
    KeyboardKeeper m_keyboard{nullptr};
    void orderTabs();
    ReportCardPdfBar *m_bar = nullptr;
    QString m_state;
    QStringList m_chips;
    QStringList m_subjects;
    QString m_overall;
    QPointer<QLabel> m_avatar;
    QString m_photoAddress;
};
