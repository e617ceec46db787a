#pragma once
// "Custom Request": a parent asks the finance office for a plan of their own on one invoice (2 to
// 12 monthly instalments, a start date from today up to 30 days ahead, an optional note). A sent
// request turns the page into "Request Sent", so going back returns to the plans; a refused one
// keeps everything typed.
#include <QDateTime>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "widgets/utils/keyboard_keeper.h"

class CustomAppBar;
class KButton;
class KTextController;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

class FeesArrangementCustomRequest : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMin = 2;
    static constexpr int kMax = 12;
    static constexpr int kDaysAhead = 30;
    static constexpr int kNoteLimit = 500;

    FeesArrangementCustomRequest(qint64 invoiceId, QString invoiceNumber, QWidget *parent = nullptr);

    // The field as a whole number, 2 when it does not parse.
    int numInstalments() const;
    void stepInstalments(int step);
    QCoro::Task<> pickDate();
    QCoro::Task<> submit();
    // "2-12" when the field is not a whole number from 2 to 12, else empty.
    QString validateCount() const;

    bool isSubmitting() const { return m_submitting; }
    bool isThankYouShown() const { return m_thanked; }
    QDateTime startDate() const { return m_start; }
    QLineEdit *countField() const { return m_count; }
    QToolButton *minusButton() const { return m_minus; }
    QToolButton *plusButton() const { return m_plus; }
    QPlainTextEdit *noteField() const { return m_note; }
    QLabel *noteCounter() const { return m_noteCounter; }
    KButton *submitButton() const { return m_submit; }
    QLabel *countError() const { return m_countError; }
    QLabel *dateLabel() const { return m_dateLabel; }

private:
    void refresh();
    void showThankYou();

    qint64 m_invoiceId;
    QString m_invoiceNumber;
    QDateTime m_start;
    bool m_submitting = false;
    bool m_thanked = false;
    bool m_maybeSent = false; // a submit whose reply never came
    CustomAppBar *m_frame = nullptr;
    QLineEdit *m_count = nullptr;
    QToolButton *m_minus = nullptr;
    QToolButton *m_plus = nullptr;
    QLabel *m_countError = nullptr;
    QLabel *m_dateLabel = nullptr;
    QWidget *m_dateBox = nullptr;
    QPlainTextEdit *m_note = nullptr;
    QLabel *m_noteCounter = nullptr;
    KButton *m_submit = nullptr;
    // The keyboard waits beside Submit while it is off (the request out) and goes back to it.
    KeyboardKeeper m_submitKeyboard{nullptr};
};
