#include "views/assessments/assessment_snack.h"

#include "core/toaster.h"

void AssessmentSnack::show(const QString &title, const QString &message, const QColor &background, int durationMs, bool top) {
    ToastRequest t;
    t.title = title;
    t.message = message;
    t.argb = background.rgba();
    t.textArgb = 0xFFFFFFFF;
    t.durationMs = durationMs;
    t.position = top ? ToastRequest::Position::Top : ToastRequest::Position::Bottom;
    Toaster::post(t);
}
