#pragma once
// "Complete Your Profile": the parent's title, names, e-mail and cell number, asked before a
// pickup call when the parent record is incomplete or unverified. Resolves true once the details
// were saved (the caller then makes the call); "Cancel" resolves false and saves nothing.
#include <QWidget>
#include <qcoro/qcorotask.h>

class KDropDown;
class QLineEdit;

class CompleteProfileDialog : public QWidget {
    Q_OBJECT
public:
    // `many`: the sentence for calling all children.
    explicit CompleteProfileDialog(bool many, QWidget *parent = nullptr);
    static QCoro::Task<bool> ask(bool many);
    // The title choice for a stored title ("Mr" unless it is one of the five).
    static QString titleChoice(const QString &stored);

    QString title() const { return m_title; }
    QLineEdit *field(const QString &label) const;
    QCoro::Task<> saveAndContinue();

private:
    QString m_title;
    bool m_saving = false;
};
