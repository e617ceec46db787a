#pragma once
// Holds a parent whose profile the backend reports as incomplete until the missing details are
// given: only the inputs the backend lists, one request, then the home screen.
#include <QList>
#include <QMap>
#include <QPair>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/json.h"

class KButton;
class KDropDown;
class KTextController;
class KTextField;
class QVBoxLayout;

class CompleteParentProfile : public QWidget {
    Q_OBJECT
public:
    explicit CompleteParentProfile(QWidget *parent = nullptr);
    // Opens the page in place of whatever was shown.
    static void open();

    // A learner's numeric id: a whole number, else its text parsed, else 0.
    static qint64 learnerId(const Json &value);

    // Reads which details are missing. A read that fails or is refused shows a failure with Retry
    // (not a form without inputs); after a save without a reply (`afterNoReply`) the form stays.
    QCoro::Task<> loadCompleteness(bool afterNoReply = false);
    QCoro::Task<> submit();
    // The first failing check as its message, empty when the form may be sent.
    QString check() const;
    // The request's parameters as they would be sent now.
    Json params() const;

    void chooseRelationship(qint64 learnerId, const QString &relationship);
    bool isLoading() const { return m_loading; }
    bool loadFailed() const { return m_loadFailed; }
    bool isSaving() const { return m_saving; }
    QStringList missingFields() const { return m_missing; }
    KTextField *field(const QString &key) const;
    QList<KDropDown *> relationshipRows() const;
    KButton *saveButton() const { return m_save; }

private:
    void rebuild();
    void buildForm();
    // The first failing check's message with the field or relationship row it refuses.
    QPair<QString, QWidget *> refusal() const;
    bool missing(const char *key) const { return m_missing.contains(QString::fromLatin1(key)); }
    // Learners shown in relationship rows: (numeric id, name).
    QList<QPair<qint64, QString>> rowLearners() const;

    KTextController *m_name, *m_surname, *m_email, *m_cell, *m_idNum;
    QStringList m_missing;
    Json m_learners = Json::array();
    Json m_unmigrated = Json::array();
    QList<QPair<qint64, QString>> m_chosen; // in the order first chosen
    bool m_loading = true;
    bool m_loadFailed = false;
    bool m_saving = false;
    QVBoxLayout *m_body = nullptr;
    KButton *m_save = nullptr;
    QString m_keyboardOn;        // the control the keyboard goes back to once it can take it again
    qsizetype m_keyboardPlace = -1;
};
