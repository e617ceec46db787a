#pragma once
#include <exception>
// Pieces the home role panels share: the item dialog, the progress dialog, pages opened by their
// builder key (a page a later version adds shows the not-available notice until then), the bus
// tracking picker, the snack bars of the panels and the refresh of learner photos.
#include <QPointer>
#include <QString>
#include <optional>
#include <QWidget>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

#include "core/json.h"

class KButton;
class KCardName;
class QLabel;

namespace HomePanelUi {
inline constexpr QRgb kAccent = 0xFF3279B6;

// The item dialog: an accent header with the title and a close button over the scrolling body.
// `heightShare` of the window at most; `maxWidth` 0 for as wide as the window allows. Resolves
// when the dialog closes.
QCoro::Task<QVariant> showItemDialog(const QString &title, QWidget *body, double heightShare, int maxWidth = 0,
                                     bool dismissible = true, QRgb headerColor = kAccent);
// The header bar of such a dialog (title, close button that closes the top dialog).
QWidget *dialogHeader(const QString &title, QRgb color, QWidget *parent = nullptr);

// A dialog's text-only button in the accent colour: `text` is its accessible name too; a tap runs onTap.
KButton *textButton(const QString &text, const QString &objectName, std::function<void()> onTap, QWidget *parent);

// What a learner card shows until the photo comes: the school logo, or a grey person icon when that
// cannot be shown.
QWidget *learnerCardPlaceholder();
// A learner's card on a home panel: the name and admission number as shown over the learner's
// photo (by `admissionNr`; none without one) at the panels' card size, the placeholder until it
// comes; `onLongPress` runs on a long press. The caller names it and says what it offers.
KCardName *learnerCard(const QColor &border, const QString &nameShown, const QString &numberShown, const QString &admissionNr,
                       std::function<void()> onLongPress, QWidget *parent);

// Closes the dialog that holds `content` when it is the top entry.
void closeDialogOf(const QWidget *content);
// For work that ends after a wait: closes the dialog that holds `content` now when it is the top
// entry, or else once what opened over it meanwhile has gone; never the entry over it.
void closeDialogOfOnceUncovered(QWidget *content);

// A spinner dialog that a click beside it does not close. close() closes it as
// closeDialogOfOnceUncovered does. open() is the wait for a write: it says what it waits for and
// stays, since giving it up would not stop the write. openForRead() is the wait for a read:
// Escape gives it up, and givenUp() then tells the caller to drop the answer.
class Progress {
public:
    void open(const QString &text);
    void openForRead();
    void close();
    bool isOpen() const { return !m_content.isNull(); }
    bool givenUp() const { return m_ended && *m_ended; }

private:
    void show(const QString &text, bool escapable);
    QPointer<QWidget> m_content;
    std::shared_ptr<const bool> m_ended; // set once the dialog has gone, by whatever closed it
};

// Pushes the page of a builder key with map arguments.
void openPage(const QString &builderKey, Json arguments = Json());
// Opens a route of the table by name.
void openRoute(const QString &route, Json arguments = Json());
// The Sport Timetable page with the school's sport calendar in it (the activities area's
// "SportCalendar", where it is registered).
QWidget *sportTimeTablePage();

// Titled snack bars at the top.
void snackError(const QString &title, const QString &message, int ms = 3000);
void snackSuccess(const QString &title, const QString &message, int ms = 3000);
void snackWarning(const QString &title, const QString &message, int ms = 3000);

// Buses in transit for the learner: none, straight to the one, or a choice among several.
QCoro::Task<> showBusTrackingPicker(QPointer<QWidget> panel, QString schoolId, qint64 learnerId);

// After a learner photo changed: every picture cache is emptied and the photo version stamped.
void refreshLearnerPhotos();
// Drops one photo from the picture caches (by its address without the session token).
void evictPhoto(const QString &address);

// A picture the user chose: its bytes and file name.
struct PickedPicture {
    QByteArray bytes;
    QString name;
    bool fromCamera = false; // taken with the camera, not chosen from the files
};
// Asks for the source ("Take Photo" / "Choose from Gallery" under the title), then takes a camera
// picture or one image file, as they came (checked, then reduced with reducePicture, by the
// caller). None when the user cancelled; a plug-in's error is thrown to the caller.
QCoro::Task<std::optional<PickedPicture>> pickPicture(QString title, QString cameraText, QString galleryText);
// One image file from the file picker, as it is.
QCoro::Task<std::optional<PickedPicture>> pickGalleryPicture(QString title = QStringLiteral("Choose from Gallery"));
// What the user reads of a picker or camera that failed: a facility this computer lacks is named
// ("The camera is not available on this platform"), anything else is that the picture could not be
// opened. The error's own text (a path, a system message) is written to the console.
QString pickFailureText(const std::exception &error);

// A picture turned upright, scaled to fit within 1024 x 1024 and written as JPEG at quality 85,
// on a pool thread; the bytes as they came when they cannot be decoded.
constexpr int kPictureMaxSide = 1024;
QCoro::Task<QByteArray> reducePicture(QByteArray bytes);
} // namespace HomePanelUi
