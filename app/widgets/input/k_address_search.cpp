#include "widgets/input/k_address_search.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "core/checked_redirect_client.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/reply_limit.h"
#include "core/settings.h"
#include "utils/network/reply_finished.h"
#include "utils/urls.h"
#include "widgets/kit_env.h"
#include "widgets/kit_keyboard.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/cell_press.h"

namespace k_address_search_detail {
// Every value is read as text, so numbers are accepted.
QString text(const Json &obj, const char *key) {
    if (!obj.is_object() || !obj.contains(key))
        return {};
    const Json &v = obj.at(key);
    if (v.is_string())
        return jsonString(v);
    if (v.is_null())
        return {};
    return dumpJsonText(v);
}

constexpr int kDisplayRole = Qt::UserRole + 1;
constexpr int kAreaRole = Qt::UserRole + 2;

// One suggested address: the pin, the full address in up to two lines and, under it, the suburb
// and city in smaller grey type.
class AddressRow : public QStyledItemDelegate {
public:
    static constexpr int kPadX = 14, kPadY = 10, kPin = 18, kGap = 10, kAreaGap = 2;
    using QStyledItemDelegate::QStyledItemDelegate;

    static QFont nameFont() { return KTextStyle{QString(), QColor(), 14, 500}.font(); }
    static QFont areaFont() { return KTextStyle{QString(), QColor(), 12, 400}.font(); }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const int w = textWidth(option);
        const QStringList name = KitText::linesWithin(index.data(kDisplayRole).toString(), nameFont(), w, 2);
        int h = 2 * kPadY + int(std::max<qsizetype>(1, name.size())) * QFontMetrics(nameFont()).lineSpacing();
        if (!index.data(kAreaRole).toString().isEmpty())
            h += kAreaGap + QFontMetrics(areaFont()).lineSpacing();
        return {w + kPadX * 2 + kPin + kGap, h};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        // The row's ground, hover and current marks and its divider, as the list's style draws them.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.text.clear();
        opt.icon = QIcon();
        opt.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
        const QWidget *w = option.widget;
        (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &opt, p, w);

        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        const QIcon pin = index.data(Qt::DecorationRole).value<QIcon>();
        pin.paint(p, QRect(r.left() + kPadX, r.top() + kPadY, kPin, kPin));
        const int x = r.left() + kPadX + kPin + kGap;
        const int tw = textWidth(option);
        int y = r.top() + kPadY;
        const QFontMetrics nm(nameFont());
        p->setFont(nameFont());
        p->setPen(QColor(0, 0, 0, 222));
        for (const QString &line : KitText::linesWithin(index.data(kDisplayRole).toString(), nameFont(), tw, 2)) {
            p->drawText(QRect(x, y, tw, nm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += nm.lineSpacing();
        }
        const QString area = index.data(kAreaRole).toString();
        if (!area.isEmpty()) {
            const QFontMetrics am(areaFont());
            p->setFont(areaFont());
            p->setPen(QColor(0x75, 0x75, 0x75));
            p->drawText(QRect(x, y + kAreaGap, tw, am.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                        am.elidedText(area, Qt::ElideRight, tw));
        }
        p->restore();
    }

private:
    // The text's room: the list's width less the frame, the row's sides and the pin.
    static int textWidth(const QStyleOptionViewItem &option) {
        int w = option.rect.width();
        if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
            w = view->width() - 2 * view->frameWidth();
        return std::max(1, w - 2 * kPadX - kPin - kGap);
    }
};

QString firstNonEmpty(const Json &obj, std::initializer_list<const char *> keys) {
    for (const char *k : keys) {
        const QString t = text(obj, k);
        if (!t.isEmpty())
            return t;
    }
    return {};
}
} // namespace k_address_search_detail

KAddressResult KAddressResult::fromJson(const Json &entry) {
    using namespace k_address_search_detail;
    const Json addr = entry.is_object() && entry.contains("address") && entry.at("address").is_object()
                          ? entry.at("address")
                          : Json::object();
    KAddressResult r;
    r.displayName = text(entry, "display_name");
    const QString house = text(addr, "house_number");
    const QString street = firstNonEmpty(addr, {"road", "amenity", "building", "leisure"});
    r.address = QStringList{house, street}.filter(QRegularExpression(".+")).join(' ');
    if (house.isEmpty() && street.isEmpty())
        r.address = r.displayName.section(',', 0, 0).trimmed();
    r.suburb = firstNonEmpty(addr, {"suburb", "neighbourhood", "village", "hamlet"});
    r.city = firstNonEmpty(addr, {"city", "town", "municipality", "county"});
    r.postcode = text(addr, "postcode");
    return r;
}

KAddressSearch::KAddressSearch(const QString &label, KTextController *controller, OnSelected onSelected, QWidget *parent)
    : QWidget(parent), m_ctrl(controller), m_onSelected(std::move(onSelected)) {
    m_net = new CheckedRedirectClient(this);
    m_timer = Clock::createTimer(this, 500, true);
    connect(m_timer, &ClockTimer::timeout, this, [this] { fireAndForget(search(m_pending), "KAddressSearch"); });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *box = new QFrame(this);
    box->setObjectName("addrBox");
    box->setStyleSheet("#addrBox { background: white; border: 2px solid #3279B6; border-radius: 12px; }");
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(4, 2, 8, 2);
    m_tile = new QLabel(box);
    m_tile->setObjectName("tile");
    m_tile->setFixedSize(45, 45);
    m_tile->setAlignment(Qt::AlignCenter);
    m_tile->setStyleSheet("background: " + KitColors::css(KitColors::withAlpha(KitColors::primary, 0.2)) +
                          "; color: black; border-radius: 8px;");
    // While a search is out the tile turns a small ring (20 px, stroke 2) in place of the glass.
    auto *tileLay = new QHBoxLayout(m_tile);
    tileLay->setContentsMargins(0, 0, 0, 0);
    m_spinner = new LoadingIndicator(20, m_tile);
    m_spinner->setObjectName("searchingSpinner");
    m_spinner->hide();
    tileLay->addWidget(m_spinner, 0, Qt::AlignCenter);
    row->addWidget(m_tile);
    row->addSpacing(11);
    auto *col = new QVBoxLayout;
    col->setSpacing(0);
    auto *l = KitText::plainLabel(KitKeyboard::shownAsWritten(label), box); // its buddy makes a lone '&' a shortcut mark
    l->setStyleSheet("color: #3279B6; font-size: 15px; font-weight: 600;");
    col->addWidget(l);
    m_input = new QLineEdit(box);
    KitText::keepOneLine(m_input);
    m_input->setObjectName("input");
    m_input->setAccessibleName(label);
    l->setBuddy(m_input);
    m_input->setFrame(false);
    m_input->setPlaceholderText("Type to search address...");
    kTextFieldStyle().applyTo(m_input);
    if (m_ctrl)
        m_input->setText(m_ctrl->text());
    col->addWidget(m_input);
    row->addLayout(col, 1);
    m_clear = new QToolButton(box);
    m_clear->setObjectName("clear");
    m_clear->setAccessibleName(QStringLiteral("Clear"));
    m_clear->setFont(KitIcons::font(18));
    m_clear->setText(QString(QChar(char16_t(0xe14c))));
    m_clear->setAutoRaise(true);
    m_clear->setVisible(!m_input->text().isEmpty());
    connect(m_clear, &QToolButton::clicked, this, &KAddressSearch::clear);
    row->addWidget(m_clear);
    outer->addWidget(box);

    connect(m_input, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (m_ctrl)
            m_ctrl->setText(t);
        onTextChanged(t);
    });
    connect(m_input, &QLineEdit::textChanged, this, [this](const QString &t) { m_clear->setVisible(!t.isEmpty()); });
    if (m_ctrl)
        connect(m_ctrl, &KTextController::textChanged, this, [this](const QString &t) {
            if (t != m_input->text())
                m_input->setText(t);
        });
    m_input->installEventFilter(this);
    renderTile();
}

KAddressSearch::~KAddressSearch() {
    m_timer->stop();
    removePanel();
}

QListWidget *KAddressSearch::panel() const { return m_panel; }

QString KAddressSearch::searchHost() {
    return Settings::get(QStringLiteral("address_search_host"), QStringLiteral("https://nominatim.openstreetmap.org"));
}

void KAddressSearch::renderTile() {
    m_tile->setFont(KitIcons::font(24));
    m_tile->setText(m_loading ? QString() : QString(QChar(char16_t(0xe8b6))));
    m_spinner->setVisible(m_loading);
}

void KAddressSearch::onTextChanged(const QString &text) {
    if (m_skip) {
        m_skip = false;
        return;
    }
    m_timer->stop();
    const QString q = text.trimmed();
    if (q.size() >= 3) {
        m_pending = q;
        m_timer->start(500);
    } else {
        dropPendingSearches();
        removePanel();
        m_results.clear();
    }
}

void KAddressSearch::dropPendingSearches() {
    m_timer->stop();
    ++m_searchSeq;
    if (m_loading) {
        m_loading = false;
        renderTile();
    }
}

QCoro::Task<> KAddressSearch::search(QString query) {
    QPointer<KAddressSearch> alive(this);
    const quint64 seq = ++m_searchSeq;
    m_loading = true;
    renderTile();
    QUrl url(searchHost() + QStringLiteral("/search"));
    QUrlQuery q;
    q.addQueryItem("q", URLS::encodePart(query)); // the service reads a bare "+" as a space
    q.addQueryItem("countrycodes", "za");
    q.addQueryItem("format", "json");
    q.addQueryItem("addressdetails", "1");
    q.addQueryItem("limit", "6");
    url.setQuery(q);
    QNetworkRequest req(url);
    req.setRawHeader("User-Agent", "QuorvaleApp/1.0");
    req.setTransferTimeout(10000);
    QNetworkReply *reply = m_net->get(req);
    const auto oversize = ReplyLimit::cap(reply, kMaxReplyBytes);
    // Closed meanwhile: the reply went with the field's client; touch nothing.
    bool finished = false;
    finished = co_await replyFinished(reply);
    if (!finished || !alive)
        co_return;
    const QByteArray body = reply->readAll();
    const bool ok = !*oversize && reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    if (seq != m_searchSeq)
        co_return; // an older text's reply: the newer search (or the choice made since) decides
    m_loading = false;
    renderTile();
    const auto json = ok ? tryParseJson(body) : std::nullopt;
    if (!json || !json->is_array()) {
        // No connection, time-out, error status, unreadable or unexpected reply: quietly nothing.
        m_results.clear();
        removePanel();
        co_return;
    }
    m_results.clear();
    for (const Json &e : *json)
        if (e.is_object())
            m_results.append(KAddressResult::fromJson(e));
    if (!m_results.isEmpty() && m_input->hasFocus())
        showPanel();
    else
        removePanel();
}

bool KAddressSearch::panelShown() const { return m_panel && m_panel->isVisible(); }

void KAddressSearch::showPanel() {
    removePanel();
    QWidget *top = window();
    if (!top || width() <= 0)
        return;
    auto *panel = new QListWidget(top);
    panel->setAccessibleName(QStringLiteral("Addresses"));
    panel->setObjectName("addressPanel");
    KitText::wrapRows(panel);
    panel->setFocusPolicy(Qt::NoFocus); // a click on a row must not take the focus from the field
    panel->setStyleSheet("QListWidget { background: white; border-radius: 10px; border: 1px solid #E0E0E0; }"
                         "QListWidget::item { border-bottom: 1px solid #EEEEEE; padding: 10px 14px; }"
                         // The row Up and Down reach stands out; the row's texts keep their colours.
                         "QListWidget::item:selected { background: #E3F2FD; }");
    // A pin in front of each address is an icon, not a character a screen reader would read out.
    panel->setIconSize(QSize(18, 18));
    panel->setItemDelegate(new k_address_search_detail::AddressRow(panel));
    const QIcon pin = MaterialIcons::icon(KitIcons::locationOn, KitColors::primary, 18);
    for (const KAddressResult &r : m_results) {
        const QString second = QStringList{r.suburb, r.city}.filter(QRegularExpression(".+")).join(", ");
        // Read whole by screen readers; drawn as two styles by the row delegate.
        auto *it = new QListWidgetItem(pin, r.displayName + (second.isEmpty() ? QString() : "\n" + second), panel);
        it->setData(Qt::UserRole, int(panel->count() - 1));
        it->setData(k_address_search_detail::kDisplayRole, r.displayName);
        it->setData(k_address_search_detail::kAreaRole, second);
    }
    // Chosen by a click, or from the field: Up and Down move the current row, Enter takes it.
    CellPress::connect(panel, [this](const QModelIndex &index) {
        const int i = index.data(Qt::UserRole).toInt();
        if (i >= 0 && i < m_results.size())
            selectResult(m_results.at(i));
    });
    CellPress::steerFrom(m_input, panel);
    m_panel = panel;
    // Scrolling the form moves an ancestor of the field, not the field within it.
    for (QWidget *w = this; w; w = w->parentWidget()) {
        if (!m_watched.contains(w)) {
            w->installEventFilter(this);
            m_watched.append(w);
        }
    }
    placePanel();
}

void KAddressSearch::placePanel() {
    if (!m_panel)
        return;
    QWidget *top = m_panel->parentWidget();
    // The part of the field inside every ancestor (a scroll area's viewport among them).
    QRect seen(mapTo(top, QPoint(0, 0)), size());
    for (QWidget *p = parentWidget(); p && p != top; p = p->parentWidget())
        seen &= QRect(p->mapTo(top, QPoint(0, 0)), p->size());
    seen &= top->rect();
    if (!isVisible() || seen.isEmpty()) {
        m_panel->hide();
        return;
    }
    constexpr int kPanelGap = 4; // between the field and the panel, and the panel and the window's edge
    const QRect field(mapTo(top, QPoint(0, 0)), size());
    // As tall as its rows, at the field's width, up to 280; beyond that it scrolls.
    m_panel->setGeometry(field.x(), field.bottom() + 1 + kPanelGap, width(), m_panel->height());
    int h = 2 * m_panel->frameWidth();
    for (int i = 0; i < m_panel->count() && h < 280; ++i)
        h += m_panel->sizeHintForRow(i);
    h = qMin(280, h);
    // Under the field while its rows fit in the window there; else on the side with more room,
    // held inside the window (it scrolls), so no address is cut off by the window's edge.
    const int below = top->height() - kPanelGap - field.bottom() - 1 - kPanelGap;
    const int above = field.top() - kPanelGap - kPanelGap;
    if (h <= below || below >= above)
        m_panel->setGeometry(field.x(), field.bottom() + 1 + kPanelGap, width(), qMax(0, qMin(h, below)));
    else
        m_panel->setGeometry(field.x(), field.top() - kPanelGap - qMin(h, above), width(), qMin(h, above));
    m_panel->show();
    m_panel->raise();
}

void KAddressSearch::removePanel() {
    if (m_panel) {
        m_panel->hide();
        m_panel->deleteLater();
    }
    m_panel = nullptr;
}

void KAddressSearch::selectResult(const KAddressResult &chosen) {
    const KAddressResult r = chosen; // may live in m_results, which is emptied below
    m_skip = true;
    dropPendingSearches();
    if (m_ctrl)
        m_ctrl->setText(r.address);
    m_input->setText(r.address);
    removePanel();
    m_results.clear();
    if (m_onSelected)
        m_onSelected(r.address, r.suburb, r.city, r.postcode);
}

void KAddressSearch::clear() {
    // Pressed from the keyboard, Clear hides with the text: the keyboard goes back to the field.
    if (window()->focusWidget() == m_clear)
        m_input->setFocus(Qt::OtherFocusReason);
    m_skip = true;
    dropPendingSearches();
    if (m_ctrl)
        m_ctrl->clear();
    m_input->clear();
    removePanel();
    m_results.clear();
}

bool KAddressSearch::eventFilter(QObject *o, QEvent *e) {
    if (o == m_input && e->type() == QEvent::FocusOut)
        removePanel();
    const auto type = e->type();
    if (m_panel && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide) &&
        m_watched.contains(qobject_cast<QWidget *>(o)))
        placePanel();
    // Escape closes the list of addresses (and a search still out, which would open it again),
    // keeping the text; with no list it goes on to the page or dialog, as anywhere else.
    if (o == m_input && e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape &&
        (panelShown() || m_loading || m_timer->isActive())) {
        dropPendingSearches();
        removePanel();
        e->accept();
        return true;
    }
    return QWidget::eventFilter(o, e);
}
