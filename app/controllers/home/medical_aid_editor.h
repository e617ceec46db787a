#pragma once
// The medical aid details of one child of the signed-in parent, as the medical aid dialog edits
// them: started from the parent record's per-child lists, saved through "updateLearnerMedical",
// and written back into the parent record only once the backend confirmed the save, so that
// cancelling or a refused save leaves the record as it was. A picked card picture is uploaded
// first; the address the upload gives is what the dialog holds, sends and stores.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include "services/learners/learner_service.h"

struct ParentsDetailsModel;

class MedicalAidEditor : public QObject {
    Q_OBJECT
public:
    enum class Side { Front, Back };
    struct Values {
        QString name, contactName, contactNumber, schema, cardFront, cardBack;
        bool operator==(const Values &) const = default;
    };
    struct Outcome {
        bool ok = false;
        QString message; // shown to the parent
        bool keptOffline = false; // saved on this computer, to be sent once back online
        bool told = false; // a refusal whose reason the gateway has shown: nothing more to say
    };

    MedicalAidEditor(const ParentsDetailsModel &record, int childIndex, QObject *parent = nullptr);

    Values values;
    int childIndex() const { return m_index; }
    qint64 learnerId() const { return m_learnerId; }
    // No name, contact or scheme stored yet (card pictures do not count).
    bool isNewInfo() const { return m_isNew; }
    QString title(const QString &learnerName) const;

    // Uploads the picture; on success the side's value becomes the picture's address.
    QCoro::Task<Outcome> uploadCard(Side side, QByteArray bytes, QString fileName);
    // The request the save sends (the stored medical aid number is kept).
    LearnerMedicalAid request() const;
    // Saves; on a confirmed save the parent record in ParentsController takes the values.
    QCoro::Task<Outcome> save();

    // The position of the learner id in the record's "LIDs", or -1.
    static int positionOf(const ParentsDetailsModel &record, qint64 learnerId);
    // Writes the values at `index` of the six lists, padding them with empty texts.
    static void writeBack(ParentsDetailsModel &record, int index, const Values &values);
    // The address of an uploaded card picture.
    static QString cardAddress(const QString &schoolId, const QString &storedName);

private:
    int m_index = 0;
    qint64 m_learnerId = 0;
    bool m_isNew = true;
    QString m_storedNumber;
};
