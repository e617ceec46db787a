// Kit-A's sections of the gallery: texts, layout and loading primitives, dialogs and snack bars.
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/async.h"
#include "widgets/builders/column_builder.h"
#include "widgets/builders/shimmer_box.h"
#include "widgets/cards/k_rounded_container.h"
#include "widgets/custom_snack_bar.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/gallery/kit_gallery.h"
#include "widgets/loading_widget.h"
#include "widgets/static/content_not_found.h"
#include "widgets/static/k_divider.h"
#include "widgets/static/k_divider_with_text.h"
#include "widgets/static/k_icon_text.h"
#include "widgets/static/k_label.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/static/no_content_widget.h"
#include "widgets/static/subtitle_text.h"
#include "widgets/static/title_text.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/k_info_text.h"

namespace kit_a_gallery_detail {
// Stacks the parts from top to bottom in list order. The parts come in without a parent; adding
// them to the layout of w makes them its children, so they are destroyed with it.
QWidget *column(QList<QWidget *> parts) {
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    for (QWidget *p : parts)
        l->addWidget(p);
    return w;
}
// The handler holds its own copy of f for as long as the button exists. An empty f would throw
// when clicked, so pass something callable. The button has no parent until column() places it.
QPushButton *action(const QString &text, std::function<void()> f) {
    auto *b = new QPushButton(text);
    QObject::connect(b, &QPushButton::clicked, b, [f] { f(); });
    return b;
}
} // namespace kit_a_gallery_detail

// The builders capture nothing and create fresh widgets on each run, so they do not depend on when
// they are called or how often.
void registerKitAGallery() {
    using namespace kit_a_gallery_detail;
    KitGallery::addSection("Texts", [] {
        return column({new TitleText("Title text"), new SubtitleText("Subtitle text"), new KLabel("Section label"),
                       new KInfoText("Info text, left aligned"),
                       new KInfoText("Tappable info text", {.alignment = Qt::AlignCenter, .onTap = [] {}}),
                       new KIconText(MaterialIcons::label(MaterialIcons::removeCircle, 30, KitColors::red), "Legend entry"),
                       new KDivider(), new KDividerWithText("OR")});
    });
    KitGallery::addSection("Cards and states", [] {
        return column({new KRoundedContainer(new QLabel("Inside a rounded container")), contentNotFound(),
                       new NoContentWidget()});
    });
    KitGallery::addSection("Loading", [] {
        auto *row = new QWidget;
        auto *l = new QHBoxLayout(row);
        l->addWidget(new LoadingIndicator(24));
        l->addWidget(new ShimmerBox());
        l->addWidget(new LoadingWidget("Loading..."));
        return row;
    });
    KitGallery::addSection("Wrapping rows", [] {
        // The text comes from the index handed in, so index 3 gives "Item 3". The parent argument
        // is ignored and the label is returned without one.
        return new ColumnBuilder([](QWidget *, int i) { return new QLabel(QStringLiteral("Item %1").arg(i)); }, 12, true);
    });
    KitGallery::addSection("Dialogs and snack bars", [] {
        // The button handlers only open things. Confirming the decision dialog closes it through
        // closeTop(), and no record is touched.
        return column({action("Decision dialog", [] { KPopup::popUpDecision("Delete this record?", [] { KPopup::closeTop(); }); }),
                       action("Error dialog", [] { KPopup::error("Something went wrong while saving."); }),
                       action("Step sheet", [] { KPopup::kShowBottomSheet(new QLabel("Step two of four"), {.currentStep = 2, .totalSteps = 4}); }),
                       action("Snack bars", [] {
                           // One click asks for both bars in a row without waiting in between, the
                           // error first.
                           CustomSnackBar::showError("Could not save");
                           CustomSnackBar::showSuccess("Saved");
                       })});
    });
}
