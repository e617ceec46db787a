/*
 * Lets the user pick terms and a format, previews the result and emits the choice; it writes no
 * file itself. The state is the selected terms and the format. Each tap changes one of them and
 * then calls refresh(), which derives the labels, chips and table from that state. The preview and
 * the export both take their rows from filteredRows(), so they show the same columns, but the
 * export carries all rows where the preview stops at ten.
 */
#include "views/marks/marks_export_sheet.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

#include "widgets/kit_keyboard.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"

namespace marks_export_sheet_detail {
// Limits the table only; pressExport() sends the full list.
constexpr int kPreviewRows = 10;

// A click toggles a checkable button before clicked() is emitted, so the chip may briefly disagree
// with the state. refresh() sets it right: tapping the sole selected term unchecks its chip, and
// refresh() checks it again.
QPushButton *chip(const QString &label, const QString &objectName) {
    auto *b = new QPushButton(KitKeyboard::shownAsWritten(label));
    b->setObjectName(objectName);
    b->setAccessibleName(label);
    b->setCheckable(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid #CBD5E1; border-radius: 14px; padding: 4px 12px; background: white; color: #334155; }"
        "QPushButton:checked { background: #3279B6; color: white; border-color: #3279B6; }"
        "QPushButton:focus { border: 2px solid #1E40AF; }"));
    return b;
}
} // namespace marks_export_sheet_detail

// All terms start selected. They are read from m_data, as `data` has been moved from by then;
// members are initialised in the order of their declaration, so m_data has to stay declared before
// m_selected.
MarksExportSheet::MarksExportSheet(MarksExportData data, QHash<QString, QString> termNames, QWidget *parent)
    : QWidget(parent), m_data(std::move(data)), m_names(std::move(termNames)), m_selected(m_data.terms) {
    using namespace marks_export_sheet_detail;
    setObjectName(QStringLiteral("marksExportSheet"));
    setMinimumWidth(360);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(16, 8, 16, 16);
    col->setSpacing(10);
    auto *grab = new QWidget();
    grab->setFixedSize(40, 4);
    grab->setStyleSheet(QStringLiteral("background: #BDBDBD; border-radius: 2px;"));
    col->addWidget(grab, 0, Qt::AlignHCenter);
    auto *title = KitText::plainLabel(QStringLiteral("Export Marks - ") + m_data.subjectName);
    title->setObjectName(QStringLiteral("marksExportTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700;"));
    title->setWordWrap(true);
    col->addWidget(title);
    m_counts = new QLabel();
    m_counts->setObjectName(QStringLiteral("marksExportCounts"));
    m_counts->setStyleSheet(QStringLiteral("color: #555555; font-size: 12px;")); // grey that reads at 4.5:1
    col->addWidget(m_counts);

    // The row keeps a fixed height and scrolls sideways when the terms need more width than the
    // sheet has.
    auto *termScroll = new QScrollArea();
    termScroll->setFrameShape(QFrame::NoFrame);
    termScroll->setWidgetResizable(true);
    termScroll->setFixedHeight(44);
    termScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *termBox = new QWidget();
    auto *termRow = new QHBoxLayout(termBox);
    termRow->setContentsMargins(0, 0, 0, 0);
    m_allTerms = chip(QStringLiteral("All Terms"), QStringLiteral("marksExportAllTerms"));
    connect(m_allTerms, &QPushButton::clicked, this, [this] { tapAllTerms(); });
    termRow->addWidget(m_allTerms);
    for (const QString &term : m_data.terms) {
        // The raw term is the key for the object name, the handler and the chip map; the display
        // name is used for the label alone.
        auto *c = chip(MarksExport::termName(m_names, term), QStringLiteral("marksExportTerm_") + term);
        connect(c, &QPushButton::clicked, this, [this, term] { tapTerm(term); });
        termRow->addWidget(c);
        m_termChips.insert(term, c);
    }
    termRow->addStretch(1);
    termScroll->setWidget(termBox);
    col->addWidget(termScroll);

    auto *formatRow = new QHBoxLayout();
    for (const auto &[key, label] : QList<QPair<QString, QString>>{{"csv", "CSV"}, {"pdf", "PDF"}, {"excel", "Excel"}}) {
        auto *c = chip(label, QStringLiteral("marksExportFormat_") + key);
        // A plain copy for the lambda, because C++17 does not allow a structured binding to be
        // captured.
        const QString k = key;
        connect(c, &QPushButton::clicked, this, [this, k] { setFormat(k); });
        formatRow->addWidget(c);
        m_formatChips.insert(key, c);
    }
    formatRow->addStretch(1);
    col->addLayout(formatRow);

    m_table = new QTableWidget();
    m_table->setObjectName(QStringLiteral("marksExportPreview"));
    m_table->setAccessibleName(QStringLiteral("Preview of the exported marks"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setTabKeyNavigation(false); // the arrows move over the cells; Tab goes on to the export button
    m_table->verticalHeader()->hide();
    m_table->setAlternatingRowColors(true);
    m_table->setWordWrap(true);
    m_table->setStyleSheet(QStringLiteral("QTableWidget { alternate-background-color: #FAFAFA; background: white; font-size: 11px; }"
                                          "QHeaderView::section { background: #3279B6; color: white; font-weight: 700; font-size: 10px;"
                                          " padding: 4px; border: none; }"));
    m_table->setMinimumHeight(280);
    // A heading wider than its column ("Term 1 - Investigation (Research) /50") goes on two lines
    // instead of being cut at both ends, its maximum with it.
    QHeaderView *head = m_table->horizontalHeader();
    head->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    head->setTextElideMode(Qt::ElideNone);
    col->addWidget(m_table, 1);
    m_showing = new QLabel();
    m_showing->setObjectName(QStringLiteral("marksExportShowing"));
    m_showing->setStyleSheet(QStringLiteral("color: #555555; font-size: 11px; font-style: italic;"));
    col->addWidget(m_showing);
    m_export = new QPushButton();
    m_export->setObjectName(QStringLiteral("marksExportButton"));
    m_export->setMinimumHeight(42);
    m_export->setStyleSheet(QStringLiteral("QPushButton { background: #3279B6; color: white; border-radius: 8px; font-weight: 600; }"
                                           "QPushButton:focus { border: 2px solid #0F172A; }"));
    connect(m_export, &QPushButton::clicked, this, [this] { pressExport(); });
    col->addWidget(m_export);
    // Comes last because it writes to every label, chip, table and button created above.
    refresh();
}

// Returns the terms in the order of the mark list, not of the taps: with terms 1, 2, 3 and a
// selection tapped together as 3, 1, the result is 1, 3.
QStringList MarksExportSheet::selectedTerms() const {
    QStringList out;
    for (const QString &t : m_data.terms)
        if (m_selected.contains(t))
            out << t;
    return out;
}

QList<QStringList> MarksExportSheet::filteredRows() const {
    return MarksExport::filterRows(m_data.csvRows, m_data.columns, m_data.terms, selectedTerms(), m_names);
}

// Switches between all terms and just the first, so a selection is never emptied here while terms
// exist. With four terms, all selected becomes one, and a further tap brings back four. A single
// term simply stays selected.
void MarksExportSheet::tapAllTerms() {
    if (m_selected.size() == m_data.terms.size())
        m_selected = m_data.terms.mid(0, 1);
    else
        m_selected = m_data.terms;
    refresh();
}

void MarksExportSheet::tapTerm(const QString &term) {
    if (m_selected.contains(term)) {
        // The last selected term cannot be tapped away, which keeps at least one term in the
        // export.
        if (m_selected.size() > 1)
            m_selected.removeAll(term);
    } else {
        // Reached only when the term is absent, so m_selected gains no duplicates; comparing its
        // size with the number of terms relies on that.
        m_selected << term;
    }
    refresh();
}

void MarksExportSheet::setFormat(const QString &format) {
    m_format = format;
    refresh();
}

// The rows are computed afresh from the current selection, not read back from the table.
void MarksExportSheet::pressExport() { emit exportRequested(m_format, filteredRows(), selectedTerms()); }

void MarksExportSheet::refresh() {
    using namespace marks_export_sheet_detail;
    const QList<QStringList> rows = filteredRows();
    // value(0) gives an empty header instead of failing when there are no rows at all.
    const QStringList header = rows.value(0);
    const int learners = int(rows.size()) - 1;
    m_counts->setText(QStringLiteral("%1 learners, %2 columns").arg(learners).arg(header.size()));
    // setChecked() does not emit clicked(), so updating the chips here cannot call the tap
    // handlers again.
    m_allTerms->setChecked(m_selected.size() == m_data.terms.size());
    for (auto it = m_termChips.begin(); it != m_termChips.end(); ++it)
        it.value()->setChecked(m_selected.contains(it.key()));
    for (auto it = m_formatChips.begin(); it != m_formatChips.end(); ++it)
        it.value()->setChecked(it.key() == m_format);

    // 23 learners show 10 rows, 7 learners show 7.
    const int shown = std::min(learners, kPreviewRows);
    QHeaderView *head = m_table->horizontalHeader();
    // clear() removes cells and headings but keeps the dimensions, so both counts are set again.
    // The column count must come before the labels, which are applied to existing columns only.
    m_table->clear();
    m_table->setColumnCount(int(header.size()));
    // With no rows at all `learners` is -1; the lower bound makes that an empty table.
    m_table->setRowCount(std::max(shown, 0));
    m_table->setHorizontalHeaderLabels(header);
    for (int r = 0; r < shown; ++r) {
        // Row 0 of the list is the heading, so table row 0 shows list row 1.
        const QStringList &row = rows[r + 1];
        for (int c = 0; c < header.size(); ++c) {
            // value() yields an empty cell when a row is shorter than the header.
            auto *item = new QTableWidgetItem(row.value(c));
            if (row.value(c) == QLatin1String("A")) {
                item->setForeground(KitColors::mutedText); // grey, and readable
                QFont f = item->font();
                f.setItalic(true);
                item->setFont(f);
            }
            // The table takes ownership of the item and deletes it at the next clear().
            m_table->setItem(r, c, item);
        }
    }
    // The limit is set before the columns are sized to their contents, so a long heading gets at
    // most 180 pixels and wraps.
    head->setMaximumSectionSize(180);
    m_table->resizeColumnsToContents();
    // Room for two lines plus 12 pixels: a line spacing of 13 gives 38.
    head->setFixedHeight(head->fontMetrics().lineSpacing() * 2 + 12);
    // Hidden at exactly ten learners, where nothing is left out; with 23 it reads "Showing 10 of
    // 23 rows".
    m_showing->setVisible(learners > kPreviewRows);
    m_showing->setText(QStringLiteral("Showing %1 of %2 rows").arg(kPreviewRows).arg(learners));

    const QString upper = m_format.toUpper();
    m_export->setText(QStringLiteral("Export as ") + upper);
    m_export->setAccessibleName(QStringLiteral("Export as ") + upper);
    // Any format other than "pdf" and "excel" gets the last icon, in line with the export, which
    // treats the rest as CSV.
    const char16_t icon = m_format == QLatin1String("pdf") ? 0xe415 : m_format == QLatin1String("excel") ? 0xe265 : 0xe2c4;
    m_export->setIcon(MaterialIcons::icon(icon, Qt::white, 18));
}
