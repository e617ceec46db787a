// The record readers of the school day (activities, assessments, marks, notes, news, media,
// dashboard, home, resources, buses, live events, remote settings) on any JSON: each reads or
// refuses, and what it read can be written; a cached record's written form reads back to the same
// form. Byte 0 picks the record; the rest is the JSON.
#include "core/json.h"
#include "fuzz_target.h"
#include "models/activities/activities_model.h"
#include "models/activities/activity_schedule.h"
#include "models/activities/daily_activities_model.h"
#include "models/activities/gym_records.h"
#include "models/assessments/assessment.h"
#include "models/assessments/assessment_learner.h"
#include "models/assessments/assessment_section.h"
#include "models/assessments/marking_progress.h"
#include "models/assessments/scanner_device.h"
#include "models/busmanagement/bus_trip_model.h"
#include "models/dashboard/whereabouts_status.h"
#include "models/dashboard/whereabouts_summary.h"
#include "models/home/recent_action_model.h"
#include "models/marks/class_marks_status.h"
#include "models/marks/report_card_model.h"
#include "models/marks/subject_criterion_model.h"
#include "models/media/nfc_tag_model.h"
#include "models/news/news_category.h"
#include "models/news/news_model.h"
#include "models/news/news_subscription_model.h"
#include "models/notes/discipline_model.h"
#include "models/notes/learner_merits_model.h"
#include "models/notes/learner_notes_model.h"
#include "models/notes/merit_category_model.h"
#include "models/offline/realtime_event.h"
#include "models/resources/books_model.h"
#include "models/settings/remote_config.h"
#include "record_round_trip.h"

namespace school_records_fuzz_detail {
using fuzz_records::readsAndWrites;
using fuzz_records::readsOrRefuses;
using fuzz_records::roundTrip;

// Position matters: byte 0 modulo the table's 36 entries picks the reader, so bytes 16 and 52 both
// reach WhereaboutsStatus. An entry put in the middle shifts those after it, and even one added at
// the end changes the modulus: with 37 entries byte 52 gives 15, BusTripModel, so a saved corpus
// input would then try another record. Choose roundTrip only where the written form must read back
// equal; readsAndWrites stops after writing, and readsOrRefuses never writes.
const fuzz_records::Reader readers[] = {
    &readsAndWrites<ActivitiesModel>,
    &readsAndWrites<ActivitiesTaskModel>,
    &readsAndWrites<ActivityType>,
    &readsOrRefuses<LocationModel>,
    &readsAndWrites<Activity>,
    &readsAndWrites<ValidSchedule>,
    &readsAndWrites<DailyActivitiesModel>,
    &readsAndWrites<AccessControlModel>,
    &readsAndWrites<GymPackagesModel>,
    &readsAndWrites<GymVisitsModel>,
    &readsAndWrites<Assessment>,
    &readsAndWrites<AssessmentLearner>,
    &readsAndWrites<AssessmentSection>,
    &readsAndWrites<MarkingProgress>,
    &readsAndWrites<ScannerDevice>,
    &readsOrRefuses<BusTripModel>,
    &roundTrip<WhereaboutsStatus>,
    &roundTrip<GradeBreakdown>,
    &roundTrip<WhereaboutsSummary>,
    &roundTrip<RecentActionModel>,
    &readsOrRefuses<ClassMarksStatus>,
    &readsOrRefuses<ReportCardModel>,
    &readsOrRefuses<SubjectCriterionModel>,
    &readsOrRefuses<LearnerCriterionData>,
    &readsAndWrites<LearnerMarksAssignment>,
    &readsAndWrites<NfcTagModel>,
    &roundTrip<NewsCategory>,
    &roundTrip<NewsModel>,
    &roundTrip<NewsSubscriptionModel>,
    &readsAndWrites<DisciplineModel>,
    &readsAndWrites<LearnerMeritsModel>,
    &readsAndWrites<LearnerNotesModel>,
    &readsAndWrites<MeritCategoryModel>,
    &readsAndWrites<BooksModel>,
    &readsOrRefuses<RealtimeEvent>,
    &readsOrRefuses<RemoteConfig>,
};
} // namespace school_records_fuzz_detail

// The array goes in by reference so that its length is deduced as N, which a plain pointer would
// lose. Empty input returns before byte 0 is read, and text that does not parse as JSON reaches no
// reader. A std::exception from the first read counts as a refusal, but one thrown while writing,
// or while reading the stored form back, is not caught here and ends the run. Under libFuzzer the
// macro drops the name and defines the one entry function, so each such program can hold a single
// target.
QUORVALE_FUZZ_TARGET(school_records) { return fuzz_records::readPicked(school_records_fuzz_detail::readers, data, size); }
