/*
 * Turns assessment records and status words into the icons, colours, texts and small widgets the
 * assessment screens are built from. The figures start at `progressPercent`, which `progressText`
 * rounds and `cardDescription` then puts into its sentence. The badge, chip and bar either carry a
 * style sheet of their own or add a rule to a `SharedSheet`. With a shared sheet the caller sets
 * the gathered text on a widget above them, as nothing here applies it. `followSchool` ties a page
 * to the selected school and asks the route rules again at each change.
 */
#include "views/assessments/assessment_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "controllers/channels/channel_controller.h"
#include "controllers/home/menu_access.h"
#include "core/di.h"
#include "routes/route_access.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/k_clamped_label.h"
#include "widgets/text/kit_text.h"

// The word must match exactly, case included. An unknown or empty status still gets a drawable
// style, the grey help icon, so callers need no check of their own.
AssessmentUi::StatusStyle AssessmentUi::assessmentStatus(const QString &status, Page page) {
    if (status == QLatin1String("draft"))
        return {Icon::edit, kGrey};
    if (status == QLatin1String("published"))
        return {Icon::publish, kBlue};
    if (status == QLatin1String("completed"))
        return {Icon::checkCircle, kGreen};
    if (status == QLatin1String("archived"))
        return {Icon::archive, page == Page::Dashboard ? kAmber : kOrange};
    return {Icon::help, kGrey};
}

AssessmentUi::StatusStyle AssessmentUi::learnerStatus(const QString &status) {
    if (status == QLatin1String("not_uploaded"))
        return {Icon::cloudUpload, kGrey};
    if (status == QLatin1String("uploaded"))
        return {Icon::pending, kAmber};
    if (status == QLatin1String("marking_in_progress"))
        return {Icon::edit, kBlue};
    if (status == QLatin1String("marked"))
        return {Icon::checkCircle, kGreen};
    return {Icon::help, kGrey};
}

QString AssessmentUi::learnerStatusText(const QString &status) {
    if (status == QLatin1String("not_uploaded"))
        return QStringLiteral("Not uploaded");
    if (status == QLatin1String("uploaded"))
        return QStringLiteral("Uploaded, to mark");
    if (status == QLatin1String("marking_in_progress"))
        return QStringLiteral("Marking in progress");
    if (status == QLatin1String("marked"))
        return QStringLiteral("Marked");
    return {};
}

// A missing or zero total returns before the division. 3 marked of 8 gives 37.5, and a missing
// marked count is taken as 0. The result is not capped, so more marked than learners gives over
// 100.
double AssessmentUi::progressPercent(const Assessment &a) {
    if (!a.totalLearners || *a.totalLearners == 0)
        return 0.0;
    return double(a.markedLearners.value_or(0)) / double(*a.totalLearners) * 100.0;
}

// 37.5 + 0.5 = 38.0 gives 38, and 37.4 + 0.5 = 37.9 gives 37. Because of `floor`, a negative half
// also goes upward: -2.5 gives -2.
int AssessmentUi::roundHalfUp(double value) { return int(std::floor(value + 0.5)); }

QString AssessmentUi::progressText(const Assessment &a) {
    return QString::number(a.markedLearners.value_or(0)) + QStringLiteral("/") + QString::number(a.totalLearners.value_or(0)) +
           QStringLiteral(" marked (") + QString::number(roundHalfUp(progressPercent(a))) + QStringLiteral("%)");
}

// Blank subject, class or status is left out together with its separator, so no stray bullet or
// comma is read aloud. The progress text is added in any case, so the result is not empty.
QString AssessmentUi::cardDescription(const Assessment &a) {
    QStringList where;
    for (const QString &name : {a.subjectName, a.klasName})
        if (!name.trimmed().isEmpty())
            where << name.trimmed();
    QStringList parts;
    if (!where.isEmpty())
        parts << where.join(QStringLiteral(" • "));
    // A status such as "not_uploaded" becomes "not uploaded" here and "Not uploaded" once its
    // first letter is raised below.
    const QString status = a.status.trimmed().replace(QLatin1Char('_'), QLatin1Char(' '));
    if (!status.isEmpty())
        parts << status.left(1).toUpper() + status.mid(1).toLower();
    parts << progressText(a);
    return parts.join(QStringLiteral(", "));
}

// Compares the unrounded percentage: 399 of 400 is 99.75, which `progressText` shows as 100% while
// the bar stays blue until the last script is marked. Equal counts divide to exactly 1.0, so the
// comparison with 100.0 holds for them.
QColor AssessmentUi::progressColor(double percent) { return percent == 100.0 ? kGreen : kBlue; }

QString AssessmentUi::hex(const QColor &c) { return c.name(QColor::HexRgb); }

QColor AssessmentUi::fillUnderWhite(const QColor &fill) { return KitColors::darkenedToRead(fill, Qt::white); }

// The widget is hidden before it loses its parent, since a widget without one counts as a window.
// Deletion waits for the event loop, so a widget may be discarded from a handler of its own
// signal.
void AssessmentUi::discard(QWidget *w) {
    if (!w)
        return;
    w->hide();
    w->setParent(nullptr);
    w->deleteLater();
}

QLabel *AssessmentUi::label(const QString &text, const QString &style, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    if (!style.isEmpty()) // none: styled by a sheet above it
        l->setStyleSheet(style);
    return l;
}


QLabel *AssessmentUi::clampedLabel(const QString &text, int lines, const QString &style, QWidget *parent) {
    auto *l = new KClampedLabel(text.simplified(), lines, parent);
    if (!style.isEmpty())
        l->setStyleSheet(style);
    return l;
}

QLabel *AssessmentUi::iconLabel(char16_t icon, const QColor &color, int size, QWidget *parent) {
    auto *l = new QLabel(parent);
    l->setPixmap(MaterialIcons::pixmap(icon, size, color));
    l->setFixedSize(size, size);
    return l;
}

// Keeps the first copy of a rule and the order of adding. The search is linear, which stays cheap
// while many widgets share few distinct rules. Nothing is restyled here: the holder has to be
// given `text()` after its parts were added.
void AssessmentUi::SharedSheet::add(const QString &rule) {
    if (!m_rules.contains(rule))
        m_rules << rule;
}

namespace assessment_ui_detail {
// The selector of a widget's rules: the widget alone on a sheet of its own, else its name and tone
// on a shared one (the tone set on the widget).
QString selectorFor(QWidget *w, const QString &name, const QString &tone, AssessmentUi::SharedSheet *sheet) {
    if (!sheet)
        return name;
    // The value must be the one in the selector returned below, or the shared rule does not match
    // this widget. It is set while the widget is being built, as Qt does not restyle a widget by
    // itself when such a property changes later.
    w->setProperty("tone", tone);
    return name + QStringLiteral("[tone=\"") + tone + QStringLiteral("\"]");
}
void applySheet(QWidget *w, const QString &rules, AssessmentUi::SharedSheet *sheet) {
    if (sheet)
        sheet->add(rules);
    else
        w->setStyleSheet(rules);
}
} // namespace assessment_ui_detail

// The badge is found by its object name in both modes, so a caller that renames it loses the
// tinted background.
QWidget *AssessmentUi::iconBadge(char16_t icon, const QColor &color, int alpha, int box, bool round, QWidget *parent,
                                 SharedSheet *sheet) {
    namespace d = assessment_ui_detail;
    auto *w = new QWidget(parent);
    w->setFixedSize(box, box);
    w->setAttribute(Qt::WA_StyledBackground, true);
    QColor tint = color;
    tint.setAlpha(alpha);
    // Scoped to the badge itself, so the icon inside keeps a clear background.
    w->setObjectName(QStringLiteral("assessmentIconBadge"));
    // The tone has to name each value the rule depends on, or two different badges would share a
    // selector and the later rule would win. Blue at alpha 30 in a round box of 40 gives
    // "3279b6-30-40-round".
    const QString selector = d::selectorFor(w, QStringLiteral("#assessmentIconBadge"),
                                            hex(color).mid(1) + QLatin1Char('-') + QString::number(alpha) + QLatin1Char('-') +
                                                QString::number(box) + (round ? QStringLiteral("-round") : QString()),
                                            sheet);
    d::applySheet(w,
                  selector + QStringLiteral(" { background: rgba(%1,%2,%3,%4); border-radius: %5px; }")
                                 .arg(tint.red())
                                 .arg(tint.green())
                                 .arg(tint.blue())
                                 .arg(tint.alpha())
                                 .arg(round ? box / 2 : 8),
                  sheet);
    auto *layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    // The icon takes three fifths of the box in whole pixels: 24 in a box of 40.
    layout->addWidget(iconLabel(icon, color, box * 3 / 5, w), 0, Qt::AlignCenter);
    return w;
}

QLabel *AssessmentUi::chip(const QString &text, const QColor &background, const QColor &foreground, QWidget *parent,
                           SharedSheet *sheet) {
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    // Small text must read on its fill: white text darkens a light fill (the plain green, grey and
    // amber read at 2.0 to 2.7:1), dark text on a tint darkens itself, each just enough.
    const bool lightText = KitColors::contrastRatio(foreground, Qt::black) > KitColors::contrastRatio(background, Qt::black);
    // Contrast with black grows with lightness, so the test above tells which of the two colours
    // is the lighter. The darker one is then adjusted and the lighter one kept as given.
    const QColor fill = lightText ? KitColors::darkenedToRead(background, foreground) : background;
    const QColor ink = lightText ? foreground : KitColors::darkenedToRead(foreground, background);
    const QString style = QStringLiteral("background: %1; color: %2; border-radius: 10px; padding: 3px 10px; font-size: 11px; "
                                         "font-weight: bold;")
                              .arg(hex(fill), hex(ink));
    if (sheet) {
        // The tone is made from the adjusted colours, so chips asked for in different shades share
        // a rule when they end up looking alike.
        const QString selector = assessment_ui_detail::selectorFor(l, QStringLiteral("QLabel"), hex(fill).mid(1) + QLatin1Char('-') + hex(ink).mid(1), sheet);
        sheet->add(selector + QStringLiteral(" { ") + style + QStringLiteral(" }"));
    } else {
        l->setStyleSheet(style);
    }
    // Keeps the chip as wide as its words instead of letting a layout stretch it.
    l->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return l;
}

// The bar counts in thousandths, so 0.375 becomes 375 and small steps still show. A fraction
// outside 0 to 1 is clamped first. The rules select by class and tone, so a caller may give the
// bar an object name without losing its look.
QProgressBar *AssessmentUi::progressBar(double fraction, const QColor &color, const QColor &track, int height, QWidget *parent,
                                        SharedSheet *sheet) {
    auto *bar = new QProgressBar(parent);
    bar->setRange(0, 1000);
    bar->setValue(int(std::clamp(fraction, 0.0, 1.0) * 1000));
    bar->setTextVisible(false);
    bar->setFixedHeight(height);
    const QString selector = assessment_ui_detail::selectorFor(
        bar, QStringLiteral("QProgressBar"), hex(color).mid(1) + QLatin1Char('-') + hex(track).mid(1) + QLatin1Char('-') + QString::number(height),
        sheet);
    // The two colours go in together as %1 and %2, then each further `arg` fills the lowest number
    // left: the radius as %3 and the selector as %4. Changing the order of the calls would swap
    // them.
    assessment_ui_detail::applySheet(bar,
                                     QStringLiteral("%4 { background: %1; border: none; border-radius: %3px; }"
                                                    "%4::chunk { background: %2; border-radius: %3px; }")
                                         .arg(hex(track), hex(color))
                                         .arg(height / 2)
                                         .arg(selector),
                                     sheet);
    return bar;
}

// Without a registered `ChannelController` the answer is no, so a missing controller does not
// grant administrator rights.
bool AssessmentUi::isAdmin() {
    auto *channels = Di::tryFind<ChannelController>();
    return channels && HomeTabs::rolesOf(channels->selectedChannel.get().roleId).contains(QStringLiteral("1"));
}

// The controller is looked up at each change instead of being captured, so the callback holds no
// pointer to it. A route without a rule counts as open and is reread. A missing controller or a
// refusal leaves the page without a reread.
void AssessmentUi::followSchool(QWidget *page, const QString &route, std::function<void()> reread) {
    ChannelController::onSchoolChanged(page, [route, reread = std::move(reread)] {
        auto *channels = Di::tryFind<ChannelController>();
        const RouteAccess::Rule *rule = RouteAccess::ruleFor(route);
        if (!channels || (rule && RouteAccess::refusal(*rule, channels->selectedChannel.get(), channels->menuList.get(),
                                                       channels->gAllRoles.get())))
            return;
        reread();
    });
}
