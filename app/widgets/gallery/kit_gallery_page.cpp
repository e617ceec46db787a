/*
 * Keeps the registered sections in one shared list and lays them out, in the order of
 * registration, as a page of headings and sample widgets. registerAll() has to fill the list
 * before the page reads it.
 */
#include "widgets/gallery/kit_gallery.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "widgets/builders/custom_app_bar.h"
#include "widgets/style/app_style.h"

namespace kit_gallery_page_detail {
QList<KitGallery::Section> &all() {
    // Made on the first call, so the list exists however early a section is added.
    static QList<KitGallery::Section> s;
    return s;
}
} // namespace kit_gallery_page_detail

void KitGallery::addSection(const QString &name, Builder builder) {
    kit_gallery_page_detail::all().append({name, std::move(builder)});
}

const QList<KitGallery::Section> &KitGallery::sections() { return kit_gallery_page_detail::all(); }

QWidget *createKitGalleryPage() {
    KitGallery::registerAll();
    QList<QWidget *> parts;
    for (const auto &s : KitGallery::sections()) {
        auto *title = new QLabel(s.name);
        kSubHeadingStyle().applyTo(title);
        title->setContentsMargins(0, 24, 0, 8);
        parts << title;
        // Calling an empty std::function would throw, so it counts as no widget; the heading then
        // stands alone.
        if (QWidget *w = s.builder ? s.builder() : nullptr)
            parts << w;
    }
    return new CustomAppBar(QStringLiteral("Kit gallery"), {.version = QStringLiteral(QUORVALE_VERSION), .children = parts});
}
