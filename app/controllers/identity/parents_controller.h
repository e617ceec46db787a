#pragma once
// The signed-in parent's record in the selected school: loading it, deciding whether it still has
// to be completed or verified (the nag), and the parent's own writes. Registered for the whole run;
// found with Di::find<ParentsController>().
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "core/json.h"
#include "core/rx.h"
#include "models/identity/parents_details_model.h"

class ParentsController : public Controller {
    Q_OBJECT
public:
    Rx<ParentsDetailsModel> parentRecord{emptyRecord()};
    // The newest read of the record failed or was refused (the record held is then not this
    // school's answer).
    Rx<bool> recordUnread{false};

    ParentsController() = default;
    void onInit() override;
    void onClose() override;

    static ParentsDetailsModel emptyRecord();

    // Loads the record; an unverified parent gets the link dialog (not dismissible), a verified
    // one with an incomplete record the complete-profile page.
    QCoro::Task<> fetchParentDetails();
    // Reloads the record without any redirect or dialog.
    QCoro::Task<> fetchParentDetailsWithoutRedirect();
    // "is_verified" "0", or an empty e-mail, cell, name, surname or title (absent is not empty).
    bool needsToCompleteDetails() const;
    static bool needsToCompleteDetails(const ParentsDetailsModel &record);
    // True when it replaced the stack with the complete-profile page.
    QCoro::Task<bool> checkAndShowNagScreen();
    // Whether a completeness reply says the profile is complete ("is_complete" read loosely: the
    // text "1" counts as complete).
    static bool completenessSaysComplete(const Json &reply);
    // The parent's own changes, sent for review; true when the backend took them. When they went
    // out and no reply came, they may have reached the school: the user is told so (not "failed"),
    // and lastSelfUpdateGotNoReply() is true until the next call. lastSelfUpdateTold() is true
    // when the user has been told why it did not go through (by this controller or the gateway).
    // Kept offline to be sent later, it answers false with lastSelfUpdateQueued() true, and the
    // user is told so. Answered once another school was chosen, nothing is said (told is true).
    QCoro::Task<bool> parentSelfUpdate(QString cell, QString email, QString idNum, QString name, QString surname,
                                       QString title);
    bool lastSelfUpdateGotNoReply() const { return m_selfUpdateNoReply; }
    bool lastSelfUpdateTold() const { return m_selfUpdateTold; }
    bool lastSelfUpdateQueued() const { return m_selfUpdateQueued; }
    // Direct save of the five details; true when saved. Otherwise the held record stays as it was:
    // refused, not saved, kept offline to be sent later (lastDetailsUpdateQueued()), or out with no
    // reply (it may have been saved); the user is told which.
    QCoro::Task<bool> updateParentDetails(QString title, QString email, QString name, QString surname, QString cell);
    bool lastDetailsUpdateQueued() const { return m_detailsQueued; }

    // The parent-to-learner link dialog is drawn by the screen layer, which installs this.
    using LinkDialogOpener = std::function<void(bool dismissible)>;
    static void setLinkDialogOpener(LinkDialogOpener opener);
    // The complete-profile page has no route name: the screen layer installs what opens it in
    // place of the whole stack.
    using NagPageOpener = std::function<void()>;
    static void setNagPageOpener(NagPageOpener opener);
    static LinkDialogOpener linkDialogOpener();
    static NagPageOpener nagPageOpener();

    QString parentId() const;
    QString schoolId() const;

    // At sign-out: the record goes and replies still in flight change nothing.
    void clearForSignOut();
    // The same when another school is selected: the record held is the previous school's.
    void forgetSchool(); // the record was the last school's

private:
    // Loads the record into parentRecord; true when this load is still the newest and found one.
    QCoro::Task<bool> loadParentRecord();
    static void snack(bool success, const QString &title, const QString &message);

    quint64 m_fetchAsked = 0; // loads of the record so far, sign-outs and school changes
    quint64 m_session = 0;    // sign-outs so far
    bool m_selfUpdateNoReply = false; // the last parentSelfUpdate went out and got no reply
    bool m_selfUpdateTold = false;    // the user was told what became of the last parentSelfUpdate
    bool m_selfUpdateQueued = false;  // the last parentSelfUpdate was kept offline
    bool m_detailsQueued = false;     // the last updateParentDetails was kept offline
};
