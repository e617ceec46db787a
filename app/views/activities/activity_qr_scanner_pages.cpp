#include "views/activities/activity_qr_scanner_pages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScopeGuard>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "controllers/activities/activities_controller.h"
#include "controllers/activities/activity_check_in.h"
#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "controllers/learners/learner_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "services/activities/activities_service.h"
#include "services/app_navigation.h"
#include "services/learners/learner_service.h"
#include "ui/navigator.h"
#include "utils/distinct_labels.h"
#include "utils/formatters.h"
#include "utils/gateway/sent_for.h"
#include "utils/k_toasties.h"
#include "utils/type_util.h"
#include "views/activities/place_names.h"
#include "views/media/qr_scanner.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/buttons/k_button.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/kit_modal.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/layout_reset.h"
#include "widgets/loading_widget.h"

namespace activity_qr_scanner_pages_detail {
const PageRegistry::Add v2(QStringLiteral("/ActivityQRScannerPageV2"), [](const RouteCtx &) { return new ActivityQRScannerPageV2(); });
const PageRegistry::Add v1(QStringLiteral("/ActivityQRScannerPage"), [](const RouteCtx &) { return new ActivityQRScannerPage(); });

const QString kUnknown = QStringLiteral("Unknown Activity");

// Says what became of a check-in to `name` sent.
void tellCheckIn(const ActivitiesService::EventWrite &w, const QString &name) {
    if (w.outcomeUnknown) // it may be recorded: scanning the code again would check in twice
        KToasties::error(QStringLiteral("No reply came in time: the check-in to ") + name +
                         QStringLiteral(" may have been recorded. Please check before checking in again."));
    else if (!w.taken)
        KToasties::error(QStringLiteral("Check-in failed for ") + name);
    else if (w.queued) // kept offline: not checked in yet
        KToasties::successful(QStringLiteral("Saved offline: the check-in to ") + name + QStringLiteral(" will be sent once you are back online."));
    else
        KToasties::successful(QStringLiteral("Checked in to ") + name);
}

// Callers pass markup with any record text in it escaped; a line of plain record text is switched
// to plain text by its caller.
QLabel *label(const QString &text, const char *name = nullptr, const QString &style = {}) {
    auto *l = new QLabel(text);
    l->setTextFormat(Qt::RichText);
    l->setWordWrap(true);
    if (name)
        l->setObjectName(QString::fromLatin1(name));
    if (!style.isEmpty())
        l->setStyleSheet(style);
    return l;
}

// The ring over "Loading activities..." in the middle of the page while today's activities are read.
LoadingWidget *loadingView() {
    auto *wait = new LoadingWidget(QStringLiteral("Loading activities..."));
    wait->setObjectName(QStringLiteral("checkInLoading"));
    return wait;
}

// Today's activities could not be read: said so (it is no day without activities), with a retry.
QWidget *loadFailed(std::function<void()> retry) {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("activitiesLoadFailed"));
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(label(QStringLiteral("<b>Could not load today's activities</b><br>Check your connection and try again."),
                       "activitiesLoadFailedText"));
    KButtonOptions again;
    again.onTap = std::move(retry);
    auto *b = new KButton(QStringLiteral("Try Again"), again);
    b->setObjectName(QStringLiteral("retryActivities"));
    l->addWidget(b);
    return box;
}

// The scanner's stand-in while it cannot scan: a large scanner icon over a bold title and a hint,
// centred in the space it is given.
QWidget *scannerPrompt(const QString &title, const QString &hint) {
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("scannerPrompt"));
    auto *l = new QVBoxLayout(w);
    l->addStretch(1);
    l->addWidget(MaterialIcons::label(MaterialIcons::byName(QStringLiteral("qr_code_scanner")), 64, QColor(0x75, 0x75, 0x75)), 0,
                 Qt::AlignHCenter);
    QLabel *t = label(QStringLiteral("<b>") + title.toHtmlEscaped() + QStringLiteral("</b>"), "scannerPromptTitle");
    QLabel *h = label(hint, "scannerPromptHint");
    h->setTextFormat(Qt::PlainText);
    for (QLabel *x : {t, h}) {
        x->setAlignment(Qt::AlignHCenter);
        l->addWidget(x);
    }
    l->addStretch(1);
    return w;
}

// A time of another day than today carries its day: an activity that began yesterday (or ends
// tomorrow) is not said to run from (or to) that hour today.
QString whenText(const QDateTime &dt) {
    const QDateTime local = dt.toLocalTime();
    const QString time = Formatters::formatTime(local);
    return local.date() == Clock::now().date() ? time : Formatters::formatDateV2_NoYear(local) + QStringLiteral(", ") + time;
}

QString timeText(const ActivitiesModel &e) {
    if (!e.dateStart || !e.dateEnd)
        return QStringLiteral("Time TBD");
    return whenText(*e.dateStart) + QStringLiteral(" - ") + whenText(*e.dateEnd);
}

QString placeText(const ActivitiesModel &e) { return e.place.isEmpty() ? QStringLiteral("Location TBD") : PlaceNames::shown(e.place); }

CustomAppBar *frame(QWidget *owner, const QString &title, QWidget *body) {
    CustomAppBarOptions o;
    o.children = QList<QWidget *>{body};
    auto *f = new CustomAppBar(title, o, owner);
    auto *l = new QVBoxLayout(owner);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(f);
    return f;
}
} // namespace activity_qr_scanner_pages_detail

ActivityCheckInBase::ActivityCheckInBase(bool strictYears, QWidget *parent) : QWidget(parent), m_strictYears(strictYears) {
    if (!Di::tryFind<ActivitiesController>())
        Di::put<ActivitiesController>();
    // The last school's activities are not checked in to under the school chosen since: they go
    // (with the choice and its selection dialog), a read still out for them is dropped, and the
    // new school's are read.
    ChannelController::onSchoolChanged(this, [this] { startOver(); });
    // The learner held is taken for the school and user at which it was last set: until the
    // school switch forgets it, the last school's learner is not checked in here.
    if (auto *learners = Di::tryFind<LearnerController>())
        connect(&learners->selectedLearner, &Notifier::changed, this, [this] { m_selectedLearnerFor = SentFor::now(); });
    if (auto *users = Di::tryFind<UserController>())
        connect(&users->learnerRecord, &Notifier::changed, this, [this] { m_learnerRecordFor = SentFor::now(); });
    // A page left open past midnight offered yesterday's activities (and kept yesterday's
    // check-ins as made): the new day's are read.
    m_newDay = Clock::createTimer(this, 0, true);
    connect(m_newDay, &ClockTimer::timeout, this, [this] {
        m_checkedIn.clear();
        startOver();
    });
}

void ActivityCheckInBase::startOver() {
    ++m_loadsAsked;
    m_today.clear();
    m_selected.reset();
    m_loadFailed = false;
    if (m_picker)
        KitModal::close(m_picker);
    fireAndForget(loadTodayActivities(), QStringLiteral("today's activities"));
}

QStringList ActivityCheckInBase::activityNames() const {
    // Two of today's activities of one name (a practice at two venues) are told apart by their
    // place: the one picked is the one whose location code is scanned.
    QList<DistinctLabels::Entry> entries;
    for (const ActivitiesModel &e : m_today)
        entries.append({e.name.isEmpty() ? activity_qr_scanner_pages_detail::kUnknown : e.name, PlaceNames::shown(e.place)});
    return DistinctLabels::of(entries);
}

std::optional<ActivitiesModel> ActivityCheckInBase::offeredAs(const QList<ActivitiesModel> &today, const QStringList &labels,
                                                              const QString &label) {
    const qsizetype at = labels.indexOf(label);
    if (at < 0 || at >= today.size() || today.at(at).name.isEmpty())
        return std::nullopt; // an activity without a name cannot be chosen
    return today.at(at);
}

bool ActivityCheckInBase::chooseByName(const QString &name) {
    const std::optional<ActivitiesModel> picked = offeredAs(m_today, activityNames(), name);
    if (!picked)
        return false;
    m_selected = *picked;
    render();
    return true;
}

QCoro::Task<> ActivityCheckInBase::loadTodayActivities() {
    QPointer<ActivityCheckInBase> alive(this);
    m_loading = true;
    render();
    const QDateTime now = Clock::now();
    // A second past the next midnight (the day's first moment where the clocks skip midnight).
    const qint64 toNewDay = now.msecsTo(QDateTime(now.date().addDays(1), QTime(0, 0)));
    m_newDay->start(int(std::clamp<qint64>(toNewDay, 0, 86'400'000) + 1000));
    Json params{{"SID", ActivitiesController::schoolId()}};
    const quint64 asked = ++m_loadsAsked;
    const std::optional<QList<ActivitiesModel>> loaded = co_await ActivitiesService::fetchActivities(std::move(params));
    if (!alive || asked != m_loadsAsked)
        co_return; // a newer read (or another school's) decides what is shown
    if (loaded)
        m_today = ActivityCheckIn::todayActivities(*loaded, now, m_strictYears);
    m_loadFailed = !loaded;
    m_loading = false;
    render();
    if (!loaded) {
        Console::line(QStringLiteral("Error loading activities: the request failed"));
        KToasties::error(QStringLiteral("Failed to load activities"));
    }
}

LearnersModal ActivityCheckInBase::heldSelectedLearner() const {
    auto *learners = Di::tryFind<LearnerController>();
    return learners && m_selectedLearnerFor.unchanged() ? learners->selectedLearner.get() : LearnersModal();
}

QString ActivityCheckInBase::learnerId() const {
    if (auto *learners = Di::tryFind<LearnerController>()) {
        if (!learners->selectedLearner.get().id.trimmed().isEmpty())
            return m_selectedLearnerFor.unchanged() ? learners->selectedLearner.get().id.trimmed() : QString();
    }
    auto *users = Di::tryFind<UserController>();
    return users && m_learnerRecordFor.unchanged() ? users->learnerRecord.get().id.trimmed() : QString();
}

QCoro::Task<bool> ActivityCheckInBase::handleCode(QString code) {
    QPointer<ActivityCheckInBase> alive(this);
    if (code.trimmed().isEmpty())
        co_return false;
    if (!m_selected) {
        // A school switch (or a reload) while the scanner was open: nothing is checked in, and
        // the learner is told rather than left to think the scan counted.
        KToasties::error(QStringLiteral("The activity is no longer selected; the check-in was not recorded."));
        co_return false;
    }
    const ActivitiesModel event = *m_selected;
    if (!ActivityCheckIn::codeMatches(code, event)) {
        KToasties::error(QStringLiteral("This code is not the location of ") + event.name);
        co_return false;
    }
    // The backend records attendance against the learner record's id; the admission number is
    // only what the page shows.
    const QString learner = learnerId();
    if (learner.isEmpty()) {
        KToasties::error(QStringLiteral("Unable to identify current learner"));
        co_return false;
    }
    if (!Di::tryFind<ActivitiesController>()) {
        KToasties::error(QStringLiteral("Check-in failed for ") + event.name);
        co_return false;
    }
    // A code scanned again (or while its check-in is on its way) would record the learner twice.
    const QString key = learner + QLatin1Char('|') + event.actId;
    if (m_checkingIn.contains(key)) {
        KToasties::error(QStringLiteral("The check-in to ") + event.name + QStringLiteral(" is already being recorded."));
        co_return false;
    }
    if (m_checkedIn.contains(key)) {
        KToasties::error(m_checkedIn.value(key) ? QStringLiteral("The check-in to ") + event.name +
                                                      QStringLiteral(" is already saved offline and will be sent once you are back online.")
                                                : QStringLiteral("Already checked in to ") + event.name);
        co_return false;
    }
    m_checkingIn.insert(key);
    const SentFor sentFor = SentFor::now();
    const ActivitiesService::EventWrite w = co_await Di::find<ActivitiesController>().addAttendanceWrite(learner, event.actId);
    const bool ok = w.taken;
    if (!alive) {
        // Left (Back) while the check-in was out, what became of it is still said: unsaid, a refused
        // check-in passed for made. Not once the session that sent it has ended or the school changed.
        if (sentFor.stillHere())
            activity_qr_scanner_pages_detail::tellCheckIn(w, event.name);
        co_return ok;
    }
    m_checkingIn.remove(key);
    // The page still shown at the school chosen since (or for the next user): the last school's
    // check-in is neither told nor listed with this school's check-ins.
    if (!sentFor.stillHere())
        co_return ok;
    if (ok && !w.outcomeUnknown)
        m_checkedIn.insert(key, w.queued);
    // Kept offline, it is not checked in yet, so not listed with the check-ins made.
    const bool made = ok && !w.queued;
    if (made)
        m_recent.prepend(ActivityCheckIn::checkInRecord(m_admission, event, code));
    activity_qr_scanner_pages_detail::tellCheckIn(w, event.name);
    if (made)
        render();
    co_return ok;
}

// ---- "Activity Check-In" ----

ActivityQRScannerPageV2::ActivityQRScannerPageV2(QWidget *parent) : ActivityCheckInBase(true, parent) {
    setObjectName(QStringLiteral("activityCheckInV2"));
    auto *body = new QWidget;
    m_body = new QVBoxLayout(body);
    activity_qr_scanner_pages_detail::frame(this, QStringLiteral("Activity Check-In"), body);
    Console::line(QStringLiteral("ActivityQRScannerPageV2: starting"));
    loadCurrentLearner();
    fireAndForget(loadTodayActivities(), QStringLiteral("today's activities"));
    // The learner is read again once the school changed and once the selected learner is forgotten
    // (or another chosen): the last school's admission number is not the one checked in with.
    const auto reread = [this] {
        loadCurrentLearner();
        render();
    };
    ChannelController::onSchoolChanged(this, reread);
    if (auto *learners = Di::tryFind<LearnerController>())
        connect(&learners->selectedLearner, &Notifier::changed, this, reread);
}

void ActivityQRScannerPageV2::loadCurrentLearner() {
    m_admission.clear();
    m_learnerName.clear();
    if (auto *learners = Di::tryFind<LearnerController>()) {
        const LearnersModal l = learners->selectedLearner.get();
        if (!l.toelatingsnommer.isEmpty() && !m_selectedLearnerFor.unchanged())
            return; // the last school's learner, until the switch forgets it
        if (!l.toelatingsnommer.isEmpty()) {
            m_admission = l.toelatingsnommer;
            m_learnerName = l.fullName;
            return;
        }
    }
    auto *users = Di::tryFind<UserController>();
    const UserModel u = users ? users->sessionUser.get() : UserModel{};
    if (!u.id.isEmpty()) {
        m_admission = u.id;
        m_learnerName = u.fullName;
        Console::line(QStringLiteral("ActivityQRScannerPageV2: the user ID stands in for the admission number and may be wrong"));
        return;
    }
    Console::line(QStringLiteral("❌ No user ID found"));
}

void ActivityQRScannerPageV2::resetAndReload() {
    m_today.clear();
    m_recent.clear();
    m_selected.reset();
    m_loading = true;
    render();
    fireAndForget(loadTodayActivities(), QStringLiteral("today's activities"));
}

void ActivityQRScannerPageV2::render() {
    using namespace activity_qr_scanner_pages_detail;
    // An activity chosen with the keyboard (or "Refresh Activities" pressed) builds the page again:
    // without this the keyboard was left on the page, and Tab began again at its top.
    m_keyboard.note();
    const auto restore = qScopeGuard([this] { m_keyboard.restore(); });
    LayoutReset::clear(m_body);
    if (m_loading) {
        m_body->addWidget(loadingView(), 1);
        return;
    }
    QPointer<ActivityQRScannerPageV2> self(this);
    if (m_today.isEmpty() && m_loadFailed) {
        m_body->addWidget(loadFailed([self] {
            if (self)
                self->resetAndReload();
        }));
        return;
    }
    if (m_today.isEmpty()) {
        m_body->addWidget(label(QStringLiteral("<div style='font-size:40px'>📅</div><b>No Activities Today</b><br>There are no "
                                               "activities scheduled for today"),
                                "noActivitiesToday"));
        KButtonOptions back;
        back.onTap = [] { AppNavigation::back(); };
        auto *b = new KButton(QStringLiteral("Go Back"), back);
        b->setObjectName(QStringLiteral("goBack"));
        m_body->addWidget(b);
        return;
    }
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("checkInCard"));
    card->setStyleSheet(QStringLiteral("#checkInCard { background: white; border-radius: 12px; }"));
    auto *cl = new QVBoxLayout(card);
    auto *readyRow = new QHBoxLayout;
    readyRow->addWidget(MaterialIcons::label(MaterialIcons::byName(QStringLiteral("qr_code_scanner")), 36, QColor(0x32, 0x79, 0xB6)));
    readyRow->addWidget(label(QStringLiteral("<b>Activity Check-In Ready</b>"), "checkInReady"), 1);
    cl->addLayout(readyRow);
    cl->addWidget(label(ActivityCheckIn::countLine(int(m_today.size())), "activityCount"));
    if (!m_recent.isEmpty())
        cl->addWidget(label(QString::number(m_recent.size()) + QStringLiteral(" Check-ins Completed"), "checkInsChip",
                            QStringLiteral("background: #E8F5E9; color: #2E7D32; border-radius: 10px; padding: 4px;")));
    KButtonOptions start;
    start.onTap = [self] {
        if (self)
            self->showActivitySelectionDialog();
    };
    auto *startButton = new KButton(QStringLiteral("Start Check-In"), start);
    startButton->setObjectName(QStringLiteral("startCheckIn"));
    cl->addWidget(startButton);
    KButtonOptions refresh;
    refresh.color = Qt::transparent;
    refresh.textColor = QColor::fromRgb(0x3279B6);
    refresh.onTap = [self] {
        if (self)
            self->resetAndReload();
    };
    auto *refreshButton = new KButton(QStringLiteral("Refresh Activities"), refresh);
    refreshButton->setObjectName(QStringLiteral("refreshActivities"));
    cl->addWidget(refreshButton);
    m_body->addWidget(card);
    if (!m_recent.isEmpty()) {
        m_body->addWidget(label(QStringLiteral("<b>Recent Check-ins</b>")));
        for (int i = 0; i < m_recent.size() && i < 3; ++i) {
            QLabel *line = label(TypeUtil::textForm(m_recent[i]["activityName"]) + QStringLiteral(" at ") +
                                     TypeUtil::textForm(m_recent[i]["locationCode"]),
                                 "recentCheckIn");
            line->setTextFormat(Qt::PlainText);
            m_body->addWidget(line);
        }
    }
    m_body->addStretch(1);
}

void ActivityQRScannerPageV2::showActivitySelectionDialog() {
    using namespace activity_qr_scanner_pages_detail;
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("activitySelectionDialog"));
    auto *l = new QVBoxLayout(box);
    l->addWidget(label(QStringLiteral("Select today's activity to scan attendance")));
    if (!m_learnerName.isEmpty()) {
        QString who = QStringLiteral("<b>") + KitText::breakableHtml(m_learnerName) + QStringLiteral("</b>");
        if (!m_admission.isEmpty())
            who += QStringLiteral("<br>Student #") + KitText::breakableHtml(m_admission);
        l->addWidget(label(who, "learnerCard", QStringLiteral("background: #E3F2FD; border-radius: 8px; padding: 8px;")));
    }
    auto chosen = std::make_shared<std::optional<ActivitiesModel>>();
    auto *details = label(QString(), "chosenActivityDetails");
    details->setVisible(false);
    KButtonOptions startOpt;
    startOpt.disabled = true;
    auto *start = new KButton(QStringLiteral("Start Scanning"), startOpt);
    start->setObjectName(QStringLiteral("startScanning"));
    const QList<ActivitiesModel> today = m_today;
    const QStringList labels = activityNames();
    QPointer<KButton> startGuard(start);
    QPointer<QLabel> detailsGuard(details);
    auto *drop = new KDropDown(labels, [chosen, today, labels, startGuard, detailsGuard](const QString &name) {
        *chosen = offeredAs(today, labels, name);
        if (startGuard)
            startGuard->setDisabledState(!chosen->has_value());
        if (detailsGuard) {
            detailsGuard->setVisible(chosen->has_value());
            if (*chosen)
                detailsGuard->setText(QStringLiteral("📍 ") + KitText::breakableHtml(placeText(**chosen)) + QStringLiteral("<br>🕘 ") + timeText(**chosen));
        }
    }, {}, QStringLiteral("Select Activity"));
    drop->setObjectName(QStringLiteral("activityDropDown"));
    l->addWidget(drop);
    l->addWidget(details);
    l->addWidget(label(QStringLiteral("After selecting an activity, you'll scan the location QR code"), nullptr,
                       QStringLiteral("color: #57607A;")));
    auto *row = new QHBoxLayout;
    KButtonOptions cancel;
    cancel.color = QColor::fromRgb(0x57607A);
    cancel.onTap = [] {
        KPopup::closeTop();
        fireAndForget(AppNavigation::offAllNamed(QStringLiteral("/home")), QStringLiteral("/home"));
    };
    auto *cancelButton = new KButton(QStringLiteral("Cancel"), cancel);
    cancelButton->setObjectName(QStringLiteral("cancelCheckIn"));
    QPointer<ActivityQRScannerPageV2> self(this);
    start->setOnTap([self, chosen] {
        if (!self || !*chosen)
            return;
        self->m_selected = **chosen;
        KPopup::closeTop();
        fireAndForget(self->openQRScanner(), QStringLiteral("check-in scanner"));
    });
    row->addWidget(cancelButton);
    row->addWidget(start);
    l->addLayout(row);
    m_picker = box;
    fireAndForget(KPopup::popUp(QStringLiteral("Activity Check-In"), {box}), QStringLiteral("activity selection"));
}

QCoro::Task<> ActivityQRScannerPageV2::openQRScanner() {
    QPointer<ActivityQRScannerPageV2> alive(this);
    if (m_admission.isEmpty() || learnerId().isEmpty()) {
        KToasties::error(QStringLiteral("Unable to identify current learner"));
        co_return;
    }
    const QString title = QStringLiteral("Scan Location QR Code for ") + (m_selected ? m_selected->name : QString());
    std::function<QWidget *()> scanner = [title] { return new QRScanner(title, false); };
    QCoro::Task<QVariant> opened = Navigator::instance().push(std::move(scanner));
    const QVariant code = co_await std::move(opened);
    if (!alive)
        co_return;
    const QString typed = code.toString();
    if (!typed.trimmed().isEmpty())
        co_await handleCode(typed);
}

// ---- "Activity Scanner" ----

ActivityQRScannerPage::ActivityQRScannerPage(QWidget *parent) : ActivityCheckInBase(false, parent) {
    setObjectName(QStringLiteral("activityScanner"));
    auto *body = new QWidget;
    m_body = new QVBoxLayout(body);
    activity_qr_scanner_pages_detail::frame(this, QStringLiteral("Activity Scanner"), body);
    fireAndForget(loadTodayActivities(), QStringLiteral("today's activities"));
    fireAndForget(loadCurrentLearner(), QStringLiteral("check-in learner"));
    // The learner is looked up again at the school chosen since, and once the last school's
    // selected learner is forgotten (or another chosen): the last school's admission number is
    // not shown (nor listed with check-ins) there.
    ChannelController::onSchoolChanged(this, [this] { fireAndForget(loadCurrentLearner(), QStringLiteral("check-in learner")); });
    if (auto *learners = Di::tryFind<LearnerController>())
        connect(&learners->selectedLearner, &Notifier::changed, this, [this] {
            fireAndForget(loadCurrentLearner(), QStringLiteral("check-in learner"));
        });
}

QCoro::Task<> ActivityQRScannerPage::loadCurrentLearner() {
    QPointer<ActivityQRScannerPage> alive(this);
    const quint64 asked = ++m_learnerAsked;
    m_admission.clear();
    if (Di::tryFind<LearnerController>()) {
        const QString admission = heldSelectedLearner().toelatingsnommer;
        if (!admission.isEmpty()) {
            m_admission = admission;
            render();
            co_return;
        }
    }
    auto *users = Di::tryFind<UserController>();
    const QString userId = users ? users->sessionUser.get().id : QString();
    if (userId.isEmpty()) {
        Console::line(QStringLiteral("❌ No user ID found"));
        co_return;
    }
    bool schoolOk = false, userOk = false;
    const qint64 school = ActivitiesController::schoolId().toLongLong(&schoolOk);
    const qint64 user = userId.toLongLong(&userOk);
    if (!schoolOk || school == 0) {
        // Without a school there is no learner to look up: the user's id is no admission number.
        Console::line(QStringLiteral("❌ Missing required IDs for learner lookup"));
        render();
        co_return;
    }
    if (!userOk) {
        // A user id that is no number cannot be looked up; it stands in for the admission number.
        Console::line(QStringLiteral("Error loading learner details: the user ID is not a number"));
        m_admission = userId;
        render();
        co_return;
    }
    const SentFor sentFor = SentFor::now();
    const std::optional<Json> record = co_await LearnerService::fetchLearnerByUserId(user, school);
    // Answered after a newer lookup, a sign-out or a change of school: not this page's learner.
    if (!alive || asked != m_learnerAsked || !sentFor.stillHere())
        co_return;
    const Json number = record ? TypeUtil::field(*record, "admission_number") : Json();
    m_admission = number.is_null() ? userId : TypeUtil::textForm(number);
    render();
}

void ActivityQRScannerPage::render() {
    using namespace activity_qr_scanner_pages_detail;
    // An activity chosen with the keyboard (or "Refresh Activities" pressed) builds the page again:
    // without this the keyboard was left on the page, and Tab began again at its top.
    m_keyboard.note();
    const auto restore = qScopeGuard([this] { m_keyboard.restore(); });
    LayoutReset::clear(m_body);
    if (m_loading) {
        m_body->addWidget(loadingView(), 1);
        return;
    }
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("selectActivityCard"));
    card->setStyleSheet(QStringLiteral("#selectActivityCard { background: white; border-radius: 12px; }"));
    auto *cl = new QVBoxLayout(card);
    QString head = QStringLiteral("<b>Select Activity</b>");
    if (!m_recent.isEmpty())
        head += QStringLiteral("  <span style='color:#2E7D32'>") + QString::number(m_recent.size()) + QStringLiteral(" Checked In</span>");
    cl->addWidget(label(head));
    QPointer<ActivityQRScannerPage> self(this);
    if (m_today.isEmpty() && m_loadFailed) {
        cl->addWidget(loadFailed([self] {
            if (self)
                fireAndForget(self->loadTodayActivities(), QStringLiteral("today's activities"));
        }));
    } else if (m_today.isEmpty()) {
        cl->addWidget(label(QStringLiteral("No activities scheduled for today"), "noActivitiesToday"));
    } else {
        const QStringList labels = activityNames();
        QString shown;
        for (qsizetype i = 0; m_selected && i < m_today.size(); ++i)
            if (m_today[i].actId == m_selected->actId)
                shown = labels[i];
        auto *drop = new KDropDown(labels, [self](const QString &name) {
            if (self)
                self->chooseByName(name);
        }, shown);
        drop->setObjectName(QStringLiteral("activityDropDown"));
        drop->setAccessibleName(QStringLiteral("Activity"));
        cl->addWidget(drop);
    }
    if (m_selected) {
        cl->addWidget(label(QStringLiteral("📍 ") + KitText::breakableHtml(placeText(*m_selected)) + QStringLiteral("<br>🕘 ") +
                                (m_selected->dateStart ? whenText(*m_selected->dateStart) : QStringLiteral("Time TBD")),
                            "selectedActivityDetails"));
    }
    m_body->addWidget(card);
    if (!m_admission.isEmpty()) {
        auto *users = Di::tryFind<UserController>();
        const QString name = users && !users->sessionUser.get().fullName.isEmpty() ? users->sessionUser.get().fullName
                                                                                    : QStringLiteral("Learner");
        bool checkedIn = false;
        for (const Json &r : m_recent)
            checkedIn = checkedIn || TypeUtil::textForm(r["studentNumber"]) == m_admission;
        m_body->addWidget(label(QStringLiteral("<b>") + KitText::breakableHtml(name) + QStringLiteral("</b><br>Student #") + KitText::breakableHtml(m_admission) +
                                    (checkedIn ? QStringLiteral("  ✅ Checked In") : QString()),
                                "learnerCard", QStringLiteral("background: #E3F2FD; border-radius: 8px; padding: 8px;")));
    }
    auto *area = new QWidget;
    area->setObjectName(QStringLiteral("scannerArea"));
    const int screenHeight = window() && window()->screen() ? window()->screen()->size().height() : 800;
    const int screenWidth = window() && window()->screen() ? window()->screen()->size().width() : 1280;
    area->setMinimumHeight(int(screenHeight * (screenWidth < 600 ? 0.5 : 0.6)));
    auto *al = new QVBoxLayout(area);
    if (m_selected && !m_admission.isEmpty()) {
        al->addWidget(new QRScanner(QString(), true), 1);
        al->addWidget(label(QStringLiteral("Point at location QR code"), "scannerHint",
                            QStringLiteral("background: rgba(0,0,0,0.6); color: white; padding: 6px;")));
    } else if (!m_selected) {
        al->addWidget(scannerPrompt(QStringLiteral("Select an activity"), QStringLiteral("Choose an activity from the dropdown above")));
    } else {
        al->addWidget(scannerPrompt(QStringLiteral("Unable to identify learner"), QStringLiteral("Please ensure you're logged in as a learner")));
    }
    m_body->addWidget(area);
}
