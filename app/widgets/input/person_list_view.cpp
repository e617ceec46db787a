#include "widgets/input/person_list_view.h"

#include <QAbstractListModel>
#include <QCache>
#include <QCoreApplication>
#include <QImage>
#include <QHash>
#include <QUrl>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <memory>

#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "utils/image_cache/default_cache_manager.h"
#include "utils/image_cache/disk_image_cache.h"
#include "widgets/safe_image.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/cell_press.h"

namespace person_list_view_detail {
constexpr int kPadX = 12;
constexpr int kPadY = 10;
constexpr int kGap = 12;
constexpr int kChevron = 24;
constexpr int kBadgeGapX = 6;
constexpr int kBadgeGapY = 4;

// A photo that could not be had is not asked for again before this (rows repaint often).
constexpr qint64 kMissingPhotoMs = 10 * 60 * 1000;
// Photos are decoded to cover this square: the largest place one is shown (the 156 x 206 name
// card) and the avatars. A phone photo kept whole would be tens of megabytes.
constexpr int kPhotoPixels = 320;
// What the decoded photos may take in memory, in kilobytes.
constexpr int kPhotoCacheKb = 24 * 1024;

// The decoded photos of the run, the fetches under way and the photos found missing. Emptied at
// sign-out with the disk caches, so the next user of the computer is not shown what was fetched
// for the last one: a photo still on its way then is not kept, and the pages that asked for it
// are told so they ask again.
struct PhotoMemory : QObject {
    struct Fetch {
        QList<std::function<void()>> ready;
    };
    QCache<QString, QPixmap> decoded{kPhotoCacheKb};
    QHash<QString, std::shared_ptr<Fetch>> running;
    QHash<QString, qint64> missing; // address -> when its fetch failed
    quint64 emptied = 0;            // clear() calls: a fetch that outlives one is not kept

    void clear() {
        ++emptied;
        decoded.clear();
        running.clear();
        missing.clear();
    }
};

PhotoMemory &photoMemory() {
    // Kept for the whole run (pixmaps must not outlive the application object at exit).
    static auto &memory = *new PhotoMemory;
    return memory;
}

QCoro::Task<> fetchPhoto(QString url, std::shared_ptr<PhotoMemory::Fetch> fetch) {
    PhotoMemory &memory = photoMemory();
    const quint64 emptied = memory.emptied;
    QByteArray data;
    try {
        data = co_await DefaultCacheManager::instance().getFile(QUrl(url));
    } catch (...) {
    }
    QImage picture;
    if (!data.isEmpty())
        picture = co_await SafeImage::decodeCoveringOffThread(data, QSize(kPhotoPixels, kPhotoPixels));
    const bool current = emptied == memory.emptied;
    if (current) {
        memory.running.remove(url);
        if (picture.isNull())
            memory.missing.insert(url, Clock::nowMs());
        else
            memory.decoded.insert(url, new QPixmap(QPixmap::fromImage(picture)), qMax<qsizetype>(1, picture.sizeInBytes() / 1024));
    }
    if (!current || !picture.isNull())
        for (const auto &cb : std::as_const(fetch->ready))
            if (cb)
                cb();
}

// Photos through the default disk cache: each address fetched once at a time, read and decoded
// after the paint that asked (the decode on a worker, at about the size shown), and kept in
// memory; a failed fetch leaves the placeholder and is remembered for a while.
QPixmap defaultPhoto(const QString &url, std::function<void()> ready) {
    PhotoMemory &memory = photoMemory();
    if (QPixmap *px = memory.decoded.object(url))
        return *px;
    if (const auto failed = memory.missing.constFind(url); failed != memory.missing.cend()) {
        if (Clock::nowMs() - *failed < kMissingPhotoMs)
            return QPixmap();
        memory.missing.erase(failed);
    }
    if (const auto running = memory.running.constFind(url); running != memory.running.cend()) {
        (*running)->ready.append(std::move(ready));
        return QPixmap();
    }
    auto fetch = std::make_shared<PhotoMemory::Fetch>();
    fetch->ready.append(std::move(ready));
    memory.running.insert(url, fetch);
    // Made whenever a photo is to be kept: the session's controller may be newer than this cache.
    UserController::clearOnSignOut(&memory, &PhotoMemory::clear);
    // Not from inside the paint: even a disk hit is read after it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [url, fetch] { fireAndForget(fetchPhoto(url, fetch), QStringLiteral("learner photo")); },
        Qt::QueuedConnection);
    return QPixmap();
}

PersonListView::PhotoSource &photoSource() {
    static PersonListView::PhotoSource s = defaultPhoto;
    return s;
}

void paintIcon(QPainter &p, const QRect &r, char16_t code, const QColor &color, int px) {
    p.save();
    p.setFont(MaterialIcons::font(px));
    p.setPen(color);
    p.drawText(r, Qt::AlignCenter, MaterialIcons::glyph(code));
    p.restore();
}

// The row fonts and their metrics, made once: a list of ten thousand rows asks for every row's
// height when it is laid out, and building fonts and metrics per row was most of that time.
struct RowFonts {
    QFont title = KTextStyle{QString(), QColor(), 15, 600}.font();
    QFont badge = KTextStyle{QString(), QColor(), 11, 600}.font();
    QFont detail = KTextStyle{QString(), QColor(), 12, 400}.font();
    QFontMetrics titleMetrics{title};
    QFontMetrics badgeMetrics{badge};
    QFontMetrics detailMetrics{detail};
};
const RowFonts &rowFonts() {
    // Kept for the whole run: fonts must not be destroyed after the application object.
    static const RowFonts &fonts = *new RowFonts;
    return fonts;
}
const QFont &titleFont() { return rowFonts().title; }
const QFont &badgeFont() { return rowFonts().badge; }
const QFont &detailFont() { return rowFonts().detail; }

QSize badgeSize(const KPersonBadge &b) {
    const QFontMetrics &fm = rowFonts().badgeMetrics;
    int w = 12 + fm.horizontalAdvance(b.text);
    if (b.icon)
        w += 12 + (b.text.isEmpty() ? 0 : 4);
    return {w, qMax(fm.height(), 12) + 4};
}

// Places the badges in wrapping lines inside `width`; gives their rectangles from (0, 0).
QList<QRect> layoutBadges(const QList<KPersonBadge> &badges, int width, int *height) {
    QList<QRect> out;
    int x = 0, y = 0, lineH = 0;
    for (const auto &b : badges) {
        const QSize s = badgeSize(b);
        if (x > 0 && x + s.width() > width) {
            x = 0;
            y += lineH + kBadgeGapY;
            lineH = 0;
        }
        out.append(QRect(QPoint(x, y), s));
        x += s.width() + kBadgeGapX;
        lineH = qMax(lineH, s.height());
    }
    *height = badges.isEmpty() ? 0 : y + lineH;
    return out;
}

int textWidth(int rowWidth, const KPersonRow &r) { return qMax(40, rowWidth - kPadX - r.avatarSize - kGap - kChevron - kPadX); }

int rowHeight(const KPersonRow &r, int rowWidth) {
    int h = rowFonts().titleMetrics.height();
    if (!r.badges.isEmpty()) {
        int badgesH = 0;
        layoutBadges(r.badges, textWidth(rowWidth, r), &badgesH);
        h += 4 + badgesH;
    }
    if (!r.detail.isEmpty())
        h += 4 + qMax(rowFonts().detailMetrics.height(), 14);
    return qMax(h, r.avatarSize) + 2 * kPadY + (r.divider ? 1 : 0);
}

class Delegate : public QStyledItemDelegate {
public:
    Delegate(PersonListView *view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem &opt, const QModelIndex &idx) const override {
        const int w = m_view->viewport()->width() > 0 ? m_view->viewport()->width() : opt.rect.width();
        return {w, rowHeight(m_view->row(idx.row()), w)};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &idx) const override {
        const KPersonRow &r = m_view->row(idx.row());
        const QRect rect = opt.rect;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The row under the mouse, and the current row (moved to with the keys), stand out.
        const bool marked = (opt.state & QStyle::State_MouseOver) || idx == m_view->currentIndex();
        p->fillRect(rect, marked ? QColor(0xF5, 0xF5, 0xF5) : Qt::white);

        const int contentH = rect.height() - (r.divider ? 1 : 0);
        const QRect avatar(rect.left() + kPadX, rect.top() + (contentH - r.avatarSize) / 2, r.avatarSize, r.avatarSize);
        QPixmap photo;
        if (r.initials.isEmpty() && !r.photoUrl.isEmpty()) {
            QPointer<PersonListView> view(m_view);
            photo = PersonListView::photoFor(r.photoUrl, [view] {
                if (view)
                    view->viewport()->update();
            });
        }
        PersonListView::paintAvatar(*p, avatar, r, SafeImage::trueColoursIn(photo, m_view->viewport()));

        const int tx = avatar.right() + 1 + kGap;
        const int tw = textWidth(rect.width(), r);
        int badgesH = 0;
        const QList<QRect> badgeRects = layoutBadges(r.badges, tw, &badgesH);
        const int titleH = rowFonts().titleMetrics.height();
        const int detailH = r.detail.isEmpty() ? 0 : 4 + qMax(rowFonts().detailMetrics.height(), 14);
        const int blockH = titleH + (badgesH ? 4 + badgesH : 0) + detailH;
        int y = rect.top() + (contentH - blockH) / 2;

        p->setFont(titleFont());
        p->setPen(QColor(0, 0, 0, 222));
        p->drawText(QRect(tx, y, tw, titleH), Qt::AlignLeft | Qt::AlignVCenter,
                    rowFonts().titleMetrics.elidedText(r.title, Qt::ElideRight, tw));
        y += titleH;

        if (badgesH) {
            y += 4;
            for (int i = 0; i < r.badges.size(); ++i) {
                const KPersonBadge &b = r.badges[i];
                const QRectF br = QRectF(badgeRects[i].translated(tx, y)).adjusted(0.5, 0.5, -0.5, -0.5);
                p->setPen(QPen(KitColors::withAlpha(b.color, 0.3), 1));
                p->setBrush(KitColors::withAlpha(b.color, 0.1));
                p->drawRoundedRect(br, 4, 4);
                int x = int(br.left()) + 6;
                if (b.icon) {
                    person_list_view_detail::paintIcon(*p, QRect(x, int(br.top()), 12, int(br.height())), b.icon, b.color, 12);
                    x += 12 + 4;
                }
                p->setFont(badgeFont());
                p->setPen(b.color);
                p->drawText(QRect(x, int(br.top()), int(br.right()) - x, int(br.height())), Qt::AlignLeft | Qt::AlignVCenter, b.text);
            }
            y += badgesH;
        }

        if (!r.detail.isEmpty()) {
            y += 4;
            const int h = detailH - 4;
            int x = tx;
            if (r.detailIcon) {
                person_list_view_detail::paintIcon(*p, QRect(x, y, 14, h), r.detailIcon, QColor(0x75, 0x75, 0x75), 14);
                x += 14 + 4;
            }
            p->setFont(detailFont());
            p->setPen(QColor(0x75, 0x75, 0x75));
            p->drawText(QRect(x, y, tx + tw - x, h), Qt::AlignLeft | Qt::AlignVCenter,
                        rowFonts().detailMetrics.elidedText(r.detail, Qt::ElideRight, tx + tw - x));
        }

        const QColor chevron = r.chevronColor.isValid() ? r.chevronColor : QColor(0x61, 0x61, 0x61);
        person_list_view_detail::paintIcon(*p, QRect(rect.right() - kPadX - kChevron + 1, rect.top(), kChevron, contentH),
                                   MaterialIcons::chevronRight, chevron, 24);
        if (r.divider)
            p->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), KitColors::grey300);
        p->restore();
    }

private:
    PersonListView *m_view;
};
} // namespace person_list_view_detail

class PersonListView::Model : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    QList<KPersonRow> rows;
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(rows.size()); }
    QVariant data(const QModelIndex &idx, int role) const override {
        if (!idx.isValid() || idx.row() >= rows.size())
            return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return rows[idx.row()].title;
        return {};
    }
    void reset(const QList<KPersonRow> &r) {
        beginResetModel();
        rows = r;
        endResetModel();
    }
};

PersonListView::PersonListView(QWidget *parent) : QListView(parent), m_model(new Model(this)) {
    setModel(m_model);
    setItemDelegate(new person_list_view_detail::Delegate(this));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    // Rows differ in height (badges wrap), so each is measured; a long list is laid out in batches
    // between events instead of in one stretch that would freeze the window.
    setLayoutMode(QListView::Batched);
    setBatchSize(200);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, Qt::white);
    viewport()->setPalette(pal);
    // Not in the Tab order: the search box above a list drives it (CellPress::steerFrom).
    CellPress::connect(this, [this](const QModelIndex &idx) {
        if (idx.isValid())
            Q_EMIT rowClicked(idx.row());
    });
}

void PersonListView::setRows(const QList<KPersonRow> &rows) {
    m_model->reset(rows);
    scrollToTop();
}
int PersonListView::count() const { return int(m_model->rows.size()); }
const KPersonRow &PersonListView::row(int i) const { return m_model->rows.at(i); }
void PersonListView::activateRow(int i) {
    if (i >= 0 && i < count())
        Q_EMIT rowClicked(i);
}
QRect PersonListView::rowRect(int i) const { return visualRect(m_model->index(i)); }

void PersonListView::setPhotoSource(PhotoSource source) {
    person_list_view_detail::photoSource() = source ? std::move(source) : PhotoSource(person_list_view_detail::defaultPhoto);
}

QPixmap PersonListView::photoFor(const QString &url, std::function<void()> ready) {
    auto &src = person_list_view_detail::photoSource();
    if (url.isEmpty() || !src)
        return QPixmap();
    return src(url, std::move(ready));
}

void PersonListView::paintAvatar(QPainter &p, const QRect &r, const KPersonRow &row, const QPixmap &photo) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool hasBorder = row.avatarBorder.isValid();
    const QRectF outer = QRectF(r);
    const QColor fill = row.avatarFill.isValid() ? row.avatarFill : QColor(0xE0, 0xE0, 0xE0);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(outer);
    const QRectF inner = hasBorder ? outer.adjusted(2, 2, -2, -2) : outer;
    if (!row.initials.isEmpty()) {
        QFont f = KTextStyle{QString(), QColor(), qMax<qreal>(12, r.height() * 0.36), 700}.font();
        p.setFont(f);
        p.setPen(KitColors::primary);
        p.drawText(inner, Qt::AlignCenter, row.initials);
    } else if (!photo.isNull()) {
        QPainterPath clip;
        clip.addEllipse(inner);
        p.setClipPath(clip);
        // Cover fit: fill the circle, cropping the longer side.
        const QSize scaled = photo.size().scaled(inner.size().toSize(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(inner.center().x() - scaled.width() / 2.0, inner.center().y() - scaled.height() / 2.0,
                            scaled.width(), scaled.height());
        p.drawPixmap(target, photo, QRectF(photo.rect()));
        p.setClipping(false);
    } else {
        // The placeholder: a grey person on light grey.
        p.setBrush(QColor(0xEE, 0xEE, 0xEE));
        p.drawEllipse(inner);
        person_list_view_detail::paintIcon(p, inner.toRect(), MaterialIcons::person, QColor(0x9E, 0x9E, 0x9E), int(inner.height() * 0.6));
    }
    if (hasBorder) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(row.avatarBorder, 2));
        p.drawEllipse(outer.adjusted(1, 1, -1, -1));
    }
    p.restore();
}
