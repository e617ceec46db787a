#pragma once
// The sample schools' PDF forms: blank gym forms under "/api_web/assets/pdfs/<school>/<name>.pdf"
// and signed copies under "/api_web/assets/pdfs_signed/<school>/<name>.pdf". A copy uploaded with
// "addPdfsToMember" during the run is served under its name; the fixture folder holds one signed
// copy from the start.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

struct StandInRequest;
struct StandInReply;

class SamplePdfForms {
public:
    explicit SamplePdfForms(QString fixturesDir) : m_dir(std::move(fixturesDir)) {}
    // Keeps the document of an "addPdfsToMember" upload (the gym's own answer still follows).
    void observe(const StandInRequest &request);
    std::optional<StandInReply> answer(const StandInRequest &request) const;

private:
    QString m_dir;
    QHash<QString, QByteArray> m_signed; // by file name ("Indemnity_18.pdf")
};
