#pragma once
// The state and request of the absence report ("Submit Sick Note") for one learner: the reason
// from the school's SA-SAMS list (three defaults when the school has none or the list cannot be
// loaded), an optional note and an optional sick-note picture. The form sends one daily-activity
// record that marks the learner absent for the next 24 hours.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>
#include <string>

#include "core/json.h"
#include "models/learners/sasams_absent_reasons_model.h"

class AbsenceReport : public QObject {
    Q_OBJECT
public:
    explicit AbsenceReport(qint64 learnerId, QObject *parent = nullptr);

    static QList<SasamsAbsentReasonsModel> defaultReasons();

    qint64 learnerId() const { return m_learnerId; }
    QString learnerName() const { return m_learnerName; }

    // Loads the school's reasons; the defaults stand in for an empty list, and for a failed load
    // (then loadFailed() is true). The first reason is chosen when none is.
    QCoro::Task<> loadReasons();
    bool reasonsLoaded() const { return m_loaded; }
    bool loadFailed() const { return m_loadFailed; }
    const QList<SasamsAbsentReasonsModel> &reasons() const { return m_reasons; }

    // Chooses the reason shown as `text`; its id is that of the first reason with this text (the
    // first reason's when none has it).
    void chooseReason(const QString &text);
    QString reason() const { return m_reason; }
    QString reasonId() const { return m_reasonId; }

    void setNote(const QString &note) { m_note = note; }
    QString note() const { return m_note; }

    // "" when the picture was taken, else why not (not a picture, too large).
    QString attach(const QByteArray &bytes, const QString &name);
    void clearAttachment();
    bool hasAttachment() const { return !m_attachment.isEmpty(); }
    QByteArray attachment() const { return m_attachment; }
    QString attachmentName() const { return m_attachmentName; }

    // The map sent, built at `now` (the end is 24 hours later).
    Json requestMap(const QDateTime &now) const;
    // The same with the picture's Base64 text made already (empty: no picture).
    Json requestMap(const QDateTime &now, std::string image, const QString &imageName) const;
    // Sends the report; true only when the backend confirmed it (or it was queued offline).
    // Without a reason or a valid learner id nothing is sent and the answer is false.
    QCoro::Task<bool> submit();
    // Whether the last submit went out and got no reply in time: the school may have the report.
    bool lastSubmitGotNoReply() const { return m_noReply; }
    // Whether the last submit was kept offline: the school does not have the report yet.
    bool lastSubmitKeptOffline() const { return m_keptOffline; }
    // The last submit's refusal: the school's words (empty when it gave none), and whether the
    // gateway has shown them already.
    QString lastRefusal() const { return m_refusal; }
    bool lastRefusalShown() const { return m_refusalShown; }

    static QString isoLocal(const QDateTime &t);

Q_SIGNALS:
    void changed();

private:
    qint64 m_learnerId = 0;
    QString m_learnerName;
    QList<SasamsAbsentReasonsModel> m_reasons;
    bool m_loaded = false;
    bool m_loadFailed = false;
    QString m_reason;
    QString m_reasonId;
    QString m_note;
    QByteArray m_attachment;
    QString m_attachmentName;
    bool m_noReply = false;
    bool m_keptOffline = false;
    QString m_refusal;
    bool m_refusalShown = false;
};
