/*
 * Builds the gallery page, checks that it is a CustomAppBar and looks for two names among its
 * sections; the unique_ptr deletes the page afterwards.
 */
#include "widgets/builders/custom_app_bar.h"
#include "widgets/gallery/kit_gallery.h"

#include <gtest/gtest.h>
#include <memory>

TEST(KitGallery, PageBuildsWithEverySection) {
    std::unique_ptr<QWidget> page(createKitGalleryPage());
    ASSERT_NE(qobject_cast<CustomAppBar *>(page.get()), nullptr);
    QStringList names;
    for (const auto &s : KitGallery::sections())
        names << s.name;
    EXPECT_TRUE(names.contains("Texts"));
    EXPECT_TRUE(names.contains("Dialogs and snack bars"));
}
