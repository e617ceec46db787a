/*
 * Builds the spinner panel, starts the modal without awaiting it, and returns a guarded pointer as
 * the handle; the other two calls use it to ask KitModal whether the panel is still open.
 */
#include "widgets/dialogs/wait_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/async.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_modal.h"
#include "widgets/static/loading_indicator.h"

QPointer<QWidget> WaitDialog::show(const QString &name, const QString &waitingFor, bool escapeCloses) {
    auto *content = new QWidget;
    content->setObjectName(name);
    KitAccessibility::setDialogTitle(content, waitingFor.isEmpty() ? QStringLiteral("Please wait") : waitingFor);
    auto *l = new QVBoxLayout(content);
    l->setContentsMargins(24, 24, 24, 24);
    auto *spinner = new LoadingIndicator(36, content);
    spinner->setAccessibleName(QStringLiteral("Loading"));
    l->addWidget(spinner, 0, Qt::AlignCenter);
    if (!waitingFor.isEmpty()) {
        auto *text = new QLabel(waitingFor, content);
        text->setObjectName(name + QStringLiteral("Text"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        l->addWidget(text);
    }
    // Taken before the modal receives the content, so the handle reads null once the widget is
    // deleted.
    QPointer<QWidget> held(content);
    KitModal::Options o;
    o.dismissible = false;
    o.escapeCloses = escapeCloses;
    o.maxWidth = waitingFor.isEmpty() ? 120 : 280;
    fireAndForget(KitModal::show(content, o), name);
    return held;
}

// A panel that still exists but has left KitModal's open list counts as given up too, so closing
// twice does nothing.
bool WaitDialog::givenUp(const QPointer<QWidget> &wait) { return !wait || !KitModal::openContents().contains(wait.data()); }

void WaitDialog::close(const QPointer<QWidget> &wait) {
    if (!givenUp(wait))
        KitModal::close(wait.data());
}
