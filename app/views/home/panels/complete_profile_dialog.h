#pragma once
// "Complete Your Profile": the parent's title, names, e-mail and cell number, asked before a
// pickup call when the parent record is incomplete or unverified. Resolves true once the details
// were saved (the caller then makes the call); "Cancel" resolves false and saves nothing. The
// details are the record of the school it was opened at: once another school is chosen (or
// another user signs in), "Save & Continue" closes it and sends nothing.
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "utils/gateway/sent_for.h"

class KDropDown;
class QLineEdit;

class CompleteProfileDialog : public QWidget {
    Q_OBJECT
public:
    // `many`: the sentence for calling all children.
    explicit CompleteProfileDialog(bool many, QWidget *parent = nullptr);
    static QCoro::Task<bool> ask(bool many);
    // The title chosen at first: the stored one, or "Mr" when none is stored.
    static QString titleChoice(const QString &stored);
    // The five titles, and a stored title that is not one of them (kept, not changed to "Mr").
    static QStringList titleChoices(const QString &stored);

    QString title() const { return m_title; }
    QLineEdit *field(const QString &label) const;
    QCoro::Task<> saveAndContinue();

private:
    QString m_title;
    bool m_saving = false;
    SentFor m_openedFor = SentFor::now();
};
