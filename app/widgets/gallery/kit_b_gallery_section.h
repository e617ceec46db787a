#pragma once
// The buttons, fields, pickers, cards, address search and signature pad for the kit gallery.
class QWidget;

QWidget *buildKitBGallerySection();
