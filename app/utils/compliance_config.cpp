/*
 * Lower-cases title and author, then tests three word lists in a fixed order: a blocked word in
 * either text rejects, a topic word in either accepts, and a channel name accepts in the author
 * only. A pair that matches nothing, two empty texts included, is rejected.
 */
#include "utils/compliance_config.h"

#include <QStringList>

bool ComplianceConfig::isEducationalContent(const QString &title, const QString &author) {
    // The lists are built once and their entries must stay lower case, since they are compared
    // with lower-cased texts.
    static const QStringList blocked = {"violent", "horror", "scary", "inappropriate", "adult",
                                        "mature",  "explicit", "nsfw", "harmful",      "dangerous"};
    static const QStringList keywords = {
        "education", "learning", "school", "teacher", "lesson", "tutorial", "science", "math", "mathematics",
        "history", "geography", "english", "literature", "physics", "chemistry", "biology", "astronomy", "geology",
        "kids", "children", "student", "students", "grade", "classroom", "elementary", "primary", "secondary",
        "high school", "academy", "university", "college", "institute", "educational", "khan academy", "coursera",
        "edx", "ted-ed", "study", "homework", "exam", "test", "quiz", "assignment", "knowledge", "facts",
        "documentary", "learn", "teaching", "instruction", "experiment", "demonstration", "explanation", "how to",
        "why", "skill", "development", "training", "practice", "exercise", "coding", "programming",
        "computer science", "technology", "art", "music", "language", "reading", "writing", "spelling"};
    static const QStringList channels = {"khan academy", "ted-ed", "crash course", "national geographic kids",
                                         "nasa", "smithsonian", "bbc learning", "academic earth"};
    const QString t = title.toLower(), a = author.toLower();
    // Runs first so that a blocked word outweighs topic words: "Scary Math Tutorial" is rejected
    // although "math" and "tutorial" are both listed.
    for (const auto &w : blocked)
        if (t.contains(w) || a.contains(w))
            return false;
    for (const auto &w : keywords)
        if (t.contains(w) || a.contains(w))
            return true;
    // "Launch Day" by "NASA" passes here; the channel name in the title would not count for this
    // test.
    for (const auto &c : channels)
        if (a.contains(c))
            return true;
    return false;
}
