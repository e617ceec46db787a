#pragma once
// Shared pieces of the assessment screens: the status styles, the marking-progress figures and
// texts, and small drawing helpers (cards, chips, progress bars, headings).
#include <QColor>
#include <QString>
#include <functional>

#include "models/assessments/assessment.h"

class QLabel;
class QProgressBar;
class QWidget;

namespace AssessmentUi {
// Another school chosen while `page` is open: `reread` reads that school's assessments when its
// role there may open `route` (the last school's went as the school changed); for a role that
// may not, nothing of the new school is read onto the page.
void followSchool(QWidget *page, const QString &route, std::function<void()> reread);
// The user is an administrator of the selected school: roleId may list several roles ("2,1"), and
// an administrator among them is one.
bool isAdmin();
inline const QColor kBlue{0x32, 0x79, 0xB6};
inline const QColor kGreen{0x5C, 0xB7, 0x5C};
inline const QColor kAmber{0xEE, 0xAD, 0x4D};
inline const QColor kOrange{0xFF, 0x98, 0x00};
inline const QColor kGrey{0x9E, 0x9E, 0x9E};
inline const QColor kPurple{0x6C, 0x4B, 0xD0};
inline const QColor kDarkPurple{0x3F, 0x2A, 0x8A};
inline const QColor kLavender{0xEA, 0xE3, 0xFB};

namespace Icon {
inline constexpr char16_t edit = 0xe3c9;
inline constexpr char16_t publish = 0xe255;
inline constexpr char16_t checkCircle = 0xe86c;
inline constexpr char16_t archive = 0xe149;
inline constexpr char16_t help = 0xe887;
inline constexpr char16_t assignment = 0xe85d;
inline constexpr char16_t add = 0xe145;
inline constexpr char16_t refresh = 0xe5d5;
inline constexpr char16_t filter = 0xe152;
inline constexpr char16_t list = 0xe896;
inline constexpr char16_t qrScanner = 0xf206;
inline constexpr char16_t cloud = 0xe2bd;
inline constexpr char16_t cloudUpload = 0xe2c3;
inline constexpr char16_t pending = 0xef64;
inline constexpr char16_t people = 0xe7fb;
inline constexpr char16_t person = 0xe7fd;
inline constexpr char16_t sections = 0xe8ee;
inline constexpr char16_t score = 0xe269;
inline constexpr char16_t sparkle = 0xe65f;
inline constexpr char16_t pause = 0xe034;
inline constexpr char16_t play = 0xe037;
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t uploadFile = 0xe9fc;
inline constexpr char16_t drafts = 0xe151;
} // namespace Icon

struct StatusStyle {
    char16_t icon;
    QColor color;
};
// The status of an assessment: the dashboard draws "archived" amber, the list orange.
enum class Page { Dashboard, List };
StatusStyle assessmentStatus(const QString &status, Page page);
// A learner's script status.
StatusStyle learnerStatus(const QString &status);
// The same status in words, for a screen reader ("Marked"; empty for a status it does not know).
QString learnerStatusText(const QString &status);

// Marking progress of an assessment: MarkedLearners / TotalLearners x 100, 0 without learners.
double progressPercent(const Assessment &a);
// "3/8 marked (38%)": counts as whole numbers (missing 0), the percentage to the nearest whole
// number, halves upward.
QString progressText(const Assessment &a);
int roundHalfUp(double value);
// What an assessment's card says to a screen reader besides its title: its subject and class,
// its status and its marking progress ("Mathematics • Maths 10A, Completed, 5/5 marked (100%)").
QString cardDescription(const Assessment &a);
// The progress bar's colour: green at exactly 100, else blue.
QColor progressColor(double percent);

// Drawing helpers.
// A plain-text label: names and messages from records are shown as written, never read as markup.
QLabel *label(const QString &text, const QString &style, QWidget *parent = nullptr);
QLabel *iconLabel(char16_t icon, const QColor &color, int size, QWidget *parent = nullptr);
// A plain-text label of at most `lines` whole lines at its width, the last cut with "…" when the
// text goes on (a screen reader hears the whole text). Line breaks in the text count as spaces.
QLabel *clampedLabel(const QString &text, int lines, const QString &style, QWidget *parent = nullptr);
// The rules of many widgets gathered into one style sheet, each rule once, for the widget that
// holds them all: a list of hundreds of cards, each of whose parts had a sheet of its own, was slow
// to show. The badge, chip and bar below add their rules here when given one (told apart by their
// colours' property "tone") instead of carrying a sheet each.
class SharedSheet {
public:
    void add(const QString &rule);
    QString text() const { return m_rules.join(QLatin1Char(' ')); }

private:
    QStringList m_rules;
};
// An icon on a rounded square (or circle) tinted with its colour at `alpha` (0..255).
QWidget *iconBadge(char16_t icon, const QColor &color, int alpha, int box, bool round, QWidget *parent = nullptr,
                   SharedSheet *sheet = nullptr);
QLabel *chip(const QString &text, const QColor &background, const QColor &foreground = Qt::white, QWidget *parent = nullptr,
             SharedSheet *sheet = nullptr);
QProgressBar *progressBar(double fraction, const QColor &color, const QColor &track, int height, QWidget *parent = nullptr,
                          SharedSheet *sheet = nullptr);
QString hex(const QColor &c);
// A button's or pill's fill under white words: the colour, or a darker shade of it where white
// would read under 4.5:1 on it (the plain green, orange and red).
QColor fillUnderWhite(const QColor &fill);
// Takes a widget a page rebuilds out of the page at once (nothing finds or shows it) and deletes it
// once control returns to the event loop; null: nothing.
void discard(QWidget *w);
} // namespace AssessmentUi
