/*
 * Puts the assessment screens' snack bars up by packing title, text and colour into one
 * `ToastRequest` for `Toaster`, with opaque white text.
 */
#include "views/assessments/assessment_snack.h"

#include "core/toaster.h"

void AssessmentSnack::show(const QString &title, const QString &message, const QColor &background, int durationMs, bool top) {
    Toaster::post({.title = title, .message = message, .argb = background.rgba(),
                   .position = top ? ToastRequest::Position::Top : ToastRequest::Position::Bottom, .durationMs = durationMs,
                   .textArgb = 0xFFFFFFFF});
}
