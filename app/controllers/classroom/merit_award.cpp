/*
 * Prepares a merit or demerit for a group of learners, sends it and words the result. The dialog's
 * choices (type, notes, signatures) are gathered first; validationMessages() tells what is still
 * missing, and submit() does not check this itself, so it has to be asked before. submit() writes
 * the choices into delimited texts, starts one request per learner, sorts the answers into outcome
 * groups and has outcomeMessage() turn them into a single message. Separately, MeritTotals adds up
 * the points of a list of merits.
 */
#include "controllers/classroom/merit_award.h"

#include <vector>

#include "core/console.h"
#include "services/learners/class_service.h"
#include "utils/gateway/sent_for.h"
#include "utils/top_snack_bar.h"

namespace merit_award_detail {
// Zero takes the "s" here: "0 learners".
QString plural(int n) { return n == 1 ? QString() : QStringLiteral("s"); }
QString learnerWord(int n) { return QStringLiteral(" learner") + plural(n); }
// "The merit will be sent once you are back online.", naming the learners when others had another outcome.
QString offlineText(const MeritAwardOutcome &o, const QString &word) {
    // With nothing but queued learners the names are left out; otherwise it reads "The merit for
    // A, B will be sent once you are back online."
    const bool alone = o.succeeded.isEmpty() && o.duplicates.isEmpty() && o.failed.isEmpty() && o.noReply.isEmpty();
    return QStringLiteral("The ") + word +
           (alone ? QString() : QStringLiteral(" for ") + o.queued.join(QStringLiteral(", "))) +
           QStringLiteral(" will be sent once you are back online.");
}
} // namespace merit_award_detail

// Null default notes become an empty string, and the learners are reduced to one record per id
// before anything else uses them.
MeritAward::MeritAward(QString title, const QList<LearnersModal> &learners, QString defaultNotes)
    : notes(defaultNotes.isNull() ? QStringLiteral("") : defaultNotes), m_title(std::move(title)),
      m_learners(uniqueLearners(learners)) {
    Console::line(QStringLiteral("📝 Demerit/Merit Dialog: Processing ") + QString::number(m_learners.size()) +
                  QStringLiteral(" unique learners"));
    for (const LearnersModal &l : m_learners)
        Console::line(QStringLiteral("  - learner ID: ") + l.id);
}

// A later record with the same id replaces the earlier one but keeps its place: A1, B, A2 gives
// A2, B. Records without an id are dropped.
QList<LearnersModal> MeritAward::uniqueLearners(const QList<LearnersModal> &learners) {
    QList<LearnersModal> out;
    for (const LearnersModal &l : learners) {
        if (l.id.isEmpty())
            continue;
        bool replaced = false;
        for (LearnersModal &seen : out)
            if (seen.id == l.id) {
                seen = l;
                replaced = true;
                break;
            }
        if (!replaced)
            out << l;
    }
    return out;
}

// One name per learner in the order of m_learners, empty names included, so positions match that
// list.
QStringList MeritAward::signerNames() const {
    QStringList out;
    for (const LearnersModal &l : m_learners)
        out << l.fullName;
    return out;
}

// Matches by the description text, and the first match wins. When none fits, the earlier choice
// stays and false is returned.
bool MeritAward::choose(const QString &description, const QList<DisciplineModel> &types) {
    for (const DisciplineModel &t : types)
        if (t.beskrywing == description) {
            chosen = t;
            return true;
        }
    return false;
}

// Replaces all three lists together, so nothing of an earlier signing round remains. Every value
// passed in counts as set.
void MeritAward::setSignatures(const QStringList &sigs, const QList<int> &refuse, const QList<int> &witness) {
    signatures.clear();
    refused.clear();
    witnessed.clear();
    for (const QString &s : sigs)
        signatures << std::optional<QString>(s);
    for (int r : refuse)
        refused << std::optional<int>(r);
    for (int w : witness)
        witnessed << std::optional<int>(w);
}

// An empty result means the award may be sent. An empty chosen.id stands for no type picked yet.
QStringList MeritAward::validationMessages() const {
    QStringList out;
    if (chosen.id.isEmpty())
        out << QStringLiteral("Please select ") + m_title;
    if (!hasSignatures())
        out << QStringLiteral("Please add all signatures");
    return out;
}

QString MeritAward::signatureHeading() const {
    return QStringLiteral("Signature needed to assign (") + chosen.beskrywing + QStringLiteral(") ");
}

// Each number is followed by a comma, the last one too: 101 and 102 give "101,102,". Learners
// without a number are skipped.
QString MeritAward::admissionNumbersText() const {
    QString out;
    for (const LearnersModal &l : m_learners)
        if (!l.toelatingsnommer.isEmpty())
            out += l.toelatingsnommer + QLatin1Char(',');
    return out;
}

// The separator also follows the last signature: two signatures a and b give "a,;,b,;,". Unset
// entries add nothing, not even a separator.
QString MeritAward::signaturesText() const {
    QString out;
    for (const auto &s : signatures)
        if (s)
            out += *s + QStringLiteral(",;,");
    return out;
}

QString MeritAward::refuseText() const {
    QString out;
    // Tests whether a value is set, not whether it is non-zero, so 0 is written: 0 and 1 give
    // "0,1,".
    for (const auto &r : refused)
        if (r)
            out += QString::number(*r) + QLatin1Char(',');
    return out;
}

QString MeritAward::witnessText() const {
    QString out;
    for (const auto &w : witnessed)
        if (w)
            out += QString::number(*w) + QLatin1Char(',');
    return out;
}

// The order of the cases matters: no reply comes first, then queued, and the cases after those can
// rely on both groups being empty. Nothing is returned when every group is empty.
std::optional<MeritAward::Message> MeritAward::outcomeMessage(const MeritAwardOutcome &o, bool isMerit) {
    using merit_award_detail::learnerWord;
    using merit_award_detail::offlineText;
    const QString Word = isMerit ? QStringLiteral("Merit") : QStringLiteral("Demerit");
    const QString word = isMerit ? QStringLiteral("merit") : QStringLiteral("demerit");
    const int s = int(o.succeeded.size()), d = int(o.duplicates.size()), f = int(o.failed.size());
    // Starts with a space so that it can be appended straight after a sentence; where sentences
    // are joined with spaces it is trimmed first.
    const QString notFor = f > 0 ? QStringLiteral(" Not added for: ") + o.failed.join(QStringLiteral(", ")) + QLatin1Char('.')
                                 : QString();
    // What each group of learners came to, in that order: added, already given, not added, kept offline.
    const auto outcomes = [&] {
        // With 2 added, 1 duplicate and 1 queued learner C this gives "Merit added for 2
        // learners.", "1 already received this merit in the last 5 minutes." and "The merit for C
        // will be sent once you are back online."
        QStringList said;
        if (s > 0)
            said << Word + QStringLiteral(" added for ") + QString::number(s) + learnerWord(s) + QLatin1Char('.');
        if (d > 0)
            said << QString::number(d) + QStringLiteral(" already received this ") + word + QStringLiteral(" in the last 5 minutes.");
        if (f > 0)
            said << notFor.trimmed();
        if (!o.queued.isEmpty())
            said << offlineText(o, word);
        return said;
    };
    if (!o.noReply.isEmpty()) {
        // Whatever else happened, these may hold the award already: checked before it is given again.
        QStringList said = outcomes();
        said << QStringLiteral("No reply came in time: the ") + word + QStringLiteral(" may have been added for ") +
                    o.noReply.join(QStringLiteral(", ")) + QStringLiteral(". Please check their merits before adding it again.");
        Message m;
        m.kind = Message::Kind::Warning;
        m.title = QStringLiteral("Not Confirmed");
        m.text = said.join(QLatin1Char(' '));
        m.durationMs = 6000;
        return m;
    }
    if (!o.queued.isEmpty()) {
        // Not "added": the school has it only once this computer is back online.
        const QStringList said = outcomes();
        Message m;
        // Only failed learners make this a warning and keep it up longer; duplicates alone leave
        // it a success.
        m.kind = f > 0 ? Message::Kind::Warning : Message::Kind::Success;
        m.title = QStringLiteral("Saved offline");
        m.text = said.join(QLatin1Char(' '));
        m.durationMs = f > 0 ? 5000 : 3000;
        return m;
    }
    Message m;
    // Nothing was added and at least one learner failed. This comes before the duplicate case, so
    // a mix of failures and duplicates is shown as an error.
    if (s == 0 && f > 0) {
        m.kind = Message::Kind::Error;
        m.title = QStringLiteral("Error");
        m.text = QStringLiteral("The ") + word + QStringLiteral(" was not added.") + notFor;
        m.durationMs = 5000;
        return m;
    }
    // No learner failed if this is reached, so all of them are duplicates.
    if (s == 0 && d > 0) {
        m.kind = Message::Kind::Warning;
        m.title = QStringLiteral("Already Given");
        m.text = (d == 1 ? QStringLiteral("This learner already received") : QStringLiteral("These learners already received")) +
                 QStringLiteral(" this ") + word + QStringLiteral(" in the last 5 minutes. Wait a moment or choose a different type.");
        m.durationMs = 4000;
        return m;
    }
    // Failures may be present as well and are appended by name: 2 added, 1 duplicate and a failed
    // A end in "Not added for: A."
    if (s > 0 && d > 0) {
        m.kind = Message::Kind::Warning;
        m.title = QStringLiteral("Partially Added");
        m.text = Word + QStringLiteral(" added for ") + QString::number(s) + learnerWord(s) + QStringLiteral(". ") +
                 QString::number(d) + QStringLiteral(" already received this ") + word + QStringLiteral(" in the last 5 minutes.") +
                 notFor;
        m.durationMs = 5000;
        return m;
    }
    // Duplicates were dealt with above, so here there are only added and failed learners.
    if (s > 0 && f > 0) {
        m.kind = Message::Kind::Warning;
        m.title = QStringLiteral("Partial Success");
        m.text = Word + QStringLiteral(" added for ") + QString::number(s) + learnerWord(s) + QStringLiteral(". Failed for ") +
                 QString::number(f) + learnerWord(f) + QLatin1Char('.') + notFor;
        m.durationMs = 5000;
        return m;
    }
    if (s > 0) {
        m.kind = Message::Kind::Success;
        m.title = Word + QStringLiteral(" Added");
        m.text = Word + QStringLiteral(" added for ") + QString::number(s) + learnerWord(s);
        m.durationMs = 2000;
        return m;
    }
    // Reached when no learner ended up in a group, for instance when all were skipped as already
    // given.
    return std::nullopt;
}

QCoro::Task<MeritAwardOutcome> MeritAward::submit(QString classId, QString teacherId, bool isMerit) const {
    // One award is filled in for the whole group; each request gets its own learner's admission
    // number beside it.
    DisciplineAward award;
    award.admissionNumbers = admissionNumbersText();
    award.classId = classId;
    award.teacherId = teacherId;
    award.disciplineId = chosen.id;
    award.notes = notes;
    award.signatureEncoded = signaturesText();
    award.signatureRefuse = refuseText();
    award.signatureWitness = witnessText();
    award.isMerit = isMerit;
    // Every learner's request starts at once; outcomes are read in the learners' order.
    const SentFor sentFor = SentFor::now();
    // Both lists grow in step with the started requests, so index i means the same learner in
    // names, ids and running. Skipped learners must be added to none of the three.
    QStringList names, ids;
    std::vector<QCoro::Task<QString>> running;
    MeritAwardOutcome out;
    for (const LearnersModal &l : m_learners) {
        // Skipped silently: these learners appear in no outcome group and in no message.
        if (alreadyGiven.contains(l.id))
            continue;
        if (l.toelatingsnommer.isEmpty()) {
            // Nothing can be sent without an admission number: not awarded, and said so.
            out.failed << (l.fullName.trimmed().isEmpty() ? l.id : l.fullName.trimmed());
            continue;
        }
        // A blank full name falls back to the admission number, so the message can still point to
        // the learner.
        names << (l.fullName.trimmed().isEmpty() ? l.toelatingsnommer : l.fullName.trimmed());
        ids << l.id;
        running.push_back(ClassService::processSingleDemerit(l.toelatingsnommer, award));
    }
    // No member is read from here on; the wait uses only local copies and the parameters.
    for (size_t i = 0; i < running.size(); ++i) {
        const QString outcome = co_await std::move(running[i]);
        // An answer that is none of the four known words counts as failed.
        if (outcome == QLatin1String("success"))
            out.succeeded << names[qsizetype(i)];
        else if (outcome == QLatin1String("duplicate"))
            out.duplicates << names[qsizetype(i)];
        else if (outcome == QLatin1String("noReply"))
            out.noReply << names[qsizetype(i)];
        else if (outcome == QLatin1String("queued"))
            out.queued << names[qsizetype(i)];
        else
            out.failed << names[qsizetype(i)];
        // Ids the award has reached or will reach once online. Failed learners are in neither id
        // list, and unanswered ones go into their own list below.
        if (outcome == QLatin1String("success") || outcome == QLatin1String("duplicate") || outcome == QLatin1String("queued"))
            out.reachedIds << ids[qsizetype(i)];
        if (outcome == QLatin1String("noReply"))
            out.noReplyIds << ids[qsizetype(i)];
    }
    // Duplicates alone count as ok, and so does a run with nothing to send. One added or queued
    // learner is enough even when others failed; only failures or missing replies give false.
    out.ok = !out.succeeded.isEmpty() || !out.queued.isEmpty() || (out.failed.isEmpty() && out.noReply.isEmpty());
    // Answered after a sign-out or a change of school, the outcome is not the next user's or school's.
    out.stillHere = sentFor.stillHere();
    // When the user or school has changed, no message is shown, but the outcome is still returned
    // with stillHere false.
    if (const auto m = out.stillHere ? outcomeMessage(out, isMerit) : std::nullopt) {
        const TopSnackBar::Kind kind = m->kind == Message::Kind::Success  ? TopSnackBar::Kind::Success
                                       : m->kind == Message::Kind::Error ? TopSnackBar::Kind::Error
                                                                          : TopSnackBar::Kind::Warning;
        // The last argument depends on the exact title set in outcomeMessage(); rewording "Already
        // Given" there must be repeated here.
        TopSnackBar::show(kind, m->title, m->text, m->durationMs, m->title == QLatin1String("Already Given"));
    }
    co_return out;
}

// Text that is not a whole number counts as 0: " -3 " gives -3, while "2.5" and an empty text give
// 0.
int MeritTotals::points(const LearnerMeritsModel &m) {
    bool ok = false;
    const int n = m.punte.trimmed().toInt(&ok);
    return ok ? n : 0;
}

// Demerits are summed with their minus sign: points of 5, -2 and 3 add 8 to merits and -2 to
// demerits. A zero changes neither sum.
MeritTotals MeritTotals::of(const QList<LearnerMeritsModel> &list) {
    MeritTotals t;
    for (const LearnerMeritsModel &m : list) {
        const int p = points(m);
        if (p < 0)
            t.demerits += p;
        else
            t.merits += p;
    }
    return t;
}
