/*
 * Sends a request to mark learners absent to the installed function or, when that is empty, pushes
 * a new absence page.
 */
#include "views/classroom/mark_absent_opener.h"

#include "core/async.h"
#include "ui/navigator.h"
#include "views/classroom/mark_absent_page.h"

namespace mark_absent_opener_detail {
MarkAbsentOpener::Opener &installed() {
    // Built on first use and empty until set() fills it, so no start-up order matters.
    static MarkAbsentOpener::Opener opener;
    return opener;
}
} // namespace mark_absent_opener_detail

void MarkAbsentOpener::set(Opener opener) { mark_absent_opener_detail::installed() = std::move(opener); }

void MarkAbsentOpener::open(const QList<LearnersModal> &learners, bool signOut, const std::optional<QString> &period,
                            const std::optional<QString> &day, std::shared_ptr<MarkAbsentForm::Picks> picks) {
    // Copied, so an opener that calls set() while running does not destroy itself.
    const Opener opener = mark_absent_opener_detail::installed();
    if (opener) {
        // An installed opener gets no picks: its signature has no place for them.
        opener(learners, signOut, period, day);
        return;
    }
    // Pushed over the page that hands the learners over, which stays beneath it.
    std::function<QWidget *()> build = [learners, signOut, period, day, picks] {
        return new MarkAbsentPage(learners, signOut, period, day, picks);
    };
    fireAndForget(Navigator::instance().push(build), QStringLiteral("mark absent"));
}
