// Gallery sections of the charts, the calendar and its pickers, the tile map, documents, QR codes
// and colours, with sample data.
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/async.h"
#include "core/clock.h"
#include "utils/map/tile_fetcher.h"
#include "widgets/calendar/k_calendar_controller.h"
#include "widgets/calendar/k_calendar_view.h"
#include "widgets/calendar/k_date_pickers.h"
#include "widgets/charts/k_bar_chart.h"
#include "widgets/charts/k_line_chart.h"
#include "widgets/charts/k_pie_chart.h"
#include "widgets/colors/k_color_picker.h"
#include "widgets/documents/k_pdf_document.h"
#include "widgets/documents/k_pdf_page.h"
#include "widgets/gallery/kit_gallery.h"
#include "widgets/map/k_tile_map.h"
#include "widgets/qr/k_qr_code.h"
#include "widgets/style/app_style.h"

namespace kit_d_gallery_detail {
// Puts a caption above w and returns the pair in a new box without a parent. Adding w to the
// layout moves it into the box, so the box owns it from then on. The height is a minimum for w
// alone; the caption comes on top of it.
QWidget *titled(const QString &title, QWidget *w, int height) {
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    auto *t = new QLabel(title, box);
    kInfoLabelStyle().applyTo(t);
    l->addWidget(t);
    w->setMinimumHeight(height);
    l->addWidget(w);
    return box;
}

// Tests run from the highest limit down and each limit belongs to the band above it, so 70 falls
// in the second band and 69.9 in the third. Of the sample averages, 81.2 gets the first colour,
// 72.4 the second, 64.9 the third and 48.5 the last.
QColor termColour(double v) {
    return v >= 80 ? QColor(0x38, 0x8E, 0x3C) : v >= 70 ? QColor(0x4C, 0xAF, 0x50) : v >= 60 ? QColor(0x1E, 0x88, 0xE5)
           : v >= 50                                      ? QColor(0xFB, 0x8C, 0x00)
                                                          : QColor(0xE5, 0x39, 0x35);
}

// Fills a grid two columns wide and four rows deep; each cell is a titled() box. The charts are
// created without a parent and are owned through their boxes.
QWidget *charts() {
    auto *w = new QWidget;
    auto *g = new QGridLayout(w);
    g->setContentsMargins(0, 0, 0, 0);
    auto *terms = new KBarChart;
    terms->setAccessibleName(QStringLiteral("Term-by-Term Performance Comparison"));
    // The series has no colour of its own because barColor picks one for each bar from its value.
    // Labels cut off the decimals, so 64.9 reads "64%", while the tooltip keeps one: index 1 gives
    // "Term 2" and "Avg: 64.9%". The tooltip holds a second copy of the values, so change both
    // lists together. Designated initialisers must also stay in the order in which the fields are
    // declared.
    terms->setModel({.categories = {"Term 1", "Term 2", "Term 3", "Term 4"},
                     .series = {{"Avg", {}, {72.4, 64.9, 81.2, 48.5}}},
                     .axisMax = 95,
                     .gridStep = 10,
                     .valueLabel = [](double v) { return QString::number(int(v)) + QStringLiteral("%"); },
                     .tooltip = [](int, int i) { return QStringLiteral("Term %1\nAvg: %2%").arg(i + 1).arg(QList<double>{72.4, 64.9, 81.2, 48.5}[i], 0, 'f', 1); },
                     .barColor = [](int, int, double v) { return termColour(v); }});
    g->addWidget(titled(QStringLiteral("Bar chart (hover a bar)"), terms, 220), 0, 0);
    auto *teams = new KBarChart;
    teams->setAccessibleName(QStringLiteral("Overall Stats"));
    // Each series needs one value per category, in the same order. The figures are consistent: for
    // the first team 5 won, 1 drawn and 2 lost make 8 played. The axis ends at 15, above the
    // largest value, 12.
    teams->setModel({.categories = {"U14A", "U15A", "U16B", "1st XV"},
                     .series = {{"Played", QColor(0x1B, 0x5E, 0x86), {8, 9, 7, 12}},
                                {"Won", QColor(0xE6, 0x7E, 0x22), {5, 4, 2, 9}},
                                {"Draw", QColor(0x27, 0xAE, 0x60), {1, 2, 1, 0}},
                                {"Lost", QColor(0x5D, 0xAD, 0xE2), {2, 3, 4, 3}}},
                     .axisMax = 15,
                     .legend = true,
                     .barWidth = 14});
    g->addWidget(titled(QStringLiteral("Grouped bars with legend"), teams, 220), 0, 1);
    auto *grades = new KBarChart;
    // The labels drop the decimals here too, so 91.5 reads "91%" and 79.9 reads "79%".
    grades->setModel({.categories = {"Grade 8", "Grade 9", "Grade 10", "Grade 11", "Grade 12"},
                      .series = {{"Attendance", QColor(0x32, 0x79, 0xB6), {91.5, 88, 94.2, 79.9, 85}}},
                      .horizontal = true,
                      .axisMax = 100,
                      .valueLabel = [](double v) { return QString::number(int(v)) + QStringLiteral("%"); }});
    g->addWidget(titled(QStringLiteral("Horizontal bars"), grades, 200), 1, 0);
    auto *daily = new KLineChart;
    daily->setAccessibleName(QStringLiteral("Daily Completion Rate"));
    daily->setModel({.xLabels = {"Mon", "Tue", "Wed", "Thu", "Fri"},
                     .series = {{"Completion", QColor(0x32, 0x79, 0xB6), {78, 92, 64, 85, 70}}},
                     .verticalGrid = true,
                     .border = true,
                     .area = true,
                     .valueLabel = [](double v) { return QString::number(int(v)) + QStringLiteral("%"); }});
    g->addWidget(titled(QStringLiteral("Line chart with area"), daily, 200), 1, 1);
    auto *dual = new KLineChart;
    // Both series have one value for each of the five labels. The last value is 28 in both, so the
    // two lines meet at the right-hand end.
    dual->setModel({.xLabels = {"Grey", "Paarl", "Boland", "Wynberg", "SACS"},
                    .series = {{"Points For", QColor(0x27, 0xAE, 0x60), {24, 31, 12, 45, 28}},
                               {"Points Against", QColor(0x5D, 0xAD, 0xE2), {18, 35, 20, 10, 28}}},
                    .lineWidth = 3});
    g->addWidget(titled(QStringLiteral("Two lines (hover a point)"), dual, 200), 2, 0);
    auto *pie = new KPieChart;
    pie->setAccessibleName(QStringLiteral("Ticket Sales by Grade"));
    // The percentages are fixed text and are not worked out from the counts. The counts add up to
    // 127, and 42 / 127 gives 33.1%; a changed count means new text for all four slices.
    pie->setModel({.slices = {{"Grade 8", 42, QColor(0x32, 0x79, 0xB6), "33.1%"},
                              {"Grade 9", 35, QColor(0x5C, 0xB7, 0x5C), "27.6%"},
                              {"Grade 10", 28, QColor(0xEE, 0xAD, 0x4D), "22.0%"},
                              {"Grade 11", 22, QColor(0x9C, 0x27, 0xB0), "17.3%"}},
                   .holeRatio = 0.4,
                   .sliceGap = 2});
    g->addWidget(titled(QStringLiteral("Donut with legend"), pie, 200), 2, 1);
    auto *att = new KPieChart;
    // Three of four is 75%. The line break in the text puts the count above the percentage.
    att->setModel({.slices = {{"Present", 3, QColor(0x66, 0xBB, 0x6A), "3\n75.0%"}, {"Absent", 1, QColor(0xEF, 0x53, 0x50), "1\n25.0%"}},
                   .legend = PieChartModel::Legend::None});
    g->addWidget(titled(QStringLiteral("Pie"), att, 180), 3, 0);
    auto *minis = new QWidget;
    auto *ml = new QHBoxLayout(minis);
    ml->addWidget(new KMiniLineChart({52, 55, 57, 61, 66}, QColor(0x25, 0x63, 0xEB), true));
    ml->addWidget(new KMiniLineChart({70, 64, 75, 81}, QColor(0x05, 0x96, 0x69), true));
    // Has no points, to show the small chart without data.
    ml->addWidget(new KMiniLineChart({}, QColor(0xDC, 0x26, 0x26), false));
    // Gets no model, only the text meant for an empty chart.
    auto *empty = new KBarChart;
    empty->setEmptyText(QStringLiteral("No grade data"));
    ml->addWidget(empty);
    g->addWidget(titled(QStringLiteral("Small corner charts, empty chart"), minis, 80), 3, 1);
    return w;
}

// Sample entries placed around the current week, so the calendar has something to show whenever it
// is opened.
QList<CalendarEntry> sampleEntries() {
    const QDate today = Clock::now().date();
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday. On a Wednesday this goes back 2 days and
    // on a Sunday 6, so Sunday counts as the end of the week and not the start of the next.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    auto at = [](QDate d, int h, int m = 0) { return QDateTime(d, QTime(h, m)); };
    // The entries cover the layouts that differ: two that overlap on Monday from 8:30 to 9:00, one
    // running from Wednesday to Thursday, a plain one on Friday afternoon, an all-day one on
    // Tuesday whose start and end are the same midnight, and one that crosses midnight from Friday
    // to Saturday.
    return {
        {"news_1", at(monday, 8), at(monday, 9), "📰 Assembly", QColor(0x32, 0x79, 0xB6), {}},
        {"note_lid_12", at(monday, 8, 30), at(monday, 10), "📝 Maths test", QColor(0x7B, 0x1F, 0xA2), "Chapter 4"},
        {"sport_event_3", at(monday.addDays(2), 14), at(monday.addDays(3), 16), "🏆 Athletics meet", QColor(0x0D, 0x1B, 0x2A), "Stadium"},
        {"sport_fixture_4", at(monday.addDays(4), 15), at(monday.addDays(4), 17), "🏟️ U16 vs Paarl", QColor(0x19, 0x76, 0xD2), {}},
        {"news_2", at(monday.addDays(1), 0), at(monday.addDays(1), 0), "Open day", QColor(0x5C, 0xB7, 0x5C), {}, true},
        {"news_3", at(monday.addDays(4), 23), at(monday.addDays(5), 1), "Camp night", QColor(0xEE, 0xAD, 0x4D), {}},
    };
}

// The mode buttons and the calendar view meet in one controller: a button sets the mode there, and
// the view is built on the same object. Taps and picked values are all written to the single
// result label.
QWidget *calendars() {
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    auto *ctrl = new KCalendarController(w);
    auto *modes = new QHBoxLayout;
    const QList<std::pair<QString, CalendarViewMode>> names = {
        {"Day", CalendarViewMode::Day}, {"Week", CalendarViewMode::Week}, {"Month", CalendarViewMode::Month}, {"Schedule", CalendarViewMode::Schedule}};
    for (const auto &[name, mode] : names) {
        auto *b = new QPushButton(name, w);
        // The mode is copied into each handler, as the loop variable is gone by the time of a
        // click. With the controller as context, the connection ends when it is destroyed.
        QObject::connect(b, &QPushButton::clicked, ctrl, [ctrl, mode] { ctrl->setView(mode); });
        modes->addWidget(b);
    }
    auto *result = new QLabel(QStringLiteral("Tap an entry or an empty slot"), w);
    auto *range = new QPushButton(QStringLiteral("Pick a date range"), w);
    auto *time = new QPushButton(QStringLiteral("Pick a time"), w);
    // The picker stays open across an await, and the label may be destroyed in the meantime, so
    // the task holds it through a QPointer and tests it before writing.
    QObject::connect(range, &QPushButton::clicked, result, [result] {
        QPointer<QLabel> out(result);
        // The pointer is passed as a parameter and not captured: parameters are copied into the
        // coroutine frame, while this lambda object is gone as soon as the click handler returns.
        auto run = [](QPointer<QLabel> out) -> QCoro::Task<> {
            const auto r = co_await KDatePickers::pickRange(QDate(2020, 1, 1), Clock::now().date());
            // Without a range, or without the label, nothing is written and the old text stays.
            if (out && r)
                out->setText(r->start.toString(Qt::ISODate) + QStringLiteral(" - ") + r->end.toString(Qt::ISODate));
        };
        fireAndForget(run(out), QStringLiteral("gallery.range"));
    });
    // Works like the range button, with the pointer again passed as a parameter. The time is
    // written with 24 hours, so two in the afternoon reads "14:00".
    QObject::connect(time, &QPushButton::clicked, result, [result] {
        QPointer<QLabel> out(result);
        auto run = [](QPointer<QLabel> out) -> QCoro::Task<> {
            const auto t = co_await KDatePickers::pickTime(QTime(8, 0));
            if (out && t)
                out->setText(t->toString(QStringLiteral("HH:mm")));
        };
        fireAndForget(run(out), QStringLiteral("gallery.time"));
    });
    modes->addStretch();
    modes->addWidget(range);
    modes->addWidget(time);
    l->addLayout(modes);
    auto *view = new KCalendarView(ctrl, w);
    view->setEntries(sampleEntries());
    view->setMinimumHeight(520);
    // A tap on an entry shows the subject of the first entry in the tap. Any other tap shows its
    // date and time if these are valid, and otherwise leaves the label as it was.
    QObject::connect(view, &KCalendarView::tapped, result, [result](const CalendarTap &t) {
        if (t.target == CalendarTap::Target::Entry)
            result->setText(QStringLiteral("Entry: ") + t.entries.first().subject);
        else if (t.dateTime.isValid())
            result->setText(QStringLiteral("Slot: ") + t.dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    });
    l->addWidget(view);
    l->addWidget(result);
    return w;
}

// The fetcher has to exist before the map, which takes it in its constructor. An empty template
// also means that no tile cache is created.
QWidget *map() {
    // Under the tests nothing leaves the machine: the gallery's map then shows its background only.
    const QString url = qEnvironmentVariableIsSet("QUORVALE_TEST") ? QString() : TileFetcher::settingsTemplate();
    // 200ll << 20 is 200 * 1048576 = 209715200.
    auto *fetcher = new TileFetcher(url, url.isEmpty() ? nullptr : std::make_shared<TileCache>(TileCache::defaultFolder(), 200ll << 20));
    auto *m = new KTileMap({.center = {-28.4793, 24.6727}, .zoom = 6, .minZoom = 3, .maxZoom = 18}, fetcher);
    // The fetcher now belongs to the map. Children are deleted after the map's own destructor body
    // has run, so the fetcher outlasts it.
    fetcher->setParent(m);
    m->setMinimumHeight(320);
    // Points are given as latitude, then longitude, like the centre above. The line starts at one
    // of these and ends at the other, so the two markers sit on its ends.
    const GeoPoint school{-33.9249, 18.4241}, bus{-33.80, 18.60};
    m->addLine({school, {-33.86, 18.52}, bus}, QColor(0x32, 0x79, 0xB6), 4);
    // The outline is 2 wide and is drawn half outside the shape's edge. Shrinking the ellipse by 1
    // on each side keeps the outline within the marker's rectangle.
    m->addMarker(school, QSize(36, 36), [](QPainter &p, const QRectF &r) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(QColor(0x1B, 0x5E, 0x20));
        p.drawEllipse(r.adjusted(1, 1, -1, -1));
    });
    // The outline is 3 wide here and reaches 1.5 beyond the edge, hence the margin of 2.
    m->addMarker(bus, QSize(50, 50), [](QPainter &p, const QRectF &r) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 3));
        p.setBrush(KitColors::primary);
        p.drawEllipse(r.adjusted(2, 2, -2, -2));
    });
    return titled(QStringLiteral("Tile map (wheel to zoom, drag to pan)"), m, 320);
}

// Writes a small marks report in memory and returns its bytes. The heading comes before the table,
// and finish() comes last because it yields the document.
QByteArray samplePdf() {
    KPdfDocument doc({.orientation = QPageLayout::Landscape, .margins = {20, 20, 20, 20}, .header = QStringLiteral("Sample High School"),
                      .footer = QStringLiteral("Page {page} of {pages}")});
    doc.textBox(QStringLiteral("10A - Mathematics Marks"), 25, {.size = 12, .bold = true});
    // The header, the column weights and each row must all have five entries.
    PdfTable t;
    t.header = {"No", "Learner Name", "Term 1 - Test (Algebra) /50", "Term 1 Total %", "Year Average %"};
    // Each seventh learner has "A" in place of a test mark, which makes 8 of the 60. The other
    // test marks run from 20 to 49 and so stay within the 50 named in the header; the totals run
    // from 40 to 89 and the averages from 45 to 84. Row 8, for example, holds 28, 48 and 53.
    for (int i = 1; i <= 60; ++i)
        t.rows << QStringList{QString::number(i), QStringLiteral("Learner %1").arg(i), i % 7 == 0 ? QStringLiteral("A") : QString::number(20 + i % 30),
                              QString::number(40 + i % 50), QString::number(45 + i % 40)};
    t.fontSize = 7;
    t.columnWeights = {1, 4, 3, 2, 2};
    // Odd row indexes get a light grey. The others return an invalid QColor, which stands for no
    // fill.
    t.rowFill = [](int r) { return r % 2 == 1 ? QColor(240, 240, 240) : QColor(); };
    // Goes by the text alone, in whatever column. Only the test column can hold a bare "A", so
    // only those cells turn grey.
    t.cellText = [](int, int, const QString &s) { return s == QLatin1String("A") ? QColor(150, 150, 150) : QColor(Qt::black); };
    doc.table(t);
    return doc.finish();
}

// Sets the PDF page beside a narrower column with the QR codes and the colour picker; the stretch
// factors 3 and 1 share out the width.
QWidget *documents() {
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    auto *pdf = new KPdfPage(w);
    pdf->setDocument(samplePdf(), QStringLiteral("marks.pdf"));
    l->addWidget(titled(QStringLiteral("PDF page (written by the kit's PDF writer)"), pdf, 420), 3);
    auto *side = new QWidget(w);
    auto *sl = new QVBoxLayout(side);
    auto *qr = new KQrCode(QStringLiteral("QV-TICKET-000123"), side);
    qr->setFixedSize(160, 160);
    sl->addWidget(titled(QStringLiteral("QR code"), qr, 160));
    auto *logo = new KQrCode(QStringLiteral("https://www.quorvale.co.za/invite/8F3K2"), side);
    QImage mark(64, 64, QImage::Format_ARGB32_Premultiplied);
    // A new QImage starts with undefined pixels, so it has to be cleared before the disc is drawn,
    // or the corners would show leftovers.
    mark.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is assigned to the style; an image
        // should not be copied while a painter is still active on it.
        QPainter p(&mark);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(KitColors::primary);
        p.setPen(Qt::NoPen);
        p.drawEllipse(mark.rect());
        // The disc was drawn with no pen to avoid an outline, but text is drawn with the pen, so
        // one must be set again or the letter would not appear.
        p.setPen(Qt::white);
        p.setFont(KTextStyle{.size = 36, .weight = 700}.font());
        p.drawText(mark.rect(), Qt::AlignCenter, QStringLiteral("Q"));
    }
    QrStyle st;
    st.logo = mark;
    logo->setStyle(st);
    logo->setFixedSize(160, 160);
    sl->addWidget(titled(QStringLiteral("QR code with logo"), logo, 160));
    // This label is also where the chosen colour is kept: the button below reads its text as the
    // starting colour and writes the new choice back to it.
    auto *hex = new QLabel(QStringLiteral("FF443A49"), side);
    hex->setObjectName(QStringLiteral("galleryColourHex"));
    auto *pick = new QPushButton(QStringLiteral("Pick a colour"), side);
    QObject::connect(pick, &QPushButton::clicked, hex, [hex] {
        // If the text cannot be parsed, the picker starts from black. It returns its answer
        // directly, without an await, and when there is none the label keeps its text.
        if (const auto c = KColorPicker::pick(hex, ColorHex::parse(hex->text()).value_or(Qt::black)))
            hex->setText(ColorHex::argb(*c));
    });
    sl->addWidget(pick);
    sl->addWidget(hex);
    sl->addStretch();
    l->addWidget(side, 1);
    return w;
}
} // namespace kit_d_gallery_detail

// Passes the builder functions themselves without calling them, so registering creates no widgets
// here and does not touch the map's tile cache.
void registerKitDGallery() {
    KitGallery::addSection(QStringLiteral("Charts"), kit_d_gallery_detail::charts);
    KitGallery::addSection(QStringLiteral("Calendar and date pickers"), kit_d_gallery_detail::calendars);
    KitGallery::addSection(QStringLiteral("Map"), kit_d_gallery_detail::map);
    KitGallery::addSection(QStringLiteral("Documents, QR codes and colours"), kit_d_gallery_detail::documents);
}
