/*
 * Shows one section's period in two forms, a drop-down and a chip, kept as two pages of a stack.
 * Both are brought up to date together by refreshShown, so switching between them needs no further
 * work. A pick in the drop-down goes through choose, while the chip starts a coroutine that shows
 * a modal sheet and waits for its result. Both ways end in the same change callback with the
 * option's key. Neither writes m_current: only setCurrentPeriod does, so the owner has to call it
 * to confirm a new period.
 */
#include "section_time_selector.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/async.h"
#include "widgets/kit_modal.h"
#include "widgets/style/material_icons.h"

namespace section_time_selector_detail {
char16_t clockIcon() { return MaterialIcons::byName(QStringLiteral("schedule")); }
// Bare declarations without a selector, shared so that the drop-down and the chip look alike; each
// use wraps them in a rule for its own widget type.
const QString kBox = QStringLiteral("background: #E3F2FD; color: #0D47A1; border-radius: 8px; padding: 2px 8px;");

// The bottom sheet's content: a header, then one line per option.
class PeriodSheet : public QWidget {
public:
    // Each row closes the sheet with its option's key as the result, and runSheet receives that.
    // If no option has the current key, no row is marked.
    PeriodSheet(const QList<TimePeriodOption> &options, const QString &current) {
        setObjectName(QStringLiteral("periodSheet"));
        auto *column = new QVBoxLayout(this);
        auto *header = new QHBoxLayout;
        header->addWidget(MaterialIcons::label(clockIcon(), 20, QColor(0x1976D2), this));
        auto *title = new QLabel(QStringLiteral("Select Time Period"), this);
        QFont f = title->font();
        f.setBold(true);
        title->setFont(f);
        header->addWidget(title, 1);
        auto *close = new QToolButton(this);
        close->setObjectName(QStringLiteral("periodSheetClose"));
        close->setIcon(MaterialIcons::icon(MaterialIcons::close, QColor(0x616161)));
        close->setAccessibleName(QStringLiteral("Close"));
        close->setToolTip(QStringLiteral("Close"));
        // Passes no key along; runSheet reports a result only when it is valid and not empty.
        connect(close, &QToolButton::clicked, this, [this] { KitModal::close(this); });
        header->addWidget(close);
        column->addLayout(header);
        auto *line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
        column->addWidget(line);
        for (const TimePeriodOption &o : options) {
            const bool chosen = o.key == current;
            auto *row = new QPushButton(this);
            row->setObjectName(QStringLiteral("periodOption_") + o.key);
            // The row's words sit in child labels and the button's own text is empty, so a screen
            // reader needs them joined here.
            row->setAccessibleName(o.label + QStringLiteral(", ") + o.description);
            row->setCheckable(true);
            row->setChecked(chosen);
            row->setFlat(true);
            row->setMinimumHeight(52);
            auto *rowLayout = new QHBoxLayout(row);
            auto *mark = MaterialIcons::label(MaterialIcons::byName(chosen ? QStringLiteral("radio_button_checked")
                                                                         : QStringLiteral("radio_button_unchecked")),
                                              20, chosen ? QColor(0x1976D2) : QColor(0x9E9E9E), row);
            mark->setAttribute(Qt::WA_TransparentForMouseEvents);
            rowLayout->addWidget(mark);
            auto *texts = new QVBoxLayout;
            auto *label = new QLabel(o.label, row);
            label->setStyleSheet(chosen ? QStringLiteral("color: #0D47A1; font-weight: 600;") : QStringLiteral("color: #212121;"));
            auto *description = new QLabel(o.description, row);
            description->setStyleSheet(QStringLiteral("color: #757575; font-size: 11px;"));
            for (QLabel *l : {label, description}) {
                // Lets a press on the words reach the row button beneath them, as with the mark
                // above.
                l->setAttribute(Qt::WA_TransparentForMouseEvents);
                texts->addWidget(l);
            }
            rowLayout->addLayout(texts, 1);
            // A copy for the handler, because the reference to the option ends with the loop.
            const QString key = o.key;
            connect(row, &QPushButton::clicked, this, [this, key] { KitModal::close(this, key); });
            column->addWidget(row);
        }
    }
};

// The parameters are taken by value because the coroutine is suspended while the sheet is open,
// and references could be dangling when it resumes. The QPointer turns null if the selector is
// destroyed in the meantime.
QCoro::Task<> runSheet(QPointer<SectionTimeSelector> selector, QList<TimePeriodOption> options, QString current,
                       std::function<void(const QString &)> onChanged) {
    KitModal::Options o;
    o.sheet = true;
    o.escapeCloses = true;
    const QVariant picked = co_await KitModal::show(new PeriodSheet(options, current), o);
    // Nothing is reported if the selector has gone, the sheet was closed without a pick, or the
    // key is empty.
    if (!selector || !picked.isValid() || picked.toString().isEmpty())
        co_return;
    const auto changed = onChanged;
    if (changed)
        changed(picked.toString());
}
} // namespace section_time_selector_detail

SectionTimeSelector::SectionTimeSelector(QString currentPeriod, QList<TimePeriodOption> options,
                                         std::function<void(const QString &)> onChanged, QWidget *parent)
    : QWidget(parent), m_current(std::move(currentPeriod)), m_options(std::move(options)), m_onChanged(std::move(onChanged)) {
    using namespace section_time_selector_detail;
    setObjectName(QStringLiteral("sectionTimeSelector"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);

    m_wide = new QWidget(m_stack);
    auto *row = new QHBoxLayout(m_wide);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(MaterialIcons::label(clockIcon(), 16, QColor(0x757575), m_wide));
    auto *label = new QLabel(QStringLiteral("Period:"), m_wide);
    label->setStyleSheet(QStringLiteral("color: #757575;"));
    row->addWidget(label);
    m_combo = new QComboBox(m_wide);
    m_combo->setObjectName(QStringLiteral("periodDropDown"));
    m_combo->setStyleSheet(QStringLiteral("QComboBox { ") + kBox + QStringLiteral(" }"));
    // The key travels as item data, so the handler below does not depend on the label text.
    for (const TimePeriodOption &o : m_options)
        m_combo->addItem(o.label, o.key);
    label->setBuddy(m_combo);
    // The activated signal comes only from a user's choice, unlike currentIndexChanged. That lets
    // refreshShown set the index without calling the owner back. It also comes when the option
    // already shown is picked again, so the owner may receive an unchanged key.
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        const QString key = m_combo->itemData(index).toString();
        if (!key.isEmpty())
            choose(key);
    });
    row->addWidget(m_combo);
    m_stack->addWidget(m_wide);

    m_chip = new QPushButton(m_stack);
    m_chip->setObjectName(QStringLiteral("periodChip"));
    m_chip->setIcon(MaterialIcons::icon(clockIcon(), QColor(0x0D47A1), 16));
    m_chip->setStyleSheet(QStringLiteral("QPushButton { ") + kBox + QStringLiteral(" }"));
    connect(m_chip, &QPushButton::clicked, this, &SectionTimeSelector::openSheet);
    m_stack->addWidget(m_chip);
    // Needs both the drop-down and the chip, so it runs after they are built.
    refreshShown();
}

// Does not call the change callback, so the owner can use it from within that callback without a
// loop.
void SectionTimeSelector::setCurrentPeriod(const QString &period) {
    m_current = period;
    refreshShown();
}

void SectionTimeSelector::setSubject(const QString &subject) {
    m_subject = subject;
    refreshShown();
}

// The wide page was added to the stack first and is the one shown until this is called, in step
// with m_narrow starting as false.
void SectionTimeSelector::setNarrow(bool narrow) {
    m_narrow = narrow;
    m_stack->setCurrentWidget(narrow ? static_cast<QWidget *>(m_chip) : m_wide);
}

// Matches m_current against the option keys; if a key occurs twice, the last one counts. With the
// second option current, the index is 1 and both forms show its label. With no match it stays -1:
// the drop-down goes blank while the chip falls back to the first label, or to the arrow alone if
// there are no options.
void SectionTimeSelector::refreshShown() {
    int index = -1;
    for (int i = 0; i < m_options.size(); ++i)
        if (m_options[i].key == m_current)
            index = i;
    m_combo->setCurrentIndex(index); // no shown selection for a period that is no option
    const QString label = index >= 0 ? m_options[index].label : (m_options.isEmpty() ? QString() : m_options[0].label);
    m_chip->setText(label + QStringLiteral(" ▾"));
    const QString name = m_subject.isEmpty() ? QStringLiteral("Period") : m_subject + QStringLiteral(" period");
    m_combo->setAccessibleName(name);
    // Uses the label without the arrow, which is only decoration. The subject "Student Attendance"
    // gives "Student Attendance period: " followed by the label.
    m_chip->setAccessibleName(name + QStringLiteral(": ") + label);
}

// The callback may lead to this selector being destroyed, so a local copy is called rather than
// the member.
void SectionTimeSelector::choose(const QString &key) {
    const auto changed = m_onChanged;
    if (changed)
        changed(key);
}

// Without options the sheet would have nothing to pick, so the tap does nothing.
void SectionTimeSelector::openSheet() {
    if (m_options.isEmpty())
        return;
    // Returns while the sheet is still open. The sheet works on copies taken now, so a period set
    // in the meantime does not move its mark.
    fireAndForget(section_time_selector_detail::runSheet(this, m_options, m_current, m_onChanged),
                  QStringLiteral("period sheet"));
}
