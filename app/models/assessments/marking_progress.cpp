/*
 * Reads and writes the progress figures of an assessment or of a marking run. The fields follow
 * two rules for a missing key: the learner counts and the two share percentages become 0, while
 * the run counters and the score statistics stay none. That keeps "no run reported" apart from a
 * run with nothing queued.
 */
#include "models/assessments/marking_progress.h"

#include "models/assessments/assessment_json.h"
#include "utils/type_util.h"

namespace marking_progress_detail {
// 0 when missing or null; otherwise the whole number (none when unreadable).
std::optional<int> count(const Json &j, const char *key) {
    const Json &v = TypeUtil::field(j, std::string_view(key));
    // Missing gives 0, "12" gives 12 and "abc" gives none, so a caller must still check for a
    // value before using the count.
    return v.is_null() ? std::optional<int>(0) : AssessmentJson::wholeValue(v);
}
// 0.0 when missing or null; otherwise the real (none when unreadable).
std::optional<double> percent(const Json &j, const char *key) {
    const Json &v = TypeUtil::field(j, std::string_view(key));
    return v.is_null() ? std::optional<double>(0.0) : AssessmentJson::realValue(v);
}
} // namespace marking_progress_detail

MarkingProgress MarkingProgress::fromJson(const Json &j) {
    namespace d = marking_progress_detail;
    namespace r = AssessmentJson;
    MarkingProgress p;
    p.totalLearners = d::count(j, "TotalLearners");
    p.notUploaded = d::count(j, "NotUploaded");
    p.uploaded = d::count(j, "Uploaded");
    p.inProgress = d::count(j, "InProgress");
    p.marked = d::count(j, "Marked");
    // The lower case key wins whenever it is not null, even at 0: {"queued": 0, "Queued": 5} gives
    // 0.
    p.queued = r::wholeValue(r::valueOr(j, "queued", "Queued"));
    p.done = r::wholeValue(r::valueOr(j, "done", "Done"));
    p.failed = r::wholeValue(r::valueOr(j, "failed", "Failed"));
    p.averageScore = r::real(j, "AverageScore");
    p.averagePercentage = r::real(j, "AveragePercentage");
    p.highestScore = r::real(j, "HighestScore");
    p.lowestScore = r::real(j, "LowestScore");
    p.percentageMarked = d::percent(j, "PercentageMarked");
    p.percentageUploaded = d::percent(j, "PercentageUploaded");
    return p;
}

Json MarkingProgress::toJson() const {
    using AssessmentJson::of;
    Json j = Json::object();
    // A count that was unreadable is none and goes out as null, which fromJson then reads as 0.
    // The run counters below go out under their lower case keys only.
    j["TotalLearners"] = of(totalLearners);
    j["NotUploaded"] = of(notUploaded);
    j["Uploaded"] = of(uploaded);
    j["InProgress"] = of(inProgress);
    j["Marked"] = of(marked);
    j["queued"] = of(queued);
    j["done"] = of(done);
    j["failed"] = of(failed);
    j["AverageScore"] = of(averageScore);
    j["AveragePercentage"] = of(averagePercentage);
    j["HighestScore"] = of(highestScore);
    j["LowestScore"] = of(lowestScore);
    j["PercentageMarked"] = of(percentageMarked);
    j["PercentageUploaded"] = of(percentageUploaded);
    return j;
}
