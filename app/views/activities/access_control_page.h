#pragma once
// "/accessControlPage": the signed-in user's gym membership. Active members see their dates,
// this month's visits and their member code ("GYM_" + id as a QR code); pending applicants a
// notice; anyone else applies with a start date, a package of their role and the package's
// signed forms. A failed application or document upload is named and the application is not
// shown as submitted.
#include <QDate>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/activities/gym_records.h"
#include "widgets/utils/keyboard_keeper.h"
#include "widgets/utils/write_in_flight.h"

class KButton;
class QVBoxLayout;

class AccessControlPage : public QWidget {
    Q_OBJECT
public:
    explicit AccessControlPage(QWidget *parent = nullptr);

    void choosePackage(const QString &description);
    void setStartDate(const QDate &date);
    const GymPackagesModel &chosenPackage() const { return m_package; }
    std::optional<QDate> startDate() const { return m_start; }
    std::optional<QDate> endDate() const;
    // The forms the chosen package needs signed, blank names left out.
    QStringList requiredForms() const;
    // Every required form has a signed copy.
    bool formsComplete() const;
    // Reads the user's own membership; a failed read with none read before shows "Could not load
    // your membership" with Retry in place of the application.
    QCoro::Task<> loadMember();
    // Reads this month's visits; a failed read shows "The visits could not be loaded." with Retry,
    // not "No visits recorded yet".
    QCoro::Task<> loadVisits();
    QCoro::Task<> startDatePicker();
    QCoro::Task<bool> apply();
    void showMemberCode();
    // How many times the view was built, for tests.
    int buildCount() const { return m_builds; }

private:
    void render();
    // After an application the backend took: Apply stays off, and the page is opened afresh.
    void reopenAfterApplying();
    QWidget *activeView();
    QWidget *pendingView();
    QWidget *failedView();
    QWidget *applyView();

    QVBoxLayout *m_body = nullptr;
    // What the view was built from. The controller signals each read of its own (the membership,
    // the packages, the visits, a member search of the gym desk) and each write's step: the view
    // is built again only when what it shows changed.
    struct Shown {
        AccessControlModel member;
        bool memberFailed = false;
        bool memberRead = false;
        bool visitsLoaded = false;
        bool visitsFailed = false;
        QList<GymVisitsModel> visits;
        QList<GymPackagesModel> packages;
        bool packagesRead = false;
        bool packagesFailed = false;
        GymPackagesModel package;
        std::optional<QDate> start;
        QList<bool> formsSigned; // of requiredForms(), in order
        QString role;
        bool operator==(const Shown &) const = default;
    };
    std::optional<Shown> m_shown;
    int m_builds = 0;
    QPointer<KButton> m_applyButton; // "Apply" in the view shown, if any
    GymPackagesModel m_package;
    std::optional<QDate> m_start;
    bool m_visitsLoaded = false;
    bool m_applying = false; // no second application: Apply is off until the page is opened afresh
    WriteInFlight m_application; // the application out now: Apply shows busy
    bool m_memberFailed = false; // the page's last read of the membership failed
    // The page is built again on every choice and reply: the keyboard stays on the control it was on.
    KeyboardKeeper m_keyboard{this};
};
