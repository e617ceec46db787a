/*
 * Lays the wrapped widget out edge to edge and reads the stored flag once, later.
 */
#include "debug_overlay.h"

#include <QVBoxLayout>

#include "core/clock.h"
#include "core/console.h"
#include "stores/kv_store.h"

DebugOverlay::DebugOverlay(QWidget *child, QWidget *parent) : QWidget(parent), m_store(KvStore::instance()), m_child(child) {
    setObjectName(QStringLiteral("debugOverlay"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    Console::line(QStringLiteral("Debug logging initialized"));
    // Until this runs, hideDebugButton answers false whatever is stored; refreshed tells that from
    // a false really read.
    Clock::singleShot(3000, this, [this] {
        m_hide = m_store.getBool(QString::fromLatin1(kHideKey), false);
        m_refreshed = true;
        update();
    });
}
