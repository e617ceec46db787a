// The marks records, rules and data calls against the stand-in backend: strict row reading, the
// mark key, limits of typed marks, grouped totals and completion, the weighting check, term names
// and levels, pending marks per term and the save and edit writes with their refusals.
#include "marks_test_world.h"

#include <functional>

#include "models/marks/mark_rules.h"
#include "models/marks/marks_capture_state.h"
#include "services/marks/marks_service.h"

namespace marks_data_test_detail {
// Builds one criterion row as the backend sends it. Without an activity the sub-task keys are left
// out altogether, which makes a plain task; with one, RawMark and ActivityID are set as well, so
// raw has to be given whenever activity is. A null weight leaves the Weight key out rather than
// sending it as null.
Json row(int id, int criterion, const char *desc, double weighting, int score, const char *activity = nullptr,
         const char *raw = nullptr, const char *weight = nullptr, int activityId = 0) {
    Json r{{"id", id}, {"CriterionId", criterion}, {"Description", desc}, {"Weighting", weighting}, {"CriterionScore", score}};
    if (activity) {
        r["Activity"] = activity;
        r["RawMark"] = raw;
        if (weight)
            r["Weight"] = weight;
        r["ActivityID"] = activityId;
    }
    return r;
}
QList<SubjectCriterionModel> rows(const Json &list) {
    QList<SubjectCriterionModel> out;
    for (const Json &j : list)
        out << SubjectCriterionModel::fromJson(j);
    return out;
}
} // namespace marks_data_test_detail

using namespace marks_data_test_detail;

// One good load first puts two rows into criterionRows. Each later case spoils a single key of the
// second row and expects an empty result while those two rows stay held.
TEST_F(MarksTest, CriterionRowsAreReadStrictlyAndOneBadRowEmptiesTheList) {
    Json good = Json::array({row(1, 7, "Exam", 40, 100), row(2, 8, "Project", 60, 50, "Part A", "20", "50", 0)});
    // A whole number sent with a decimal point is still an id: 12.0 has to read as 12 and not
    // count as a wrong kind.
    good[1]["ActivityID"] = 12.0;
    // A well-formed time on the good row shows that the key itself is accepted, so the later
    // "yesterday" case fails for its text and not for being there.
    good[1]["DateAdded"] = "2026-02-03 10:00:00";
    backend.reply("getSubjectCriteriaV2", ok(good));
    const auto loaded = await(marks->getSubjectCriteria("10", "55", "2", "2026"));
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[1].activityId, 12);
    EXPECT_EQ(loaded[0].weighting, 40.0);
    // The caller passes the bare number "2" and the request carries "Term2"; the prefix is added
    // on the way out.
    EXPECT_EQ(sent("getSubjectCriteriaV2", "Term"), "Term2");
    EXPECT_EQ(sent("getSubjectCriteriaV2", "SubjectID"), "55");
    EXPECT_EQ(marks->criterionRows.get().size(), 2);

    // Each value has the wrong kind for its key, such as text for a number or the number 20 for
    // the text RawMark, except DateAdded, which is text but no date. Grade is not in the good row,
    // so that case adds the key.
    struct Case {
        const char *key;
        Json value;
    } cases[] = {{"CriterionScore", "50"}, {"id", "1"}, {"Weighting", "40"}, {"DateAdded", "yesterday"}, {"RawMark", 20},
                 {"Grade", "10"}};
    for (const Case &c : cases) {
        // The console is emptied per case, otherwise the message from an earlier key would satisfy
        // the check for this one.
        capture->clear();
        Json bad = good;
        bad[1][c.key] = c.value;
        backend.reply("getSubjectCriteriaV2", ok(bad));
        EXPECT_TRUE(await(marks->getSubjectCriteria("10", "55", "1", "2026")).isEmpty()) << c.key;
        // Rows are counted from zero in the message, so "row 1" is the second row, the one that
        // was spoiled.
        EXPECT_TRUE(consoleHas("getSubjectCriteriaV2: row 1")) << c.key;
        // Not read, which is not "no rows": a screen says so, and the rows held stay.
        EXPECT_EQ(await(marks->findSubjectCriteria("10", "55", "1", "2026")), std::nullopt) << c.key;
        // The returned list is empty, yet the shared rows still come from the good load at the
        // top: a failed read must not overwrite what a screen is showing.
        EXPECT_EQ(marks->criterionRows.get().size(), 2) << c.key;
    }
}

// Rows sent as something else than a list (a map, as a filtered list can come, a text, a truth
// value) read as no rows, so the marks page offered an empty grid as if the subject had none.
// They are a failed read; only the backend's own words for none (null, 0, "", []) are no rows.
TEST_F(MarksTest, RowsThatAreNoListAreAFailedReadNotNone) {
    const Json criterion = row(1, 7, "Exam", 40, 100);
    const Json mark{{"LearnerId", "S100"}, {"CriterionId", "7"}, {"Mark", "45"}};
    const struct Case {
        const char *what;
        Json data;
        // A failed read is an empty optional and a read without rows is an optional holding an
        // empty list. The two must stay apart, because has_value() is what the checks below go by.
        bool read; // an empty list read; else none
    } cases[] = {
        {"a map of rows", Json{{"0", criterion}}, false}, {"one row alone", criterion, false}, {"a text", "Exam", false},
        {"true", true, false},                           {"a number", 3, false},             {"an empty map", Json::object(), false},
        {"an empty list", Json::array(), true},          {"0", 0, true},                     {"an empty text", "", true},
    };
    for (const Case &c : cases) {
        backend.reply("getSubjectCriteriaV2", ok(c.data));
        const auto criteria = await(MarksService::fetchSubjectCriteria("10", "55", "1", "2026"));
        EXPECT_EQ(criteria.has_value(), c.read) << c.what;
        if (criteria) {
            EXPECT_TRUE(criteria->isEmpty()) << c.what;
        }
        // A criterion row is no mark row, so a non-empty object is replaced by a map holding a
        // valid mark. The refusal then comes from the shape and not from the row's content. Both
        // "a map of rows" and "one row alone" end up as this same map here; the other values are
        // sent unchanged.
        backend.reply("getMarks", ok(c.data.is_object() && !c.data.empty() ? Json{{"0", mark}} : c.data));
        EXPECT_EQ(await(MarksService::fetchMarksFromCreteria("55", "1", "7")).has_value(), c.read) << c.what;
    }
}

TEST_F(MarksTest, MarkRecordsReadTheirOwnKeysAndAssignmentsRoundTrip) {
    backend.reply("getMarks", ok(Json::array({Json{{"LearnerId", "S100"}, {"CriterionId", "7"}, {"Mark", "45"}},
                                              Json{{"LearnerID", "T2"}, {"CriterionId", "7"}, {"Mark", "30"}}})));
    const auto marksRead = await(marks->fetchMarksFromCreteria("55", "1,2,3", "7"));
    ASSERT_EQ(marksRead.size(), 2);
    // The second row spells its key "LearnerID", which this record does not read. The row is kept,
    // since the count above is 2, but it has no learner: a missing key is allowed where a wrong
    // kind is not.
    EXPECT_EQ(marksRead[1].learnerId, std::nullopt);
    EXPECT_EQ(sent("getMarks", "LIDs"), "1,2,3");

    backend.reply("getMarks", ok(Json::array({Json{{"LearnerId", "S100"}, {"CriterionId", 7}, {"Mark", "45"}}})));
    // CriterionId came as the number 7 instead of the text "7", and that alone refuses the list.
    EXPECT_TRUE(await(marks->fetchMarksFromCreteria("55", "1", "7")).isEmpty());

    // Every key a mark row reads or checks refuses a wrong kind and is named; keys it does not know
    // are left alone whatever they hold.
    const Json goodMark{{"id", "1"}, {"LearnerId", "S100"}, {"CriterionId", "7"}, {"Mark", "45"}, {"Extra", 5},
                        {"DateAdded", "2026-02-03 10:00:00"}, {"SID", "501"}};
    backend.reply("getMarks", ok(Json::array({goodMark})));
    // Proves that the good row passes with its unknown numeric key Extra, so each refusal below is
    // caused by the one key that was changed.
    ASSERT_EQ(await(marks->fetchMarksFromCreteria("55", "1", "7")).size(), 1);
    // All but the last value have a kind other than text. Keys such as Status, Comments and RecId
    // are missing from the good row and are added by their case, which shows that optional keys
    // are checked too once they are present.
    struct MarkCase {
        const char *key;
        Json value;
    } markCases[] = {{"LearnerId", 100}, {"Mark", 45}, {"Status", true}, {"id", 1}, {"Comments", Json::array()},
                     {"SID", 501},       {"RecId", 4}, {"DateAdded", "yesterday"}};
    for (const MarkCase &c : markCases) {
        capture->clear();
        Json bad = goodMark;
        bad[c.key] = c.value;
        // The good row goes first so that the spoiled one has index 1, the number the message must
        // name, and so that the empty result shows a good row falling with the bad one.
        backend.reply("getMarks", ok(Json::array({goodMark, bad})));
        EXPECT_TRUE(await(marks->fetchMarksFromCreteria("55", "1", "7")).isEmpty()) << c.key;
        EXPECT_TRUE(consoleHas(QStringLiteral("getMarks: row 1: LearnerCriterionData: \"%1\"").arg(QLatin1String(c.key))))
            << c.key;
    }

    // Assignment marks spell their keys differently from the mark rows above (LearnerID and
    // CriterionID, with a capital D), so the two records cannot share one reader.
    const Json assignment{{"id", "9"},   {"ActivityID", "12"}, {"LearnerID", "S100"}, {"CriterionID", "8"}, {"RawMark", "15"},
                          {"Datayear", "2026"}, {"Status", nullptr}, {"RecID", "4"},   {"SID", "501"}};
    backend.reply("getMarksAssignments", ok(Json::array({assignment})));
    const auto read = await(marks->getMarksPerAssignment("12", "S100,T2"));
    ASSERT_EQ(read.size(), 1);
    // Comparing the whole object catches a key that is lost, added or changed in kind on the way
    // through the model, including the null Status, which must come back as null.
    EXPECT_EQ(read[0].toJson(), assignment);
    EXPECT_EQ(sent("getMarksAssignments", "samsNrs"), "S100,T2");

    Json numeric = assignment;
    // RawMark is text in this record, so 15 as a number refuses the list although "15" is fine.
    numeric["RawMark"] = 15;
    backend.reply("getMarksAssignments", ok(Json::array({assignment, numeric})));
    EXPECT_TRUE(await(marks->getMarksPerAssignment("12", "S100")).isEmpty());
    EXPECT_TRUE(consoleHas("getMarksAssignments: row 1"));
    // A failed request leaves the stored marks as they were.
    backend.reply("getMarksAssignments", ok(Json::array({assignment})));
    // Puts one row into subTaskMarks so that the failing request after it has something it could
    // wrongly wipe.
    await(marks->getMarksPerAssignment("12", "S100"));
    // The body claims success but the status is 500, and the status decides: the call counts as
    // failed.
    backend.reply("getMarksAssignments", Json{{"success", true}}, 500);
    EXPECT_TRUE(await(marks->getMarksPerAssignment("12", "S100")).isEmpty());
    EXPECT_EQ(marks->subTaskMarks.get().size(), 1);
}

// The key identifies a learner in the pending marks, so it must fall back in a fixed order. Both
// "" and "0" count as no number: sams "0" with admission "A123" gives "A123", and with no
// admission either it gives the id "77".
TEST_F(MarksTest, MarkKeyPrefersSamsThenAdmissionThenId) {
    struct Case {
        const char *sams, *admission, *id, *key;
    } cases[] = {{"S1", "A123", "77", "S1"}, {"0", "A123", "77", "A123"}, {"0", "", "77", "77"}, {"", "", "", ""}};
    // The helper takes the id first while the table lists sams first, so the arguments are
    // deliberately not in column order.
    for (const Case &c : cases)
        EXPECT_EQ(MarkRules::markKey(learner(c.id, c.sams, c.admission, "x")), c.key) << c.sams << c.admission << c.id;
}

// The two limiters differ on text. A criterion mark keeps letters as typed ("abc", "12x", "a"),
// while a sub-task mark keeps the number part ("12x" gives "12", "abc" gives "") and turns "a"
// into "A". Both cut to the maximum, read a comma as a decimal point, raise "-3" to "0" and leave
// "-1" as it is.
TEST_F(MarksTest, TypedMarksAreLimitedByTheirMaximum) {
    struct Case {
        const char *typed;
        const char *max; // criterion score or sub-task raw mark
        const char *criterion, *subTask;
    } cases[] = {
        {"75", "50", "50", "50"},         {"abc", "50", "abc", ""},      {"a", "20", "a", "A"},
        {"A", "20", "A", "A"},            {"12x", "20", "12x", "12"},    {"25", "20", "20", "20"},
        {"13", "12.5", "13", "12.5"},     {"-3", "100", "0", "0"},       {"101", "100", "100", "100"},
        {"7,5", "100", "7.5", "7.5"},     {"", "100", "", ""},           {"123456789012", "100", "100", "100"},
        {"-1", "20", "-1", "-1"},          {"5", "0", "0", "0"},          {"   ", "100", "", ""},
        {"5", "-5", "0", "0"}, // a stored maximum below 0 makes no mark below 0
        {" 45 ", "50", "45", "45"},
        // A sub-task's maximum of two decimals is kept as it is: rounded, 12.55 was 12.6, above it.
        {"13", "12.55", "13", "12.55"}, {"99", "7.25", "99", "7.25"},
        // Digits of other scripts are no mark digits: a sub-task keeps the plain ones only.
        {"\u0661\u0662", "20", "\u0661\u0662", ""}, {"1\uFF12", "20", "1\uFF12", "1"},
    };
    for (const Case &c : cases) {
        const auto score = MarkRules::number(QString::fromLatin1(c.max));
        // Criterion scores are whole numbers, so a fractional maximum has no criterion form: for
        // "12.5", int gives 12, which differs from 12.5, and the case goes to the sub-task limiter
        // alone. The criterion column of such a row is not compared.
        const std::optional<int> whole = score && *score == int(*score) ? std::optional<int>(int(*score)) : std::nullopt;
        if (whole) {
            EXPECT_EQ(MarkRules::limitCriterionMark(c.typed, whole), c.criterion) << c.typed << " / " << c.max;
        }
        EXPECT_EQ(MarkRules::limitSubTaskMark(c.typed, QString::fromLatin1(c.max)), c.subTask) << c.typed << " / " << c.max;
    }
    // Covers both directions of rounding. 29/50 times 100 comes out just under 58 in binary, so
    // bare truncation would show 57%. 0.995 must stay at 99%, because 100% would tell the teacher
    // that the task is finished.
    for (const auto &[done, text] : {std::pair{29.0 / 50, "58%"}, std::pair{0.995, "99%"}, std::pair{1.0, "100%"}, std::pair{0.0, "0%"}})
        EXPECT_EQ(MarkRules::completionText(done), text) << done;
    // A mark above the maximum is replaced by it, a mark equal to it stays, and without a maximum
    // the typed text passes unchanged.
    EXPECT_EQ(MarkRules::limitWholeMark("60", 50), "50");
    EXPECT_EQ(MarkRules::limitWholeMark("50", 50), "50");
    EXPECT_EQ(MarkRules::limitWholeMark("60", std::nullopt), "60");
    EXPECT_EQ(MarkRules::limitWholeMark("3", -5), "0"); // a stored maximum below 0 makes no mark below 0
    EXPECT_EQ(MarkRules::limitWholeMark("0", -5), "0");
}

// Accepted is an optional sign and digits with at most one point, with at least one digit on
// either side of it; spaces around the number are dropped but not allowed inside. Exponents,
// hexadecimal and words such as "inf" are refused, though common parsers take them. "1,5" is
// refused here too, so a typed comma has to become a point before the text is read as a number.
TEST_F(MarksTest, MarkNumbersArePlainDecimals) {
    const std::pair<const char *, std::optional<double>> cases[] = {
        {"12", 12},      {" 12.5 ", 12.5}, {".5", 0.5},         {"5.", 5},           {"-3", -3},
        {"+4", 4},       {"+.25", 0.25},   {"007", 7},          {"", std::nullopt},  {"  ", std::nullopt},
        {".", std::nullopt}, {"-", std::nullopt}, {"+.", std::nullopt}, {"1.2.3", std::nullopt},
        {"1e3", std::nullopt}, {"1,5", std::nullopt}, {"12a", std::nullopt}, {"--1", std::nullopt},
        {"0x10", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"1 2", std::nullopt},
        {"\u0661\u0662", std::nullopt}, // Arabic-Indic digits
    };
    // The table holds digits outside Latin-1, so the text has to be decoded as UTF-8 to reach the
    // parser as those digits.
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(MarkRules::number(QString::fromUtf8(text)), expected) << text;
}

TEST_F(MarksTest, GroupedTotalsAndCompletion) {
    // Three sub-tasks of raw 20 and weight 50 under a task scored out of 100. Since the weights
    // add up to 150, the total has to be divided by the weights used and not by 100.
    const auto subTasks = rows(Json::array({row(1, 8, "Project", 60, 100, "T1", "20", "50", 31), row(2, 8, "Project", 60, 100, "T2", "20", "50", 32),
                                            row(3, 8, "Project", 60, 100, "T3", "20", "50", 33)}));
    // With "20", "10" and "5" the parts are 50, 25 and 12.5; 87.5 of 150 is 58.3 out of 100. With
    // "A", "15" and "" just the 15 carries weight: 37.5 of 50 is 75. The "A" counts as entered, so
    // T3 alone is missing. When no entry is a number the chip shows the entered count, as in "3/3"
    // for "A", "a" and "-1".
    struct Case {
        QStringList marks;
        QString chip;
        MarkRules::GroupedTotal::State state;
        QStringList missing;
    } cases[] = {
        {{"A", "15", ""}, "75/100", MarkRules::GroupedTotal::State::Partial, {"T3"}},
        {{"20", "10", "5"}, "58.3/100", MarkRules::GroupedTotal::State::Complete, {}},
        {{"", "", ""}, "0/3", MarkRules::GroupedTotal::State::None, {"T1", "T2", "T3"}},
        {{"A", "a", "-1"}, "3/3", MarkRules::GroupedTotal::State::Complete, {}},
    };
    for (const Case &c : cases) {
        int i = 0;
        // The callback ignores its argument and hands out the marks by position, so it relies on
        // groupedTotal asking for each sub-task once and in row order. Asking twice would run past
        // the end of the list.
        const auto t = MarkRules::groupedTotal(subTasks, [&](const SubjectCriterionModel &) { return c.marks[i++]; });
        EXPECT_EQ(t.chipText(), c.chip) << c.marks.join('|').toStdString();
        EXPECT_EQ(t.state(), c.state);
        EXPECT_EQ(t.missing, c.missing);
    }
    // The worked example: raw 50 and 20, weights 60 and 40, marks 40 and 10.
    const auto example = rows(Json::array({row(1, 8, "P", 60, 100, "X", "50", "60", 1), row(2, 8, "P", 60, 100, "Y", "20", "40", 2)}));
    // 40 of 50 at weight 60 gives 48, and 10 of 20 at weight 40 gives 20; 68 of 100 weight is
    // "68/100".
    const QStringList m{"40", "10"};
    int i = 0;
    EXPECT_EQ(MarkRules::groupedTotal(example, [&](const SubjectCriterionModel &) { return m[i++]; }).chipText(), "68/100");
    // A total that is whole though the sum is off by a binary digit: 1/3 x 50 + 2/3 x 50 is 50.
    const auto thirds = rows(Json::array({row(1, 8, "P", 60, 100, "X", "3", "50", 1), row(2, 8, "P", 60, 100, "Y", "3", "50", 2)}));
    const QStringList t{"1", "2"};
    i = 0;
    EXPECT_EQ(MarkRules::groupedTotal(thirds, [&](const SubjectCriterionModel &) { return t[i++]; }).chipText(), "50/100");
    // No weights (or zero raw marks): the entered count.
    const auto unweighted = rows(Json::array({row(1, 8, "P", 60, 100, "X", "0", nullptr, 1), row(2, 8, "P", 60, 100, "Y", "20", "0", 2)}));
    // X has a raw mark of 0 and no weight and Y has weight 0, so neither can contribute to a
    // weighted sum, and dividing by the summed weights would divide by zero.
    EXPECT_EQ(MarkRules::groupedTotal(unweighted, [](const SubjectCriterionModel &) { return QStringLiteral("5"); }).chipText(), "2/2");

    MarksCaptureState state;
    state.setLearners({learner("1", "S1", "", "a"), learner("2", "S2", "", "b"), learner("3", "S3", "", "c"), learner("4", "S4", "", "d")});
    state.setRows(subTasks + rows(Json::array({row(9, 5, "Exam", 40, 50)})));
    ASSERT_EQ(state.entries().size(), 2);
    // Three learners get an entry in each of the three sub-tasks, the first one with "A"
    // throughout: an absence finishes a learner just as a number does.
    for (int l = 0; l < 3; ++l)
        for (const auto &r : subTasks)
            state.setField(MarksCaptureState::subTaskFieldKey(r, state.markKeys()[l]), l == 0 ? "A" : "3");
    state.setField(MarksCaptureState::subTaskFieldKey(subTasks[0], "S4"), "2");
    // Completion counts finished learners, not filled fields. S4 has one of three sub-tasks and so
    // is not done: 3 of 4 learners is 0.75, where counting fields would give 10 of 12.
    EXPECT_DOUBLE_EQ(state.completion(state.entries()[0]), 0.75);
    EXPECT_DOUBLE_EQ(state.completion(state.entries()[1]), 0.0);
    EXPECT_DOUBLE_EQ(MarksCaptureState().completion(state.entries()[1]), 0.0) << "no learners, no division";
}

TEST_F(MarksTest, CriteriaSplitAndWeightingCheck) {
    MarksCaptureState state;
    state.setRows(rows(Json::array({row(1, 5, "Exam", 30, 100), row(2, 8, "Project", 30, 100, "A", "20", "50", 1),
                                    row(3, 8, "Project", 30, 100, "B", "20", "50", 2), row(4, 9, "Oral", 39.5, 100, "Talk", "10", "100", 3),
                                    row(5, 6, "Test", 0, 100, "", "10", nullptr, 4)})));
    QList<int> ids;
    for (const auto &e : state.entries())
        ids << e.criterionId;
    // Grouped tasks come first, then single ones, each in the order of the rows. Task 6 carries an
    // ActivityID but its Activity is empty, so it is a single task.
    EXPECT_EQ(ids, (QList<int>{8, 9, 5, 6}));
    // Project has two rows, each repeating its weighting of 30, and it counts once: 30 + 30 + 39.5
    // + 0 is 99.5. Adding up rows would give 129.5.
    EXPECT_DOUBLE_EQ(state.totalWeighting(), 99.5);
    // The accepted range lies strictly between 99 and 101, which leaves room for weightings such
    // as 33.3 that do not add up to exactly 100; both ends themselves are refused.
    struct Case {
        double total;
        bool complete;
    } cases[] = {{99.5, true}, {99.1, true}, {100.9, true}, {99.0, false}, {101.0, false}, {0, false}, {98.9, false}};
    for (const Case &c : cases)
        EXPECT_EQ(MarkRules::weightingComplete(c.total), c.complete) << c.total;
}

// The percentage is rounded to a whole number before the level is chosen: 49.99 becomes 50 and is
// level 4, 79.5 becomes 80 and is level 7, while 69.4 becomes 69 and stays at level 5. Values
// below 0 or above 100 fall into the lowest and highest level.
TEST_F(MarksTest, CapsLevelBoundaries) {
    struct Case {
        double pct;
        int level;
    } cases[] = {{29.4, 1}, {29.5, 2}, {49.99, 4}, {79.5, 7}, {100, 7}, {120, 7}, {-5, 1}, {69.4, 5}, {39.5, 3}};
    for (const Case &c : cases)
        EXPECT_EQ(MarkRules::capsLevel(c.pct), c.level) << c.pct;
}

TEST_F(MarksTest, SchoolConfigurationGivesTermCountAndNames) {
    // The school's own terms apply just when custom_marks_enabled is the number 1; 0 or the text
    // "1" gives the four defaults, and so does an enabled school without marks_terms. The names
    // are expected as JSON text: a real list is passed over, and a list shorter than the term
    // count is filled up with default names ("Term 3").
    struct Case {
        Json data;
        int terms;
        QStringList names; // display names of the offered terms
    } cases[] = {
        {Json{{"custom_marks_enabled", 1}}, 4, {"Term 1", "Term 2", "Term 3", "Term 4"}},
        {Json{{"custom_marks_enabled", 0}, {"marks_terms", 3}}, 4, {"Term 1", "Term 2", "Term 3", "Term 4"}},
        {Json{{"custom_marks_enabled", "1"}, {"marks_terms", 3}}, 4, {"Term 1", "Term 2", "Term 3", "Term 4"}},
        {Json{{"custom_marks_enabled", 1}, {"marks_terms", 3}, {"marks_term_names", "[\"Autumn\",\"Winter\"]"}}, 3,
         {"Autumn", "Winter", "Term 3"}},
        {Json{{"custom_marks_enabled", 1}, {"marks_terms", 2}, {"marks_term_names", Json::array({"X", "Y"})}}, 2,
         {"Term 1", "Term 2"}},
    };
    for (const Case &c : cases) {
        // Names kept from the previous case could otherwise show up in a case whose reply brings
        // none that can be used.
        classes->marksTermNames.reset();
        backend.reply("getSchoolMarksConfig", ok(c.data));
        await(marks->loadSchoolMarksConfig());
        // Stops the test on a mismatch, because the loop below asks for names up to the expected
        // count.
        ASSERT_EQ(MarksController::termCount(), c.terms) << dumpJsonText(c.data).toStdString();
        QStringList names;
        for (int i = 0; i < c.terms; ++i)
            names << MarksController::getTermDisplayName(i);
        EXPECT_EQ(names, c.names) << dumpJsonText(c.data).toStdString();
    }
    // Undecodable names: the earlier fields take the new reply, the names stay; a refusal changes nothing.
    classes->marksTermNames = QStringList{"Old"};
    backend.reply("getSchoolMarksConfig", ok(Json{{"custom_marks_enabled", 1}, {"marks_terms", 3}, {"marks_term_names", "[oops"}}));
    await(marks->loadSchoolMarksConfig());
    EXPECT_TRUE(consoleHas("Error loading school marks config: "));
    // The last case above left 2 terms, so 3 shows that the count was taken from this reply
    // although its names could not be read.
    EXPECT_EQ(classes->marksTerms, 3);
    EXPECT_EQ(classes->marksTermNames, QStringList{"Old"});
    backend.reply("getSchoolMarksConfig", refusal("No config"));
    await(marks->loadSchoolMarksConfig());
    EXPECT_EQ(classes->marksTerms, 3);
}

TEST_F(MarksTest, AnotherSchoolsTermsAreNeverOffered) {
    const Json semesters = ok(Json{{"custom_marks_enabled", 1}, {"marks_terms", 3},
                                   {"marks_term_names", "[\"Semester 1\",\"Semester 2\",\"Semester 3\"]"}});
    // Collects what a screen would offer, the term count first and then each name, so a leftover
    // in either value shows up in one comparison.
    auto offered = [] {
        QStringList names;
        for (int i = 0; i < MarksController::termCount(); ++i)
            names << MarksController::getTermDisplayName(i);
        return names;
    };
    const QStringList defaults{"Term 1", "Term 2", "Term 3", "Term 4"};
    // School 501 has three semesters; the next school's (or user's) load is refused.
    struct Case {
        const char *name;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"school switched", [this] { classes->forgetSchool(); signIn(QString::fromLatin1(kToken), QStringLiteral("502")); }},
        {"signed out", [this] { users->clearLoginData(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case leaves the test at another school or signed out, so the next one has to start
        // from a fresh sign-in at 501.
        signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        backend.reply("getSchoolMarksConfig", semesters);
        await(marks->loadSchoolMarksConfig());
        // Without this the final check would prove nothing: the defaults would also be offered if
        // the semesters had not been stored at all.
        ASSERT_EQ(offered(), QStringList({"Semester 1", "Semester 2", "Semester 3"}));
        c.leave();
        // The refused load brings no settings of its own, so whatever is offered afterwards is
        // what leaving the school left behind.
        backend.reply("getSchoolMarksConfig", refusal("No config"));
        await(marks->loadSchoolMarksConfig());
        EXPECT_EQ(offered(), defaults);
    }

    // 501's reply comes after the switch to 502.
    signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
    backend.replySequence("getSchoolMarksConfig", {StandInReply::json(semesters)});
    backend.hold("getSchoolMarksConfig");
    // The cases above have already sent this action, so the wait below looks for a higher count
    // and not for a first request.
    const int before = backend.count("getSchoolMarksConfig");
    auto late = marks->loadSchoolMarksConfig();
    // The request has to be out while 501 is still signed in. Switching earlier could make it a
    // request of 502, whose reply would rightly be kept.
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getSchoolMarksConfig") > before; }));
    classes->forgetSchool();
    signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
    backend.release("getSchoolMarksConfig");
    // The late call must have run to its end before the check, or the defaults would be seen just
    // because the reply had not been handled yet.
    await(std::move(late));
    EXPECT_EQ(offered(), defaults);
}

// The subjects of a class (or grade) asked for at one school and answered after a switch are not
// kept for the next school.
TEST_F(MarksTest, AnotherSchoolsSubjectsAreNotKeptAfterASwitch) {
    const Json maths = Json::array({Json{{"Id", 5}, {"Subject_ID", 55}, {"Name", "Mathematics"}, {"SubjectGrade", 10}}});
    backend.reply("getSubjectsFromKlas", Json{{"success", true}, {"autoDetected", true}, {"grade", 10}, {"data", maths}});
    backend.reply("getSubjectsPerSchool", ok(maths));
    backend.hold("getSubjectsFromKlas"); // both answered only once the switch is made
    backend.hold("getSubjectsPerSchool");
    auto klas = marks->getSubjectsFromKlas("411");
    auto grade = marks->getSubjectsPerSchool("Grade 10", false);
    // Both requests must have left under school 501 before the switch, otherwise they would not be
    // late replies at all.
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getSubjectsFromKlas") && backend.count("getSubjectsPerSchool"); }));
    classes->forgetSchool();
    signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
    backend.release("getSubjectsFromKlas");
    backend.release("getSubjectsPerSchool");
    await(std::move(klas));
    await(std::move(grade));
    EXPECT_TRUE(classes->classSubjects.get().isEmpty());
    EXPECT_TRUE(classes->schoolSubjects.get().isEmpty());
    // The detection flag and grade arrive beside the rows in the same reply, so dropping the rows
    // alone would still carry one school's grade into the next.
    EXPECT_FALSE(classes->subjectsAutoDetected);
    EXPECT_FALSE(classes->subjectsGrade);
}

// The marks settings and subjects asked for by one user and answered once another has signed in at
// the same school are the first user's: they are not kept for the next.
TEST_F(MarksTest, AnotherUsersMarksSettingsAndSubjectsAreNotKept) {
    const Json maths = Json::array({Json{{"Id", 5}, {"Subject_ID", 55}, {"Name", "Mathematics"}, {"SubjectGrade", 10}}});
    backend.reply("getSchoolMarksConfig", ok(Json{{"custom_marks_enabled", 1}, {"marks_terms", 3},
                                                  {"marks_term_names", "[\"Semester 1\",\"Semester 2\",\"Semester 3\"]"}}));
    backend.reply("getSubjectsFromKlas", Json{{"success", true}, {"autoDetected", true}, {"grade", 10}, {"data", maths}});
    backend.reply("getSubjectsPerSchool", ok(maths));
    const char *reads[] = {"getSchoolMarksConfig", "getSubjectsFromKlas", "getSubjectsPerSchool"};
    for (const char *read : reads)
        backend.hold(read); // answered only once the next user has signed in
    auto settings = marks->loadSchoolMarksConfig();
    auto klas = marks->getSubjectsFromKlas("411");
    auto grade = marks->getSubjectsPerSchool("Grade 10", false);
    ASSERT_TRUE(testutil::waitUntil([&] {
        return backend.count("getSchoolMarksConfig") && backend.count("getSubjectsFromKlas") && backend.count("getSubjectsPerSchool");
    }));
    users->clearLoginData();
    // The school stays 501 and just the session differs, so comparing schools is not enough to
    // recognise the old replies; the signed-in user has to be part of the check.
    signIn(QStringLiteral("another-session"), QStringLiteral("501"));
    for (const char *read : reads)
        backend.release(read);
    await(std::move(settings));
    await(std::move(klas));
    await(std::move(grade));
    // Four terms named "Term 1" onwards are the defaults, so neither the count nor the names of
    // the first user's reply were stored.
    EXPECT_EQ(MarksController::termCount(), 4);
    EXPECT_EQ(MarksController::getTermDisplayName(0), "Term 1");
    EXPECT_TRUE(classes->classSubjects.get().isEmpty());
    EXPECT_TRUE(classes->schoolSubjects.get().isEmpty());
    EXPECT_FALSE(classes->subjectsAutoDetected);
}

TEST_F(MarksTest, ClassSubjectsCarryTheDetection) {
    backend.reply("getSubjectsFromKlas",
                  Json{{"success", true}, {"autoDetected", true}, {"grade", 10},
                       {"data", Json::array({Json{{"Id", 5}, {"Subject_ID", 55}, {"Name", "Mathematics"}, {"SubjectGrade", 10}}})}});
    const auto subjects = await(marks->getSubjectsFromKlas("411"));
    ASSERT_EQ(subjects.size(), 1);
    EXPECT_EQ(sent("getSubjectsFromKlas", "KlasID"), "411");
    EXPECT_TRUE(classes->subjectsAutoDetected);
    EXPECT_EQ(classes->subjectsGrade, 10);
    // A grade sent as text is not taken as one, and it also has to clear the 10 from the reply
    // before, or the new subjects would appear under the old grade. The empty list is a good read
    // of no subjects.
    backend.reply("getSubjectsFromKlas", Json{{"success", true}, {"autoDetected", true}, {"grade", "7"}, {"data", Json::array()}});
    EXPECT_TRUE(await(marks->getSubjectsFromKlas("411")).isEmpty());
    EXPECT_EQ(classes->subjectsGrade, std::nullopt);
    // Past int's range: no grade, not grade 10 by its low bits.
    backend.reply("getSubjectsFromKlas", Json{{"success", true}, {"autoDetected", true}, {"grade", 4294967306LL}, {"data", Json::array()}});
    EXPECT_TRUE(await(marks->getSubjectsFromKlas("411")).isEmpty());
    EXPECT_EQ(classes->subjectsGrade, std::nullopt);
}

TEST_F(MarksTest, PendingMarksStayPerTermAndSaveSendsThemWithTheTeacher) {
    MarksCaptureState state;
    state.setLearners(classes->gLearnesList.get());
    const auto criteria = rows(Json::array({row(1, 7, "Exam", 50, 50), row(2, 8, "Project", 50, 100, "T1", "20", "50", 31)}));
    state.setRows(criteria);
    // The third learner has neither of the two preferred numbers, so the id "3" serves as the key;
    // the pending marks below are stored under these keys.
    EXPECT_EQ(state.markKeys(), (QStringList{"S100", "T2", "3"}));
    EXPECT_EQ(state.editCriterionMark(state.single()[0], 0, "75"), "50");
    // Terms are counted from zero, so this is the second term; marks typed from here on are filed
    // under "1".
    state.selectedTerm = 1;
    state.editCriterionMark(state.single()[0], 1, "30");
    const auto subTask = state.grouped()[0].second[0];
    EXPECT_EQ(state.editSubTaskMark(subTask, 2, "a"), "A");
    // The fields are not emptied when the term changes here, and typing gathers every criterion
    // field. S100's "50" is therefore pending under term 1 as well, next to T2's "30", while term
    // 0 keeps what it had.
    EXPECT_EQ(state.criterionDataString(), R"({"0":{"7":{"S100":"50"}},"1":{"7":{"S100":"50","T2":"30"}}})");
    // Sub-task marks are filed by ActivityID (31) and not by criterion, and the typed "a" is
    // stored as "A".
    EXPECT_EQ(state.subTaskDataString(), R"({"1":{"31":{"3":"A"}}})");
    {
        // Discarding the sub-task marks empties their fields too: the server's marks fill them
        // again, and the discarded one is not sent with the next edit.
        MarksCaptureState discarded = state;
        discarded.clearPendingSubTaskMarks();
        EXPECT_EQ(discarded.field(MarksCaptureState::subTaskFieldKey(subTask, "3")), "");
        EXPECT_EQ(discarded.editSubTaskMark(subTask, 0, "10"), "10");
        // The "A" of learner 3 is gone from the next gathering. Had its field kept the text, this
        // edit would have picked it up again and sent a mark the user had discarded.
        EXPECT_EQ(discarded.subTaskDataString(), R"({"1":{"31":{"S100":"10"}}})");
        EXPECT_EQ(discarded.criterionDataString(), state.criterionDataString());
    }

    // Confirmed: one call each, with the teacher.
    backend.reply("addMarks", Json{{"success", true}, {"desc", "Marks saved"}});
    backend.reply("addMarksAssignment", Json{{"success", true}});
    // The two strings go out as separate calls, addMarks and addMarksAssignment, so each can
    // succeed or fail by itself; the outcome reports them apart next to the message for the user.
    auto outcome = await(marks->saveMarks(state.criterionDataString(), state.subTaskDataString()));
    EXPECT_TRUE(outcome.told.ok);
    EXPECT_TRUE(outcome.criterionSaved && outcome.subTaskSaved);
    EXPECT_EQ(sent("addMarks", "TeacherId"), "2001");
    EXPECT_EQ(sent("addMarks", "dataString"), state.criterionDataString());
    EXPECT_EQ(sent("addMarksAssignment", "dataString"), state.subTaskDataString());

    // Refused or failed: not ok, with the reply's text; a failed call's text is for the console only.
    backend.reply("addMarksAssignment", Json{{"success", false}, {"desc", "Term closed"}});
    outcome = await(marks->saveMarks(state.criterionDataString(), state.subTaskDataString()));
    EXPECT_FALSE(outcome.told.ok);
    EXPECT_EQ(outcome.told.message, "Term closed");
    EXPECT_TRUE(outcome.criterionSaved); // the tasks' marks were taken all the same
    EXPECT_FALSE(outcome.subTaskSaved);
    backend.reply("addMarks", Json{{"success", true}}, 500);
    // addMarksAssignment is still set to refuse with "Term closed", yet the message stays empty:
    // without sub-task marks that call plays no part in the outcome.
    outcome = await(marks->saveMarks(state.criterionDataString(), QString()));
    EXPECT_FALSE(outcome.told.ok);
    EXPECT_FALSE(outcome.criterionSaved);
    EXPECT_TRUE(outcome.told.message.isEmpty()) << outcome.told.message.toStdString();
    EXPECT_TRUE(consoleHas("addMarks error: "));

    // With a blank teacher record the save is still sent and carries "0" as the teacher.
    users->teacherRecord.set(TeachersModel{});
    backend.reply("addMarks", Json{{"success", true}});
    await(marks->saveMarks(state.criterionDataString(), QString()));
    EXPECT_EQ(sent("addMarks", "TeacherId"), "0");
}

// A mark typed and not saved keeps its text over a reload, but within the maximum the task or
// sub-task has now: lowering the maximum in its edit dialog does not let 80 out of 50 be sent.
TEST_F(MarksTest, TypedMarksStayWithinAMaximumLoweredSince) {
    struct Case {
        const char *name;
        int score;       // the task's maximum after the edit
        const char *raw; // the sub-task's maximum after the edit
        const char *criterionShown, *subTaskShown;
    } cases[] = {
        {"maxima lowered", 50, "20", "50", "20"},
        {"maxima kept", 100, "50", "80", "40"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MarksCaptureState state;
        state.setLearners(classes->gLearnesList.get());
        // The typed marks are valid when entered, 80 of 100 and 40 of 50; the second setRows call
        // then brings the same tasks with their edited maxima.
        state.setRows(rows(Json::array({row(1, 7, "Exam", 50, 100), row(2, 8, "Project", 50, 100, "T1", "50", "50", 31)})));
        EXPECT_EQ(state.editCriterionMark(state.single()[0], 0, "80"), "80");
        EXPECT_EQ(state.editSubTaskMark(state.grouped()[0].second[0], 1, "40"), "40");

        state.setRows(rows(Json::array({row(1, 7, "Exam", 50, c.score), row(2, 8, "Project", 50, 100, "T1", c.raw, "50", 31)})));
        // No marks come from the server, so what the fields show afterwards can come just from the
        // typed marks, limited again: 80 against 50 becomes "50", and 40 against 20 becomes "20".
        state.fillCriterionMarks({});
        const SubjectCriterionModel subTask = state.grouped()[0].second[0];
        state.fillSubTaskMarks(subTask, {}, true);
        EXPECT_EQ(state.field(MarksCaptureState::criterionKey(state.single()[0], "S100")), c.criterionShown);
        EXPECT_EQ(state.field(MarksCaptureState::subTaskFieldKey(subTask, "T2")), c.subTaskShown);
        // The field and the string to be sent must be lowered together; correcting just the field
        // would still send the old 80.
        EXPECT_EQ(state.criterionDataString(), QStringLiteral(R"({"0":{"7":{"S100":"%1"}}})").arg(c.criterionShown));
        EXPECT_EQ(state.subTaskDataString(), QStringLiteral(R"({"0":{"31":{"T2":"%1"}}})").arg(c.subTaskShown));
    }
}

// A create that went out and got no reply in time may have been made: its message says so and
// to check before adding it again, instead of a plain failure that invites a second, duplicate add.
TEST_F(MarksTest, ACreateWithoutAReplyMayHaveBeenMade) {
    HttpService::instance().options().receiveTimeoutMs = 300;
    StandInReply slow = StandInReply::json(Json{{"success", true}});
    slow.delayMs = 2000;
    struct Case {
        const char *action;
        const char *job;
    };
    for (const Case &c : {Case{"addSubjectCriterion", "adding the task"}, Case{"addSubjectCriteriaActivity", "adding the sub-task"},
                          Case{"addCustomSubject", "adding the subject"}}) {
        SCOPED_TRACE(c.action);
        backend.replySequence(c.action, {slow});
        WriteOutcome o;
        const QString action = QString::fromLatin1(c.action);
        if (action == "addSubjectCriterion")
            o = await(marks->addSubjectCriterion("100", "2026", "Exam", "10", "55", "Term3", "40.0"));
        else if (action == "addSubjectCriteriaActivity")
            o = await(marks->addSubjectCriteriaActivity("Test 1", "8", "20", std::nullopt));
        else
            o = await(marks->addCustomSubject("10", "Robotics"));
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.message, GatewayReply::stillRunningText(QString::fromLatin1(c.job)));
        // A retry after the timeout could create the same entry twice, so the client must not
        // repeat the write.
        EXPECT_EQ(backend.count(c.action), 1); // sent once, never again by itself
    }
    // A refusal is still the backend's own words (answered in time however slow the machine).
    HttpService::instance().options().receiveTimeoutMs = 30000;
    backend.reply("addSubjectCriterion", Json{{"success", false}, {"desc", "Weighting over 100"}});
    EXPECT_EQ(await(marks->addSubjectCriterion("100", "2026", "Exam", "10", "55", "Term3", "140")).message, "Weighting over 100");
}

TEST_F(MarksTest, EditWritesSendTheirFieldsAndRefusalsCarryTheReplyText) {
    backend.reply("addSubjectCriteriaActivity", Json{{"success", true}});
    EXPECT_TRUE(await(marks->addSubjectCriteriaActivity("Test 1", "8", "20", std::nullopt)).ok);
    // No weight and an empty weight are different requests: nullopt leaves the field out, while an
    // empty string still sends it.
    EXPECT_FALSE(sentField("addSubjectCriteriaActivity", "Weight"));
    await(marks->addSubjectCriteriaActivity("Test 1", "8", "20", QString()));
    EXPECT_TRUE(sentField("addSubjectCriteriaActivity", "Weight"));

    // An empty message marks a write that is expected to succeed. Where a refusal carries both
    // texts, "error" wins over "desc", so the deletion reports "Marks exist" and not "Refused".
    struct Case {
        const char *action;
        Json reply;
        const char *message;
    } cases[] = {
        {"updateSubjectCriterion", Json{{"success", false}, {"desc", "Not allowed"}}, "Not allowed"},
        {"deleteSubjectCriterion", Json{{"success", false}, {"error", "Marks exist"}, {"desc", "Refused"}}, "Marks exist"},
        {"addCustomSubject", Json{{"success", false}, {"desc", "Duplicate subject"}}, "Duplicate subject"},
        {"addSubjectCriterion", Json{{"success", true}}, ""},
    };
    for (const Case &c : cases) {
        backend.reply(c.action, c.reply);
        WriteOutcome o;
        const QString action = QString::fromLatin1(c.action);
        if (action == "updateSubjectCriterion")
            o = await(marks->updateSubjectCriterion("100", "Exam", "1", "40.0"));
        else if (action == "deleteSubjectCriterion")
            o = await(marks->deleteSubjectCriterion("1"));
        else if (action == "addCustomSubject")
            o = await(marks->addCustomSubject("10", "Robotics"));
        else
            o = await(marks->addSubjectCriterion("100", "2026", "Exam", "10", "55", "Term3", "40.0"));
        EXPECT_EQ(o.ok, QString::fromLatin1(c.message).isEmpty()) << c.action;
        EXPECT_EQ(o.message, c.message) << c.action;
    }
    // The caller passes just the grade and the name; the creator's id is added by the controller.
    EXPECT_EQ(sent("addCustomSubject", "CreatedBy"), "3001");
    // Unlike the criteria read, which takes "2" and adds the prefix, this write is given "Term3"
    // and sends it as it stands.
    EXPECT_EQ(sent("addSubjectCriterion", "Term"), "Term3");
    backend.reply("addSubjectToVak", Json{{"success", true}});
    EXPECT_TRUE(await(marks->addSubjectToVak(411, "5,6")).ok);
    EXPECT_EQ(sent("addSubjectToVak", "VakID"), "411");
}

// A typed mark gathers every task's marks into the pending ones (a save sends them all); once they
// were gathered only the typed task is gathered again. After any other change the pending marks
// are what gathering every task again gives, in the same order.
TEST_F(MarksTest, ATypedMarkPendsWhatGatheringEveryTaskGives) {
    MarksCaptureState state;
    state.setLearners(classes->gLearnesList.get()); // mark keys S100, T2, 3
    state.setRows(rows(Json::array({row(1, 7, "Exam", 30, 50), row(2, 8, "Project", 30, 100, "T1", "20", "50", 31),
                                    row(3, 9, "Test", 20, 50), row(4, 5, "Oral", 20, 50)})));
    // Builds a mark as the server would deliver it, with the criterion id as text.
    const auto mark = [](const char *learner, const char *criterion, const char *text) {
        LearnerCriterionData m;
        m.learnerId = learner;
        m.criterionId = criterion;
        m.mark = text;
        return m;
    };
    // Gives Exam and Test marks from the server and leaves Oral without any, so the steps cover
    // tasks with and without marks.
    const auto fill = [&] { state.fillCriterionMarks({mark("S100", "7", "40"), mark("T2", "9", "12"), mark("3", "7", "8")}); };
    // Copies taken from the rows, so a step can still name a task after the state has been
    // changed. Project has a sub-task and is therefore not among the single ones.
    const SubjectCriterionModel exam = state.single()[0], test = state.single()[1], oral = state.single()[2];
    const SubjectCriterionModel subTask = state.grouped()[0].second[0];
    // The steps run in order on one state and each builds on what the last one left. Most change
    // something that could make the marks gathered so far out of date; those with an empty change
    // test the shortcut itself, including a task that gains its first mark and then loses it
    // again.
    const struct Step {
        const char *name;
        std::function<void()> before; // what changes before the mark is typed
        SubjectCriterionModel task;
        int learner;
        const char *typed;
    } steps[] = {
        {"loaded", fill, exam, 0, "12"},
        {"another task", [] {}, test, 1, "3"},
        {"a task with no marks", [] {}, oral, 2, "4"},
        {"that task empty again", [] {}, oral, 2, ""},
        {"another term", [&] { state.selectedTerm = 1; }, exam, 0, "20"},
        {"back to the first term", [&] { state.selectedTerm = 0; }, test, 2, "7"},
        {"a confirmed save",
         [&] {
             // Both are copies taken before the call, since forgetSaved changes the same pending
             // marks it is being compared with.
             const Json criterion = state.pendingCriterionMarks(), subTasks = state.pendingSubTaskMarks(); // as sent
             state.forgetSaved(criterion, subTasks);
         },
         test, 0, "9"},
        {"read again", fill, exam, 1, "5"},
        {"a field set", [&] { state.setField(MarksCaptureState::criterionKey(oral, "S100"), "11"); }, exam, 2, "6"},
        {"a sub-task mark", [&] { state.editSubTaskMark(subTask, 0, "10"); }, test, 1, "1"},
        {"a task deleted", [&] { state.forgetTask(test); }, exam, 0, "2"},
        {"nothing pending", [&] { state.clearPending(); }, oral, 1, "3"},
        {"other learners", [&] { state.setLearners(classes->gLearnesList.get().mid(0, 2)); }, exam, 1, "4"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        s.before();
        state.editCriterionMark(s.task, s.learner, QString::fromLatin1(s.typed));
        // The full gathering is done on a copy. On the state itself it would refresh everything
        // after each step, and a task missed by the shortcut would go unnoticed in the next one.
        MarksCaptureState everyTask = state;
        everyTask.collectChangedValues();
        // Comparing the text and not the values also catches tasks or learners that come out in a
        // different order.
        EXPECT_EQ(state.criterionDataString(), everyTask.criterionDataString());
        // Guards against two empty strings passing as equal.
        EXPECT_FALSE(state.criterionDataString().isEmpty());
    }
}
