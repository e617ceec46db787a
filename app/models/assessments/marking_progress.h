#pragma once
// The marking state of an assessment (counts and averages), or of an AI marking run over it
// ("queued", "done", "failed").
#include <QMetaType>
#include <optional>

#include "core/json.h"

struct MarkingProgress {
    std::optional<int> totalLearners = 0; // "TotalLearners": 0 when missing, none when unreadable
    std::optional<int> notUploaded = 0;   // "NotUploaded"
    std::optional<int> uploaded = 0;      // "Uploaded"
    std::optional<int> inProgress = 0;    // "InProgress"
    std::optional<int> marked = 0;        // "Marked"
    std::optional<int> queued;            // "queued" (else "Queued")
    std::optional<int> done;              // "done" (else "Done")
    std::optional<int> failed;            // "failed" (else "Failed")
    std::optional<double> averageScore;      // "AverageScore"
    std::optional<double> averagePercentage; // "AveragePercentage"
    std::optional<double> highestScore;      // "HighestScore"
    std::optional<double> lowestScore;       // "LowestScore"
    std::optional<double> percentageMarked = 0.0;   // "PercentageMarked"
    std::optional<double> percentageUploaded = 0.0; // "PercentageUploaded"

    static MarkingProgress fromJson(const Json &j);
    Json toJson() const;
    bool operator==(const MarkingProgress &) const = default;
};

Q_DECLARE_METATYPE(MarkingProgress)
