#pragma once
// Typing the marks of a learner's assessments that still lack one: the opener asks the backend for
// the missing assessments and shows one field per assessment; "Save Marks" sends the typed marks,
// filed term -> criterion -> learner, through the marks service under the signed-in teacher.
// A mark must lie between 0 and the assessment's highest mark; nothing is sent without the
// teacher's id or the learner's key; the dialog closes only once the backend confirmed (a save
// stored offline says it will be sent later). Nothing is sent once another school is selected than
// the one the tasks were read for.
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "utils/gateway/sent_for.h"

class QLabel;
class QLineEdit;
class QPushButton;
class KButton;

class MissingAssignmentsDialog : public QWidget {
    Q_OBJECT
public:
    MissingAssignmentsDialog(Json learner, Json assignments, std::function<void()> onSaved, QWidget *parent = nullptr);

    // The whole opening: a spinner, "getMissingAssignments", then the dialog or the reason there is
    // none. `screen` is the dashboard: when it has gone by the time the reply arrives, nothing shows.
    static QCoro::Task<> showFor(QPointer<QWidget> screen, QString learnerId, std::optional<QString> term, QString year,
                                 std::function<void()> onSaved);

    QCoro::Task<> saveMarks();

    // The marks payload of the typed texts by criterion id: term -> criterion -> learner key -> the
    // mark as typed (trimmed). Entries without a usable number are left out.
    static Json payloadFor(const Json &assignments, const QHash<QString, QString> &typed, const QString &learnerKey);
    // The criterion id of an assessment as text ("null" without one).
    static QString criterionKey(const Json &assignment);

    QLineEdit *field(const QString &criterionId) const { return m_fields.value(criterionId).value(0); }
    QLabel *fieldError(const QString &criterionId) const { return m_errors.value(criterionId).value(0); }
    // Save Marks: while the marks are sent it says "Saving..." with a small ring turning in its
    // icon's place.
    KButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    bool isSaving() const { return m_saving; }

private:
    void setSaving(bool saving);
    // After a save that kept the dialog open: the keyboard, parked on the dialog while Save was
    // off, goes to `to` (a field to correct, or Save) when it was on Save.
    void giveBackKeyboard(QWidget *to);
    // The typed texts; false (with the fields' errors shown) when a mark lies outside its range.
    bool collect(QHash<QString, QString> *typed);

    Json m_learner;
    Json m_assignments;
    std::function<void()> m_onSaved;
    QHash<QString, QList<QLineEdit *>> m_fields; // one slot per criterion id; duplicates share their text
    QHash<QString, QList<QLabel *>> m_errors;
    KButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_close = nullptr;
    bool m_saving = false;
    bool m_keyboardParked = false;
    SentFor m_openedFor; // the session and school the learner's tasks were read for
};
