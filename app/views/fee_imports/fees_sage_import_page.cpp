/*
 * Takes a Sage Pastel export through four steps: choose the file and import type, map its columns
 * to fields, match its families against the school's accounts, then save the families one at a
 * time. The page keeps its state in members; a method changes them and calls refresh(), which sets
 * the widgets from them. next() guesses a mapping on the first entry to step 2 and loads the
 * accounts on entering step 3, where the preview is worked out from file, mapping and type.
 * startImport() then sends that preview's families through saveNext(), each reply starting the
 * next save. File reads, account loads and the import each carry a marker (a generation, a run
 * number or the school they were started for), so that late answers are dropped or the work stops.
 */
#include "views/fee_imports/fees_sage_import_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>
#include <qcoro/qcorofuture.h>

#include "controllers/channels/channel_controller.h"
#include "core/async.h"
#include "plugins/plugins.h"
#include "routes/page_registry.h"
#include "services/fees/fees/fees_service.h"
#include "services/fees/fees_exception.h"
#include "utils/http_service.h"
#include "views/fee_imports/import_wizard_frame.h"
#include "views/fee_reports/fee_card_list.h"
#include "widgets/buttons/k_button.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"

namespace fees_sage_import_page_detail {
// Registers the route when the program's static objects are set up, so nothing here has to be
// called for the page to be found. The page is made without a parent, so ownership passes to
// whoever asked for it.
const PageRegistry::Add page(QStringLiteral("/fees_sage_import"), [](const RouteCtx &) { return new FeesSageImportPage(); });

// The wizard's colours by their short names, within this file's helpers only.
using ImportWizard::Colours::kAmber;
using ImportWizard::Colours::kBlue;
using ImportWizard::Colours::kDark;
using ImportWizard::Colours::kGreen;
using ImportWizard::Colours::kGrey;
using ImportWizard::Colours::kRed;

// Makes a two-line card: the name with an Existing or New mark, then the account code. Whether the
// family was matched decides accent, icon and mark together, so the colours and the wording cannot
// disagree.
FeeCard familyCard(const ImportFamily &f) {
    FeeCard c;
    c.accent = f.matched ? kGreen : kAmber;
    FeeCardLine l1;
    l1.left = {f.name.isEmpty() ? QStringLiteral("Unknown Family") : f.name, kDark, 14, true};
    l1.left.icon = f.matched ? MaterialIcons::checkCircle : MaterialIcons::addCircle;
    l1.left.iconColor = ImportWizard::iconShade(f.matched ? kGreen : kAmber);
    l1.right = {f.matched ? QStringLiteral("Existing") : QStringLiteral("New"), f.matched ? kGreen : kAmber, 13, true};
    FeeCardLine l2;
    l2.left = {f.code, kGrey, 12};
    c.lines << l1 << l2;
    return c;
}

// Decides whether an import type has anything to send. For other types startImport() would count a
// total of 0, step 3 may be left with no families found, and step 4 offers Done in place of Start.
bool sendsFamilies(const QString &type) { return type == QLatin1String("accounts") || type == QLatin1String("full"); }

// The family is named by its code when it has no name, so the user can still tell which account to
// look up before trying again.
QString noReplyText(const ImportFamily &f) {
    return GatewayReply::stillRunningText(QStringLiteral("saving ") + (f.name.isEmpty() ? f.code : f.name));
}
} // namespace fees_sage_import_page_detail

// Builds the widgets of all four steps once; afterwards steps are only switched and parts shown,
// hidden or refilled. refresh() uses nearly every widget made here, so it can run only after the
// last of them exists.
FeesSageImportPage::FeesSageImportPage(QWidget *parent) : QWidget(parent) {
    using namespace fees_sage_import_page_detail;
    setObjectName(QStringLiteral("feesSageImportPage"));
    const ImportWizard::Frame frame =
        ImportWizard::frame({QStringLiteral("Upload"), QStringLiteral("Map"), QStringLiteral("Preview"), QStringLiteral("Import")});
    m_indicator = frame.indicator;
    m_steps = frame.steps;
    QVBoxLayout *col = frame.column;

    // Step 1.
    QVBoxLayout *s1 = nullptr;
    // stepBox() hands back the layout for the step's contents through its last argument. The boxes
    // must be added in step order, since refresh() picks the page by m_step - 1.
    m_steps->addWidget(ImportWizard::stepBox(QStringLiteral("Step 1: Upload File"), QStringLiteral("Select a CSV or Excel file exported from Sage Pastel"), &s1));
    m_chooser.build(s1, QStringLiteral("Click to select file"), QStringLiteral("sageImportFileError"));
    connect(m_chooser.drop, &ImportDropZone::pressed, this, [this] { fireAndForget(pickFile(), QStringLiteral("Sage Pastel Import")); });
    s1->addWidget(ImportWizard::text(QStringLiteral("Import Type"), 14, kDark, true));
    m_typeBox = new QComboBox();
    m_typeBox->setObjectName(QStringLiteral("sageImportType"));
    m_typeBox->setAccessibleName(QStringLiteral("Import Type"));
    for (const auto &[key, label] : AccountImport::importTypes())
        m_typeBox->addItem(label, key);
    // The box is set by the stored key and not by the label, so labels can change without touching
    // m_type.
    m_typeBox->setCurrentIndex(m_typeBox->findData(m_type));
    // activated comes only from a choice by the user. refresh() also sets this box's index, and
    // with currentIndexChanged that could call setImportType() and so refresh() again.
    connect(m_typeBox, &QComboBox::activated, this, [this](int i) { setImportType(m_typeBox->itemData(i).toString()); });
    s1->addWidget(m_typeBox);
    s1->addWidget(ImportWizard::infoBox(QStringLiteral("Supported Formats"), {QStringLiteral("• CSV files (.csv)"), QStringLiteral("• Excel files (.xlsx, .xls)"),
                                                                             QStringLiteral("• File must have headers in the first row")}));

    // Step 2.
    QVBoxLayout *s2 = nullptr;
    m_steps->addWidget(ImportWizard::stepBox(QStringLiteral("Step 2: Map Columns"), QStringLiteral("Map the columns from your file to Quorvale fields"), &s2));
    // A lasting container whose rows rebuildMapping() throws away and makes again; the layout
    // itself stays, so the rows keep their place above the preview table.
    m_mappingRows = new QWidget();
    new QVBoxLayout(m_mappingRows);
    m_mappingRows->layout()->setContentsMargins(0, 0, 0, 0);
    s2->addWidget(m_mappingRows);
    m_noColumns = ImportWizard::text(QStringLiteral("No columns detected. Please go back and select a file."), 14, kRed);
    s2->addWidget(m_noColumns);
    m_previewHeading = ImportWizard::text(QStringLiteral("Preview (First 5 Rows)"), 16, kDark, true);
    s2->addWidget(m_previewHeading);
    m_previewTable = new QTableWidget();
    m_previewTable->setObjectName(QStringLiteral("sagePreviewTable"));
    m_previewTable->setAccessibleName(QStringLiteral("Preview of the first five rows"));
    m_previewTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_previewTable->verticalHeader()->hide();
    m_previewTable->setMaximumHeight(220);
    m_previewTable->setTabKeyNavigation(false); // the arrows move over the cells; Tab goes on to the next control
    s2->addWidget(m_previewTable);

    // Step 3.
    QVBoxLayout *s3 = nullptr;
    m_steps->addWidget(ImportWizard::stepBox(QStringLiteral("Step 3: Preview & Match"), QStringLiteral("Review the families and records to be imported"), &s3));
    m_familiesState = ImportWizard::text(QString(), 14, kGrey);
    m_familiesState->setObjectName(QStringLiteral("sageFamiliesState"));
    s3->addWidget(m_familiesState);
    // The family accounts could not be read: read them again from here, not by going back a step.
    m_familiesRetry = new QPushButton(QStringLiteral("Retry"));
    m_familiesRetry->setObjectName(QStringLiteral("sageFamiliesRetry"));
    m_familiesRetry->setAccessibleName(QStringLiteral("Retry loading the family accounts"));
    // Checked again at the click: a load already under way is not doubled, and a press that
    // arrives after leaving step 3 does nothing.
    connect(m_familiesRetry, &QPushButton::clicked, this, [this] {
        if (m_step == 3 && !m_loadingFamilies)
            loadFamilies();
    });
    s3->addWidget(m_familiesRetry, 0, Qt::AlignLeft);
    // refresh() empties and refills this container, so nothing should keep a pointer to a card
    // inside it.
    m_previewCards = new QWidget();
    new QVBoxLayout(m_previewCards);
    m_previewCards->layout()->setContentsMargins(0, 0, 0, 0);
    s3->addWidget(m_previewCards);
    m_warning = new QWidget();
    m_warning->setObjectName(QStringLiteral("sageWarning"));
    // Lets a plain QWidget paint the style sheet's border and background. The #sageWarning
    // selector keeps that border off the labels inside, so the object name and the selector must
    // change together.
    m_warning->setAttribute(Qt::WA_StyledBackground);
    m_warning->setStyleSheet(QStringLiteral("#sageWarning { background: rgba(238,173,77,26); border: 1px solid #EEAD4D; border-radius: 8px; }"));
    auto *wl = new QHBoxLayout(m_warning);
    wl->addWidget(MaterialIcons::label(MaterialIcons::warning, 22, kAmber), 0, Qt::AlignTop);
    auto *wc = new QVBoxLayout();
    wc->addWidget(ImportWizard::text(QStringLiteral("Warning: Unmatched Records"), 14, QColor(0xB2, 0x6A, 0x00), true));
    m_warningText = ImportWizard::text(QString(), 13, kGrey);
    wc->addWidget(m_warningText);
    wl->addLayout(wc, 1);
    s3->addWidget(m_warning);
    s3->addWidget(ImportWizard::text(QStringLiteral("Families to Process"), 16, kDark, true));
    m_familyList = new FeeCardList();
    m_familyList->setObjectName(QStringLiteral("sageFamilies"));
    m_familyList->setAccessibleName(QStringLiteral("Families to Process"));
    m_familyList->setMaximumListHeight(300);
    s3->addWidget(m_familyList);
    m_more = ImportWizard::text(QString(), 13, kGrey);
    s3->addWidget(m_more);
    m_noFamilies = ImportWizard::text(QStringLiteral("No families detected. Please check your column mapping."), 14, kRed);
    s3->addWidget(m_noFamilies);
    m_problems = ImportWizard::text(QString(), 13, QColor(0xB2, 0x6A, 0x00));
    m_problems->setObjectName(QStringLiteral("sageProblems"));
    s3->addWidget(m_problems);

    // Step 4.
    QVBoxLayout *s4 = nullptr;
    m_steps->addWidget(ImportWizard::stepBox(QStringLiteral("Step 4: Import Progress"), QString(), &s4));
    m_status = ImportWizard::text(QString(), 14, kGrey);
    m_status->setObjectName(QStringLiteral("sageStatus"));
    s4->addWidget(m_status);
    m_progress = new QProgressBar();
    m_progress->setObjectName(QStringLiteral("sageProgress"));
    m_progress->setAccessibleName(QStringLiteral("Import progress"));
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(10);
    m_progress->setStyleSheet(QStringLiteral("QProgressBar { background: #F2F2F2; border: none; border-radius: 5px; }"
                                             "QProgressBar::chunk { background: #3279B6; border-radius: 5px; }"));
    s4->addWidget(m_progress);
    m_progressText = ImportWizard::text(QString(), 13, kGrey);
    m_progressText->setObjectName(QStringLiteral("sageProgressText"));
    s4->addWidget(m_progressText);
    m_resultCards = new QWidget();
    new QHBoxLayout(m_resultCards);
    s4->addWidget(m_resultCards);
    m_errors = new ImportErrorPanel(QStringLiteral("Errors"));
    s4->addWidget(m_errors);
    m_successBox = new QWidget();
    m_successBox->setObjectName(QStringLiteral("sageSuccess"));
    m_successBox->setAttribute(Qt::WA_StyledBackground);
    m_successBox->setStyleSheet(QStringLiteral("#sageSuccess { background: rgba(92,183,92,26); border: 1px solid #5CB75C; border-radius: 8px; }"));
    auto *sb = new QVBoxLayout(m_successBox);
    sb->addWidget(MaterialIcons::label(MaterialIcons::checkCircle, 48, kGreen), 0, Qt::AlignHCenter);
    auto *st = ImportWizard::text(QStringLiteral("Import Completed Successfully!"), 16, kGreen, true);
    st->setAlignment(Qt::AlignHCenter);
    sb->addWidget(st);
    auto *sl = ImportWizard::text(QStringLiteral("All records have been imported successfully."), 13, kGrey);
    // refresh() finds this label by its object name and uses the result without a null check, so a
    // renamed label would crash the page there.
    sl->setObjectName(QStringLiteral("sageSuccessLine"));
    sl->setAlignment(Qt::AlignHCenter);
    sb->addWidget(sl);
    s4->addWidget(m_successBox);
    m_notRecorded = ImportWizard::text(QString(), 14, QColor(0xB2, 0x6A, 0x00), true);
    m_notRecorded->setObjectName(QStringLiteral("sageNotRecorded"));
    s4->addWidget(m_notRecorded);

    // Navigation.
    const ImportWizard::Navigation nav =
        ImportWizard::navigation([this] { back(); }, QStringLiteral("sageImportBack"), [this] { next(); }, QStringLiteral("sageImportNext"));
    m_back = nav.back;
    m_next = nav.next;
    m_start = ImportWizard::navButton(QStringLiteral("Start Import"), kGreen, MaterialIcons::byName(QStringLiteral("play_arrow")), [this] { startImport(); },
                                      QStringLiteral("sageImportStart"));
    nav.row->addWidget(m_start);
    m_done = ImportWizard::endNavigation(col, nav.row, QStringLiteral("sageImportDone"));
    ImportWizard::underAppBar(this, frame.body, QStringLiteral("Sage Pastel Import"));
    // Another school entered once its family accounts were read (or while they were): the file's
    // families were matched to the last school's, so they are read again at step 3. A pass under
    // way or done stays as it was, for the school it was made at.
    ChannelController::onSchoolEntered(this, [this] {
        // Before step 3 nothing has been matched that needs redoing, as entering step 3 loads the
        // accounts anyway.
        if (m_step < 3 || m_importing || m_passDone)
            return;
        // From step 4 the user is brought back, because the families waiting to be sent there were
        // matched at the school just left. If a load is still running, the new one's higher run
        // number makes its answer count for nothing.
        m_step = 3;
        loadFamilies();
        refresh();
    });
    refresh();
}

// The one rule for going forward: refresh() disables Next by it and next() asks it again. Step 4
// answers false, which also keeps m_step within the four pages.
bool FeesSageImportPage::canProceed() const {
    if (m_chooser.reading || m_loadingFamilies || m_importing)
        return false;
    switch (m_step) {
    // A file that was read but has no columns is held back here, since step 2 would have nothing
    // to map.
    case 1: return !m_chooser.name.isEmpty() && m_file.ok() && !m_file.columns.isEmpty();
    case 2: return !m_mapping.isEmpty();
    // An empty family list stops the types that send families. The other types may go on, because
    // step 4 then only tells the user that nothing is sent.
    case 3: return m_familiesLoaded && (!m_preview.families.isEmpty() || !fees_sage_import_page_detail::sendsFamilies(m_type));
    default: return false;
    }
}

void FeesSageImportPage::next() {
    if (!canProceed())
        return;
    // Raised first, so the branches below prepare the step being entered, not the one being left.
    ++m_step;
    if (m_step == 2) {
        // A first mapping by the headings when the file is taken afresh; coming back from step 1
        // (to change the import type) keeps the mapping the user edited, which decides the fields sent.
        if (!m_mappingGuessed) {
            m_mapping = AccountImport::guessMapping(m_file.columns);
            m_mappingGuessed = true;
        }
        // Rebuilt on each entry from step 1, even when the mapping is kept, because the columns
        // may belong to another file by now.
        rebuildMapping();
    } else if (m_step == 3) {
        // Loaded anew each time step 3 is entered. The preview is made only when the accounts
        // arrive, so this is also what brings a changed mapping or import type into it.
        loadFamilies();
    }
    refresh();
}

// Refused during an import, so the mapping and preview cannot be replaced while saveNext() is
// walking through the families. A load of the accounts is not cancelled by going back; Next stays
// disabled until it ends.
void FeesSageImportPage::back() {
    if (m_step <= 1 || m_importing)
        return;
    --m_step;
    refresh();
}

QCoro::Task<> FeesSageImportPage::pickFile() { return ImportWizard::pickAndRead(this, QStringLiteral("Select Sage Pastel export")); }

QCoro::Task<> FeesSageImportPage::readFile(QString path, qint64 size) {
    // The page may be closed while the file is read. After the co_await no member may be touched
    // until this pointer has been checked.
    QPointer<FeesSageImportPage> alive(this);
    // Numbers this read. If a second file is chosen while the first is still being read, the first
    // result no longer has the latest number and is dropped, whichever finishes first.
    const int generation = m_chooser.begin(path, size);
    refresh();
    const std::shared_ptr<AccountImportFile> f = co_await ImportWizard::readAway(&AccountImport::readFile, path);
    if (!alive || !m_chooser.isLatest(generation))
        co_return;
    m_file = std::move(*f);
    // The mapping is keyed by column position, so one made for the last file would point at
    // unrelated columns in this one. Clearing the flag as well makes next() guess again.
    m_mapping.clear();
    m_mappingGuessed = false;
    // Another file has not been imported: the last pass's counts and "Import completed!" were
    // its file's, and Start is offered for this one (its families are read again at step 3).
    if (!m_importing) {
        m_passDone = false;
        // m_processed must go back to 0 together with the counts: refresh() shows the progress bar
        // and result cards whenever it is above 0.
        m_processed = m_total = m_succeeded = m_failed = 0;
        m_log.clear();
        m_stopped.clear();
    }
    // Called once m_file is in place, with its error text and whether it could be used. The
    // refresh() that follows then works out Next from the new file.
    m_chooser.end(m_file.error, m_file.ok());
    refresh();
}

// The preview is left as it was; it takes up the new type when step 3 is next entered. The mapping
// is kept too.
void FeesSageImportPage::setImportType(const QString &type) {
    m_type = type;
    refresh();
}

// Unmapped columns are removed, not stored as "no field", so that an empty m_mapping means nothing
// is mapped, which is what canProceed() tests at step 2. The rows are not rebuilt from here, as
// that would destroy the combo box whose signal is still being handled.
void FeesSageImportPage::setMapping(int column, const QString &field) {
    if (field.isEmpty() || field == AccountImport::noField())
        m_mapping.remove(column);
    else
        m_mapping.insert(column, field);
    refresh();
}

void FeesSageImportPage::rebuildMapping() {
    using namespace fees_sage_import_page_detail;
    LayoutReset::clear(m_mappingRows->layout());
    // These pointers lead to boxes inside the rows just cleared, so the list has to be emptied
    // along with them.
    m_mappingBoxes.clear();
    for (int c = 0; c < m_file.columns.size(); ++c) {
        auto *row = new QWidget();
        row->setObjectName(QStringLiteral("sageMappingRow"));
        row->setAttribute(Qt::WA_StyledBackground);
        row->setStyleSheet(QStringLiteral("#sageMappingRow { border: 1px solid #E0E0E0; border-radius: 8px; }"));
        auto *h = new QHBoxLayout(row);
        auto *left = new QVBoxLayout();
        left->addWidget(ImportWizard::text(QStringLiteral("Sage Column"), 12, kGrey));
        left->addWidget(ImportWizard::text(m_file.columns.at(c), 14, kDark, true));
        h->addLayout(left, 1);
        h->addWidget(MaterialIcons::label(MaterialIcons::byName(QStringLiteral("arrow_forward")), 20, kGrey));
        auto *right = new QVBoxLayout();
        right->addWidget(ImportWizard::text(QStringLiteral("Quorvale Field"), 12, kGrey));
        auto *box = new QComboBox();
        box->setAccessibleName(QStringLiteral("Quorvale field for ") + m_file.columns.at(c));
        box->addItem(AccountImport::noField(), AccountImport::noField());
        for (const AccountImportField &f : AccountImport::fields())
            box->addItem(f.label, f.key);
        // A column without a mapping selects the first entry, "no field". A key that is not among
        // the fields gives -1 and falls back to that same entry.
        const int at = box->findData(m_mapping.value(c, AccountImport::noField()));
        box->setCurrentIndex(at < 0 ? 0 : at);
        // The column number is captured by value: the loop's c has moved on and is gone by the
        // time the user picks a field.
        connect(box, &QComboBox::activated, this, [this, box, c](int i) { setMapping(c, box->itemData(i).toString()); });
        right->addWidget(box);
        h->addLayout(right, 1);
        m_mappingBoxes << box;
        m_mappingRows->layout()->addWidget(row);
    }
    // New boxes join the end of the tab order, behind the table built in the constructor. They are
    // moved ahead of it so that Tab follows the order on screen.
    LayoutReset::tabBefore(QList<QWidget *>(m_mappingBoxes.begin(), m_mappingBoxes.end()), m_previewTable);
    // The preview table: every column, the first five rows.
    m_previewTable->clear();
    m_previewTable->setColumnCount(int(m_file.columns.size()));
    m_previewTable->setHorizontalHeaderLabels(m_file.columns);
    for (int c = 0; c < m_file.columns.size(); ++c) {
        // Never null here: setHorizontalHeaderLabels() has just made an item for each of these
        // columns.
        QTableWidgetItem *heading = m_previewTable->horizontalHeaderItem(c);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
    }
    // A file with 3 rows shows 3, one with 200 shows 5.
    const int rows = int(std::min<qsizetype>(5, m_file.rows.size()));
    m_previewTable->setRowCount(rows);
    // value(c) gives an empty cell where a row is shorter than the header, while at(c) would run
    // past its end.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < m_file.columns.size(); ++c)
            m_previewTable->setItem(r, c, new QTableWidgetItem(m_file.rows.at(r).value(c)));
}

// Asks for the school's accounts and, when they come, matches the file's families against them.
// The loading flag is set and the old error cleared before the first refresh(), so Retry
// disappears and Next is disabled while the request runs.
void FeesSageImportPage::loadFamilies() {
    m_loadingFamilies = true;
    m_familiesLoaded = false;
    m_familiesError.clear();
    refresh();
    // Each load has its own number, and only the newest may write to the page. With loads 4 and 5
    // both open, the answer to 4 finds m_familiesRun at 5 and is ignored.
    const quint64 run = ++m_familiesRun;
    // Noted before the request goes out, to record the school it is asked at. startImport() checks
    // the same mark before anything is sent.
    m_familiesFor = SentFor::now();
    QPointer<FeesSageImportPage> self(this);
    // Whether an answer is this page's newest and still the school's it was asked at: the family
    // accounts of a school left would be matched, and their ids sent, at the school chosen since.
    // Such an answer reads as not loaded, with Retry; the school entered is read on its own.
    const auto current = [self, run] {
        // An overtaken answer leaves the state alone, as the newer load owns the loading flag and
        // the error text.
        if (!self || self->m_familiesRun != run)
            return false;
        // This test does more than answer: it ends the loading state and shows the error itself,
        // so the callbacks only have to return on false.
        if (!self->m_familiesFor.stillHere()) {
            self->m_loadingFamilies = false;
            self->m_familiesError = QStringLiteral("The school's family accounts could not be loaded, so families cannot be matched.");
            self->m_preview = AccountImportPreview();
            self->refresh();
            return false;
        }
        return true;
    };
    fees::FeesService svc;
    svc.setContext(this);
    svc.getFamilyAccounts(
        [self, current](const fees::FeesService::Failure &e) {
            if (!current())
                return;
            self->m_loadingFamilies = false;
            // The reason in the sentence, without the failure's own "Error: " lead; one the
            // gateway has shown already is not said a second time.
            const QString lead = QStringLiteral("The school's family accounts could not be loaded, so families cannot be matched");
            // With a reason of "timed out" the sentence ends "cannot be matched: timed out"; with
            // no reason, or one already shown, it ends in a full stop after "matched".
            const QString why = FeesException::withoutLead(e.text);
            self->m_familiesError = e.refusalShown || why.isEmpty() ? lead + QLatin1Char('.') : lead + QStringLiteral(": ") + why;
            // Emptied so that the families of an earlier load are neither listed nor left for step
            // 4.
            self->m_preview = AccountImportPreview();
            self->refresh();
        },
        [self, current](const Json &families) {
            if (!current())
                return;
            self->m_loadingFamilies = false;
            self->m_existing = families;
            self->m_familiesLoaded = true;
            // Uses the file, mapping and type as they are when the answer arrives, not as they
            // were at the request. It must come before refresh(), which draws from the preview and
            // asks canProceed() about it.
            self->m_preview = AccountImport::preview(self->m_file, self->m_mapping, self->m_type, self->m_existing);
            self->refresh();
        });
}

void FeesSageImportPage::startImport() {
    using namespace fees_sage_import_page_detail;
    // Also true after a finished or stopped pass, so the same families cannot be sent twice.
    // m_passDone is lifted again when another file is read.
    if (m_importing || m_passDone || m_step != 4)
        return; // one press
    if (!m_familiesFor.stillHere())
        return; // matched against another school's families: read again once that school is entered
    m_importing = true;
    m_processed = 0;
    m_succeeded = 0;
    m_failed = 0;
    m_log.clear();
    m_stopped.clear();
    // With a total of 0, saveNext() would finish the pass at once without sending anything.
    m_total = sendsFamilies(m_type) ? int(m_preview.families.size()) : 0;
    // Taken once for the whole pass, so each later family is compared with the school and user the
    // pass began with.
    m_importFor = SentFor::now();
    refresh();
    saveNext();
}

// Sends one family and returns; its reply calls this again, so no two saves are open at once.
// m_processed is both the count done and the index of the next family: with 3 families it sends 0,
// 1 and 2, and ends the pass when it reaches 3.
void FeesSageImportPage::saveNext() {
    if (!m_importing)
        return;
    if (m_processed >= m_total) {
        finishPass(QString());
        return;
    }
    // Each family goes to the school selected when it is sent: after a sign-out or a move to
    // another school the rest would land in the wrong school (or come from the wrong user).
    // Nothing more is sent, and nothing is said at the school chosen since.
    if (!m_importFor.stillHere()) {
        // Set by hand instead of through finishPass(), which would show a message at the school
        // now open.
        m_importing = false;
        m_passDone = true;
        m_stopped = QStringLiteral("the school or the user signed in changed, so the remaining families were not sent.");
        refresh();
        return;
    }
    // A copy for the error callback, which still needs the name and row number when the reply
    // comes.
    const ImportFamily family = m_preview.families[m_processed];
    Json map = AccountImport::saveMap(family);
    QPointer<FeesSageImportPage> self(this);
    fees::FeesService svc;
    svc.setContext(this); // a closed page sends nothing more
    svc.saveFamilyAccount(
        std::move(map),
        [self, family](const QString &error) {
            if (!self)
                return;
            // Being offline is told by the wording of the error. This family counts as failed and
            // the pass stops, since the rest would meet the same error.
            if (error.contains(QLatin1String("requires an internet connection"))) {
                self->m_log << QStringLiteral("Row %1: %2 - %3").arg(family.firstRow).arg(family.name, error);
                ++self->m_failed;
                ++self->m_processed;
                self->finishPass(error);
                return;
            }
            // No reply in time: the family may have been saved, so it is no error (nor in the
            // error log), and the pass stops rather than send more to a backend that did not answer.
            if (error.startsWith(QLatin1String("No reply came in time"))) {
                // Counted as processed but neither as a success nor as a failure. If the third of
                // 5 families gets no reply after two good saves, the page shows 3 / 5 processed, 2
                // successes and 0 errors.
                ++self->m_processed;
                self->finishPass(fees_sage_import_page_detail::noReplyText(family));
                return;
            }
            // Any other error concerns this family alone: it is logged with its row and the pass
            // goes on. The counts must be raised before saveNext(), or the same family would be
            // sent again.
            ++self->m_failed;
            ++self->m_processed;
            self->m_log << QStringLiteral("Row %1: %2 - %3").arg(family.firstRow).arg(family.name.isEmpty() ? family.code : family.name, error);
            self->refresh();
            self->saveNext();
        },
        [self](const Json &) {
            if (!self)
                return;
            ++self->m_succeeded;
            ++self->m_processed;
            self->refresh();
            self->saveNext();
        });
}

// Ends a pass that ran through or was stopped by an error; an empty reason means it reached the
// end. The flags are set before refresh(), which chooses the status line and buttons by them.
void FeesSageImportPage::finishPass(const QString &stoppedBecause) {
    m_importing = false;
    m_passDone = true;
    m_stopped = stoppedBecause;
    refresh();
    // A stop is reported ahead of any failures, and a pass with a total of 0 shows no message at
    // all.
    if (!stoppedBecause.isEmpty())
        ImportWizard::snack(QStringLiteral("Import stopped after %1 of %2 families: ").arg(m_processed).arg(m_total) + stoppedBecause, true);
    else if (m_failed > 0)
        ImportWizard::snack(QStringLiteral("Import completed with %1 error(s)").arg(m_failed), true);
    else if (m_total > 0)
        ImportWizard::snack(QStringLiteral("Import completed successfully!"), false);
}

// Sets the widgets of all steps from the members, whichever step is showing. It changes none of
// the wizard's own state, so it may be called after any change and more than once; a new flag that
// affects the screen needs its effect added here.
void FeesSageImportPage::refresh() {
    using namespace fees_sage_import_page_detail;
    m_indicator->setStep(m_step);
    m_steps->setCurrentIndex(m_step - 1);
    m_chooser.refresh();
    m_typeBox->setCurrentIndex(m_typeBox->findData(m_type));

    // Step 2.
    m_noColumns->setVisible(m_file.columns.isEmpty());
    m_previewHeading->setVisible(!m_file.rows.isEmpty() && !m_file.columns.isEmpty());
    m_previewTable->setVisible(m_previewHeading->isVisibleTo(this) || (!m_file.rows.isEmpty() && !m_file.columns.isEmpty()));

    // Step 3.
    const AccountImportPreview &p = m_preview;
    m_familiesState->setText(m_loadingFamilies ? QStringLiteral("Loading the school's family accounts...") : m_familiesError);
    m_familiesState->setVisible(m_loadingFamilies || !m_familiesError.isEmpty());
    m_familiesRetry->setVisible(!m_loadingFamilies && !m_familiesError.isEmpty());
    // Emptied before the ready test, so the figures of an earlier match are gone while the
    // accounts are loading or after a failed load.
    LayoutReset::clear(m_previewCards->layout());
    const bool ready = m_familiesLoaded && !m_loadingFamilies;
    if (ready) {
        auto *row = new QHBoxLayout();
        row->addWidget(ImportWizard::summaryCard(QStringLiteral("Families"), QString::number(p.families.size()),
                                                 MaterialIcons::byName(QStringLiteral("family_restroom")), kBlue, QStringLiteral("sageFamiliesCard")));
        row->addWidget(ImportWizard::summaryCard(QStringLiteral("Matched"), QString::number(p.matched), MaterialIcons::checkCircle, kGreen,
                                                 QStringLiteral("sageMatchedCard")));
        row->addWidget(ImportWizard::summaryCard(QStringLiteral("Unmatched"), QString::number(p.unmatched), MaterialIcons::warning, kAmber,
                                                 QStringLiteral("sageUnmatchedCard")));
        static_cast<QVBoxLayout *>(m_previewCards->layout())->addLayout(row);
        // A total that is not above zero gets no card, and the row is not made at all when neither
        // is.
        if (p.invoiceTotal > Money() || p.paymentTotal > Money()) {
            auto *totals = new QHBoxLayout();
            if (p.invoiceTotal > Money())
                totals->addWidget(ImportWizard::summaryCard(QStringLiteral("Total Invoices"), ImportWizard::rand(p.invoiceTotal),
                                                            MaterialIcons::byName(QStringLiteral("receipt")), kRed, QStringLiteral("sageInvoiceTotal")));
            if (p.paymentTotal > Money())
                totals->addWidget(ImportWizard::summaryCard(QStringLiteral("Total Payments"), ImportWizard::rand(p.paymentTotal),
                                                            MaterialIcons::byName(QStringLiteral("payment")), kGreen, QStringLiteral("sagePaymentTotal")));
            static_cast<QVBoxLayout *>(m_previewCards->layout())->addLayout(totals);
        }
    }
    m_warning->setVisible(ready && p.unmatched > 0);
    m_warningText->setText(QString::number(p.unmatched) +
                           QStringLiteral(" record(s) could not be matched to existing learners. New family accounts will be created for these records."));
    QList<FeeCard> cards;
    // Only the first ten families get a card; the line below counts the rest, so 23 families give
    // "... and 13 more". The limit here and the two tests of 10 below must stay the same.
    for (int i = 0; i < p.families.size() && i < 10; ++i)
        cards << familyCard(p.families[i]);
    m_familyList->setCards(cards);
    m_familyList->setVisible(ready && !p.families.isEmpty());
    m_more->setText(p.families.size() > 10 ? QStringLiteral("... and %1 more").arg(p.families.size() - 10) : QString());
    m_more->setVisible(ready && p.families.size() > 10);
    m_noFamilies->setVisible(ready && p.families.isEmpty());
    const QString problems = ImportWizard::problemList(
        QStringLiteral("%1 row(s) could not be read fully and are left out where they are unreadable:\n").arg(p.problems.size()), p.problems);
    m_problems->setText(problems);
    m_problems->setVisible(ready && !problems.isEmpty());

    // Step 4.
    const bool families = sendsFamilies(m_type);
    const bool finished = m_passDone && !m_importing;
    // The order of these tests matters. A pass stopped at its very last family has processed as
    // many as the total, so the stop has to be looked at before "Import completed!".
    QString status;
    if (m_importing)
        status = QStringLiteral("Importing data from Sage Pastel...");
    else if (!m_stopped.isEmpty())
        status = QStringLiteral("Import stopped: ") + m_stopped;
    else if (finished && m_processed == m_total && m_total > 0)
        status = QStringLiteral("Import completed!");
    else if (!families)
        status = QStringLiteral("Nothing to send for this import type.");
    else
        status = QStringLiteral("Ready to start import");
    m_status->setText(status);
    const bool showProgress = m_importing || m_processed > 0;
    m_progress->setVisible(showProgress);
    // At least 1, because a QProgressBar whose minimum and maximum are both 0 shows the moving
    // busy bar instead of an empty one.
    m_progress->setMaximum(std::max(1, m_total));
    m_progress->setValue(m_total < 1 ? 0 : m_processed);
    m_progressText->setText(QStringLiteral("%1 / %2 records processed").arg(m_processed).arg(m_total));
    m_progressText->setVisible(showProgress);
    LayoutReset::clear(m_resultCards->layout());
    if (m_processed > 0) {
        m_resultCards->layout()->addWidget(ImportWizard::summaryCard(QStringLiteral("Success"), QString::number(m_succeeded), MaterialIcons::checkCircle,
                                                                     kGreen, QStringLiteral("sageSuccessCard")));
        m_resultCards->layout()->addWidget(ImportWizard::summaryCard(QStringLiteral("Errors"), QString::number(m_failed), MaterialIcons::errorOutline,
                                                                     kRed, QStringLiteral("sageErrorsCard")));
    }
    m_resultCards->setVisible(m_processed > 0);
    m_errors->setLog(m_log);
    // Needs a full pass with no failure and no stop. The last condition matters when the final
    // family got no reply: every family is then processed and none has failed, yet one save is in
    // doubt.
    m_successBox->setVisible(finished && m_total > 0 && m_processed == m_total && m_failed == 0 && m_stopped.isEmpty());
    // Built from the preview's row counts, not from the pass, so the user reads it before pressing
    // Start as well. Both kinds of row are joined into one sentence: "The 12 invoice row(s) (...)
    // and 3 payment row(s) (...) in the file were not recorded".
    QStringList notRecorded;
    if (p.invoiceRows > 0)
        notRecorded << QStringLiteral("%1 invoice row(s) (%2)").arg(p.invoiceRows).arg(ImportWizard::rand(p.invoiceTotal));
    if (p.paymentRows > 0)
        notRecorded << QStringLiteral("%1 payment row(s) (%2)").arg(p.paymentRows).arg(ImportWizard::rand(p.paymentTotal));
    // Not "all records" when the file's invoice or payment rows were left unrecorded.
    m_successBox->findChild<QLabel *>(QStringLiteral("sageSuccessLine"))
        ->setText(notRecorded.isEmpty() ? QStringLiteral("All records have been imported successfully.")
                                        : QStringLiteral("All family accounts have been saved."));
    m_notRecorded->setText(notRecorded.isEmpty() ? QString()
                                                 : QStringLiteral("The ") + notRecorded.join(QStringLiteral(" and ")) +
                                                       QStringLiteral(" in the file were not recorded: record them in the fees pages or your accounting package."));
    m_notRecorded->setVisible(!notRecorded.isEmpty());

    // This call and after() below enclose the showing, hiding and disabling of the three forward
    // buttons. Changes to those buttons belong between the two.
    m_forwardKeyboard.before(this, {m_next, m_start, m_done});
    m_back->setVisible(m_step > 1 && !m_importing);
    m_next->setVisible(m_step < 4);
    m_next->setDisabledState(!canProceed());
    // Hidden once a pass is done, even a stopped one, in step with the check in startImport().
    m_start->setVisible(m_step == 4 && families && !m_importing && !m_passDone);
    m_start->setDisabledState(m_importing || m_passDone || m_preview.families.isEmpty());
    // Types that send nothing never have a pass to finish, so Done is offered to them as soon as
    // step 4 opens; otherwise the step would show neither Start nor Done.
    m_done->setVisible(m_step == 4 && (finished || !families));
    m_forwardKeyboard.after(this, {m_next, m_start, m_done});
}
