#pragma once
// A parent authorises another adult to fetch one child: the adult's name and 13-digit identity
// number (checked as it is typed), an optional relationship, contact number and note, and a
// validity date at most 30 days ahead. Resolves true once the backend confirmed the
// authorisation; the dialog stays open with everything typed when it did not.
#include <QDateTime>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "models/learners/learners_modal.h"
#include "utils/gateway/sent_for.h"

class QLabel;
class QLineEdit;
class QPushButton;
class KButton;
class KTextField;

class CreateAlternateAuthDialog : public QWidget {
    Q_OBJECT
public:
    CreateAlternateAuthDialog(const LearnersModal &learner, const QString &parentId, QWidget *parent = nullptr);
    static QCoro::Task<bool> show(LearnersModal learner, QString parentId);

    QLineEdit *field(const QString &name) const;
    QString idError() const { return m_idError; }
    QDateTime expiry() const { return m_expiry; }
    void setExpiry(const QDate &day);
    // Whole days from now to the expiry plus one.
    int dayCount() const;
    QCoro::Task<> submit();

private:
    void validateIdNumber(const QString &text);
    void redraw();

    // Whom the dialog was opened for: the child is one of that school's, sent and told only there.
    bool openedForStillHere() const;

    LearnersModal m_learner;
    QString m_parentId;
    SentFor m_openedFor;
    QString m_relationship;
    QDateTime m_expiry;
    QString m_idError;
    bool m_submitting = false;
    bool m_created = false; // confirmed by the backend: not sent again
    QLabel *m_nameError = nullptr;
    QLabel *m_idStatus = nullptr;
    KButton *m_create = nullptr;
    KTextField *m_expiryField = nullptr;
    QPushButton *m_headerClose = nullptr;
};
