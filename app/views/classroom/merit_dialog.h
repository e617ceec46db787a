#pragma once
// The merit and demerit dialog: pick a type by searching its description, add notes, collect one
// signature (or a witnessed refusal) per learner and press "Done"; the dialog closes and the
// award is sent in the background, one request per learner, with one outcome message. An award
// some learner did not receive opens again, as it was, the next time the dialog is opened for
// those learners; sent again with the same type, it goes only to the learners the earlier attempt
// did not reach. An award closed with Escape, its close or a click outside after a type, notes
// or signatures were given is kept the same way, unsent.
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "controllers/classroom/merit_award.h"

class ClassController;
class FixedAutoComplete;
class KTextController;
class QPushButton;
class QPlainTextEdit;

class MeritDialogContent : public QWidget {
    Q_OBJECT
public:
    using OnRecorded = std::function<void(const DisciplineModel &type, const QString &notes, const QList<QByteArray> &images)>;
    MeritDialogContent(QString title, const QList<LearnersModal> &learners, OnRecorded onRecorded, QString defaultNotes,
                       QWidget *parent = nullptr);

    ~MeritDialogContent() override;
    // Closed without "Done": what was given is kept for the next opening for these learners
    // (once; again at its destruction it does nothing).
    void keepUnfinished();

    MeritAward &award() { return *m_award; }
    // A suggestion picked: the first loaded type with that description becomes the chosen one.
    void pickType(const QString &description);
    void setNotes(const QString &notes);
    // "Signature": the signature sheet for the learners.
    void openSignature();
    void takeSignatures(const QStringList &sigs, const QList<int> &refuse, const QList<int> &witness);
    // "Done": checks, closes and starts the submission.
    void done();

    // The validation bar's text for failing messages ("· Please select merit").
    static QString validationText(const QStringList &messages);

private:
    void markSigned(bool signedNow);

    // Work given here the dialog would lose if it went without "Done".
    bool holdsWork() const;

    std::shared_ptr<MeritAward> m_award;
    QString m_defaultNotes;
    bool m_fromDraft = false;
    bool m_settled = false; // sent, or kept as unfinished
    // Who opened it, where and under which class controller: a kept award is theirs only.
    QPointer<ClassController> m_openedUnder;
    QString m_openedBy, m_openedAt;
    bool m_openedAsMerit = false;
    QString m_sentTypeId; // the type a kept award was sent with (its alreadyGiven have it)
    OnRecorded m_onRecorded;
    KTextController *m_search = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QPushButton *m_signature = nullptr;
};

namespace MeritDialog {
// Opens the dialog for the distinct learners (by id). The caller sets ClassController::isMerit
// first: the type list and the outcome's wording follow it.
void voidAddMertis(const QString &title, const QList<LearnersModal> &learners, MeritDialogContent::OnRecorded onRecorded,
                   const QString &defaultNotes = {});
} // namespace MeritDialog
