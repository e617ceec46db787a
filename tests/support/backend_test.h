#pragma once
// The one test world. Every fixture derives from BackendTest, which owns, for each test:
// a temporary HOME (with its XDG folders) and the stores inside it, a stand-in backend behind
// every host setting, the recording toaster, captured console lines, a navigation recorder and
// the reset of every global the application keeps. A new global gets its reset here.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "core/console.h"
#include "core/json.h"
#include "core/toaster.h"
#include "services/app_navigation.h"
#include "stand_in_backend.h"
#include "test_util.h"
#include "utils/http_service.h"

class QWidget;

class BackendTest : public ::testing::Test {
protected:
    static constexpr const char *kToken = "tok-SECRET-4711";

    void SetUp() override;
    void TearDown() override;

    // Runs a task to completion (the test fails by exception when it does not finish in time).
    template <class T>
    T await(QCoro::Task<T> task, int timeoutMs = testutil::scaledWaitMs(20000)) {
        return testutil::await(std::move(task), timeoutMs);
    }
    // One call through the gateway's `send`.
    GatewayReply send(Json params, QString action, CallOptions options = {});

    // The gateway reads a signed-in session: this token, school id and school logo.
    void signIn(const QString &token = QString::fromLatin1(kToken), const QString &sid = QStringLiteral("77"),
                const QString &logo = QStringLiteral("logo.png"));
    // The sessions an answer may come in after the one that sent it: signed out, another user at
    // the same school, the same user at another school. signIn(s.token, s.sid) enters one.
    struct OtherSession {
        const char *what;
        QString token, sid;
    };
    static const QList<OtherSession> &otherSessions() {
        static const QList<OtherSession> sessions{{"signed out", QString(), QString()},
                                                  {"another user", QStringLiteral("tok-OTHER"), QStringLiteral("77")},
                                                  {"another school", QString::fromLatin1(kToken), QStringLiteral("88")}};
        return sessions;
    }
    // The gateway's connectivity answer: real (not set), always online or always offline.
    void setOnline(bool on);
    // A reply limit of `ms` for the calls sent until the backend has a request of `action` (the
    // write whose answer comes too late), and the limit there was before for the calls sent after
    // it (the reads it leads to): only that write times out, however slowly the machine runs.
    void replyLimitUntilSent(const QString &action, int ms = 300);
    // Hands navigation from code without widgets back to the real navigator.
    void useRealNavigator();
    // Screen tests: the real navigator with the app's routes on `host`, shown at this size without
    // animations, past the run's first navigation (to the splash screen).
    void showAppOn(QWidget &host, int width, int height);
    // Dialog and sheet tests: the navigator on `window`, shown at this size without animations, with
    // a placeholder page (a label of this text) under what opens.
    static void showNavigatorOn(QWidget &window, int width, int height, const char *firstPage = "page");
    // Leaves the page shown for an empty one of this object name, as a user going elsewhere does;
    // true once it is the current page.
    static bool pushBlankPage(const char *name);

    // A folder inside the test's temporary HOME (created).
    QString folder(const QString &name) const;
    bool consoleHas(const QString &fragment) const { return capture->contains(fragment); }
    int consoleIndex(const QString &fragment) const { return capture->indexOf(fragment); }
    bool consoleHasSecret(const QString &secret = QString::fromLatin1(kToken)) const;
    // The toasts shown so far as "title: message".
    QStringList toastTexts() const;
    // The newest of those (empty when none was shown).
    QString lastToast() const;
    // A field of the last request of an action as sent ("<no request>" when none was sent).
    QString sent(const QString &action, const QString &field) const;
    // Whether the last request of an action carried the field.
    bool sentField(const QString &action, const QString &field) const;

    QTemporaryDir home;
    StandInBackend backend;
    RecordingToaster toaster;
    std::unique_ptr<Console::Capture> capture;
    // Navigation recorder: every route opened ("push " before pushed ones, "replace " before
    // replacing ones, "back" for a closed page) and the top route.
    QStringList routes;
    // The arguments of each route opened, in the same order as `routes` (null when none).
    QList<Json> routeArgs;
    QString current;
    // The gateway's busy flag, every change in order.
    QList<bool> loadingEvents;

private:
    struct Saved;
    std::shared_ptr<Saved> m_saved;
};
