#include "views/chat/dnd_settings_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <stdexcept>

#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "services/chat/chat_dnd_service.h"
#include "ui/after_frame.h"
#include "utils/gateway/sent_for.h"
#include "views/chat/chat_ui.h"
#include "widgets/style/app_style.h"
#include "widgets/buttons/k_button.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/calendar/k_date_pickers.h"
#include "widgets/input/k_switch.h"
#include "widgets/kit_keyboard.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/material_icons.h"

namespace dnd_settings_page_detail {
constexpr int kDayChipHeight = 30; // a day chip: its ends are half circles of this height
// A save that went out and got no reply in time may have been stored.
QString noReplyText() {
    return QStringLiteral("No reply came in time: your quiet hours may have been saved. Open this page again to see what is stored.");
}
const PageRegistry::Add page(QStringLiteral("/settings/dnd"), [](const RouteCtx &) { return new DNDSettingsPage(); });

int userId() {
    auto *u = Di::tryFind<UserController>();
    return u ? u->sessionUser.get().id.trimmed().toInt() : 0;
}
int schoolId() {
    auto *c = Di::tryFind<ChannelController>();
    return c ? c->selectedChannel.get().ChannelID.trimmed().toInt() : 0;
}
QWidget *card(const QString &title, QWidget *body, const QString &name) {
    auto *c = new QWidget;
    c->setObjectName(name);
    c->setAttribute(Qt::WA_StyledBackground, true);
    c->setStyleSheet(QStringLiteral("#%1{background:white;border-radius:10px;border:1px solid #E0E0E0;}").arg(name));
    auto *l = new QVBoxLayout(c);
    l->setContentsMargins(14, 12, 14, 12);
    if (!title.isEmpty())
        l->addWidget(ChatUi::label(title, 15, QColor::fromRgba(0xFF212121), 700));
    l->addWidget(body);
    return c;
}
// In the user's 12- or 24-hour style, to the minute (some locales' short form carries seconds).
QString shown(const std::optional<QTime> &t) {
    if (!t)
        return QStringLiteral("--:--");
    QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
    format.remove(seconds);
    return QLocale::system().toString(*t, format);
}
} // namespace dnd_settings_page_detail

DNDSettingsPage::DNDSettingsPage(QWidget *parent) : QWidget(parent) {
    using namespace dnd_settings_page_detail;
    setObjectName(QStringLiteral("dndSettingsPage"));
    m_stack = new QStackedWidget;
    m_stack->addWidget(ChatUi::spinner());
    auto *content = new QWidget;
    auto *cl = new QVBoxLayout(content);
    cl->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->addWidget(MaterialIcons::label(0xef44 /* bedtime */, 32, ChatUi::blue));
    auto *titles = new QVBoxLayout;
    titles->addWidget(ChatUi::label(QStringLiteral("Quiet Hours"), 18, QColor::fromRgba(0xFF212121), 700));
    titles->addWidget(ChatUi::label(QStringLiteral("Set times when you don't want to receive chat notifications"), 13, KitColors::mutedText));
    header->addLayout(titles, 1);
    cl->addLayout(header);
    // After a failed read the page says so with Retry: saving stays off until a read succeeds.
    m_loadFailed = new LoadFailedView(QStringLiteral("Failed to load DND settings"),
                                      {.form = LoadFailedOptions::Form::Inline,
                                       .button = LoadFailedOptions::Button::Plain,
                                       .objectName = QStringLiteral("dndLoadFailed"),
                                       .retryName = QStringLiteral("dndRetry"),
                                       .onRetry = [self = QPointer<DNDSettingsPage>(this)] {
                                           if (self)
                                               fireAndForget(self->loadSettings(), QStringLiteral("dnd retry"));
                                       }});
    m_loadFailed->hide();
    cl->addWidget(m_loadFailed);

    // A switch row: the title over its subtitle, the switch at the right.
    auto *switchBox = new QWidget;
    auto *sl = new QHBoxLayout(switchBox);
    sl->setContentsMargins(0, 0, 0, 0);
    auto *switchTexts = new QVBoxLayout;
    switchTexts->setSpacing(2);
    auto *switchTitle = ChatUi::label(QStringLiteral("Enable Do Not Disturb"), 15, QColor::fromRgba(0xFF212121), 600);
    switchTitle->setObjectName(QStringLiteral("dndTitle"));
    switchTexts->addWidget(switchTitle);
    m_switchSubtitle = ChatUi::label(QString(), 12, ChatUi::grey);
    m_switchSubtitle->setObjectName(QStringLiteral("dndSubtitle"));
    switchTexts->addWidget(m_switchSubtitle);
    sl->addLayout(switchTexts, 1);
    m_toggle = new KSwitch(false, [this](bool on) { setEnabled(on); });
    m_toggle->setColors({.onThumb = ChatUi::blue, .onTrack = KitColors::withAlpha(ChatUi::blue, 0.5), .offThumb = {}, .offTrack = {}});
    m_switch = m_toggle->knob();
    m_switch->setObjectName(QStringLiteral("dndSwitch"));
    m_switch->setAccessibleName(QStringLiteral("Enable Do Not Disturb"));
    sl->addWidget(m_toggle, 0, Qt::AlignVCenter);
    cl->addWidget(card(QString(), switchBox, QStringLiteral("enableCard")));

    m_sections = new QWidget;
    auto *secl = new QVBoxLayout(m_sections);
    secl->setContentsMargins(0, 0, 0, 0);
    secl->setSpacing(12);
    auto *times = new QWidget;
    auto *tl = new QVBoxLayout(times);
    tl->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    m_start = new QPushButton;
    m_start->setObjectName(QStringLiteral("startTime"));
    m_end = new QPushButton;
    m_end->setObjectName(QStringLiteral("endTime"));
    for (QPushButton *b : {m_start, m_end}) {
        b->setMinimumHeight(56);
        b->setIcon(MaterialIcons::icon(0xe192, ChatUi::blue, 18));
        b->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #BDBDBD;border-radius:8px;background:white;text-align:left;padding:6px;}"));
    }
    connect(m_start, &QPushButton::clicked, this, [this] { fireAndForget(pickStartTime(), QStringLiteral("start time")); });
    connect(m_end, &QPushButton::clicked, this, [this] { fireAndForget(pickEndTime(), QStringLiteral("end time")); });
    row->addWidget(m_start, 1);
    row->addWidget(MaterialIcons::label(0xe941 /* arrow_forward */, 20, ChatUi::grey));
    row->addWidget(m_end, 1);
    tl->addLayout(row);
    auto *note = new QHBoxLayout;
    note->addWidget(MaterialIcons::label(MaterialIcons::info, 16, ChatUi::orange));
    // The icon keeps the warning orange; the words are a darker orange that reads on the card.
    note->addWidget(ChatUi::label(QStringLiteral("Start and end times must be different. DND cannot be indefinite."), 12, ChatUi::noteText), 1);
    tl->addLayout(note);
    secl->addWidget(card(QStringLiteral("Quiet Hours"), times, QStringLiteral("timeCard")));

    auto *days = new QWidget;
    auto *dl = new QVBoxLayout(days);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->addWidget(ChatUi::label(QStringLiteral("Leave empty for all days"), 12, ChatUi::grey));
    auto *quick = new QHBoxLayout;
    struct Quick {
        const char *label, *name;
        int which;
    };
    for (const Quick &q : {Quick{"All Days", "allDays", 0}, Quick{"Weekdays", "weekdays", 1}, Quick{"Weekend", "weekend", 2}}) {
        auto *b = new QPushButton(QString::fromLatin1(q.label));
        b->setObjectName(QString::fromLatin1(q.name));
        b->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #3279B6;border-radius:6px;padding:6px 10px;color:#3279B6;background:white;}"));
        const int which = q.which;
        connect(b, &QPushButton::clicked, this, [this, which] {
            if (which == 0)
                selectAllDays();
            else if (which == 1)
                selectWeekdays();
            else
                selectWeekend();
        });
        quick->addWidget(b);
    }
    quick->addStretch();
    dl->addLayout(quick);
    auto *chips = new QHBoxLayout;
    for (const DayOfWeek &d : DayOfWeek::all()) {
        auto *chip = new QPushButton(QString::fromLatin1(d.shortName));
        chip->setCheckable(true);
        chip->setObjectName(QStringLiteral("day_") + QString::number(d.dayNumber));
        chip->setAccessibleName(QString::fromLatin1(d.dayName));
        // Round ends: a style sheet's corner radius of more than half the height is dropped and the
        // corners drawn square, so the height is set and the radius is half of it.
        chip->setFixedHeight(dnd_settings_page_detail::kDayChipHeight);
        chip->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #BDBDBD;border-radius:%1px;padding:0 10px;background:white;}"
                                           "QPushButton:checked{background:#E3F2FD;border-color:#3279B6;color:#3279B6;}")
                                .arg(dnd_settings_page_detail::kDayChipHeight / 2));
        const int day = d.dayNumber;
        connect(chip, &QPushButton::clicked, this, [this, day] { toggleDay(day); });
        m_days << chip;
        chips->addWidget(chip);
    }
    chips->addStretch();
    dl->addLayout(chips);
    secl->addWidget(card(QStringLiteral("Active Days"), days, QStringLiteral("dayCard")));

    KButtonOptions so;
    so.onTap = [this] { fireAndForget(saveSettings(), QStringLiteral("save dnd")); };
    m_save = new KButton(QStringLiteral("Save Settings"), so);
    m_save->setObjectName(QStringLiteral("saveSettings"));
    m_save->setAccessibleName(QStringLiteral("Save Settings"));
    secl->addWidget(m_save);
    cl->addWidget(m_sections);

    auto *how = new QWidget;
    auto *hl = new QVBoxLayout(how);
    hl->setContentsMargins(0, 0, 0, 0);
    struct Line {
        char16_t icon;
        const char *text;
    };
    for (const Line &line : {Line{0xe7f6, "During quiet hours, you won't receive chat notifications"},
                             Line{0xe0ca /* chat_bubble */, "Messages will still be delivered - you just won't be notified"},
                             Line{0xe04f, "You can also mute specific chat rooms independently"},
                             Line{0xf03d, "Overnight windows (e.g., 10 PM - 7 AM) are fully supported"}}) {
        auto *r = new QHBoxLayout;
        QLabel *icon = MaterialIcons::label(line.icon, 18, ChatUi::blue);
        icon->setObjectName(QStringLiteral("howIcon"));
        r->addWidget(icon, 0, Qt::AlignTop);
        r->addWidget(ChatUi::label(QString::fromUtf8(line.text), 13, QColor::fromRgba(0xFF424242)), 1);
        hl->addLayout(r);
    }
    cl->addWidget(card(QStringLiteral("How it works"), how, QStringLiteral("howCard")));
    cl->addStretch();
    m_stack->addWidget(content);

    CustomAppBarOptions o;
    o.children = QList<QWidget *>{m_stack};
    auto *frame = new CustomAppBar(QStringLiteral("Do Not Disturb"), o, this);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(frame);

    for (Notifier *n : std::initializer_list<Notifier *>{&isLoadingSettings, &isSavingSettings, &isDndEnabled, &selectedDays})
        connect(n, &Notifier::changed, this, &DNDSettingsPage::refresh);
    refresh();
    QPointer<DNDSettingsPage> self(this);
    afterFrame(this, [self] {
        if (self)
            fireAndForget(self->loadSettings(), QStringLiteral("dnd load"));
    });
}

void DNDSettingsPage::refresh() {
    using namespace dnd_settings_page_detail;
    m_stack->setCurrentIndex(isLoadingSettings.get() ? 0 : 1);
    const bool on = isDndEnabled.get();
    m_toggle->setValue(on);
    m_switch->setAccessibleDescription(on ? QStringLiteral("Notifications muted during set hours") : QStringLiteral("Receive all notifications"));
    m_switchSubtitle->setText(on ? QStringLiteral("Notifications muted during set hours") : QStringLiteral("Receive all notifications"));
    m_sections->setVisible(on);
    m_start->setText(QStringLiteral("Start Time\n") + shown(quietStart));
    m_start->setAccessibleName(QStringLiteral("Start Time ") + shown(quietStart));
    m_end->setText(QStringLiteral("End Time\n") + shown(quietEnd));
    m_end->setAccessibleName(QStringLiteral("End Time ") + shown(quietEnd));
    // A chosen day shows a blue check mark besides its tint, so it reads at a glance.
    const QIcon check = MaterialIcons::icon(MaterialIcons::check, QColor(0x32, 0x79, 0xB6), 16);
    for (QPushButton *chip : m_days) {
        const bool chosen = selectedDays.get().contains(chip->objectName().mid(4).toInt());
        chip->setChecked(chosen);
        chip->setIcon(chosen ? check : QIcon());
    }
    m_save->setBusy(isSavingSettings.get());
    m_save->setDisabledState(!m_loaded);
    // Switching off saves at once: while a save is out the switch waits for it, so flipping it
    // again sends no second save and the answer of the first is said once.
    KitKeyboard::setOffKeepingKeyboard(m_switch, isSavingSettings.get(), this);
    m_loadFailed->setVisible(!m_loaded && !isLoadingSettings.get());
}

QCoro::Task<> DNDSettingsPage::loadSettings() {
    using namespace dnd_settings_page_detail;
    QPointer<DNDSettingsPage> alive(this);
    // Two reads out at once (a switch-off while a save's read is out): an older answer landing
    // last would put back hours the backend no longer holds.
    const quint64 asked = ++m_loadsAsked;
    const SentFor askedFor = SentFor::now();
    isLoadingSettings.set(true);
    try {
        const int user = userId();
        const int school = schoolId();
        if (user == 0 || school == 0)
            throw std::runtime_error("Invalid user or school ID");
        const DNDLoad load = co_await ChatDNDService::getDNDSettings(user, school);
        if (!alive || asked != m_loadsAsked)
            co_return;
        if (!askedFor.stillHere()) {
            // The hours of the school left (or of a session ended): neither shown nor saved here,
            // where Save would put them over the new school's own.
            m_loaded = false;
            isLoadingSettings.set(false);
            refresh();
            co_return;
        }
        if (load.failed)
            throw std::runtime_error("the settings could not be read");
        if (!load.settings) {
            loadedSettings.set(DNDSettings::defaults(user, school));
            quietStart = QTime(22, 0);
            quietEnd = QTime(7, 0);
            isDndEnabled.set(false);
        } else {
            const auto start = load.settings->startTimeOfDay();
            const auto end = load.settings->endTimeOfDay();
            if (!start || !end)
                throw std::runtime_error("a stored time is not a time of day");
            loadedSettings.set(load.settings);
            quietStart = start;
            quietEnd = end;
            isDndEnabled.set(load.settings->enabled);
            selectedDays.set(load.settings->dndDays.value_or(QList<int>()));
        }
        m_loaded = true;
        m_loadedFor = askedFor;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error loading DND settings: ") + QString::fromUtf8(e.what()));
        if (alive && asked == m_loadsAsked)
            ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"), QStringLiteral("Failed to load DND settings"));
    }
    if (!alive || asked != m_loadsAsked)
        co_return;
    isLoadingSettings.set(false);
    refresh();
}

void DNDSettingsPage::setEnabled(bool on) {
    isDndEnabled.set(on);
    if (!on)
        fireAndForget(saveSettings(), QStringLiteral("save dnd"));
}

QCoro::Task<> DNDSettingsPage::saveSettings() {
    using namespace dnd_settings_page_detail;
    QPointer<DNDSettingsPage> alive(this);
    if (isSavingSettings.get())
        co_return; // one save at a time
    // Hours read for the school left (or in a session ended) would go over the new school's own.
    if (m_loaded && !m_loadedFor.stillHere())
        m_loaded = false;
    if (!m_loaded) {
        // Nothing was read: saving now would put defaults over what is stored.
        ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"), QStringLiteral("Failed to load DND settings"));
        co_return;
    }
    if (!quietStart || !quietEnd) {
        ChatUi::snack(ChatUi::Tone::Notice, QStringLiteral("Invalid Times"), QStringLiteral("Please select both start and end times"));
        co_return;
    }
    const QString start = ChatDNDService::timeOfDayToString(*quietStart);
    const QString end = ChatDNDService::timeOfDayToString(*quietEnd);
    const bool enabled = isDndEnabled.get();
    if (enabled && start == end) {
        ChatUi::snack(ChatUi::Tone::Notice, QStringLiteral("Invalid Time Range"),
                      QStringLiteral("Start and end times must be different. DND cannot be indefinite."));
        co_return;
    }
    isSavingSettings.set(true);
    try {
        std::optional<QList<int>> days;
        if (!selectedDays.get().isEmpty())
            days = selectedDays.get();
        const SentFor sentFor = SentFor::now();
        ChatDNDService::Saved saved;
        saved = co_await ChatDNDService::saveDNDSettings(userId(), schoolId(), start, end, enabled, days);
        if (!alive) {
            // The page was left while it went (Back right after switching off): a failure is still
            // said, to the same user at the same school, rather than passing for hours saved.
            if (!saved.ok && sentFor.stillHere())
                ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"),
                              saved.outcomeUnknown ? noReplyText() : QStringLiteral("Failed to save DND settings"));
            co_return;
        }
        if (!sentFor.stillHere()) {
            // Answered for the school left (or the session ended), with the page still shown: not said there.
        } else if (saved.queued) {
            // Kept to be sent once back online: the backend still holds the hours it had, so this
            // is no "enabled"/"disabled", and a read now would only fail; the screen keeps them as set.
            ChatUi::savedOffline(QStringLiteral("Your quiet hours"), QStringLiteral("will be saved"));
        } else if (saved.ok) {
            ChatUi::snack(ChatUi::Tone::Success, QStringLiteral("Success"),
                          enabled ? QStringLiteral("Do Not Disturb enabled") : QStringLiteral("Do Not Disturb disabled"));
            co_await loadSettings();
            if (!alive)
                co_return;
        } else if (saved.outcomeUnknown) {
            // The backend may hold the new hours: the screen keeps them as set, and says so.
            ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"), noReplyText());
        } else {
            // Switched off but refused: the stored quiet hours are still on, and the switch says so
            // again (with the times and days as they were), rather than showing them as off.
            const std::optional<DNDSettings> stored = loadedSettings.get();
            if (!enabled && stored && stored->enabled && !isDndEnabled.get())
                isDndEnabled.set(true);
            ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"), QStringLiteral("Failed to save DND settings"));
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error saving DND settings: ") + QString::fromUtf8(e.what()));
        if (alive)
            ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"),
                          QStringLiteral("Failed to save DND settings: ") + QString::fromUtf8(e.what()));
    }
    if (alive)
        isSavingSettings.set(false);
}

QCoro::Task<> DNDSettingsPage::pickStartTime() {
    QPointer<DNDSettingsPage> alive(this);
    const auto picked = co_await KDatePickers::pickTime(quietStart.value_or(QTime(22, 0)));
    if (!alive || !picked)
        co_return;
    quietStart = picked;
    refresh();
}

QCoro::Task<> DNDSettingsPage::pickEndTime() {
    QPointer<DNDSettingsPage> alive(this);
    const auto picked = co_await KDatePickers::pickTime(quietEnd.value_or(QTime(7, 0)));
    if (!alive || !picked)
        co_return;
    quietEnd = picked;
    refresh();
}

void DNDSettingsPage::toggleDay(int day) {
    selectedDays.mutate([day](QList<int> &days) {
        if (days.contains(day))
            days.removeAll(day);
        else
            days.append(day);
    });
}
