/*
 * Reads the day's head counts and their split by grade, and writes them back as one flat map. The
 * plain counts go through a field table; the grade list hangs on that table by a pair of
 * functions, which in turn use the table of the grade line.
 */
#include "whereabouts_summary.h"

#include "models/record_fields.h"

const RecordFields<GradeBreakdown> &GradeBreakdown::fields() {
    using M = GradeBreakdown;
    static const RecordFields<M> table("GradeBreakdown", NotAMap::Throw, {
        {"grade", &M::grade, As::Text},
        {"total", &M::total, As::Int},
        {"present", &M::present, As::Int},
        {"absent", &M::absent, As::Int},
    });
    return table;
}

GradeBreakdown GradeBreakdown::fromJson(const Json &j) { return fields().read(j); }
Json GradeBreakdown::toJson() const { return fields().write(*this); }

namespace whereabouts_summary_detail {
// A single bad entry fails the whole summary, so a list with a grade missing is not shown as
// complete.
void readByGrade(const Json &v, WhereaboutsSummary &s) {
    s.byGrade = readList<GradeBreakdown>(v, QStringLiteral("by_grade"), OnBadItem::Fail);
}
Json writeByGrade(const WhereaboutsSummary &s) { return writeList(s.byGrade); }
} // namespace whereabouts_summary_detail

const RecordFields<WhereaboutsSummary> &WhereaboutsSummary::fields() {
    using M = WhereaboutsSummary;
    static const RecordFields<M> table("WhereaboutsSummary", NotAMap::Throw, {
        {"total_learners", &M::totalLearners, As::Int},
        {"present", &M::present, As::Int},
        {"absent", &M::absent, As::Int},
        {"signed_out", &M::signedOut, As::Int},
        {"late_arrivals", &M::lateArrivals, As::Int},
        {"not_marked", &M::notMarked, As::Int},
        {"by_grade", &whereabouts_summary_detail::readByGrade, &whereabouts_summary_detail::writeByGrade},
    });
    return table;
}

WhereaboutsSummary WhereaboutsSummary::fromJson(const Json &reply) {
    const auto it = reply.is_object() ? reply.find("summary") : reply.end();
    // A null "summary" counts as none: {"summary": null, "present": 3} falls through to the last
    // return and reads present as 3 from the reply itself.
    if (reply.is_object() && it != reply.end() && !it->is_null()) {
        if (!it->is_object())
            throw RecordError("WhereaboutsSummary: \"summary\" is not a map");
        return fields().read(*it);
    }
    // A reply that is not a map also ends here, and the table's NotAMap::Throw refuses it.
    return fields().read(reply);
}

// Writes no "summary" wrapper; fromJson takes the flat map back through its fallback.
Json WhereaboutsSummary::toJson() const { return fields().write(*this); }
