// The gallery sections of charts, calendar, map and documents build and render; with
// QUORVALE_SCREENSHOT_DIR set they are saved as PNG files for a look by eye.
#include <QDir>
#include <gtest/gtest.h>

#include "widgets/gallery/kit_gallery.h"

TEST(KitDGallery, SectionsBuildAndRender) {
    KitGallery::registerAll();
    const QStringList wanted = {"Charts", "Calendar and date pickers", "Map", "Documents, QR codes and colours"};
    int found = 0;
    for (const auto &s : KitGallery::sections()) {
        if (!wanted.contains(s.name))
            continue;
        ++found;
        std::unique_ptr<QWidget> w(s.builder());
        for (const QSize size : {QSize(800, 600), QSize(1280, 900)}) {
            w->resize(size.width(), std::max(size.height(), w->sizeHint().height()));
            w->show();
            QCoreApplication::processEvents();
            const QPixmap shot = w->grab();
            ASSERT_FALSE(shot.isNull()) << s.name.toStdString();
            const QString dir = qEnvironmentVariable("QUORVALE_SCREENSHOT_DIR");
            if (!dir.isEmpty())
                shot.save(QDir(dir).filePath(QStringLiteral("kit_d_%1_%2.png").arg(QString(s.name).replace(QLatin1Char(' '), QLatin1Char('_'))).arg(size.width())));
        }
    }
    EXPECT_EQ(found, wanted.size());
}
