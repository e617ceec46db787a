// The gallery's sections, one line per kit area. Each area builds its section in a file of its
// own under app/widgets/gallery/ and adds one line here.
#include "widgets/gallery/kit_gallery.h"

void registerKitAGallery();
void registerKitA2Gallery();
void registerKitDGallery();
void registerKitEGallery();
QWidget *buildKitBGallerySection();
QWidget *buildKitCGallerySection();

void KitGallery::registerAll() {
    static bool done = false;
    if (done)
        return;
    done = true;
    registerKitAGallery();
    registerKitA2Gallery();
    addSection(QStringLiteral("Buttons, fields, pickers, address search, signature pad"), buildKitBGallerySection);
    addSection(QStringLiteral("Learner and teacher pickers, learner cards"), buildKitCGallerySection);
    registerKitDGallery();
    registerKitEGallery();
}
