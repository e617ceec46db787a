#pragma once
// A page showing the kit's components for review by eye (started with --kit-gallery). Each kit
// area registers its sections from a function of its own, listed in kit_gallery_sections.cpp.
#include <QList>
#include <QString>
#include <functional>

class QWidget;

class KitGallery {
public:
    using Builder = std::function<QWidget *()>;
    static void addSection(const QString &name, Builder builder);
    struct Section {
        QString name;
        Builder builder;
    };
    static const QList<Section> &sections();
    // Runs every registration function once (kit_gallery_sections.cpp).
    static void registerAll();
};

// The gallery page; the application entry shows it instead of the normal start with --kit-gallery.
QWidget *createKitGalleryPage();
