#pragma once
// The picker's Join tab: a name filter, a country picker and organisation type chips over the
// school search, the hits as cards with "Join", more hits as the list is scrolled to its end.
// The search state lives in the school controller, so it outlives the tab. A further page adds
// cards for its hits only; the cards are built again only when the hits are replaced.
#include <QList>
#include <QPointer>
#include <QWidget>

#include "models/channels/join_channels_modal.h"

class KChannelsCard;
class KDropDown;
class KTextField;
class KSmallSpinner;
class ListEndFill;
class LoadFailedView;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QToolButton;
class QVBoxLayout;

class ChannelSearchJoinView : public QWidget {
    Q_OBJECT
public:
    explicit ChannelSearchJoinView(QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; } // the kit field's line edit
    KDropDown *countryPicker() const { return m_country; }
    QList<QPushButton *> typeChips() const { return m_chips; }
    QLabel *header() const { return m_header; }
    QScrollArea *results() const { return m_scroll; }
    // The hits' cards in the order shown.
    QList<KChannelsCard *> cards() const { return m_cards; }
    bool isDebouncing() const;

    // The field's text changed: a search 300 ms after the last change, unless the text is one
    // character long.
    void onSearchChanged(const QString &text);
    // A new search with the field's trimmed text.
    void performSearch();
    // Draws the results area from the controller's search state: the cards of hits added to the
    // end of those drawn are added among them, any other change draws the area again.
    void redraw();
    // While the page reads the user's lists before its first search, the results area waits with
    // a spinner: until that search starts it would say no organisation is there.
    void setFirstSearchAhead(bool ahead);

private:
    void rebuild(const QList<JoinChannelsModal> &hits);
    void addCards(const QList<JoinChannelsModal> &hits);
    // The header's count, the spinners and the row below the cards, from the search state.
    void showSearchState();
    void updateFieldEnd();
    // The drop-down shows the country of that code; a pick sets it and searches at once.
    void showCountry(const QString &code);
    void chooseCountry(const QString &entry);
    void updateChips();
    void maybeLoadMore();

    KTextField *m_searchBox = nullptr;
    QLineEdit *m_search = nullptr; // its line edit
    QToolButton *m_clear = nullptr;
    KSmallSpinner *m_fieldSpinner = nullptr;
    KDropDown *m_country = nullptr;
    QList<QPushButton *> m_chips;
    QLabel *m_header = nullptr;
    KSmallSpinner *m_headerSpinner = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QList<JoinChannelsModal> m_drawn; // the hits the cards were made for, in the search's order
    QList<KChannelsCard *> m_cards;   // sorted by name, as shown
    QStringList m_cardKeys;           // each card's sort key
    QWidget *m_more = nullptr;        // the row below the cards while more hits are to come
    KSmallSpinner *m_moreSpinner = nullptr;
    LoadFailedView *m_moreFailed = nullptr; // in that row when the newest further page got no answer
    QTimer *m_debounce = nullptr;
    // While the list's end is in sight and the backend has more, the next page is asked for, so a
    // view the hits do not fill goes on filling without a scroll.
    ListEndFill *m_fill = nullptr;
    qsizetype m_filledAt = -1; // the hits drawn when the view last asked for a page to fill itself
    bool m_firstSearchAhead = false;
};
