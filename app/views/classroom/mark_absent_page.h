#pragma once
// Records a list of learners absent, or signed out at the office, in one go: a reason per learner
// (or one for all), a start and an end date, and one record per learner sent together. When every
// learner is recorded the class management page replaces this one; otherwise the page stays with
// the learners that failed and says how many.
#include <QList>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "controllers/classroom/mark_absent.h"
#include "models/learners/learners_modal.h"

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

class MarkAbsentPage : public QWidget {
    Q_OBJECT
public:
    // `picks`: what the opener keeps of the teacher's picks on its earlier forms (none: nothing kept).
    MarkAbsentPage(QList<LearnersModal> learners, bool signOut, std::optional<QString> period = std::nullopt,
                   std::optional<QString> day = std::nullopt, std::shared_ptr<MarkAbsentForm::Picks> picks = {},
                   QWidget *parent = nullptr);

    MarkAbsentForm *form() const { return m_form; }
    QCoro::Task<> submit();
    QCoro::Task<> pickDate(bool start);

private:
    void refresh();
    void rebuildCards();
    void fillReasonBox(QComboBox *box, const QString &placeholder, const QString &currentId) const;
    void showPhotos(const QString &address);

    MarkAbsentForm *m_form = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_badge = nullptr;
    QLabel *m_selected = nullptr;
    QPushButton *m_startButton = nullptr;
    QPushButton *m_endButton = nullptr;
    QComboBox *m_applyAll = nullptr;
    QToolButton *m_clearAll = nullptr;
    QWidget *m_reasonsFailed = nullptr; // the reasons could not be read: says so, with Retry
    QVBoxLayout *m_cards = nullptr;
    QPushButton *m_submit = nullptr;
    QWidget *m_footer = nullptr;
    bool m_submitFocusWaits = false; // the submit button had the keyboard when it was turned off
    struct Card {
        QString learnerId;
        QWidget *frame = nullptr;
        QLabel *check = nullptr;
        QComboBox *reason = nullptr;
        QLabel *avatar = nullptr;
        QString photoAddress; // empty: the learner has neither an admission number nor an id
    };
    QList<Card> m_cardParts;
    int m_reasonCount = -1; // size of the reason list the boxes were filled from
};
