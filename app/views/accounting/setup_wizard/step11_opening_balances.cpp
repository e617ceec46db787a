/*
 * Collects learners' opening balances from a CSV file or by hand and lists them in the setup
 * controller. A chosen file is read on a worker thread into a preview, which joins the
 * controller's list when the user presses Import All; a typed entry goes into that list directly
 * through the same addEntries call. The preview, file name, method and read counter sit in a
 * shared state object that can outlive the step, while the list's change signal rebuilds the
 * entries table. Code that resumes after an await checks that the step still exists before
 * touching its widgets.
 */
#include "views/accounting/setup_wizard/step11_opening_balances.h"

#include <algorithm>
#include <functional>
#include <utility>

#include <QAbstractTableModel>
#include <QColor>
#include <QFontMetrics>
#include <QFuture>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTableView>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "controllers/forms/k_text_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "models/accounting/opening_balance_csv.h"
#include "plugins/i_file_picker.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "utils/gateway/sent_for.h"
#include "utils/type_util.h"
#include "utils/tables/table_reader.h"
#include "views/accounting/accounting_ui.h"
#include "widgets/buttons/k_button.h"
#include "widgets/input/k_text_field.h"
#include "widgets/style/app_style.h"
#include "widgets/text/k_clamped_label.h"
#include "widgets/utils/layout_reset.h"
#include "widgets/toasts/form_checks.h"

namespace step11_opening_balances_detail {
// One radio card of the import choice. The value string is also what rebuildMethod compares and
// builds object names from, so a changed value has to be changed there too.
struct Method {
    const char *value;
    const char *title;
    const char *description;
    quint32 color;
    char16_t icon;
};
const Method kMethods[] = {
    {"skip", "Skip This Step", "Start fresh without importing any opening balances", 0xFF9E9E9E, 0xe044},
    {"csv", "Import from CSV/Excel", "Upload a file exported from Sage Pastel or Excel", 0xFF2196F3, 0xe2c6},
    {"manual", "Manual Entry", "Enter opening balances one by one", 0xFF4CAF50, 0xe3c9},
};

// "2 rows were left out because they have no learner number (rows 3, 5)." (the first ten named).
QString decimalsText(int rows) {
    // The singular and plural are whole sentences because both the verb and the pronoun change
    // with the count.
    return rows == 1 ? QStringLiteral("1 row was skipped because its balance has more than two decimals.")
                     : QStringLiteral("%1 rows were skipped because their balance has more than two decimals.").arg(rows);
}

// With 12 rows the first ten numbers are listed, followed by " and 2 more", so the message stays
// short for a large file. Callers test for an empty list first, as none would read "0 rows".
QString leftOutText(const QList<int> &rows) {
    constexpr int kNamed = 10;
    const int n = int(rows.size());
    QStringList named;
    for (int i = 0; i < std::min(n, kNamed); ++i)
        named << QString::number(rows[i]);
    QString list = named.join(QStringLiteral(", "));
    if (n > kNamed)
        list += QStringLiteral(" and %1 more").arg(n - kNamed);
    return n == 1 ? QStringLiteral("1 row was left out because it has no learner number (row %1).").arg(list)
                  : QStringLiteral("%1 rows were left out because they have no learner number (rows %2).").arg(n).arg(list);
}

// A missing key and a null both give an empty text, so a row without a learner name can be drawn
// without a special case.
QString textOf(const Json &entry, const char *key) {
    const auto it = entry.find(key);
    return it == entry.end() || it->is_null() ? QString() : TypeUtil::textForm(*it);
}

// The preview's or the entries' table, its cells read from the rows as they are drawn: a file of
// many thousand learners costs no item per cell, and showing it does not hold up the window.
class BalanceRows : public QAbstractTableModel {
public:
    // Preview has three columns; Entries has five, with the position in front and Delete at the
    // end.
    enum class Columns { Preview, Entries };
    // Takes a function rather than the rows themselves, so each read sees the list as it is now.
    // The model sends no signal when the list changes, so whoever changes it has to build a new
    // table, as rebuildMethod and rebuildEntries do.
    BalanceRows(std::function<const Json &()> rows, Columns columns, QObject *parent)
        : QAbstractTableModel(parent), m_rows(std::move(rows)), m_columns(columns) {}

    // A valid parent means a cell was asked for its children; a flat table has none.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows().size()); }
    int columnCount(const QModelIndex &parent = {}) const override {
        return parent.isValid() ? 0 : int(headers().size());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers().size())
            return headers()[section];
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    QVariant data(const QModelIndex &index, int role) const override {
        const Json &rows = m_rows();
        // The list can be shorter than the view believes, for instance after _importPreviewData
        // has emptied the preview and before the table is rebuilt. Such a cell is drawn blank
        // instead of reading past the end.
        if (!index.isValid() || index.row() >= int(rows.size()))
            return {};
        const Json &e = rows[size_t(index.row())];
        // The entries' table has the row number first and the delete cell last.
        const int column = m_columns == Columns::Entries ? index.column() - 1 : index.column();
        // With the shift, an entries cell in view column 0 is -1 here, the learner number is 0 and
        // the Delete cell in view column 4 is 3. The cases below can then serve both tables.
        if (m_columns == Columns::Entries && column == 3) {
            if (role == Qt::DisplayRole)
                return QStringLiteral("Delete");
            if (role == Qt::ForegroundRole)
                return QColor(AccountingUi::kRed);
            if (role == Qt::ToolTipRole)
                return QStringLiteral("Delete this opening balance");
            return {};
        }
        // Only the entries table aligns its balances right; the preview keeps the default
        // alignment.
        if (role == Qt::TextAlignmentRole && m_columns == Columns::Entries && column == 2)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return {};
        switch (column) {
        // Counted from 1 by position, so the numbers close up after a row is deleted.
        case -1: return QString::number(index.row() + 1);
        case 0: return textOf(e, "learner_number");
        case 1: {
            const QString name = textOf(e, "learner_name");
            // The preview shows a missing name as blank, as the file had it; the entries table
            // says Unknown.
            return name.isEmpty() && m_columns == Columns::Entries ? QStringLiteral("Unknown") : name;
        }
        case 2: return SetupUi::amountText(e, "balance");
        default: return {};
        }
    }

private:
    const QStringList &headers() const {
        // Static, because headers is called for each column count and heading and the texts do not
        // change. The entries' last heading is empty, since its cells already say Delete.
        static const QStringList preview{QStringLiteral("Learner #"), QStringLiteral("Name"), QStringLiteral("Balance")};
        static const QStringList entries{QStringLiteral("#"), QStringLiteral("Learner #"), QStringLiteral("Name"), QStringLiteral("Balance"),
                                         QString()};
        return m_columns == Columns::Preview ? preview : entries;
    }

    std::function<const Json &()> m_rows;
    Columns m_columns;
};

QTableView *balanceTable(BalanceRows *rows) {
    auto *table = new QTableView;
    table->setTabKeyNavigation(false); // the arrows move over the rows; Tab goes on to the next control
    // setModel does not take ownership, so the table is made the model's parent and deletes it
    // along with itself. Callers therefore create the model without a parent.
    rows->setParent(table);
    table->setModel(rows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    return table;
}
// What follows "Error loading file: " when the file dialog itself failed: a facility this computer
// lacks is named; a file it could not read (its path, the system's words) is said as unreadable,
// its own text going to the console.
QString pickFailureText(const std::exception &error) {
    const QString raw = QString::fromUtf8(error.what());
    Console::line(QStringLiteral("Opening balances file not read: ") + raw);
    const auto *plugin = dynamic_cast<const PluginError *>(&error);
    if (plugin && plugin->code() == QLatin1String(PluginError::kUnavailable)) {
        // The message is taken to start with the plugin code and two more characters; these are
        // cut off and the first letter of what is left is made a capital.
        const QString text = raw.mid(plugin->code().size() + 2);
        return text.left(1).toUpper() + text.mid(1);
    }
    return QStringLiteral("Could not read file data");
}
} // namespace step11_opening_balances_detail

// The kept state lets a rebuilt step show the method, file name and preview of the earlier one.
// Without it the step starts with a fresh state of its own.
Step11OpeningBalances::Step11OpeningBalances(AccountingSetupController *controller, std::function<void(bool)> onValidationChanged,
                                             std::shared_ptr<OpeningBalanceScreenState> kept, QWidget *parent)
    : SetupStep(controller, std::move(onValidationChanged), parent),
      m_s(kept ? std::move(kept) : std::make_shared<OpeningBalanceScreenState>()), m_learner(new KTextController({}, this)),
      m_balance(new KTextController({}, this)) {
    setObjectName(QStringLiteral("Step11OpeningBalances"));
    column()->addWidget(SetupUi::notice(QStringLiteral("This step is optional. You can import opening balances from Sage Pastel or "
                                                       "enter them manually. Skip if starting fresh."),
                                        SetupUi::kLightOrange, AccountingUi::kOrange, 0xe88e));
    column()->addWidget(AccountingUi::text(QStringLiteral("Import Method"), 18, 700));
    // Methods, detail and entries each get a widget and layout of their own, so one section can be
    // cleared and refilled while the others and their order on the page stay put.
    auto *methods = new QWidget();
    m_methodLayout = new QVBoxLayout(methods);
    m_methodLayout->setContentsMargins(0, 0, 0, 0);
    column()->addWidget(methods);
    auto *detail = new QWidget();
    m_detailLayout = new QVBoxLayout(detail);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    column()->addWidget(detail);
    auto *entries = new QWidget();
    m_entriesLayout = new QVBoxLayout(entries);
    m_entriesLayout->setContentsMargins(0, 0, 0, 0);
    column()->addWidget(entries);
    column()->addStretch(1);
    // Imports, manual entries and deletions all change the controller's list; this connection
    // redraws the entries, so those methods need not call rebuildEntries themselves.
    connect(&controller->openingBalanceRows, &Notifier::changed, this, &Step11OpeningBalances::rebuildEntries);
    rebuildMethod();
    rebuildEntries();
    reportValidAfterFirstFrame();
}

// Changes only the screen's choice. Entries already listed stay, and the controller's
// openingBalanceOption is set later, when rows are added.
void Step11OpeningBalances::selectMethod(const QString &method) {
    m_s->method = method;
    rebuildMethod();
}

void Step11OpeningBalances::rebuildMethod() {
    namespace d = step11_opening_balances_detail;
    // The focused widget's name is read before the layouts are cleared, because that widget may be
    // one of those removed. The name is then passed to addChoice for the new cards.
    QWidget *focused = focusWidget();
    const QString focusedName = focused ? focused->objectName() : QString();
    LayoutReset::clear(m_methodLayout);
    QPointer<Step11OpeningBalances> self(this);
    for (const auto &m : d::kMethods) {
        const QString value = QString::fromLatin1(m.value);
        SetupUi::Choice choice;
        choice.radioName = QStringLiteral("method_") + value;
        choice.cardName = QStringLiteral("methodCard_") + value;
        choice.title = QString::fromLatin1(m.title);
        choice.icon = m.icon;
        choice.iconSize = 24;
        choice.color = QColor::fromRgba(m.color);
        choice.selected = value == m_s->method;
        choice.texts = SetupUi::stack({AccountingUi::text(QString::fromLatin1(m.title), 15, 700),
                                       SetupUi::grey(QString::fromLatin1(m.description))},
                                      2);
        choice.onChoose = [self, value] {
            if (self)
                self->selectMethod(value);
        };
        SetupUi::addChoice(m_methodLayout, choice, focusedName);
    }

    LayoutReset::clear(m_detailLayout);
    if (m_s->method == QLatin1String("csv")) {
        KButtonOptions o;
        o.icon = 0xe2c6;
        o.disabled = m_importing;
        o.onTap = [self] {
            // Tested on the tap as well as by the disabled flag. m_importing is set in loadFile,
            // after the dialog has closed, so the time the dialog is open is not covered by it;
            // loadFile's read counter sorts out overlapping reads.
            if (self && !self->m_importing)
                fireAndForget(self->_pickFile(), QStringLiteral("opening balances file"));
        };
        const QString label = m_importing ? QStringLiteral("Importing...") : QStringLiteral("Choose File");
        auto *choose = new KButton(label, o);
        choose->setObjectName(QStringLiteral("chooseFileButton"));
        choose->setAccessibleName(label);
        KButtonOptions t;
        t.color = QColor(AccountingUi::kGrey);
        t.icon = 0xf090;
        t.onTap = [self] {
            if (self)
                self->_downloadTemplate();
        };
        auto *templ = new KButton(QStringLiteral("Download Template"), t);
        templ->setObjectName(QStringLiteral("downloadTemplateButton"));
        templ->setAccessibleName(QStringLiteral("Download Template"));
        QList<QWidget *> upload{SetupUi::grey(QStringLiteral("Accepted formats: CSV, XLSX, XLS")), SetupUi::row({choose, templ, nullptr})};
        if (!m_s->fileName.isEmpty()) {
            // A file's name is often one long word: held to two lines at the card's width (said
            // whole to a screen reader), it never runs past the card.
            auto *selected = new KClampedLabel(QStringLiteral("✓ Selected: ") + m_s->fileName, 2);
            KTextStyle st;
            st.size = 13;
            st.weight = 500;
            st.color = QColor(SetupUi::kDarkGreen);
            st.applyTo(selected);
            selected->setWordWrap(true); // its lines, each within the width, are drawn as they are
            selected->setObjectName(QStringLiteral("selectedFile"));
            upload << selected;
        }
        m_detailLayout->addWidget(SetupUi::section(QStringLiteral("Upload File"), SetupUi::stack(upload)));
        // Both tests are needed: previewShown says that a file has loaded, and an empty preview
        // would give a table with nothing to import.
        if (m_s->previewShown && !m_s->preview.empty()) {
            KButtonOptions io;
            io.color = QColor(AccountingUi::kGreen);
            io.onTap = [self] {
                if (self)
                    self->_importPreviewData();
            };
            auto *importAll = new KButton(QStringLiteral("Import All"), io);
            importAll->setObjectName(QStringLiteral("importAllButton"));
            importAll->setAccessibleName(QStringLiteral("Import All"));
            // The model's function holds the shared state and not the step, so the rows it refers
            // to exist for as long as the table can ask for them.
            const std::shared_ptr<OpeningBalanceScreenState> state = m_s;
            QTableView *table = d::balanceTable(new d::BalanceRows([state]() -> const Json & { return state->preview; },
                                                                   d::BalanceRows::Columns::Preview, nullptr));
            table->setObjectName(QStringLiteral("previewTable"));
            table->setAccessibleName(QStringLiteral("Preview Data"));
            // The name takes the room left, as in the entries' table: stretched, the balance column
            // left the names a few letters each.
            table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
            // Grows with the rows up to a ceiling: 3 rows ask for 130 pixels, while 10 would ask
            // for 340 and get 320. Beyond that the table scrolls.
            table->setMinimumHeight(std::min(320, 40 + 30 * int(m_s->preview.size())));
            QList<QWidget *> parts{SetupUi::row({AccountingUi::text(QStringLiteral("Preview Data"), 16, 700), nullptr, importAll})};
            // The three notes below count different reasons for a row not being in the preview, so
            // more than one can show for the same file.
            if (m_s->skipped > 0) {
                auto *skipped = AccountingUi::text(QString::number(m_s->skipped) +
                                                       (m_s->skipped == 1 ? QStringLiteral(" row was skipped because its balance is not an amount.")
                                                                       : QStringLiteral(" rows were skipped because their balance is not an amount.")),
                                                   13, 500, QColor(AccountingUi::kOrange));
                skipped->setObjectName(QStringLiteral("skippedRows"));
                skipped->setWordWrap(true);
                parts << skipped;
            }
            if (m_s->tooManyDecimals > 0) {
                auto *decimals = AccountingUi::text(d::decimalsText(m_s->tooManyDecimals), 13, 500, QColor(AccountingUi::kOrange));
                decimals->setObjectName(QStringLiteral("rowsWithTooManyDecimals"));
                decimals->setWordWrap(true);
                parts << decimals;
            }
            if (!m_s->withoutLearner.isEmpty()) {
                auto *left = AccountingUi::text(d::leftOutText(m_s->withoutLearner), 13, 500, QColor(AccountingUi::kOrange));
                left->setObjectName(QStringLiteral("rowsWithoutLearner"));
                left->setWordWrap(true);
                parts << left;
            }
            parts << table;
            m_detailLayout->addWidget(AccountingUi::card(SetupUi::stack(parts), QStringLiteral("previewCard")));
        }
        m_detailLayout->addWidget(SetupUi::titledBox(QStringLiteral("Template Format"),
                                                     {QStringLiteral("Your CSV should have these columns:"),
                                                      QStringLiteral("• Learner Number (required)"),
                                                      QStringLiteral("• Learner Name (optional)"),
                                                      QStringLiteral("• Parent Name (optional)"),
                                                      QStringLiteral("• Opening Balance (required)"),
                                                      QStringLiteral("• Balance Date (optional, defaults to today)")},
                                                     SetupUi::kLightBlue, AccountingUi::kBlue, 0xe88e));
    } else if (m_s->method == QLatin1String("manual")) {
        KTextFieldOptions lo;
        // The text lives in the step's own controllers and not in the fields, so what was typed
        // survives a rebuild or a change of method and back.
        lo.controller = m_learner;
        lo.hintText = QStringLiteral("e.g., L001");
        lo.keyboardType = KInputKind::Text;
        auto *learner = new KTextField(QStringLiteral("Learner Number"), lo);
        learner->setObjectName(QStringLiteral("manualLearnerNumber"));
        KTextFieldOptions bo;
        bo.controller = m_balance;
        bo.hintText = QStringLiteral("e.g., 2500.00");
        bo.keyboardType = KInputKind::DecimalNumber;
        bo.prefixIcon = 0xe227;
        // An empty field shows no error, so the form does not open with a complaint;
        // _addManualEntry catches the empty case when Add is pressed.
        bo.validator = [](const QString &t) {
            return t.isEmpty() || OpeningBalanceCsv::readTypedAmount(t) ? QString() : QStringLiteral("Enter an amount such as 2500.00");
        };
        // Kept in a member so that _addManualEntry can make the field show its own message.
        m_balanceField = new KTextField(QStringLiteral("Opening Balance (R)"), bo);
        m_balanceField->setObjectName(QStringLiteral("manualBalance"));
        KButtonOptions ao;
        ao.icon = 0xe145;
        ao.mainAction = true;
        ao.onTap = [self] {
            if (self)
                self->_addManualEntry();
        };
        auto *add = new KButton(QStringLiteral("Add"), ao);
        add->setObjectName(QStringLiteral("manualAddButton"));
        add->setAccessibleName(QStringLiteral("Add"));
        m_detailLayout->addWidget(SetupUi::section(QStringLiteral("Add Opening Balance"), SetupUi::stack({learner, m_balanceField, add})));
    }
}

void Step11OpeningBalances::rebuildEntries() {
    namespace d = step11_opening_balances_detail;
    LayoutReset::clear(m_entriesLayout);
    // With no entries the section stays empty, without heading or total. This is also the state
    // after the last entry is deleted.
    if (!m_c || m_c->openingBalanceRows.get().empty())
        return;
    const Json &rows = m_c->openingBalanceRows.get();
    auto *heading = AccountingUi::text(QStringLiteral("Imported Balances (") + QString::number(rows.size()) + QLatin1Char(')'), 16, 700);
    heading->setObjectName(QStringLiteral("importedHeading"));
    auto *totalLabel = AccountingUi::text(QStringLiteral("Total: ") + SetupUi::totalText(rows, "balance"), 15, 700, QColor(SetupUi::kDarkGreen));
    totalLabel->setObjectName(QStringLiteral("importedTotal"));
    m_entriesLayout->addWidget(SetupUi::row({heading, nullptr, totalLabel}));
    // One table for any number of entries; the last column deletes its row (click, or Enter on the cell).
    const QPointer<AccountingSetupController> c = m_c;
    QTableView *table = d::balanceTable(new d::BalanceRows(
        [c]() -> const Json & {
            static const Json none = Json::array();
            return c ? c->openingBalanceRows.get() : none;
        },
        d::BalanceRows::Columns::Entries, nullptr));
    table->setObjectName(QStringLiteral("balancesTable"));
    table->setAccessibleName(QStringLiteral("Imported Balances"));
    table->setSelectionBehavior(QAbstractItemView::SelectItems);
    table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    // The position and Delete columns as wide as their texts: at the default width they left the
    // names cut in a small window.
    const QFontMetrics fm = table->fontMetrics();
    table->horizontalHeader()->resizeSection(0, fm.horizontalAdvance(QString::number(rows.size())) + 24);
    table->horizontalHeader()->resizeSection(4, fm.horizontalAdvance(QStringLiteral("Delete")) + 24);
    // As in the preview, up to a ceiling: 5 entries ask for 200 pixels, while 12 would ask for 424
    // and get 400.
    table->setMinimumHeight(std::min(400, 40 + 32 * int(rows.size())));
    QPointer<Step11OpeningBalances> self(this);
    // Both signals below come from whichever cell was used, so the column decides. Delete is view
    // column 4 here, in the width set above and in _removeOpeningBalance, and 3 after the shift in
    // BalanceRows::data; these have to move together.
    const auto removeAt = [self](int row, int column) {
        if (self && column == 4)
            self->_removeOpeningBalance(row);
    };
    connect(table, &QAbstractItemView::clicked, this, [removeAt](const QModelIndex &cell) { removeAt(cell.row(), cell.column()); });
    connect(table, &QAbstractItemView::activated, this, [removeAt](const QModelIndex &cell) {
        if (QGuiApplication::mouseButtons() == Qt::NoButton) // Enter; a double click was already a click
            removeAt(cell.row(), cell.column());
    });
    m_entriesLayout->addWidget(table);
}

// Asks for a file and hands its bytes to loadFile. Without a picker plugin, or with nothing
// chosen, the list of files stays empty and the method ends without a message.
QCoro::Task<> Step11OpeningBalances::_pickFile() {
    // The dialog can stay open for any length of time, and the step may be destroyed meanwhile.
    // This pointer is tested after the await, before the step is used again.
    QPointer alive(this);
    QList<PickedFile> files;
    if (auto picker = Plugins::get<IFilePicker>()) {
        FilePickRequest r;
        r.allowedExtensions = {QStringLiteral("csv"), QStringLiteral("xlsx"), QStringLiteral("xls")};
        r.withData = true;
        r.maxBytes = TableReader::kMaxFileBytes;
        try {
            files = co_await picker->pickFiles(r);
        } catch (const std::exception &e) {
            // Made before the test for a living step, so the cause reaches the console even when
            // there is no step left to show the message.
            const QString why = step11_opening_balances_detail::pickFailureText(e);
            if (!alive)
                co_return;
            AccountingUi::snack(QStringLiteral("Error loading file: ") + why, AccountingUi::kRed);
            co_return;
        }
    }
    if (!alive || files.isEmpty())
        co_return;
    // The limit was given to the picker too, but the size is tested again here, whatever the
    // picker did with it. The message gives the limit in whole megabytes by integer division.
    if (files.first().size > TableReader::kMaxFileBytes) {
        AccountingUi::snack(QStringLiteral("Error loading file: %1 is larger than %2 MB")
                                .arg(files.first().name)
                                .arg(TableReader::kMaxFileBytes / (1024 * 1024)),
                            AccountingUi::kRed);
        co_return;
    }
    co_await loadFile(files.first().name, files.first().bytes);
}

// Name and bytes are taken by value: a coroutine keeps its own copies across the await, where a
// reference could point at something the caller has already destroyed.
QCoro::Task<> Step11OpeningBalances::loadFile(QString name, QByteArray bytes) {
    namespace d = step11_opening_balances_detail;
    QPointer alive(this);
    // The wizard's state outlives this step: a file read while the user went to another step is
    // still previewed on coming back.
    const std::shared_ptr<OpeningBalanceScreenState> state = m_s;
    // Remembers who is signed in as the read starts, to be compared once it has finished.
    const SentFor sent = SentFor::now();
    // Each read takes the next number from the shared state, so it can tell afterwards whether a
    // newer one has begun, even from a step built later.
    const int read = ++state->reads;
    // Set before the read, so the rebuild below shows the file's name together with
    // "Importing...".
    state->fileName = name;
    m_importing = true;
    rebuildMethod();
    // The result comes back behind a pointer, so its rows are moved out of it rather than copied.
    QFuture<std::shared_ptr<OpeningBalanceImport>> reading = QtConcurrent::run(
        [name, bytes = std::move(bytes)] { return std::make_shared<OpeningBalanceImport>(OpeningBalanceCsv::read(name, bytes)); });
    const std::shared_ptr<OpeningBalanceImport> result = co_await reading;
    // If read 1 ends after read 2 began, the counter is 2 and the first result is dropped.
    // m_importing is left alone, as the newer read still needs it and clears it itself.
    if (state->reads != read)
        co_return; // another file was chosen meanwhile
    // Another school or user meanwhile: the wizard dropped what it held for the last one, so
    // "Loaded ..." would tell them of rows they do not have.
    if (!sent.unchanged()) {
        // Only the button is brought back; the rows just read are dropped and the state's preview
        // is not touched.
        if (alive) {
            m_importing = false;
            rebuildMethod();
        }
        co_return;
    }
    OpeningBalanceImport &r = *result;
    // The state is filled before the test for a living step, which is how a finished read reaches
    // a step opened later. The counts are stored with the rows so that the notes match the
    // preview.
    if (r.outcome == OpeningBalanceImport::Outcome::Loaded) {
        state->preview = std::move(r.rows);
        state->skipped = r.skipped;
        state->tooManyDecimals = r.tooManyDecimals;
        state->withoutLearner = r.withoutLearner;
        state->previewShown = true;
    }
    if (!alive)
        co_return;
    m_importing = false;
    switch (r.outcome) {
    case OpeningBalanceImport::Outcome::NotCsv:
        AccountingUi::snack(QStringLiteral("Only CSV files can be previewed. Please export your spreadsheet to CSV and try again."),
                            AccountingUi::kOrange);
        break;
    case OpeningBalanceImport::Outcome::Failed:
        // The left-out sentences are added only when they apply: a file that fails with one
        // over-precise balance gets the reader's message, a full stop and "1 row was skipped...".
        AccountingUi::snack(QStringLiteral("Error loading file: ") + r.message +
                                (r.tooManyDecimals == 0 ? QString() : QStringLiteral(". ") + d::decimalsText(r.tooManyDecimals)) +
                                (r.withoutLearner.isEmpty() ? QString() : QStringLiteral(". ") + d::leftOutText(r.withoutLearner)),
                            AccountingUi::kRed);
        break;
    case OpeningBalanceImport::Outcome::Loaded:
        // The count is taken from the state because r.rows has been moved out and no longer holds
        // the rows.
        AccountingUi::snack(QStringLiteral("Loaded ") + QString::number(state->preview.size()) + QStringLiteral(" records from ") + name +
                                (r.withoutLearner.isEmpty() ? QString() : QStringLiteral(". ") + d::leftOutText(r.withoutLearner)),
                            AccountingUi::kGreen);
        break;
    }
    // Runs after m_importing is cleared, whatever the outcome, so the button becomes Choose File
    // again and a loaded preview appears.
    rebuildMethod();
}

// Moves the preview into the controller's list and clears the preview. Without a controller it
// returns before anything is moved, so the rows are not lost.
void Step11OpeningBalances::_importPreviewData() {
    if (!m_c)
        return;
    // The preview's rows move into the entries (a file may hold many thousand).
    Json rows = std::exchange(m_s->preview, Json::array());
    int replaced = 0;
    // addEntries returns how many rows took the place of one already listed. If 2 of 5 rows name
    // listed learners, the list grows by 3 and the message speaks of 2 rows.
    m_c->openingBalanceRows.mutate([&](Json &list) { replaced = OpeningBalanceCsv::addEntries(list, std::move(rows)); });
    m_c->openingBalanceOption.set(QStringLiteral("csv"));
    m_c->markStepEdited(11);
    // The notes describe the preview just used up, so they are reset with it; the file's name
    // stays in the state and on the page.
    m_s->skipped = 0;
    m_s->tooManyDecimals = 0;
    m_s->withoutLearner.clear();
    m_s->previewShown = false;
    rebuildMethod();
    // A learner listed already (the same file imported again, a corrected one) keeps one balance.
    AccountingUi::snack(replaced == 0 ? QStringLiteral("Opening balances imported successfully")
                                      : QStringLiteral("Opening balances imported successfully. %1 replaced the balance "
                                                       "already listed for the same learner number.")
                                            .arg(replaced == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(replaced)),
                        AccountingUi::kGreen);
}

void Step11OpeningBalances::_addManualEntry() {
    // Blanks alone are no learner number: the balance would be imported for no learner.
    if (FormChecks::isBlank(m_learner->text()) || FormChecks::isBlank(m_balance->text())) {
        AccountingUi::snack(QStringLiteral("Please fill in all fields"), AccountingUi::kRed);
        return;
    }
    // The same reader as the field's validator, so Add accepts what the field accepts. An empty
    // balance, which the validator lets through, was already turned away above.
    const auto amount = OpeningBalanceCsv::readTypedAmount(m_balance->text());
    // The reason is shown at the field itself, and the typed text stays for correcting.
    if (!amount) {
        if (m_balanceField)
            m_balanceField->validate();
        return;
    }
    if (!m_c)
        return;
    // Stored as a file's cells are, without the blanks around it: " 1234" would name no learner.
    const QString learner = m_learner->text().trimmed();
    // Uses the keys that BalanceRows and the total read, so a typed entry is listed like an
    // imported one. With no name asked for, the fixed text "Manual Entry" fills the name column.
    Json e = Json::object();
    e["learner_number"] = learner;
    e["learner_name"] = "Manual Entry";
    e["balance"] = amount->toJson();
    int replaced = 0;
    // addEntries takes a list, so the single entry is wrapped in an array. Adding a learner number
    // that is already listed replaces its balance and adds no second row.
    m_c->openingBalanceRows.mutate([&](Json &list) { replaced = OpeningBalanceCsv::addEntries(list, Json::array({e})); });
    m_c->openingBalanceOption.set(QStringLiteral("manual"));
    m_c->markStepEdited(11);
    // Cleared only once the entry is in the list; each early return above leaves the text in
    // place.
    m_learner->clear();
    m_balance->clear();
    AccountingUi::snack(replaced == 0 ? QStringLiteral("Opening balance added")
                                      : QStringLiteral("Opening balance of ") + learner + QStringLiteral(" replaced"),
                        AccountingUi::kGreen);
}

void Step11OpeningBalances::_removeOpeningBalance(int position) {
    // The position comes from a table cell and is checked against the current list, because
    // erasing outside it is undefined behaviour.
    if (!m_c || position < 0 || position >= int(m_c->openingBalanceRows.get().size()))
        return;
    // Deleted from the keyboard (Enter on the row's Delete), the table goes as the entries are
    // shown again: the keyboard stays on the new table, on the Delete of the row taking its place
    // (the one before it for the last row), or goes to the step's add button once none is left.
    const QWidget *focus = window()->focusWidget();
    // Has to be read before the list is changed, because the change signal rebuilds the entries
    // and the focused table is replaced.
    const bool fromKeyboard = focus && focus->objectName() == QLatin1String("balancesTable");
    m_c->openingBalanceRows.mutate([&](Json &list) { list.erase(list.begin() + position); });
    m_c->markStepEdited(11);
    if (!fromKeyboard)
        return;
    const int left = int(m_c->openingBalanceRows.get().size());
    if (auto *table = left > 0 ? findChild<QTableView *>(QStringLiteral("balancesTable")) : nullptr) {
        // A widget just added to a visible layout is otherwise shown only when the event loop next
        // runs, and a hidden one does not receive the keyboard at once.
        table->show();
        table->setFocus(Qt::TabFocusReason);
        // Deleting index 1 of 5 leaves the cell at index 1, now the next entry. Deleting index 4
        // of 5 leaves 4 rows, so the smaller value, 3, picks the new last row.
        table->setCurrentIndex(table->model()->index(std::min(position, left - 1), 4));
        return;
    }
    // At most one of these belongs to the current method's section, and neither exists under
    // "skip". A file button disabled by a running import is passed over, and the focus is then
    // left where it is.
    for (const char *name : {"manualAddButton", "chooseFileButton"})
        if (auto *w = findChild<QWidget *>(QString::fromLatin1(name)); w && w->isEnabled()) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
}

// Shows a message only; no file is written.
void Step11OpeningBalances::_downloadTemplate() {
    AccountingUi::snack(QStringLiteral("Template download will be available after setup"), AccountingUi::kBlue);
}
