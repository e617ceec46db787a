#include "app_entry.h"

#include <QVBoxLayout>
#include <QWidget>
#include <utility>

#include "core/async.h"
#include "ui/after_frame.h"
#include "startup/app_startup.h"
#include "widgets/gallery/kit_gallery.h"
#include "widgets/kit_accessibility.h"
#include "widgets/style/widget_style.h"
#include "widgets/toasts/toast_host.h"

// The module's entry: starts the start-up sequence and returns; the sequence runs on in the
// host's event loop and lets the first frame through once the root is in the window.
int quorvale_app_main(AppHostContext *context) {
    if (!context || !context->window)
        return 1;
    // Before any widget is built: the kit's accessibility factory decides how every widget reads.
    KitAccessibility::ensureInstalled();
    WidgetStyle::ensureInstalled();
    // Developers review the shared components by eye with --kit-gallery; no start-up, no backend.
    if (context->arguments.contains(QStringLiteral("--kit-gallery"))) {
        auto *layout = new QVBoxLayout(context->window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(createKitGalleryPage());
        new ToastHost(context->window); // the gallery's snack bars
        return 0;
    }
    // The host shows the window only after its first frame; work scheduled "after the first frame"
    // waits for that frame.
    context->window->setProperty(kAwaitingFirstFrame, true);
    StartupContext ctx;
    ctx.window = context->window;
    ctx.holdFirstFrame = context->holdFirstFrame;
    ctx.releaseFirstFrame = context->releaseFirstFrame;
    // The host's start-up picture stays up as the sequence's own, so the splash never changes hands
    // on screen.
    ctx.splash = std::exchange(context->splash, nullptr);
    fireAndForget(AppStartup::main(ctx), QStringLiteral("Start-up"));
    return 0;
}
