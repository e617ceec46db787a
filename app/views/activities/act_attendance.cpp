#include "views/activities/act_attendance.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>
#include <tuple>

#include "controllers/activities/activities_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "services/activities/activities_service.h"
#include "services/media/nfc_service.h"
#include "ui/navigator.h"
#include "utils/distinct_labels.h"
#include "utils/gateway/sent_for.h"
#include "utils/top_snack_bar.h"
#include "views/media/nfc_scan_sheet.h"
#include "views/media/qr_scanner.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/buttons/k_button.h"
#include "widgets/input/k_auto_complete.h"
#include "widgets/kit_keyboard.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/layout_reset.h"

namespace act_attendance_detail {
const PageRegistry::Add page(QStringLiteral("/actAttendance"), [](const RouteCtx &) { return new ActAttendance(); });
} // namespace act_attendance_detail

ActAttendance::ActAttendance(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("actAttendance"));
    auto *head = new QWidget;
    auto *hl = new QHBoxLayout(head);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->addWidget(new QLabel(QStringLiteral("<b>Select Activity for Attendance</b>")), 1);
    auto *refresh = new QToolButton(head);
    refresh->setObjectName(QStringLiteral("refreshActivities"));
    MaterialIcons::setButtonIcon(refresh, MaterialIcons::refresh, QColor(0x32, 0x79, 0xB6));
    refresh->setAutoRaise(true);
    refresh->setToolTip(QStringLiteral("Refresh Activities List"));
    refresh->setAccessibleName(QStringLiteral("Refresh Activities List"));
    QPointer<ActAttendance> self(this);
    connect(refresh, &QToolButton::clicked, this, [self] {
        if (self)
            fireAndForget(self->loadActivities(), QStringLiteral("attendance activities"));
    });
    hl->addWidget(refresh);

    m_activityPart = new QWidget;
    m_activityLayout = new QVBoxLayout(m_activityPart);
    m_activityLayout->setContentsMargins(0, 0, 0, 0);

    auto *buttons = new QWidget;
    auto *bl = new QHBoxLayout(buttons);
    bl->setContentsMargins(0, 0, 0, 0);
    KButtonOptions qr;
    qr.onTap = [self] {
        if (self)
            fireAndForget(self->scanQr(), QStringLiteral("scan QR"));
    };
    auto *qrButton = new KButton(QStringLiteral("Scan QR"), qr, buttons);
    qrButton->setObjectName(QStringLiteral("scanQr"));
    KButtonOptions nfc;
    nfc.onTap = [self] {
        if (self)
            fireAndForget(self->scanNfc(), QStringLiteral("scan NFC"));
    };
    m_nfcButton = new KButton(QStringLiteral("Scan NFC"), nfc, buttons);
    m_nfcButton->setObjectName(QStringLiteral("scanNfc"));
    m_nfcButton->setVisible(false);
    bl->addWidget(qrButton, 1);
    bl->addWidget(m_nfcButton, 1);

    CustomAppBarOptions o;
    o.children = QList<QWidget *>{head, m_activityPart, buttons};
    auto *frame = new CustomAppBar(QStringLiteral("Attendance"), o, this);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(frame);

    if (auto *c = Di::tryFind<ActivitiesController>())
        connect(c, &Notifier::changed, this, &ActAttendance::renderActivities);
    renderActivities();
    fireAndForget(loadActivities(), QStringLiteral("attendance activities"));
    fireAndForget(checkNfc(), QStringLiteral("attendance NFC"));
}

namespace act_attendance_detail {
// The named events with one label each: events that share a name (this year's and last year's
// "Sports Day") are told apart by their start, so picking the second records for the second.
QPair<QList<ActivitiesModel>, QStringList> pickable(const QList<ActivitiesModel> &events) {
    QList<ActivitiesModel> named;
    QList<DistinctLabels::Entry> entries;
    for (const ActivitiesModel &e : events)
        if (!e.name.isEmpty()) {
            named << e;
            entries.append({e.name, e.dateStart ? e.dateStart->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString()});
        }
    return {named, DistinctLabels::of(entries)};
}
} // namespace act_attendance_detail

void ActAttendance::renderActivities() {
    QList<ActivitiesModel> named;
    QStringList names;
    // The chosen event stays chosen only while the list still has it (another school's list, or
    // none yet after a switch, does not).
    bool stillListed = false;
    if (auto *c = Di::tryFind<ActivitiesController>()) {
        std::tie(named, names) = act_attendance_detail::pickable(c->activityList.get());
        for (const ActivitiesModel &e : c->activityList.get()) {
            if (m_selected && !stillListed && e.actId == m_selected->actId) {
                m_selected = e;
                stillListed = true;
            }
        }
    }
    if (!stillListed)
        m_selected.reset();
    auto *events = Di::tryFind<ActivitiesController>();
    // The controller signals every change of its own (tasks, roles, each step of a read): the
    // drop-down is built again only when what it offers or the choice changed, so a long list
    // does not hold the window and an open drop-down stays open.
    Shown now{{}, names, events && events->activitiesReadFailed, m_selected ? m_selected->actId : QString()};
    for (const ActivitiesModel &e : named)
        now.ids << e.actId;
    if (m_shown == now)
        return;
    m_shown = std::move(now);
    ++m_builds;
    // An activity chosen with the keyboard (or the list read again) builds the part again: without
    // this the keyboard was left on the page, and Tab began again at its top.
    m_keyboard.note();
    const auto restore = qScopeGuard([this] { m_keyboard.restore(); });
    LayoutReset::clear(m_activityLayout);
    if (names.isEmpty() && events && events->activitiesReadFailed) {
        // A failed read is no school without events.
        auto *notice = new QLabel(QStringLiteral("Could not load the activities. Press Refresh to try again."));
        notice->setObjectName(QStringLiteral("activitiesLoadFailed"));
        notice->setTextFormat(Qt::PlainText);
        notice->setWordWrap(true);
        notice->setAlignment(Qt::AlignCenter);
        notice->setStyleSheet(QStringLiteral("background: #FFEBEE; border: 1px solid #E53935; border-radius: 8px; padding: 12px; color: #B71C1C;"));
        m_activityLayout->addWidget(notice);
        return;
    }
    if (names.isEmpty()) {
        auto *notice = new QLabel(QStringLiteral("ⓘ <b>No Activities Available</b><br>Create events in the Events section first, then "
                                                 "they will appear here for attendance tracking."));
        notice->setObjectName(QStringLiteral("noActivitiesNotice"));
        notice->setWordWrap(true);
        notice->setAlignment(Qt::AlignCenter);
        notice->setStyleSheet(QStringLiteral("background: #FFF3E0; border: 1px solid #FB8C00; border-radius: 8px; padding: 12px; color: #E65100;"));
        m_activityLayout->addWidget(notice);
        return;
    }
    QPointer<ActAttendance> self(this);
    auto *picker = new KAutoComplete(names, QStringLiteral("Activities"), [self](const QString &name) {
        if (self)
            self->chooseActivity(name);
    }, !m_selected.has_value());
    picker->setObjectName(QStringLiteral("attendanceActivities"));
    m_activityLayout->addWidget(picker);
    if (m_selected) {
        QString shown = m_selected->name;
        for (qsizetype i = 0; i < named.size(); ++i)
            if (named[i].actId == m_selected->actId)
                shown = names[i];
        QLabel *chosen = KitText::plainLabel(QStringLiteral("Selected: ") + shown);
        chosen->setWordWrap(true);
        chosen->setObjectName(QStringLiteral("selectedActivity"));
        m_activityLayout->addWidget(chosen);
    }
}

bool ActAttendance::chooseActivity(const QString &name) {
    auto *c = Di::tryFind<ActivitiesController>();
    if (!c)
        return false;
    const auto [named, labels] = act_attendance_detail::pickable(c->activityList.get());
    const qsizetype at = labels.indexOf(name);
    if (at < 0)
        return false;
    m_selected = named.at(at);
    renderActivities();
    return true;
}

QCoro::Task<> ActAttendance::loadActivities() {
    QPointer<ActAttendance> alive(this);
    auto *c = Di::tryFind<ActivitiesController>();
    if (!c)
        co_return;
    co_await c->fetchActivities();
    if (!alive)
        co_return;
}

QCoro::Task<> ActAttendance::checkNfc() {
    QPointer<ActAttendance> alive(this);
    const bool available = co_await NfcService::isAvailable();
    if (!alive)
        co_return;
    m_nfc = available;
    m_nfcButton->setVisible(available);
}

bool ActAttendance::stillSelected(const QString &actId) {
    if (m_selected && m_selected->actId == actId)
        return true;
    // A school switch (or a reload without it) while the scan was open: the event scanned for is
    // no longer offered, and recording for it would go under the school chosen since.
    TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("The activity is no longer selected; the attendance was not recorded."));
    return false;
}

bool ActAttendance::requireActivity() {
    if (m_selected && !m_selected->actId.isEmpty())
        return true;
    const QString problem = QStringLiteral("Please select an activity");
    TopSnackBar::error(QStringLiteral("Error"), problem);
    // The activities are chosen in their box: it takes the keyboard and says why.
    if (auto *picker = findChild<KAutoComplete *>(QStringLiteral("attendanceActivities")))
        KitKeyboard::toRefusedField(picker, problem);
    return false;
}

QCoro::Task<> ActAttendance::recordAttendance(QString learner, QString actId) {
    auto *c = Di::tryFind<ActivitiesController>();
    if (!c)
        co_return;
    const SentFor sentFor = SentFor::now();
    const ActivitiesService::EventWrite w = co_await c->addAttendanceWrite(learner, actId);
    // Told to the user and school it was sent for only: after a sign-out or a school switch the
    // learner number would read as one of the next user's (or the new school's) scans.
    if (!sentFor.stillHere())
        co_return;
    // Staff scan the next learner without waiting, so a lost attendance must be said; one without
    // a reply may be recorded, and scanning the learner again would record them twice.
    if (w.outcomeUnknown)
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("No reply came in time: attendance for learner ") + learner +
                                                        QStringLiteral(" may have been recorded. Please check the attendance "
                                                                       "before scanning them again."));
    else if (!w.taken)
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Attendance was not recorded for learner ") + learner);
    else if (w.queued) // kept offline: said, so the learner is not scanned again
        TopSnackBar::success(QStringLiteral("Saved offline"), QStringLiteral("Attendance for learner ") + learner +
                                                                  QStringLiteral(" will be recorded once you are back online."));
}

QCoro::Task<> ActAttendance::scanNfc() {
    QPointer<ActAttendance> alive(this);
    if (!requireActivity())
        co_return;
    const QString actId = m_selected->actId;
    const std::optional<NfcTagModel> tag = co_await NfcScan::showNfcScanAndResolve(QStringLiteral("Scan Learner NFC"));
    if (!alive || !tag || !stillSelected(actId))
        co_return;
    if (!tag->lid || *tag->lid < 1) {
        TopSnackBar::warning(QStringLiteral("Not a Learner Tag"), QStringLiteral("This tag is not linked to a learner."));
        co_return;
    }
    fireAndForget(recordAttendance(QString::number(*tag->lid), actId), QStringLiteral("event attendance"));
}

QCoro::Task<> ActAttendance::scanQr() {
    QPointer<ActAttendance> alive(this);
    if (!requireActivity())
        co_return;
    const QString actId = m_selected->actId;
    std::function<QWidget *()> scanner = [] { return new QRScanner(QStringLiteral("QR Scanner"), false); };
    QCoro::Task<QVariant> opened = Navigator::instance().push(std::move(scanner));
    const QVariant code = co_await std::move(opened);
    if (!alive)
        co_return;
    if (!code.toString().trimmed().isEmpty() && !stillSelected(actId))
        co_return;
    // A code entered on the scanner page is the learner's id and records one attendance.
    const QString learner = code.toString().trimmed();
    if (learner.isEmpty())
        co_return;
    fireAndForget(recordAttendance(learner, actId), QStringLiteral("event attendance"));
}
