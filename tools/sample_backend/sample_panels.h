#pragma once
// What the parents and learners panels ask of the sample school: buses in transit (of the primary
// school, where the fixture's trips name none), the books a
// learner holds, pickup calls, alternate-pickup authorisations and learner photo uploads. Seeded
// from "home/panels.json"; calls, authorisations and photos are kept in memory for the run.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/json.h"
#include "sample_support.h"

struct StandInRequest;
struct StandInReply;

class SamplePanels {
public:
    bool load(const QString &fixturesDir, QString *error);
    std::optional<StandInReply> answer(const StandInRequest &request);
    // The signed-in user of a session token, and the learners that user is a parent of at a school:
    // a learner is called to the gate, and someone else authorised to fetch them, by the learner's
    // parents only.
    using ChildrenOf = std::function<QStringList(const QString &uid, const QString &sid)>;
    void useFamilies(SampleSupport::SessionUser userOfToken, ChildrenOf children) {
        m_userOfToken = std::move(userOfToken);
        m_childrenOf = std::move(children);
    }
    // Why the signed-in user of a request may not read a learner's records (none when they may): a
    // learner's books are read by the school's staff and the learner's family.
    using ReadRefusal = std::function<std::optional<QString>(const StandInRequest &r, const QString &sid, const QString &lid)>;
    void checkReads(ReadRefusal refusal) { m_readRefusal = std::move(refusal); }
    // The learner (by ID) with an admission number at a school; empty when none. A learner's photo
    // is sent by admission number and changed by those who read the learner's records.
    using LearnerOfAdmission = std::function<QString(const QString &sid, const QString &admission)>;
    void useAdmissions(LearnerOfAdmission learnerOf) { m_learnerOf = std::move(learnerOf); }
    // Where a learner's photo the upload took is kept (the school, the number it was sent under,
    // the picture): the learner's photo is that one from then on.
    using PhotoKept = std::function<void(const QString &sid, const QString &number, const QByteArray &picture)>;
    void keepPhotos(PhotoKept kept) { m_photoKept = std::move(kept); }
    // Whether a user holds a role at a school: the buses in transit are followed by the school's
    // staff and bus drivers, and one learner's by the learner's family too.
    void useRoles(SampleSupport::RoleHeld held) { m_roleHeld = std::move(held); }

private:
    ReadRefusal m_readRefusal;
    LearnerOfAdmission m_learnerOf;
    PhotoKept m_photoKept;
    // Why the signed-in user may not act for the learner a request names (none when they may).
    std::optional<QString> notTheParent(const StandInRequest &r, const char *refusal) const;

    Json m_data = Json::object();
    Json m_calls = Json::array();
    Json m_authorisations = Json::array();
    int m_nextAuth = 1;
    SampleSupport::SessionUser m_userOfToken;
    ChildrenOf m_childrenOf;
    SampleSupport::RoleHeld m_roleHeld;
};
