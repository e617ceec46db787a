#include "views/classroom/mark_absent_opener.h"

#include "utils/top_snack_bar.h"

namespace mark_absent_opener_detail {
MarkAbsentOpener::Opener &installed() {
    static MarkAbsentOpener::Opener opener;
    return opener;
}
} // namespace mark_absent_opener_detail

void MarkAbsentOpener::set(Opener opener) { mark_absent_opener_detail::installed() = std::move(opener); }

void MarkAbsentOpener::open(const QList<LearnersModal> &learners, bool signOut, const std::optional<QString> &period,
                            const std::optional<QString> &day) {
    const Opener opener = mark_absent_opener_detail::installed();
    if (opener) {
        opener(learners, signOut, period, day);
        return;
    }
    TopSnackBar::warning(QStringLiteral("Mark Absent"), QStringLiteral("Recording absences is not available in this version."));
}
