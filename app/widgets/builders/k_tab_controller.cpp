/*
 * Keeps a tab index within range and remembers the one before it, signalling only real changes.
 */
#include "widgets/builders/k_tab_controller.h"

#include <algorithm>

KTabController::KTabController(int length, int initialIndex, QObject *parent)
    : QObject(parent), m_length(std::max(0, length)), m_index(std::clamp(initialIndex, 0, std::max(0, length - 1))),
      m_previous(m_index) {}

void KTabController::setIndex(int index) {
    // With 5 tabs, 9 becomes 4; with none, every index becomes 0.
    index = std::clamp(index, 0, std::max(0, m_length - 1));
    if (index == m_index)
        return;
    // Both fields are updated before the signal, so slots read the new state.
    m_previous = m_index;
    m_index = index;
    Q_EMIT indexChanged(index);
}
