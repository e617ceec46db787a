#pragma once
// The sample school: answers the backend actions a local run needs from fixture JSON files.
// A file "<action>.json" in the fixture folder is the whole reply to that action; sign-in checks
// the accounts in "users.json"; the school lists, search, joining, creating and leaving answer from
// SampleChannels; the classes, learners and timetables answer from SampleClassroom
// (which keeps their writes for the run), the fee actions from SampleFees (likewise), the payment settings, starts and status checks from
// SamplePayments, the news and the parent's home bundle from SampleNews; other reads get an empty list, other writes a refusal. A
// recorded reply is given in a session only (to the members of the school a request names), but the
// profile of a school and the remote configuration, which are public. The remote
// configuration ("app_config.json") and the desktop update feed ("appcast.xml") are served at their
// own addresses.
#include <QHash>
#include <QString>
#include <memory>
#include <optional>

#include "core/json.h"

class SampleChannels;
class SampleTeachers;
class SampleClassroom;
class SampleDashboard;
class SampleMarks;
class SamplePdfForms;
class SampleAssessments;
class SampleMarksReports;
class SampleFees;
class SampleAccounting;
class SampleFeeAdmin;
class SampleFeeCollections;
class SampleBilling;
class SampleHome;
class SampleChat;
class SampleMedia;
class SampleNews;
class SampleActivities;
class SamplePanels;
class SampleIdentity;
class SamplePayments;
class StandInBackend;
struct StandInRequest;
struct StandInReply;

class SampleSchool {
public:
    // Reads the fixtures; false (with `error` set) when the folder or a file cannot be read.
    bool load(const QString &fixturesDir, QString *error);
    void install(StandInBackend &backend) const;

    // A write carrying the "idempotency_key" of one already done (a change kept offline and sent
    // again after its first reply was lost) gets the first answer again and is not done twice.
    StandInReply answer(const StandInRequest &request) const;
    // Marks the log line of an action no part of the sample school answers, so a run can list them.
    static constexpr const char *kUnknownAction = "unknown to the sample school";

private:
    StandInReply answerOnce(const StandInRequest &request) const;
    StandInReply signIn(const StandInRequest &request) const;
    StandInReply parentDashboard(const StandInRequest &request) const;
    // A setting the fee settings page or an accounting setup step saved, told to the other store
    // that keeps it (the reply says whether it was saved).
    void noteSharedSettings(const StandInRequest &request, const StandInReply &reply) const;
    // Why the signed-in user of a request may not have the recorded reply of its action (none when
    // they may): those replies are a school's or the user's own, asked for in a session.
    std::optional<QString> refusalOfRecordedReply(const StandInRequest &request) const;

    struct Account {
        QString email, passwordSha256, token;
        Json user;
    };
    QList<Account> m_accounts;
    QHash<QString, QByteArray> m_replies; // action -> reply body
    QByteArray m_appcast;                 // the desktop update feed, "/updates/appcast.xml"
    QByteArray m_wideLogo;                // "/api_web/assets/images/expand_logo_desc.png"
    std::shared_ptr<SampleChannels> m_channels;   // schools and memberships, changed by the run
    std::shared_ptr<SampleHome> m_home;            // menu, grants and panel rules, changed by the run
    std::shared_ptr<SampleClassroom> m_classroom;
    std::shared_ptr<SampleChat> m_chat;            // rooms, messages, held messages and reports of the run
    std::shared_ptr<SampleMarks> m_marks;          // marks set-up and marks, changed by the run
    std::shared_ptr<SampleAssessments> m_assessments; // assessments, scripts and AI runs of the run
    std::shared_ptr<SampleMarksReports> m_marksReports; // mark lists, audit log, analytics, report cards
    std::shared_ptr<SampleFees> m_fees;
    std::shared_ptr<SampleAccounting> m_accounting;
    std::shared_ptr<SampleFeeAdmin> m_feeAdmin;
    std::shared_ptr<SampleFeeCollections> m_feeCollections;
    std::shared_ptr<SampleBilling> m_billing; // templates, billing runs, uninvoiced learners, statements
    std::shared_ptr<SamplePdfForms> m_pdfForms; // gym forms and the signed copies sent in the run
    std::shared_ptr<SampleMedia> m_media;      // face records and NFC tags, changed by the run
    std::shared_ptr<SampleIdentity> m_identity; // roles, parents and invitations
    std::shared_ptr<SamplePayments> m_payments;
    QHash<QString, std::shared_ptr<SampleDashboard>> m_dashboards; // school -> its principal dashboard's figures and lists
    std::shared_ptr<SamplePanels> m_panels; // buses, books, pickup calls and authorisations of the home panels
    std::shared_ptr<SampleTeachers> m_teachers; // presence records, teacher photos and roll-call histories
    std::shared_ptr<SampleNews> m_news; // categories, subscriptions and articles, changed by the run
    std::shared_ptr<SampleActivities> m_activities; // events, scheduling, gym and sport, changed by the run
    struct DoneWrites;
    std::shared_ptr<DoneWrites> m_doneWrites; // the confirmed answers of the run's keyed writes
};
