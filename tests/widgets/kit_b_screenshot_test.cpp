// Renders the kit-B gallery section to a PNG when QUORVALE_SCREENSHOT_DIR is set (a look by eye).
#include <QDir>
#include <QScrollArea>
#include <gtest/gtest.h>

#include "widgets/gallery/kit_b_gallery_section.h"

namespace kit_b_screenshot_test {
TEST(KitBGallery, BuildsAndRenders) {
    QWidget *section = buildKitBGallerySection();
    section->resize(700, section->sizeHint().height());
    section->show();
    QCoreApplication::processEvents(); // pending layout requests
    QCoreApplication::processEvents();
    const QPixmap shot = section->grab();
    EXPECT_FALSE(shot.isNull());
    const QString dir = qEnvironmentVariable("QUORVALE_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        shot.save(QDir(dir).filePath("kit_b_gallery.png"));
    delete section;
}
} // namespace kit_b_screenshot_test
