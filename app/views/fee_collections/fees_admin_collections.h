#pragma once
// Collections workflow ("/fees_admin_collections"): counters and the total in collections, the
// stage and status chips, the case cards and the case dialog with its activity history.
#include <QWidget>

#include "widgets/utils/keyboard_keeper.h"

class CollectionsController;
class QLabel;
class BatchedCards;
class QVBoxLayout;
namespace CollectionsUi {
class ChipRow;
}
struct CollectionCase;

class FeesAdminCollections : public QWidget {
    Q_OBJECT
public:
    explicit FeesAdminCollections(QWidget *parent = nullptr);
    CollectionsController *controller() const { return m_cases; }
    bool isLoading() const;
    void showCaseDetails(const CollectionCase &c);

private:
    void render();
    void renderList();
    QWidget *buildCollectionCaseCard(const CollectionCase &c, int index);

    CollectionsController *m_cases = nullptr;
    QLabel *m_open = nullptr;
    QLabel *m_inProgress = nullptr;
    QLabel *m_total = nullptr;
    CollectionsUi::ChipRow *m_stage = nullptr;
    CollectionsUi::ChipRow *m_status = nullptr;
    QVBoxLayout *m_list = nullptr;
    // A school's list runs to thousands: the cards come a batch at a time as it is scrolled.
    BatchedCards *m_cards = nullptr;
    KeyboardKeeper m_keyboard{nullptr}; // the keyboard stays on a card built again
};
