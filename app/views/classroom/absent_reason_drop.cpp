/*
 * Offers the absence reasons held by SaSamsController in a drop-down, with an inline Retry line
 * for a read that failed. Nothing is kept here: the list, the selection and the failure flag live
 * in the controller, which is looked up anew each time and may be absent, in which case no reasons
 * are offered. A pick goes through choose() into the controller, and a changed list comes back
 * through its notifiers.
 */
#include "views/classroom/absent_reason_drop.h"

#include <QBoxLayout>

#include "controllers/learners/sa_sams_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/static/load_failed_view.h"

namespace absent_reason_drop_detail {
// Reasons still held from an earlier read keep the line hidden even after a failed one, since the
// drop-down then has something to offer.
void showFailed(QWidget *line) {
    auto *reasons = Di::tryFind<SaSamsController>();
    line->setVisible(reasons && reasons->reasonsFailed.get() && reasons->absentReasons.get().isEmpty());
}

void fill(KDropDown *drop) {
    drop->setItems(AbsentReasonDrop::texts());
    if (auto *reasons = Di::tryFind<SaSamsController>(); reasons && reasons->selectedReason.get())
        drop->setValue(reasons->selectedReason.get()->reason);
}
} // namespace absent_reason_drop_detail

namespace AbsentReasonDrop {
QStringList texts() {
    QStringList out;
    if (auto *reasons = Di::tryFind<SaSamsController>())
        for (const SasamsAbsentReasonsModel &r : reasons->absentReasons.get())
            out << r.reason;
    return out;
}

void choose(const QString &reason) {
    auto *reasons = Di::tryFind<SaSamsController>();
    if (!reasons)
        return;
    // Matching is by text, so of two reasons worded alike the first in the list is selected.
    for (const SasamsAbsentReasonsModel &r : reasons->absentReasons.get())
        if (r.reason == reason) {
            reasons->setSelectedReason(r);
            return;
        }
}

KDropDown *make() {
    auto *drop = new KDropDown({}, [](const QString &v) { choose(v); }, QString(), QStringLiteral("Reason"));
    drop->setObjectName(QStringLiteral("reasonDrop"));
    absent_reason_drop_detail::fill(drop);
    // The drop is the connection's context object, so the connection ends with it.
    if (auto *reasons = Di::tryFind<SaSamsController>())
        QObject::connect(&reasons->absentReasons, &Notifier::changed, drop, [drop] { absent_reason_drop_detail::fill(drop); });
    return drop;
}

void addFailedLine(QBoxLayout *form) {
    LoadFailedOptions o;
    o.form = LoadFailedOptions::Form::Inline;
    o.objectName = QStringLiteral("absentReasonsFailed");
    o.retryAccessibleName = QStringLiteral("Retry loading the absence reasons");
    o.onRetry = [] {
        if (auto *reasons = Di::tryFind<SaSamsController>())
            fireAndForget(reasons->fetchSasamsAbsentReasonsDropdown(), QStringLiteral("absence reasons again"));
    };
    auto *line = new LoadFailedView(QStringLiteral("Absence reasons could not be loaded"), o);
    form->addWidget(line);
    // Set once by hand: the notifiers tell only of later changes, and the read may have failed
    // already.
    absent_reason_drop_detail::showFailed(line);
    if (auto *reasons = Di::tryFind<SaSamsController>()) {
        // Both values decide whether the line shows, so a change of either checks again.
        QObject::connect(&reasons->reasonsFailed, &Notifier::changed, line, [line] { absent_reason_drop_detail::showFailed(line); });
        QObject::connect(&reasons->absentReasons, &Notifier::changed, line, [line] { absent_reason_drop_detail::showFailed(line); });
    }
}
} // namespace AbsentReasonDrop
