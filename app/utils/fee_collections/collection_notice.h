#pragma once
// The plain coloured snack bars of the receipts-and-collections pages (white text on green, red
// or orange), posted through the app's toast facade so controllers can raise them too.
#include <QString>
#include <functional>

class QObject;

namespace CollectionNotice {
enum class Tone { Success, Error, Warning };
// `durationMs` 0: the usual 3 seconds. An action adds a white button that closes the bar.
// With `shownWhile`, the bar is taken down (or dropped unshown) once that object is gone.
void show(Tone tone, const QString &message, int durationMs = 0, const QString &actionLabel = {},
          std::function<void()> onAction = {}, QObject *shownWhile = nullptr);
// A bar that stays until it is dismissed or its action is used (a day on screen at most).
constexpr int kUntilDismissed = 24 * 60 * 60 * 1000;
} // namespace CollectionNotice
