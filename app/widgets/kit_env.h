#pragma once
// What the kit needs of the rest of the application, behind small hooks the app shell fills in at
// start-up: the app-wide busy flag, the language of the kit's fixed texts and the material icon
// face. The kit's messages go through the app's one toast facade (Toaster, KToasties). Each hook has a working default so the kit runs (and is tested) on its own.
#include <QColor>
#include <QFont>
#include <QString>
#include <functional>

#include "core/rx.h"

class QPainter;
class QRectF;

namespace KitEnv {
// The app-wide busy flag (set by the gateway around calls with a loading indicator).
Rx<bool> &busyFlag();
// Points the kit at the application's own flag; null goes back to the kit's default flag.
void setBusyFlag(Rx<bool> *flag);

enum class Language { None, English, Afrikaans, Zulu };
Language language();
void setLanguageProvider(std::function<Language()> provider);
// The kit picks its three-language texts by kind: isiZulu, English, Afrikaans for any other kind;
// English while no localisation is available, and where the language's text is empty.
QString localized(const QString &english, const QString &afrikaans, const QString &zulu);

} // namespace KitEnv

// Material Icons code points used by the kit (the face's own code points).
namespace KitIcons {
inline constexpr char16_t none = 0;
inline constexpr char16_t add = 0xe145;
inline constexpr char16_t addCircle = 0xe147;
inline constexpr char16_t arrowDropDown = 0xe5c5;
inline constexpr char16_t check = 0xe5ca;
inline constexpr char16_t checkCircle = 0xe86c;
inline constexpr char16_t checklist = 0xe6b1;
inline constexpr char16_t chevronRight = 0xe5cc;
inline constexpr char16_t clear = 0xe14c;
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t deleteForever = 0xe92b;
inline constexpr char16_t edit = 0xe3c9;
inline constexpr char16_t editNote = 0xe745;
inline constexpr char16_t expandMore = 0xe5cf;
inline constexpr char16_t keyboardArrowDown = 0xe313;
inline constexpr char16_t locationOn = 0xe0c8;
inline constexpr char16_t menuOpen = 0xe9bd;
inline constexpr char16_t person = 0xe7fd;
inline constexpr char16_t search = 0xe8b6;
inline constexpr char16_t searchOff = 0xea76;
inline constexpr char16_t sentimentVerySatisfied = 0xe815;
inline constexpr char16_t sentimentSatisfied = 0xe813;
inline constexpr char16_t sentimentVeryDissatisfied = 0xe814;
inline constexpr char16_t helpOutline = 0xe8fd;

// The icon face at a pixel size.
QFont font(qreal pixelSize);
// Draws one icon centred in the rectangle.
void paint(QPainter &p, const QRectF &r, char16_t code, const QColor &color, qreal pixelSize);
} // namespace KitIcons
