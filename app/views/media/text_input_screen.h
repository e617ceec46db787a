#pragma once
// A page on which the user types the values of a PDF form's text fields, required ones first.
// The result is a new list of every field with the typed text, in the order given, when the user
// confirms with the check mark; null when the page is left otherwise.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLineEdit;

// Field names with their texts, in the form's order.
using FormFieldValues = QList<QPair<QString, QString>>;

class TextInputScreen : public QWidget {
    Q_OBJECT
public:
    TextInputScreen(FormFieldValues fieldValues, QStringList requiredFields, QWidget *parent = nullptr);

    QLineEdit *field(const QString &name) const;
    // The typed values in the order of the fields given.
    FormFieldValues values() const;
    void confirm(); // the check mark

private:
    FormFieldValues m_fieldValues;
    QList<QPair<QString, QLineEdit *>> m_controllers;
};
