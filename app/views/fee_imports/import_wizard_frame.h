#pragma once
// The pieces the two guided import pages share: the page's frame (the four-step indicator over
// the steps, the buttons under them, the app bar), the step boxes, summary cards, the file drop
// zone with the reading of the file chosen, the error panel with its "Import Errors" dialog, and
// the pages' snack bars.
#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "plugins/i_file_picker.h"
#include "utils/money/money.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class KButton;
class ImportStepIndicator;

// The colours of the import pages.
namespace ImportWizard::Colours {
extern const QColor kDark;
extern const QColor kGrey;
extern const QColor kBlue;
extern const QColor kGreen;
extern const QColor kAmber;
extern const QColor kRed;
} // namespace ImportWizard::Colours

namespace ImportWizard {
// Red (0xFFA51A10) for an error, else green (0xFF5CB75C).
void snack(const QString &message, bool isError);
QWidget *summaryCard(const QString &label, const QString &value, char16_t icon, const QColor &color, const QString &objectName);
// Shows a new value on a summary card (nothing changes when it is the same).
void setSummaryValue(QWidget *card, const QString &label, const QString &value);
QLabel *text(const QString &s, int px, const QColor &color = QColor(0x21, 0x21, 0x21), bool bold = false);
// The colour of an icon on a white card: darkened where it would stand out at under 3:1 (the green, the amber).
QColor iconShade(const QColor &color);
QWidget *infoBox(const QString &title, const QStringList &lines);
// "R 6500.00", "R -12.50": two decimals, no thousands separators, the sign after the R.
QString rand(Money amount);
// "2.00 KB" for 2048 bytes.
QString kilobytes(qint64 bytes);
void showErrorLog(const QStringList &log);
// One spreadsheet (csv, xlsx or xls) asked for under the dialog's title; nothing when cancelled or
// when picking failed ("Error selecting file" is shown then, unless `owner` has gone meanwhile).
QCoro::Task<std::optional<PickedFile>> pickSpreadsheet(QString dialogTitle, QPointer<QObject> owner);
// Asks for a spreadsheet and reads it with the page's own readFile(path, size), unless the page
// has gone meanwhile.
template <class Page>
QCoro::Task<> pickAndRead(Page *page, QString dialogTitle) {
    QPointer<Page> alive(page);
    const std::optional<PickedFile> file = co_await pickSpreadsheet(std::move(dialogTitle), page);
    if (alive && file)
        co_await page->readFile(file->path, file->size);
}
// Reads the file at `path` with `read` away from the window's thread. The result comes back behind
// a pointer and is moved out of it: a copy of the future's result would share its lists with the
// future, and the first change to a shared list copies it.
template <class Result>
QFuture<std::shared_ptr<Result>> readAway(Result (*read)(const QString &), const QString &path) {
    return QtConcurrent::run([read, path] { return std::make_shared<Result>(read(path)); });
}

// The page's column: the step indicator over the stack of the steps. The page adds its steps to
// `steps` and its buttons under them, then puts `body` under its app bar with underAppBar(). The
// page is scrolled back to its top whenever another step is shown.
struct Frame {
    QWidget *body = nullptr;
    QVBoxLayout *column = nullptr;
    ImportStepIndicator *indicator = nullptr;
    QStackedWidget *steps = nullptr;
};
Frame frame(const QStringList &stepLabels);
void underAppBar(QWidget *page, QWidget *body, const QString &title);
// A step of the stack: its heading and hint (none when empty) in a rounded box; `body` is the
// column the step adds its widgets to. `headingEnd`, when given, stands at the heading line's end.
QWidget *stepBox(const QString &heading, const QString &hint, QVBoxLayout **body, QWidget *headingEnd = nullptr);
// A button of the row under the steps (Back, Next, Done and the page's own).
KButton *navButton(const QString &label, const QColor &color, char16_t icon, std::function<void()> onTap, const QString &objectName);
// The row under the steps: Back, a stretch and Next. The page adds its own buttons to `row`, then
// ends it with endNavigation().
struct Navigation {
    QHBoxLayout *row = nullptr;
    KButton *back = nullptr;
    KButton *next = nullptr;
};
Navigation navigation(std::function<void()> onBack, const QString &backObjectName, std::function<void()> onNext, const QString &nextObjectName);
// Done (it leaves the page) ends the row, and the row goes under the steps with a stretch below.
KButton *endNavigation(QVBoxLayout *column, QHBoxLayout *row, const QString &doneObjectName);
// `heading` over the first five problems and "... and N more"; empty when there are none.
QString problemList(const QString &heading, const QStringList &problems);
} // namespace ImportWizard

// The keyboard on the buttons that go forward (Next, the page's own, Done) as they turn off or give
// way to one another: left to itself it went on to Back, which the next Space pressed. Between
// before() and after() the page shows its buttons; the keyboard waits on the page meanwhile and
// goes to the first of `forward` that is shown and on (it waits on while none is).
namespace ImportWizard {
struct ForwardKeyboard {
    bool waits = false;
    void before(QWidget *page, const QList<KButton *> &forward);
    void after(QWidget *page, const QList<KButton *> &forward);
};
} // namespace ImportWizard

// Four numbered circles joined by lines; circle n is active from step n on.
class ImportStepIndicator : public QWidget {
public:
    ImportStepIndicator(const QStringList &labels, QWidget *parent = nullptr);
    void setStep(int step); // 1 to 4
private:
    QList<QLabel *> m_circles;
    QList<QLabel *> m_labels;
    QList<QWidget *> m_lines;
};

// The blue-bordered box that opens the file dialog.
class ImportDropZone : public QWidget {
    Q_OBJECT
public:
    ImportDropZone(const QString &prompt, QWidget *parent = nullptr);
    void setFile(const QString &name, qint64 bytes); // empty name: the prompt
    QPushButton *button() const { return m_button; }
signals:
    void pressed();
protected:
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
private:
    void showFile();

    QString m_prompt;
    QString m_name;
    qint64 m_bytes = 0;
    QPushButton *m_button = nullptr;
};

// "Errors" with "View All" over the first five lines of a log and "... and N more errors".
class ImportErrorPanel : public QWidget {
public:
    explicit ImportErrorPanel(const QString &heading, QWidget *parent = nullptr);
    void setLog(const QStringList &log);
    const QStringList &log() const { return m_log; }
private:
    QStringList m_log;
    QWidget *m_lines = nullptr;
    QLabel *m_more = nullptr;
};

// The file a page reads: the drop zone that chooses it, the line under it ("Reading <file>..."
// while it is read, then the reading's error) and which of the page's readings is the latest.
struct ImportFileChooser {
    ImportDropZone *drop = nullptr;
    QLabel *status = nullptr;
    QString name;
    qint64 size = 0;
    bool reading = false;
    int generation = 0;

    // Adds the drop zone and the line under it to a step.
    void build(QVBoxLayout *step, const QString &prompt, const QString &statusObjectName);
    // A reading of the file at `path` begins; what it returns tells afterwards whether it is still the latest.
    int begin(const QString &path, qint64 bytes);
    bool isLatest(int readingNumber) const { return readingNumber == generation; }
    // The reading is over: its error (empty when none) goes under the drop zone, and into a red
    // snack bar when the file could not be used.
    void end(const QString &error, bool ok);
    // Shows the file chosen, and the line under the drop zone when it says something.
    void refresh();
};
