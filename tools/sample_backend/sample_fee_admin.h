#pragma once
// The sample schools' fee exemptions, means test, education-department reports and data-protection
// consents, kept in memory for a run: status changes and consent switches change them; the
// certificate, means test and report are worked out from them. Seeded from "fees/fee_admin.json"
// of the fixture folder; every school it names gets its own copy.
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/json.h"
#include "sample_support.h"

struct StandInRequest;
struct StandInReply;

class SampleFeeAdmin {
public:
    bool load(const QString &fixturesDir, QString *error);
    // Gives each school's exemptions learners of its own class lists (`learnersOf`: a school's
    // learners), none of them of the families `billed` in full by the fee book.
    void useLearners(const std::function<Json(const QString &sid)> &learnersOf, const QStringList &billed);
    // Whose session a token is (`userOf`: the user ID, empty for none): each user's consents are
    // their own.
    void useSessions(std::function<QString(const QString &token)> userOf) { m_userOf = std::move(userOf); }
    // The roles users hold at each school: the exemptions, means test and reports are the school's
    // administrators' and finance officers'.
    void useRoles(SampleSupport::RoleHeld held) { m_roleHeld = std::move(held); }
    // A user's full name (empty for none): an exemption approved in the run is signed by the user who
    // approves it, named as the seeded approvals are.
    void useNames(std::function<QString(const QString &uid)> nameOf) { m_nameOf = std::move(nameOf); }
    // The reply to an exemption, means-test, report or consent action; none for any other.
    std::optional<StandInReply> answer(const StandInRequest &request);

private:
    QHash<QString, Json> m_books; // by school id: the seed's keys
    QHash<QString, Json> m_consents; // "school:user" -> that user's consents, the seed's until changed
    std::function<QString(const QString &token)> m_userOf;
    SampleSupport::RoleHeld m_roleHeld;
    std::function<QString(const QString &uid)> m_nameOf;
};
