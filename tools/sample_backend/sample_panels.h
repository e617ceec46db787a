#pragma once
// What the parents and learners panels ask of the sample school: buses in transit, the books a
// learner holds, pickup calls, alternate-pickup authorisations and learner photo uploads. Seeded
// from "home/panels.json"; calls and authorisations are kept in memory for the run.
#include <QString>
#include <optional>

#include "core/json.h"

struct StandInRequest;
struct StandInReply;

class SamplePanels {
public:
    bool load(const QString &fixturesDir, QString *error);
    std::optional<StandInReply> answer(const StandInRequest &request);

private:
    Json m_data = Json::object();
    Json m_calls = Json::array();
    Json m_authorisations = Json::array();
    int m_nextAuth = 1;
};
