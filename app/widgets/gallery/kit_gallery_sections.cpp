// The gallery's sections, one line per kit area. Each area builds its section in a file of its
// own under app/widgets/gallery/ and adds one line here. The builders are declared weak so the
// gallery still links while an area's file is absent from a build.
#include "widgets/gallery/kit_gallery.h"

void registerKitAGallery();
__attribute__((weak)) void registerKitA2Gallery();
__attribute__((weak)) QWidget *buildKitBGallerySection();
__attribute__((weak)) QWidget *buildKitCGallerySection();

void KitGallery::registerAll() {
    static bool done = false;
    if (done)
        return;
    done = true;
    registerKitAGallery();
    if (registerKitA2Gallery)
        registerKitA2Gallery();
    if (buildKitBGallerySection)
        addSection(QStringLiteral("Buttons, fields, pickers, address search, signature pad"), buildKitBGallerySection);
    if (buildKitCGallerySection)
        addSection(QStringLiteral("Learner and teacher pickers, learner cards"), buildKitCGallerySection);
}
