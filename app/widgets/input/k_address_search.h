#pragma once
// An address field that suggests South African addresses from a geocoding search while the user
// types and, when one is chosen, hands its street line, suburb, city and postal code to the caller.
// The search host is the setting "address_search_host" (the public OpenStreetMap instance by default).
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "controllers/forms/k_text_controller.h"

class ClockTimer;
class LoadingIndicator;
class QLabel;
class QLineEdit;
class QListWidget;
class QNetworkAccessManager;
class QToolButton;

// One suggestion, read from one entry of the search reply; missing values are empty texts.
struct KAddressResult {
    QString displayName;
    QString address; // the street line
    QString suburb;
    QString city;
    QString postcode;
    static KAddressResult fromJson(const Json &entry);
};

class KAddressSearch : public QWidget {
    Q_OBJECT
public:
    using OnSelected = std::function<void(const QString &address, const QString &suburb, const QString &city,
                                          const QString &postcode)>;
    KAddressSearch(const QString &label, KTextController *controller, OnSelected onSelected, QWidget *parent = nullptr);
    ~KAddressSearch() override;

    static QString searchHost();
    // Six suggestions come to a few kilobytes; a larger reply is cut off and read as none.
    static constexpr qint64 kMaxReplyBytes = 1024 * 1024;
    bool isLoading() const { return m_loading; }
    const QList<KAddressResult> &results() const { return m_results; }
    bool panelShown() const;
    QLineEdit *input() const { return m_input; }
    QListWidget *panel() const;
    void selectResult(const KAddressResult &chosen);
    void clear();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void onTextChanged(const QString &text);
    QCoro::Task<> search(QString query);
    void showPanel();
    // Keeps the panel by the field (under it, or above it where the window ends too soon below) as
    // the form scrolls or the window is resized, hidden while the field is scrolled out of sight.
    void placePanel();
    void removePanel();
    void renderTile();
    // Leaves the searches on their way unanswered (a newer text, a choice, a cleared field).
    void dropPendingSearches();

    QPointer<KTextController> m_ctrl;
    OnSelected m_onSelected;
    QNetworkAccessManager *m_net = nullptr;
    ClockTimer *m_timer = nullptr;
    QString m_pending;
    bool m_loading = false;
    quint64 m_searchSeq = 0; // the newest search sent; only its reply is shown
    bool m_skip = false;
    QList<KAddressResult> m_results;
    QLineEdit *m_input = nullptr;
    QLabel *m_tile = nullptr;
    LoadingIndicator *m_spinner = nullptr;
    QToolButton *m_clear = nullptr;
    QPointer<QListWidget> m_panel;
    QList<QPointer<QWidget>> m_watched; // the field and its ancestors, whose moves place the panel
};
