// Gallery section for the kit's smaller parts: the plain bar, small and floating buttons, the
// input bar, caption drop-down, plain text field, help button and the titled pop-up. With the
// other sections it lets a reviewer (or a screen reader) meet every kind of kit control.
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/async.h"
#include "controllers/forms/k_text_controller.h"
#include "widgets/builders/custom_text_field.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/buttons/k_floating_action_button.h"
#include "widgets/buttons/k_small_button.h"
#include "widgets/dialogs/custom_popup.h"
#include "widgets/gallery/kit_gallery.h"
#include "widgets/help/context_help_button.h"
#include "widgets/input/custom_input_bar.h"
#include "widgets/input/k_caption_drop_down.h"
#include "widgets/kit_modal.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"

// Registers one section of sample controls with the gallery. Registering only stores the lambda;
// the controls are made when createKitGalleryPage() runs it, and another run would make a separate
// set. The widgets are given the section widget w, so they share its lifetime, and w itself is
// returned without a parent for the page to place. Most callbacks are empty, so those samples can
// be pressed or typed in without any effect beyond the control, while the help button and the
// titled pop-up open real dialogs.
void registerKitEGallery() {
    KitGallery::addSection(QStringLiteral("Bars, small buttons and plain fields"), [] {
        auto *w = new QWidget;
        auto *lay = new QVBoxLayout(w);
        lay->addWidget(new PlainAppBar(QStringLiteral("Plain bar"), true, {}, w));
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(new KSmallButton(QStringLiteral("Term 1"), [] {}, true, w));
        buttons->addWidget(new KSmallButton(QStringLiteral("Term 2"), [] {}, false, w));
        buttons->addWidget(new KFloatingActionButton(QStringLiteral("Add learner"), MaterialIcons::add, KitColors::primary, [] {}, w));
        buttons->addWidget(new KFloatingActionButton(QString(), MaterialIcons::edit, KitColors::primary, [] {}, w));
        // With steps, icon and color left out, the defaults of ContextHelp apply, and the dialog
        // shows its how-to heading with no numbered steps under it. The false picks the 40 by 40
        // icon button rather than the edge tab.
        buttons->addWidget(new ContextHelpButton({.title = QStringLiteral("Fees"), .description = QStringLiteral("What the fee page shows.")},
                                                 false, w));
        // The stretch takes the spare width, so the buttons stay together at the left.
        buttons->addStretch(1);
        lay->addLayout(buttons);
        // CustomInputBar watches its controller through a QPointer and does not delete it, so the
        // controller is given w as well.
        lay->addWidget(new CustomInputBar(QStringLiteral("Search learners"), new KTextController(QString(), w),
                                          [](const QString &) {}, w));
        lay->addWidget(new KCaptionDropDown(QStringLiteral("Grade"), {QStringLiteral("Grade 1"), QStringLiteral("Grade 2")},
                                            QStringLiteral("Grade 1"), [](const QString &) {}, {}, 60, w));
        lay->addWidget(new CustomTextField({.controller = new KTextController(QString(), w), .label = QStringLiteral("Phone"),
                                            .hint = QStringLiteral("Enter a phone number")},
                                           w));
        auto *popup = new QPushButton(QStringLiteral("Titled pop-up"), w);
        QObject::connect(popup, &QPushButton::clicked, popup, [] {
            auto *content = new CustomPopup(QStringLiteral("Notes"), {new QLabel(QStringLiteral("Bring a packed lunch."))}, 400,
                                            std::nullopt, true);
            // A click handler cannot wait for the pop-up to close, so the task is started and its
            // result is not used here.
            fireAndForget(KitModal::show(content), QStringLiteral("gallery pop-up"));
        });
        lay->addWidget(popup);
        return w;
    });
}
