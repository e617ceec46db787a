/*
 * Lays out a PDF from top to bottom in two passes. Content calls measure against the PDF writer,
 * advance a shared vertical cursor and record drawing closures on the current page, opening a new
 * page when room runs out. The closing call replays those closures through one painter and adds
 * the header and footer, since the total page count is known only then. Because painting comes
 * late, closures must hold copies or shared ownership of what they draw. A separate static path
 * prints a ready text document straight to its own writer.
 */
#include "widgets/documents/k_pdf_document.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "widgets/style/app_style.h"

namespace k_pdf_document_detail {
constexpr int kResolution = 288; // device units per inch: four per point
// Public sizes are in points and layout is in device units: 12 points become 48 units.
constexpr double kUnitsPerPoint = kResolution / 72.0;

using Op = std::function<void(QPainter &)>;

QFont fontFor(double points, bool bold, bool italic, const QString &family = {}) {
    AppFonts::ensureLoaded();
    QFont f(family.isEmpty() ? AppFonts::textFamily() : family);
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// The text broken into lines that fit the width (words kept whole where they fit).
QStringList wrap(const QString &text, const QFont &font, QPaintDevice *device, double width) {
    QStringList out;
    // Empty text still splits into one empty part, so the result has at least one line and an
    // empty table cell keeps its height.
    for (const QString &para : text.split(QLatin1Char('\n'))) {
        if (para.isEmpty()) {
            out << QString();
            continue;
        }
        QTextLayout layout(para, font, device);
        QTextOption opt;
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(opt);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // Padding wider than a column would give a negative width; the floor of 1 keeps the
            // layout usable.
            line.setLineWidth(std::max(1.0, width));
            // Trimming drops the space left at a wrap point, but also any indentation at the start
            // of a line.
            out << para.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    return out;
}

// Table lines laid out once and drawn wherever they recur: a table repeats its values in many
// rows and its header on every page. A line lands exactly where
// QPainter::drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, line) puts it, without shaping it
// again. The lines of a cell go out as one glyph run per font, and runs of lines wider than
// their boxes share one clip instead of one each, which keeps the page's drawing short.
class TableLines {
public:
    // Draws `lines` from the top of `first` (one line's box), each `lineH` below the last.
    void draw(QPainter &p, int font, const QStringList &lines, const QRectF &first, double lineH) {
        // Walks the lines in groups. With lines that fit, fit and overflow, the first two are
        // drawn together unclipped and the third in a clipped group of its own.
        int i = 0;
        while (i < lines.size()) {
            const QRectF r = lineBox(first, i, lineH);
            const Laid *laid = get(p, font, lines[i]);
            if (!laid) {
                p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
                ++i;
                continue;
            }
            if (laid->runs.isEmpty()) {
                ++i;
                continue;
            }
            // Consecutive lines that all fit their boxes, or all overflow them (clipped together).
            const bool clip = !fits(*laid, r);
            int end = i + 1;
            // `clip` is the negation of `fits`, so equality here means the next line is of the
            // other kind and ends the group. Lines needing plain drawText and empty lines end it
            // too.
            while (end < lines.size()) {
                const Laid *next = get(p, font, lines[end]);
                if (!next || next->runs.isEmpty() || fits(*next, lineBox(first, end, lineH)) == clip)
                    break;
                ++end;
            }
            if (clip) {
                p.save();
                p.setClipRect(QRectF(r.left(), r.top(), r.width(), lineBox(first, end - 1, lineH).bottom() - r.top()), Qt::IntersectClip);
            }
            QList<Glyphs> glyphs;
            for (int k = i; k < end; ++k) {
                // The scan above has already laid out each line of the group, so the lookup hits
                // the cache and cannot be null.
                const Laid &line = *get(p, font, lines[k]);
                const QPointF origin = bounds(line, lineBox(first, k, lineH)).topLeft();
                for (const QGlyphRun &run : line.runs) {
                    Glyphs *g = nullptr;
                    for (Glyphs &known : glyphs)
                        if (known.font == run.rawFont())
                            g = &known;
                    if (!g)
                        g = &glyphs.emplaceBack(Glyphs{run.rawFont(), {}, {}});
                    g->indexes += run.glyphIndexes();
                    // Run positions are relative to their own line's layout; adding the line's
                    // origin lets glyphs of several lines share one run, drawn below at (0, 0).
                    for (const QPointF &at : run.positions())
                        g->positions << origin + at;
                }
            }
            for (const Glyphs &g : glyphs) {
                QGlyphRun run;
                run.setRawFont(g.font);
                run.setGlyphIndexes(g.indexes);
                run.setPositions(g.positions);
                p.drawGlyphRun(QPointF(0, 0), run);
            }
            if (clip)
                p.restore();
            i = end;
        }
    }

private:
    struct Laid {
        QList<QGlyphRun> runs; // none: an empty line, nothing drawn
        double width = 0;
        double height = 0;
    };
    struct Glyphs {
        QRawFont font;
        QList<quint32> indexes;
        QList<QPointF> positions;
    };

    static QRectF lineBox(const QRectF &first, int i, double lineH) {
        return QRectF(first.left(), first.top() + i * lineH, first.width(), lineH);
    }
    // Left-aligned and centred vertically: a text 48 high in a box 60 high starts 6 below the
    // box's top. A text taller than its box starts above it, which `fits` reports as overflow.
    static QRectF bounds(const Laid &laid, const QRectF &r) {
        return QRectF(r.x(), r.y() + (r.height() - laid.height) / 2, laid.width, laid.height);
    }
    static bool fits(const Laid &laid, const QRectF &r) { return r.contains(bounds(laid, r)); }

    // The line laid out in the painter's font; null when the plain drawText path must draw it
    // (tabs, line breaks, right-to-left painting, decorated fonts).
    const Laid *get(QPainter &p, int font, const QString &text) {
        // The key is the text alone within a body or header slot. One instance therefore serves a
        // single font per slot, and the painter must already have that font set, with the same
        // layout direction, on each call.
        auto &cache = m_cache[font ? 1 : 0];
        auto it = cache.find(text);
        // A null entry is a cached answer as well: the text has to go through drawText. Entries
        // sit behind unique_ptr, so pointers handed out earlier stay valid while the map grows.
        if (it != cache.end())
            return it->second.get();
        std::unique_ptr<Laid> laid;
        const QFont &f = p.font();
        const bool plain = p.layoutDirection() != Qt::RightToLeft && !f.underline() && !f.overline() && !f.strikeOut() &&
                           std::none_of(text.begin(), text.end(), [](QChar c) {
                               return c == u'\t' || c == u'\n' || c == u'\r' || c == QChar(0x9C) || c == QChar::LineSeparator;
                           });
        if (plain) {
            laid = std::make_unique<Laid>();
            if (!text.isEmpty()) {
                QTextLayout layout(text, f);
                QTextOption option;
                option.setTextDirection(p.layoutDirection());
                option.setAlignment(Qt::AlignLeft);
                layout.setTextOption(option);
                layout.beginLayout();
                QTextLine line = layout.createLine();
                // Far wider than any cell, so the text stays on one line; wrapping was done
                // beforehand, and what still overflows is clipped when drawn.
                line.setLineWidth(0x01000000);
                line.setPosition(QPointF(0, 0));
                layout.endLayout();
                laid->width = line.naturalTextWidth();
                laid->height = line.ascent() + line.descent();
                laid->runs = layout.glyphRuns();
            }
        }
        return cache.emplace(text, std::move(laid)).first->second.get();
    }

    std::unordered_map<QString, std::unique_ptr<Laid>> m_cache[2]; // body, header
};
} // namespace k_pdf_document_detail

// Layout state shared by all content calls. Positions are in device units from the corner of the
// page's margins, and `y` is where the next item goes on the last page.
struct KPdfDocument::Impl {
    Setup setup;
    QBuffer buffer;
    std::unique_ptr<QPdfWriter> writer;
    QList<QList<k_pdf_document_detail::Op>> pages;
    double width = 0;  // content width, device units
    double top = 0;    // content top (below the header line)
    double bottom = 0; // content bottom (above the footer line)
    double y = 0;
    bool finished = false;

    double u(double points) const { return points * k_pdf_document_detail::kUnitsPerPoint; }
    // Needs an open page, which the constructor provides by calling breakPage.
    void add(k_pdf_document_detail::Op op) { pages.last().append(std::move(op)); }
    void breakPage() {
        pages.append(QList<k_pdf_document_detail::Op>());
        y = top;
    }
    // Can be negative, since the gaps after headings, paragraphs and tables are added without a
    // check; the next item then breaks the page.
    double room() const { return bottom - y; }
    // Metrics are taken for the writer, not the screen, so measured heights match the resolution
    // that is painted later.
    double lineHeight(const QFont &f) const { return QFontMetricsF(f, writer.get()).lineSpacing(); }

    // Lines of text flowing down the page, breaking where the page ends.
    void flowLines(const QStringList &lines, const QFont &font, const QColor &color, Qt::Alignment align) {
        const double lh = lineHeight(font);
        for (const QString &line : lines) {
            // A line taller than the page is drawn anyway when the page is still empty; without
            // the `y > top` test it would leave a blank page before it.
            if (room() < lh && y > top)
                breakPage();
            const QRectF r(0, y, width, lh);
            // Captured by value because this runs from finish, long after these locals are gone.
            add([=](QPainter &p) {
                p.setFont(font);
                p.setPen(color);
                p.drawText(r, int(align | Qt::AlignVCenter), line);
            });
            y += lh;
        }
    }
};

KPdfDocument::KPdfDocument(Setup setup) : d(std::make_unique<Impl>()) {
    using namespace k_pdf_document_detail;
    d->setup = std::move(setup);
    d->buffer.open(QIODevice::WriteOnly);
    d->writer = std::make_unique<QPdfWriter>(&d->buffer);
    d->writer->setResolution(kResolution);
    d->writer->setPageLayout(QPageLayout(d->setup.pageSize, d->setup.orientation, d->setup.margins, QPageLayout::Point));
    d->writer->setTitle(d->setup.title);
    d->writer->setCreator(QStringLiteral("Quorvale"));
    // The paint rectangle leaves out the margins, matching the painter's origin at their inner
    // corner.
    const QRect paint = d->writer->pageLayout().paintRectPixels(kResolution);
    d->width = paint.width();
    const QFont hf = fontFor(d->setup.headerFooterSize, false, false, d->setup.fontFamily);
    // The reserved strip is one line plus a 4 point (16 unit) gap. It is taken from the top or
    // bottom only when that text is set, so without a header the content starts at 0.
    const double hfLine = d->lineHeight(hf) + d->u(4);
    d->top = d->setup.header.isEmpty() ? 0 : hfLine;
    d->bottom = paint.height() - (d->setup.footer.isEmpty() ? 0 : hfLine);
    d->breakPage();
}

KPdfDocument::~KPdfDocument() = default;

int KPdfDocument::pageCount() const { return d->pages.size(); }

QSizeF KPdfDocument::contentSize() const {
    return QSizeF(d->width, d->bottom - d->top) / k_pdf_document_detail::kUnitsPerPoint;
}

// Spacing scales with the size: level 2 is 14 points, with 7 above and 4.2 below. The gap above is
// skipped at the top of a page, and the heading moves on unless three of its own line heights are
// left.
void KPdfDocument::heading(const QString &text, int level) {
    const double size = level <= 1 ? 18 : level == 2 ? 14 : 12;
    const QFont f = k_pdf_document_detail::fontFor(size, true, false, d->setup.fontFamily);
    if (d->y > d->top)
        d->y += d->u(size * 0.5);
    // A heading never sits alone at the foot of a page.
    if (d->room() < d->lineHeight(f) * 3 && d->y > d->top)
        d->breakPage();
    d->flowLines(k_pdf_document_detail::wrap(text, f, d->writer.get(), d->width), f, Qt::black, Qt::AlignLeft);
    d->y += d->u(size * 0.3);
}

void KPdfDocument::paragraph(const QString &text, const PdfTextStyle &style) {
    const QFont f = k_pdf_document_detail::fontFor(style.size, style.bold, style.italic, d->setup.fontFamily);
    d->flowLines(k_pdf_document_detail::wrap(text, f, d->writer.get(), d->width), f, style.color, style.align);
    d->y += d->u(style.size * 0.4);
}

void KPdfDocument::textBox(const QString &text, double height, const PdfTextStyle &style) {
    // Capped to the full content height, so after at most one page break the box fits.
    const double h = std::min(d->u(height), d->bottom - d->top);
    if (d->room() < h)
        d->breakPage();
    const QFont f = k_pdf_document_detail::fontFor(style.size, style.bold, style.italic, d->setup.fontFamily);
    const QRectF r(0, d->y, d->width, h);
    const QColor color = style.color;
    const Qt::Alignment align = style.align;
    // Elided to the content width rather than wrapped, because the height is fixed by the caller
    // and must not grow with the text.
    const QString shown = QFontMetricsF(f, d->writer.get()).elidedText(text, Qt::ElideRight, d->width);
    d->add([=](QPainter &p) {
        p.setFont(f);
        p.setPen(color);
        p.drawText(r, int(align | Qt::AlignVCenter), shown);
    });
    d->y += h;
}

void KPdfDocument::space(double points) {
    d->y += d->u(points);
    // What is left of a gap that crosses the page end is dropped: the new page starts at its top,
    // not part-way down.
    if (d->y > d->bottom)
        d->breakPage();
}

void KPdfDocument::newPage() { d->breakPage(); }

void KPdfDocument::image(const QImage &image, double widthPoints, Qt::Alignment align) {
    if (image.isNull())
        return;
    // Without a given width the image's own density decides: 96 pixels at 3780 dots per metre is
    // about 96 per inch, so 72 points or 288 units. The floor of 1 avoids dividing by a density of
    // zero.
    double w = widthPoints > 0 ? d->u(widthPoints) : d->u(image.width() * 72.0 / std::max(1.0, image.dotsPerMeterX() * 0.0254));
    w = std::min(w, d->width);
    // Derived from the already capped width, which keeps the proportions; an image still too tall
    // is shrunk in both directions by the same factor, so it fits on a fresh page.
    double h = w * image.height() / image.width();
    const double full = d->bottom - d->top;
    if (h > full) {
        w *= full / h;
        h = full;
    }
    if (d->room() < h)
        d->breakPage();
    const double x = align & Qt::AlignHCenter ? (d->width - w) / 2 : align & Qt::AlignRight ? d->width - w : 0;
    const QRectF r(x, d->y, w, h);
    // QImage shares its pixels implicitly, so the capture copies no image data.
    d->add([=](QPainter &p) { p.drawImage(r, image); });
    d->y += h;
}

// Sizes columns, wraps cells through a cache, then emits rows as bands, repeating the header on
// each page it opens. The widest of the header and rows sets the column count; shorter rows get
// empty cells.
void KPdfDocument::table(const PdfTable &t) {
    using namespace k_pdf_document_detail;
    int columns = t.header.size();
    for (const auto &r : t.rows)
        columns = std::max<int>(columns, r.size());
    if (columns == 0)
        return;
    QList<double> widths;
    double total = 0;
    for (int c = 0; c < columns; ++c)
        total += c < t.columnWeights.size() && t.columnWeights[c] > 0 ? t.columnWeights[c] : 1;
    // A missing or non-positive weight counts as 1. Weights 2 and 1 on three columns total 4,
    // giving a half, a quarter and a quarter of the content width.
    for (int c = 0; c < columns; ++c)
        widths << d->width * (c < t.columnWeights.size() && t.columnWeights[c] > 0 ? t.columnWeights[c] : 1) / total;
    const double pad = d->u(t.padding);
    const QFont body = fontFor(t.fontSize, false, false, d->setup.fontFamily);
    const QFont head = fontFor(t.headerFontSize > 0 ? t.headerFontSize : t.fontSize, true, false, d->setup.fontFamily);
    const double bodyLine = d->lineHeight(body), headLine = d->lineHeight(head);

    struct Row {
        QList<QStringList> cells;
        int lines = 1;
    };
    // Wrapped cell texts by column width and text: tables repeat their values.
    QList<int> widthSlot;
    // Columns of equal width share the slot of the first one: widths 200, 100, 100 give slots 0,
    // 1, 1, so a text repeated across them is wrapped once.
    for (int c = 0; c < columns; ++c)
        widthSlot << int(widths.indexOf(widths[c]));
    QHash<int, QHash<QString, QStringList>> wrapped[2]; // body, header
    auto measure = [&](const QStringList &values, const QFont &f, bool header) {
        Row r;
        for (int c = 0; c < columns; ++c) {
            const QString value = c < values.size() ? values[c] : QString();
            QHash<QString, QStringList> &cache = wrapped[header ? 1 : 0][widthSlot[c]];
            auto it = cache.constFind(value);
            if (it == cache.constEnd())
                it = cache.insert(value, wrap(value, f, d->writer.get(), widths[c] - 2 * pad));
            // The cell with the most lines sets the row's height.
            r.lines = std::max<int>(r.lines, it->size());
            r.cells << *it;
        }
        return r;
    };
    const QColor grid = t.gridColor;
    // Shared ownership, because the recorded closures use this cache after the function has
    // returned; bands of the whole table reuse the same laid-out lines.
    auto lines = std::make_shared<TableLines>();
    // Draws lines [from, to) of a row's cells as one band at the current position: per cell its
    // fill, its grid rectangle and its text lines.
    auto drawBand = [&](const Row &row, int from, int to, const QFont &f, double lineH, const QColor &fill, int bodyRow) {
        struct Cell {
            QRectF box;
            QStringList lines;
            QColor text;
        };
        // Padding is added per band, so a row cut across pages has it above and below each piece.
        const double h = (to - from) * lineH + 2 * pad;
        QList<Cell> cells;
        cells.reserve(columns);
        double x = 0;
        for (int c = 0; c < columns; ++c) {
            // A `bodyRow` of -1 marks the header. The colour callback receives the cell's full
            // text even when the band shows only part of it, and it is called now because `t` may
            // not outlive this call.
            const QString full = bodyRow >= 0 && bodyRow < t.rows.size() && c < t.rows[bodyRow].size() ? t.rows[bodyRow][c] : QString();
            const QColor text = bodyRow < 0 ? t.headerText : t.cellText ? t.cellText(bodyRow, c, full) : QColor(Qt::black);
            // For a cell with fewer lines than `from`, mid returns an empty list: its box is still
            // drawn, without text.
            cells.append(Cell{QRectF(x, d->y, widths[c], h), row.cells[c].mid(from, to - from), text.isValid() ? text : QColor(Qt::black)});
            x += widths[c];
        }
        // Picks the cache slot, which must agree with the font `f` set on the painter below.
        const int font = bodyRow < 0 ? 1 : 0;
        // Each cell's fill and grid rectangle in one pen, then the texts with a pen change only where
        // the colour changes: a text stays inside its cell's padding or is clipped to it.
        d->add([=](QPainter &p) {
            p.setFont(f);
            p.setPen(QPen(grid, 0));
            for (const Cell &cell : cells) {
                // Filled before the outline, so a cell's fill does not cover its own grid lines.
                // An invalid colour means no fill.
                if (fill.isValid())
                    p.fillRect(cell.box, fill);
                p.drawRect(cell.box);
            }
            // Starts invalid while the cell colours were all made valid above, so the first cell
            // replaces the grid pen.
            QColor pen;
            for (const Cell &cell : cells) {
                if (cell.text != pen) {
                    pen = cell.text;
                    p.setPen(pen);
                }
                lines->draw(p, font, cell.lines, QRectF(cell.box.left() + pad, cell.box.top() + pad, cell.box.width() - 2 * pad, lineH), lineH);
            }
        });
        d->y += h;
    };
    const bool hasHeader = !t.header.isEmpty();
    const Row headRow = hasHeader ? measure(t.header, head, true) : Row{};
    // A header taller than half a page is cut to fit, so body rows always have room.
    const int headLines = hasHeader ? std::min(headRow.lines, std::max(1, int((d->bottom - d->top) / 2 / headLine))) : 0;
    const double headH = hasHeader ? headLines * headLine + 2 * pad : 0;
    auto drawHeader = [&] {
        if (hasHeader)
            drawBand(headRow, 0, headLines, head, headLine, t.headerFill, -1);
    };
    // Asks for the header plus one body line with padding, so a header is not left alone at the
    // foot of a page.
    if (d->room() < headH + bodyLine + 2 * pad && d->y > d->top)
        d->breakPage();
    drawHeader();
    for (int r = 0; r < t.rows.size(); ++r) {
        const Row row = measure(t.rows[r], body, false);
        const QColor fill = t.rowFill ? t.rowFill(r) : QColor();
        const double h = row.lines * bodyLine + 2 * pad;
        // A row that would fit whole under the header of a fresh page moves there; a taller one
        // starts in the space left and is split below.
        if (h > d->room() && h <= d->bottom - d->top - headH) {
            d->breakPage();
            drawHeader();
        }
        // Rows taller than what is left are cut at a line and go on after the header of the next page.
        int from = 0;
        while (from < row.lines) {
            // With 3000 units of content, a 100 unit header, 20 padding and 60 unit lines, a 60
            // line row starting with 400 units left puts (400 - 40) / 60 = 6 lines here, 47 on the
            // next page and the last 7 after that.
            int fit = int(std::floor((d->room() - 2 * pad) / bodyLine));
            // Breaks only when something stands below the header, with half a unit of tolerance
            // for rounding. Without that test, a page too small for one line would break for ever.
            if (fit < 1 && d->y > d->top + headH + 0.5) {
                d->breakPage();
                drawHeader();
                continue;
            }
            // Forces at least one line through, even past the page end, so `from` advances and the
            // loop ends.
            fit = std::max(fit, 1);
            const int to = std::min(row.lines, from + fit);
            drawBand(row, from, to, body, bodyLine, fill, r);
            from = to;
        }
    }
    d->y += d->u(6);
}

QByteArray KPdfDocument::finish() {
    // Later calls return the same bytes; content added after the first call no longer reaches the
    // PDF.
    if (d->finished)
        return d->buffer.data();
    d->finished = true;
    using namespace k_pdf_document_detail;
    QPainter p(d->writer.get());
    const QRect paint = d->writer->pageLayout().paintRectPixels(kResolution);
    const QFont hf = fontFor(d->setup.headerFooterSize, false, false, d->setup.fontFamily);
    const int total = d->pages.size();
    for (int i = 0; i < total; ++i) {
        // The painter opens the first page itself, so a new one is requested only between pages.
        if (i > 0)
            d->writer->newPage();
        for (const Op &op : d->pages[i]) {
            // Fonts, pens and clips set by one closure must not carry over into the next.
            p.save();
            op(p);
            p.restore();
        }
        p.setFont(hf);
        p.setPen(QColor(0x61, 0x61, 0x61));
        if (!d->setup.header.isEmpty())
            p.drawText(QRectF(0, 0, paint.width(), d->top), Qt::AlignLeft | Qt::AlignTop, d->setup.header);
        if (!d->setup.footer.isEmpty()) {
            QString footer = d->setup.footer;
            // The closing brace keeps `{page}` from matching inside `{pages}`, so the order of
            // replacement does not matter: "{page} / {pages}" gives "2 / 5" on the second of five
            // pages.
            footer.replace(QStringLiteral("{page}"), QString::number(i + 1)).replace(QStringLiteral("{pages}"), QString::number(total));
            p.drawText(QRectF(0, d->bottom, paint.width(), paint.height() - d->bottom), Qt::AlignHCenter | Qt::AlignBottom, footer);
        }
    }
    // Ending the painter writes the closing parts of the PDF, so the buffer is complete only after
    // this.
    p.end();
    return d->buffer.data();
}

// Bypasses the recorded pages: only the page layout and title of `setup` are applied here, and the
// document does its own pagination.
QByteArray KPdfDocument::fromTextDocument(QTextDocument &document, const Setup &setup) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(k_pdf_document_detail::kResolution);
        writer.setPageLayout(QPageLayout(setup.pageSize, setup.orientation, setup.margins, QPageLayout::Point));
        writer.setTitle(setup.title);
        writer.setCreator(QStringLiteral("Quorvale"));
        document.print(&writer);
    }
    // Read after the writer's scope has closed, when it can add nothing more to the buffer.
    return buffer.data();
}
