#include "utils/fee_collections/collection_notice.h"

#include "core/toaster.h"

void CollectionNotice::show(Tone tone, const QString &message, int durationMs, const QString &actionLabel,
                            std::function<void()> onAction, QObject *shownWhile) {
    ToastRequest t;
    t.message = message;
    t.argb = tone == Tone::Success ? 0xFF4CAF50 : tone == Tone::Error ? 0xFFF44336 : 0xFFFF9800;
    t.textArgb = 0xFFFFFFFF;
    t.position = ToastRequest::Position::Bottom;
    t.durationMs = durationMs > 0 ? durationMs : 3000;
    t.actionLabel = actionLabel;
    t.onAction = std::move(onAction);
    if (shownWhile)
        t.owner = QPointer<QObject>(shownWhile);
    Toaster::post(t);
}
