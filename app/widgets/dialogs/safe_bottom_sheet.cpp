/*
 * Puts the caller's widget in a frame that paints its own rounded background, hands that frame to
 * KitModal as a sheet, and resolves with the value the modal call returns.
 */
#include "widgets/dialogs/safe_bottom_sheet.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "widgets/kit_modal.h"

namespace safe_bottom_sheet_detail {
class SheetFrame : public QWidget {
public:
    SheetFrame(QColor bg, QWidget *content) : m_bg(bg) {
        setObjectName(QStringLiteral("safeBottomSheet"));
        auto *lay = new QVBoxLayout(this);
        lay->setContentsMargins(16, 16, 16, 16);
        lay->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF r(rect());
        // The shape reaches 25 below the widget, so the lower arcs fall outside the painted area
        // and the bottom edge stays straight.
        path.addRoundedRect(r.adjusted(0, 0, 0, 25), 25, 25); // only the upper corners show curved
        p.fillPath(path, m_bg);
    }

private:
    QColor m_bg;
};
} // namespace safe_bottom_sheet_detail

QCoro::Task<QVariant> SafeBottomSheet::show(QWidget *content, SafeBottomSheetOptions o) {
    auto *frame = new safe_bottom_sheet_detail::SheetFrame(o.backgroundColor, content);
    co_return co_await KitModal::show(frame, {.dismissible = o.isDismissible, .sheet = true, .heightGap = o.heightGap});
}
