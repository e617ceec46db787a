#include "utils/backend_actions.h"

#include <QHash>
#include <QLatin1String>

namespace backend_actions_detail {
// What such a write does while offline: queued like any write, or refused because it is a fee,
// payment or accounting action (money is never moved from a queue).
enum Offline : bool { Queued = false, Refused = true };

struct TableWrite {
    const char *name;
    Offline offline;
};

// Writes whose names the word rule takes for reads ("UPLOAD_IMAGE" holds "load") or for
// neither ("chat_sendMessage"). One that fails after the backend has acted must never be
// replayed (a message sent twice, a payment reversed twice); offline it is queued like any
// write, or refused when it is a money action.
//
// Every change that adds a backend action whose name the word rule would call a read or
// neither, while the action changes something on the backend, adds it here in the same change.
const TableWrite kTable[] = {
    // App shell and gateway
    {"UPLOAD_IMAGE", Queued},
    {"universalUpload", Queued},
    {"share_log", Queued},
    // Identity and school channels
    {"linkAccSend", Queued},
    {"linkAccVerify", Queued},
    {"linkParentWithLearnersMultiple", Queued},
    {"unfollowChannel", Queued},
    {"generateTeacherInvitation", Queued},
    {"quickLinkLearner", Queued},
    {"requestRole", Queued},
    {"requestRoleApprove", Queued},
    {"recordConsent", Queued},
    {"cptdReNotify", Queued},
    // Learners, classes, media and scanning
    {"backAtSchool", Queued},
    {"mergeClasses", Queued},
    {"face_syncEmbedding", Queued},
    {"nfc_linkTag", Queued},
    // Roll call and home panels
    {"parentCallLearner", Queued},
    {"teacherPresent", Queued},
    // Assessments and the school drive
    {"uploadAnnotatedScript", Queued},
    {"uploadBulkAssessmentPDF", Queued},
    {"testGoogleDriveSetup", Queued},
    {"disconnectCloudAccount", Queued},
    {"drive_disconnect", Queued},
    // Chat
    {"chat_sendMessage", Queued},
    {"chat_uploadAttachment", Queued},
    {"chat_mergeDuplicateRooms", Queued},
    {"chat_moderateMessage", Queued},
    {"chat_reportMessage", Queued},
    {"chat_resolveReport", Queued},
    // Activities and the gym
    {"applyMember", Queued},
    {"completeActivitiesTasks", Queued},
    // Fees and payments. The fees services' other writes hold a write word ("fees_applyCredit"
    // by its "edit"); their computations ("fees_calculateMeansTest", "fees_generateDoEReport",
    // "fee_arrangements_computePlans") read as neither, so a failed one is never replayed either.
    // Offline, every fee action is refused by its "fee".
    {"fees_emailInvoicePdf", Refused},
    {"fees_generateBulkInvoices", Refused},
    {"fees_generateExemptionCertificate", Refused},
    {"fees_generateFromTemplate", Refused},
    {"fees_bulkGenerateStatementPdfs", Refused},
    {"fees_generateStatementPdf", Refused},
    {"fees_reversePayment", Refused},
    {"fees_sendPaymentReminders", Refused},
    {"fees_processNetcashPayment", Refused},
    {"payments_initiatePayment", Refused},
    {"payments_confirmManualPayment", Refused},
    {"services/payments/processPayment.php", Refused},
    {"generate_instapay_url", Refused},
    // School accounting and its setup
    {"acc_applyChartTemplate", Refused},
    {"acc_completeSetup", Refused},
    {"acc_postJournalEntry", Refused},
    {"acc_reconcileTransaction", Refused},
    {"acc_runYearEnd", Refused},
};

const QHash<QString, bool> &table() {
    static const QHash<QString, bool> t = [] {
        QHash<QString, bool> h;
        for (const TableWrite &w : kTable)
            h.insert(QString::fromLatin1(w.name), w.offline == Refused);
        return h;
    }();
    return t;
}

bool containsAny(const QString &lower, std::initializer_list<const char *> words) {
    for (const char *w : words)
        if (lower.contains(QLatin1String(w)))
            return true;
    return false;
}
} // namespace backend_actions_detail

ActionClass BackendActions::byWords(const QString &action) {
    const QString l = action.toLower();
    if (backend_actions_detail::containsAny(l, {"get", "fetch", "load", "list", "view", "search", "find"}))
        return ActionClass::Read;
    if (backend_actions_detail::containsAny(l, {"add", "create", "update", "edit", "delete", "remove", "save",
                                                "submit", "insert", "modify", "mark", "allocate", "assign", "accept"}))
        return ActionClass::Write;
    return ActionClass::Neither;
}

ActionClass BackendActions::classify(const QString &action) {
    if (backend_actions_detail::table().contains(action))
        return ActionClass::Write;
    return byWords(action);
}

bool BackendActions::isWrite(const QString &action) { return classify(action) == ActionClass::Write; }

bool BackendActions::isReplayableRead(const QString &action) { return classify(action) == ActionClass::Read; }

bool BackendActions::isMoneyWrite(const QString &action) { return backend_actions_detail::table().value(action, false); }

QStringList BackendActions::tableWrites() {
    QStringList out;
    for (const auto &w : backend_actions_detail::kTable)
        out << QString::fromLatin1(w.name);
    return out;
}
