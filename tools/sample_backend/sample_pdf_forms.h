#pragma once
// The sample schools' PDF forms: blank gym forms under "/api_web/assets/pdfs/<school>/<name>.pdf"
// and signed copies under "/api_web/assets/pdfs_signed/<school>/<name>-<key>.pdf", where the key
// is one a membership reply (read in a session) handed out for that copy within the hour: a signed
// copy holds a member's signature and details, and its stored name is easily guessed. A copy the
// gym took with "addPdfsToMember" during the run is served under its name at its school; the
// fixture folder holds one signed copy from the start.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

#include "sample_support.h"

struct StandInRequest;
struct StandInReply;

class SamplePdfForms {
public:
    explicit SamplePdfForms(QString fixturesDir) : m_dir(std::move(fixturesDir)) {}
    // Keeps the document of an "addPdfsToMember" upload the gym has taken.
    void keep(const StandInRequest &request);
    // The name that fetches the signed copy kept as `name` at the school for the next hour.
    QString keyedName(const QString &sid, const QString &name);
    std::optional<StandInReply> answer(const StandInRequest &request) const;

private:
    QString m_dir;
    QHash<QString, QByteArray> m_signed; // by school and file name ("501/Indemnity_18.pdf")
    SampleSupport::DocumentKeys m_keys{60 * 60};
};
