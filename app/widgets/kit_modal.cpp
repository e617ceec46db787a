#include "widgets/kit_modal.h"

#include <QPointer>

#include "ui/navigator.h"

namespace kit_modal_detail {
QList<QPointer<QWidget>> &open() {
    static QList<QPointer<QWidget>> w;
    return w;
}
} // namespace kit_modal_detail

namespace KitModal {
using kit_modal_detail::open;

QCoro::Task<QVariant> show(QWidget *content, Options o) {
    Navigator &nav = Navigator::instance();
    QPointer<QWidget> c(content);
    open().append(c);
    QVariant result;
    if (o.sheet) {
        if (o.heightFraction > 0) {
            const int hostH = nav.host() ? nav.host()->height() : 600;
            content->setFixedHeight(int(hostH * o.heightFraction));
        }
        SheetOptions so;
        so.dismissible = o.dismissible;
        so.escapeCloses = o.escapeCloses;
        so.fullHeight = o.heightFraction > 0.56;
        result = co_await nav.showBottomSheet(content, so);
    } else {
        if (o.maxWidth > 0)
            content->setMaximumWidth(o.maxWidth);
        DialogOptions dopt;
        dopt.dismissible = o.dismissible;
        dopt.escapeCloses = o.escapeCloses;
        result = co_await nav.showDialog(content, dopt);
    }
    open().removeAll(c);
    open().removeAll(nullptr);
    co_return result;
}

void close(QWidget *content, const QVariant &result) {
    Navigator &nav = Navigator::instance();
    // Only the top entry (or the frame a caller put the content in) can be closed; a content that
    // is no longer shown is left alone.
    QWidget *top = nav.isOverlayOpen() ? nav.topWidget() : nullptr;
    if (content && top && (top == content || top->isAncestorOf(content)))
        nav.back(result);
}

QList<QWidget *> openContents() {
    QList<QWidget *> out;
    for (auto &w : open())
        if (w)
            out.append(w);
    return out;
}
} // namespace KitModal
