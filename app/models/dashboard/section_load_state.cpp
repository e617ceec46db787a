/*
 * Builds the states of a section's load and renders them as text. The factories pair each status
 * with the one detail that belongs to it: a time for loaded, a message for error.
 */
#include "section_load_state.h"

#include "core/clock.h"

QString loadStatusText(LoadStatus status) {
    switch (status) {
    case LoadStatus::initial: return QStringLiteral("LoadStatus.initial");
    case LoadStatus::loading: return QStringLiteral("LoadStatus.loading");
    case LoadStatus::loaded: return QStringLiteral("LoadStatus.loaded");
    case LoadStatus::error: return QStringLiteral("LoadStatus.error");
    }
    return {};
}

SectionLoadState SectionLoadState::loaded() {
    SectionLoadState s(LoadStatus::loaded);
    // The time is part of the default equality, so two loaded states made at different moments
    // compare unequal.
    s.lastUpdated = Clock::now().toLocalTime();
    return s;
}

SectionLoadState SectionLoadState::error(const QString &message) {
    SectionLoadState s(LoadStatus::error);
    s.errorMessage = message;
    return s;
}

// Loading carries no details, so one constant instance serves all callers by reference.
const SectionLoadState &SectionLoadState::loadingState() {
    static const SectionLoadState s(LoadStatus::loading);
    return s;
}

QString SectionLoadState::toString() const {
    const QString message = errorMessage ? *errorMessage : QStringLiteral("null");
    const QString time = lastUpdated ? lastUpdated->toString(Qt::ISODateWithMs) : QStringLiteral("null");
    return QStringLiteral("SectionLoadState(status: ") + loadStatusText(status) + QStringLiteral(", errorMessage: ") +
           message + QStringLiteral(", lastUpdated: ") + time + QLatin1Char(')');
}
