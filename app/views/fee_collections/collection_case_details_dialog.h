#pragma once
// One collection case: its details, the activity history and a note to add. A failed note keeps
// the text; "Add Note" is off while the request runs.
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

#include "models/fees/collection_case.h"

class QPlainTextEdit;
class QPushButton;

class CollectionCaseDetailsDialog : public QWidget {
    Q_OBJECT
public:
    // `onAdded` runs after a note was added (the page reloads its cases).
    CollectionCaseDetailsDialog(CollectionCase c, std::function<void()> onAdded, QWidget *parent = nullptr);
    QPlainTextEdit *noteField() const { return m_note; }
    QPushButton *addButton() const { return m_add; }
    QCoro::Task<> addActivity();

private:
    CollectionCase m_case;
    std::function<void()> m_onAdded;
    QPlainTextEdit *m_note = nullptr;
    QPushButton *m_add = nullptr;
    bool m_submitting = false;
};
