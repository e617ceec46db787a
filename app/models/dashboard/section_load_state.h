#pragma once
// Where one dashboard section's load stands: not loaded yet, loading, loaded (with the time of the
// load) or failed (with the text shown in the section's frame).
#include <QDateTime>
#include <QString>
#include <optional>

enum class LoadStatus { initial, loading, loaded, error };

// "LoadStatus." followed by the value's name.
QString loadStatusText(LoadStatus status);

struct SectionLoadState {
    LoadStatus status = LoadStatus::initial;
    std::optional<QString> errorMessage; // only with status error
    std::optional<QDateTime> lastUpdated; // only with status loaded

    SectionLoadState() = default;
    explicit SectionLoadState(LoadStatus s) : status(s) {}

    // Status loaded at the clock's current local time.
    static SectionLoadState loaded();
    static SectionLoadState error(const QString &message);
    static const SectionLoadState &loadingState();

    // "SectionLoadState(status: LoadStatus.x, errorMessage: m, lastUpdated: t)", absent values "null".
    QString toString() const;
    bool operator==(const SectionLoadState &) const = default;
};
