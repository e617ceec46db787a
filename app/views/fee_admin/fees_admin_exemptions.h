#pragma once
// The fee exemptions page (route "/fees_admin_exemptions"): the selected school's fee exemption
// applications with their counts, filters, details (approve and reject) and certificates, and two
// more tabs, the means-test calculator and the education-department reports.
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "utils/gateway/sent_for.h"
#include "models/fees/fee_exemption.h"

class KTabController;
class ListEndFill;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class MeansTestCalculator;
class DoEReportsSection;

class FeesAdminExemptions : public QWidget {
    Q_OBJECT
public:
    explicit FeesAdminExemptions(QWidget *parent = nullptr);

    QCoro::Task<> loadExemptions();
    void setStatusFilter(const QString &value);
    void setCategoryFilter(const QString &value);
    // The filter map a load sends.
    Json filters() const;
    void showExemptionDetails(const FeeExemption &exemption);
    QCoro::Task<> generateCertificate(FeeExemption exemption);

    // State and parts for tests.
    bool isLoading() const { return m_loading; }
    const QList<FeeExemption> &exemptions() const { return m_list; }
    QString statusFilter() const { return m_status; }
    QString categoryFilter() const { return m_category; }
    // "Pending", "Approved", "Active" counts as shown.
    QList<int> counts() const;
    KTabController *tabs() const { return m_tabs; }
    MeansTestCalculator *meansTest() const { return m_meansTest; }
    DoEReportsSection *reports() const { return m_reports; }
    QList<QWidget *> cards() const;
    bool isShowingEmpty() const;

private:
    void showList();
    // Drops the exemptions read for another session or school: they are not opened, approved,
    // rejected or asked a certificate for under the school chosen since, and the page says they
    // could not be read, with Retry. Says whether they were dropped.
    bool forgetForeignList();
    void refreshFilters();
    void onTab(int index);
    QWidget *buildExemptionCard(const FeeExemption &e);

    KTabController *m_tabs = nullptr;
    bool m_loading = false;
    QString m_status = QStringLiteral("all");
    QString m_category = QStringLiteral("all");
    QList<FeeExemption> m_list;
    int m_loadSerial = 0;
    Json m_shownFilters;       // the filters m_list was read for; null before any
    SentFor m_listFor;         // whom m_list was read for
    bool m_loadFailed = false; // the newest load failed
    QSet<qint64> m_certificatesOut; // exemptions whose certificate is being made
    // The card that had the keyboard when the list was drawn anew (its exemption and row); the
    // keyboard waits on the list meanwhile and goes back to it.
    struct HeldCard {
        qint64 id = 0;
        int row = 0;
    };
    std::optional<HeldCard> m_heldCard;
    void holdCardFocus();
    void returnCardFocus();

    QLabel *m_pending = nullptr;
    QLabel *m_approved = nullptr;
    QLabel *m_active = nullptr;
    QList<QPushButton *> m_statusChips, m_categoryChips;
    QStackedWidget *m_listStack = nullptr;
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    // A large school's exemptions run to hundreds or thousands: the cards come a batch at a time as
    // the list is scrolled, or every load (each filter, each approval) stops the window for seconds.
    // Each batch of rows sits in a block of its own (CardBlocks).
    static constexpr int kCardBatch = 40;
    QScrollArea *m_listScroll = nullptr;
    int m_cardsBuilt = 0; // rows listed: cards, and the places of cards still to come
    QList<int> m_rowsDue; // rows listed whose card is still to come, in order
    int m_dueSerial = 0;
    void buildMoreCards();
    // A batch more in the next turn of the event loop while the list's end is in sight and cards
    // remain, one a turn until the cards fill the view: in a tall window the first batch left no
    // scroll bar, so no scroll ever asked for the rest.
    ListEndFill *m_fill = nullptr;
    void buildCards(int end);
    void placeCards();
    void buildDueCards(int serial);
    QVBoxLayout *blockLayout(int block) const;
    QWidget *cardAt(int row) const;
    void putCard(int row, QWidget *card);
    void orderCard(int row);
    QVBoxLayout *m_meansHolder = nullptr;
    QVBoxLayout *m_reportsHolder = nullptr;
    QPointer<MeansTestCalculator> m_meansTest;
    QPointer<DoEReportsSection> m_reports;
};
