#pragma once
// The learner and teacher pickers and the learner cards for the kit gallery (sample data).
class QWidget;

QWidget *buildKitCGallerySection();
