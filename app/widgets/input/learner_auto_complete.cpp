/*
 * Lets the user pick one learner, either from suggestions floating under a text field or from a
 * search sheet opened by a tappable box. Both forms are built up front, and updateForm shows the
 * one that suits the window. Typed text waits in m_pending until the debounce timer hands it to
 * getSuggestions, which leaves its outcome in m_loading, m_suggestions and m_failed for the
 * overlay to draw. A choice from either form ends in onLearnerSelected. m_searchSeq guards the
 * shared state: a coroutine that resumes with an older number must leave it alone.
 */
#include "widgets/input/learner_auto_complete.h"

#include "widgets/kit_accessibility.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "services/learners/school_directory.h"
#include "utils/gateway/sent_for.h"
#include "widgets/input/k_text_field.h"
#include "widgets/input/learner_search_modal.h"
#include "widgets/input/learner_suggestion_overlay.h"
#include "widgets/input/person_list_view.h"
#include "widgets/input/person_rows.h"
#include "widgets/kit_modal.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/cell_press.h"
#include "widgets/safe_image.h"

namespace learner_auto_complete_detail {
// The chosen learner's photo in the modal form's box.
class TriggerAvatar : public QWidget {
public:
    explicit TriggerAvatar(QWidget *parent) : QWidget(parent) { setFixedSize(36, 36); }
    void setUrl(const QString &url) {
        // The initials stay empty, so paintAvatar draws the photo, or its grey placeholder while
        // the photo is null.
        m_row.photoUrl = url;
        m_row.avatarSize = 36;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // The callback can run long after this paint, when the form may be gone. Until the photo
        // is there photoFor gives a null pixmap; the update then paints again and asks a second
        // time.
        QPointer<TriggerAvatar> self(this);
        const QPixmap photo = PersonListView::photoFor(m_row.photoUrl, [self] {
            if (self)
                self->update();
        });
        PersonListView::paintAvatar(p, rect(), m_row, SafeImage::trueColoursIn(photo, this));
    }

private:
    KPersonRow m_row;
};

QToolButton *suffixButton(const KIconAction &a, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setIcon(MaterialIcons::icon(a.icon, QColor(0x61, 0x61, 0x61), 22));
    b->setIconSize(QSize(22, 22));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setAccessibleName(a.label.isEmpty() ? MaterialIcons::spokenName(a.icon) : a.label);
    b->setToolTip(b->accessibleName());
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 2px; }"));
    // Copied out because `a` is only a reference to the caller's list entry, while the connection
    // lasts as long as the button.
    auto action = a.action;
    QObject::connect(b, &QToolButton::clicked, b, [action] {
        if (action)
            action();
    });
    return b;
}

QWidget *suffixRow(const QList<KIconAction> &icons, QWidget *parent) {
    // No row at all, rather than an empty one, so a field without icons is given no suffix widget.
    if (icons.isEmpty())
        return nullptr;
    auto *w = new QWidget(parent);
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    for (const auto &a : icons)
        l->addWidget(suffixButton(a, w));
    return w;
}
} // namespace learner_auto_complete_detail

LearnerAutoComplete::LearnerAutoComplete(LearnerAutoCompleteOptions options, QWidget *parent)
    : QWidget(parent), m_o(std::move(options)) {
    using namespace learner_auto_complete_detail;
    setObjectName(QStringLiteral("learnerAutoComplete"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(6);

    m_labelLine = KitText::plainLabel(QString(), this);
    m_labelLine->setObjectName(QStringLiteral("learnerLabel"));
    kTFLabelStyle().applyTo(m_labelLine);
    root->addWidget(m_labelLine);

    // The modal form: a white box with the chosen learner's photo, the text or hint, the search icon
    // and the caller's icons; a tap anywhere else on it opens the sheet.
    m_trigger = new QWidget(this);
    m_trigger->setObjectName(QStringLiteral("learnerModalTrigger"));
    m_trigger->setAttribute(Qt::WA_StyledBackground);
    m_trigger->setCursor(Qt::PointingHandCursor);
    // Mouse taps arrive through eventFilter; the pressable action below opens the same sheet for
    // presses made through accessibility.
    m_trigger->installEventFilter(this);
    KitAccessibility::setPressable(m_trigger, [this] { fireAndForget(openSearchModal(), QStringLiteral("learner search sheet")); },
                                   QAccessible::ComboBox);
    auto *row = new QHBoxLayout(m_trigger);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(10);
    m_triggerAvatar = new TriggerAvatar(m_trigger);
    row->addWidget(m_triggerAvatar);
    m_triggerText = KitText::plainLabel(QString(), m_trigger);
    m_triggerText->setObjectName(QStringLiteral("learnerTriggerText"));
    // Clicks on the text and the search icon fall through to the box, whose filter opens the
    // sheet. The suffix buttons keep their own clicks.
    m_triggerText->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_triggerText, 1);
    m_triggerSearch = new QLabel(m_trigger);
    m_triggerSearch->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_triggerSearch);
    for (const auto &a : m_o.suffixIcon)
        row->addWidget(suffixButton(a, m_trigger));
    root->addWidget(m_trigger);

    m_debounce = Clock::createTimer(this, m_o.debounceMs, true);
    // Reads m_pending when the timer fires, not when it was started. With the default 300 ms,
    // typing "a", "an", "ann" 100 ms apart runs one search, for "ann", 300 ms after the last key.
    connect(m_debounce, &ClockTimer::timeout, this, [this] { fireAndForget(getSuggestions(m_pending), QStringLiteral("learner suggestions")); });
    if (m_o.controller)
        connect(m_o.controller, &KTextController::textChanged, this, [this] { refreshTrigger(); });

    // Comes after the label line and the box are in the layout, since the field is inserted
    // between them, and before updateForm, which uses m_field unchecked.
    buildField();
    setLabel(m_o.label);
    refreshTrigger();
    updateForm();
}

LearnerAutoComplete::~LearnerAutoComplete() {
    // The overlay is a child of the window, not of this widget, so it would otherwise stay behind
    // when the field is destroyed.
    removeOverlay();
}

// Makes the text field from the current options. It runs again when `required` changes, because
// that option is handed over at construction; the new field then takes the old one's place in the
// layout.
void LearnerAutoComplete::buildField() {
    using namespace learner_auto_complete_detail;
    KTextField *old = m_field;
    KTextFieldOptions fo;
    fo.controller = m_o.controller;
    fo.required = m_o.required;
    fo.keyboardType = KInputKind::Text;
    fo.hintText = QStringLiteral("Type name or admission number...");
    fo.onChange = [this](const QString &t) { onTextChanged(t); };
    fo.suffixIcon = suffixRow(m_o.suffixIcon, nullptr);
    m_field = new KTextField(QString(), fo, this);
    m_field->setObjectName(QStringLiteral("learnerTextField"));
    // eventFilter compares against the current m_field's editor, so a replaced editor's late focus
    // events no longer count.
    m_field->editor()->installEventFilter(this);
    auto *root = static_cast<QVBoxLayout *>(layout());
    if (old) {
        delete root->replaceWidget(old, m_field); // the old field's layout item is ours to free
        old->deleteLater();
    } else {
        // Index 1 lies between the label line at 0 and the box.
        root->insertWidget(1, m_field);
    }
}

void LearnerAutoComplete::setRequired(bool required) {
    // An unchanged value must not rebuild the field, which would throw away the editor the user
    // may be typing in.
    if (required == m_o.required)
        return;
    m_o.required = required;
    // Read before the rebuild, as the new editor starts without the focus.
    const bool hadFocus = m_hasFocus;
    buildField();
    setLabel(m_o.label);
    refreshTrigger();
    updateForm();
    if (hadFocus)
        m_field->editor()->setFocus();
}

void LearnerAutoComplete::setLabel(const QString &label) {
    m_o.label = label;
    // m_o.label is kept without the star, so "Learner" shows as "Learner *" when required and
    // repeated calls never add a second one. The accessible name leaves the star out.
    m_labelLine->setText(label + (m_o.required ? QStringLiteral(" *") : QString()));
    m_labelLine->setVisible(!label.isEmpty());
    m_trigger->setAccessibleName(label.isEmpty() ? QStringLiteral("Search learners") : label);
}

// isHidden tells only whether the line itself was hidden; isVisible would also be false while the
// window is not yet shown.
QString LearnerAutoComplete::labelText() const { return m_labelLine->isHidden() ? QString() : m_labelLine->text(); }

bool LearnerAutoComplete::usesModal() const {
    if (m_o.useModal)
        return *m_o.useModal;
    // The window's width decides, not the field's, so a narrow field in a wide window keeps the
    // inline form.
    const QWidget *w = window();
    return KitLayout::isNarrow(w ? w->width() : width());
}

void LearnerAutoComplete::updateForm() {
    const bool modal = usesModal();
    m_field->setVisible(!modal);
    m_trigger->setVisible(modal);
    if (modal)
        removeOverlay();
}

void LearnerAutoComplete::refreshTrigger() {
    const QColor accent = m_o.required ? KitColors::red : KitColors::primary;
    restyle(m_trigger, QStringLiteral("#learnerModalTrigger { background: white; border: 1px solid %1; border-radius: 12px; }")
                           .arg(accent.name()));
    m_triggerSearch->setPixmap(MaterialIcons::pixmap(MaterialIcons::search, 24, accent, devicePixelRatioF()));
    m_triggerAvatar->setVisible(m_chosen.has_value());
    // The member is a plain QWidget pointer because TriggerAvatar is known only in the .cpp; the
    // cast holds as the constructor puts nothing else there.
    if (m_chosen)
        static_cast<learner_auto_complete_detail::TriggerAvatar *>(m_triggerAvatar)->setUrl(SchoolDirectory::learnerImageUrl(*m_chosen));
    const QString text = m_o.controller ? m_o.controller->text() : QString();
    if (text.isEmpty()) {
        m_triggerText->setText(QStringLiteral("Tap to search learners..."));
        KTextStyle{QString(), QColor(0x9E, 0x9E, 0x9E), 15, 400}.applyTo(m_triggerText);
    } else {
        m_triggerText->setText(text);
        KTextStyle{QString(), KitColors::black, 15, 500}.applyTo(m_triggerText);
    }
    // Named by its label; what it holds is said after it, as a drop-down's value.
    m_trigger->setAccessibleDescription(m_triggerText->text());
}

QString LearnerAutoComplete::triggerText() const { return m_triggerText->text(); }

void LearnerAutoComplete::onTextChanged(const QString &text) {
    // Every change restarts the wait; only the text of the last change is searched.
    m_pending = text;
    m_debounce->start();
}

// Runs one search and publishes its result. The query is taken by value because a reference could
// dangle once the coroutine is suspended.
QCoro::Task<> LearnerAutoComplete::getSuggestions(QString query) {
    QPointer<LearnerAutoComplete> alive(this);
    // If search 4 answers after search 5 has begun, 4 no longer equals m_searchSeq and its reply
    // is dropped. The query alone would not do: the same text can be searched twice, and a choice
    // or Escape leaves m_lastQuery as it was.
    const quint64 seq = ++m_searchSeq;
    m_loading = true;
    m_lastQuery = query;
    updateOverlay();
    // With no school selected the search ends as empty, not as failed, so the overlay closes
    // instead of showing an error.
    if (!SchoolDirectory::isSchoolSelected(SchoolDirectory::selectedSid())) {
        m_suggestions.clear();
        m_failed = false;
        m_loading = false;
        updateOverlay();
        co_return;
    }
    const SentFor sent = SentFor::now();
    try {
        std::optional<QList<LearnersModal>> reply = co_await SchoolDirectory::fetchLearnersForAutocomplete(query);
        // The life check comes first, since the other two read members of this widget.
        if (!alive || m_lastQuery != query || seq != m_searchSeq)
            co_return; // gone, or a newer search or a choice follows
        if (!sent.unchanged())
            reply.reset(); // the last school's (or user's) learners: not offered here
        m_suggestions = reply.value_or(QList<LearnersModal>());
        // No reply counts as a failure; an empty list is a search that worked and matched nobody.
        m_failed = !reply;
        m_loading = false;
        updateOverlay();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error getting learner suggestions: ") + QString::fromUtf8(e.what()));
        if (!alive || m_lastQuery != query || seq != m_searchSeq)
            co_return; // an older query's failure: the newest one settles the list
        m_suggestions.clear();
        m_failed = true;
        m_loading = false;
        updateOverlay();
    }
}

void LearnerAutoComplete::onFocusChange(bool focused) {
    m_hasFocus = focused;
    if (focused) {
        // Coming back to the field shows what the last search left, without asking again.
        if (!m_suggestions.isEmpty() || m_loading || m_failed)
            showOverlay();
        return;
    }
    // Late removal, so a tap on a suggestion (which takes the focus) still lands.
    Clock::singleShot(kFocusGraceMs, this, [this] {
        // Checked again after the grace time, as the focus may have returned within those 200 ms.
        if (!m_hasFocus)
            removeOverlay();
    });
}

void LearnerAutoComplete::updateOverlay() {
    if (usesModal())
        return;
    if (!m_overlay) {
        // A reply that arrives after the user has left the field is stored but opens nothing.
        if (m_hasFocus && (!m_suggestions.isEmpty() || m_loading || m_failed))
            showOverlay();
        return;
    }
    m_overlay->render(m_loading, m_suggestions, m_failed);
    placeOverlay();
}

void LearnerAutoComplete::showOverlay() {
    // Keeps at most one overlay per field.
    removeOverlay();
    QWidget *win = window();
    // A field that is its own window has nothing to float the list on.
    if (!win || win == this)
        return;
    m_overlay = new LearnerSuggestionOverlay(win);
    m_overlay->resize(width(), 0); // the field's width as laid out now
    connect(m_overlay, &LearnerSuggestionOverlay::chosen, this, [this](int i) {
        if (i >= 0 && i < m_suggestions.size())
            onLearnerSelected(m_suggestions.at(i));
    });
    // The list takes no focus itself, so the keys pressed in the editor have to drive it.
    if (m_field && m_field->editor())
        CellPress::steerFrom(m_field->editor(), m_overlay->list());
    m_overlay->render(m_loading, m_suggestions, m_failed);
    watchAncestors();
    placeOverlay();
    m_overlay->raise();
}

void LearnerAutoComplete::placeOverlay() {
    if (!m_overlay)
        return;
    QWidget *win = m_overlay->parentWidget();
    if (!isVisible() || !win) {
        m_overlay->hide();
        return;
    }
    // The part of the field inside every ancestor (a scrolled form's viewport among them): a field
    // scrolled out of sight takes its list along instead of leaving it over the rest of the page.
    QRect seen(mapTo(win, QPoint(0, 0)), size());
    // A field at y 700 to 747 inside a viewport that ends at y 649 leaves an empty rectangle, and
    // the list is hidden. A partly visible field keeps its list.
    for (QWidget *p = parentWidget(); p && p != win; p = p->parentWidget())
        seen &= QRect(p->mapTo(win, QPoint(0, 0)), p->size());
    seen &= win->rect();
    if (seen.isEmpty()) {
        m_overlay->hide();
        return;
    }
    // As wide as the field is now: a window resized since the list opened narrows or widens it too.
    m_overlay->setGeometry(QRect(mapTo(win, QPoint(0, height() + kOverlayGap)), QSize(width(), m_overlay->height())));
    // The overlay's empty state has height 0, which hides it here.
    m_overlay->setVisible(m_overlay->height() > 0);
    m_overlay->raise();
}

void LearnerAutoComplete::removeOverlay() {
    if (m_overlay) {
        m_overlay->hide();
        // Deletion is deferred because this can run inside the overlay's own `chosen` signal. The
        // pointer is still cleared at once, so the next update makes a new overlay instead of
        // drawing into the dying one.
        m_overlay->deleteLater();
    }
    m_overlay = nullptr;
}

void LearnerAutoComplete::watchAncestors() {
    // Starts at the field and climbs to the window: a move of any widget in between shifts the
    // field without sending it a move event. The list check avoids entering a widget twice each
    // time the overlay opens.
    for (QWidget *w = this; w; w = w->parentWidget()) {
        if (!m_watched.contains(w)) {
            w->installEventFilter(this);
            m_watched.append(w);
        }
    }
}

void LearnerAutoComplete::onLearnerSelected(const LearnersModal &learner) {
    // The admission number says which learner; the name stays out of the console.
    Console::line(QStringLiteral("Selected learner: ") + learner.toelatingsnommer);
    m_chosen = learner;
    // Done before the debounce is stopped below, so a wait started by this very text change is
    // cancelled too and the chosen name is not searched.
    if (m_o.controller)
        m_o.controller->setText(PersonRows::learnerName(learner));
    // The focus stays in the field: the searches of the text typed before the choice, waiting or
    // on their way, must not bring the list back.
    m_debounce->stop();
    // Makes the number held by a search still on its way outdated, so its reply is ignored.
    ++m_searchSeq;
    m_loading = false;
    m_suggestions.clear();
    m_failed = false;
    refreshTrigger();
    removeOverlay();
    if (m_o.onSelected)
        m_o.onSelected(learner);
}

QCoro::Task<> LearnerAutoComplete::openSearchModal() {
    QPointer<LearnerAutoComplete> alive(this);
    // The sheet takes over the text already there as its first query.
    auto *sheet = new LearnerSearchModal(m_o.label, m_o.controller ? m_o.controller->text() : QString(), m_o.debounceMs);
    KitModal::Options mo;
    mo.sheet = true;
    mo.heightFraction = 0.9;
    const QVariant result = co_await KitModal::show(sheet, mo);
    // The form may have been destroyed while the sheet was open. An invalid result means the sheet
    // closed without a choice, and the earlier one stands.
    if (!alive || !result.isValid() || !result.canConvert<LearnersModal>())
        co_return;
    onLearnerSelected(result.value<LearnersModal>());
}

void LearnerAutoComplete::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // The final window may be known only now, so its resizes are watched from here and the form is
    // chosen again.
    if (QWidget *win = window(); win && win != this && !m_watched.contains(win)) {
        win->installEventFilter(this);
        m_watched.append(win);
    }
    updateForm();
}

bool LearnerAutoComplete::eventFilter(QObject *watched, QEvent *event) {
    const auto type = event->type();
    // m_field is tested because the box gets this filter before the first field exists. Focus
    // events are only noted and still reach the editor.
    if (m_field && watched == m_field->editor() && (type == QEvent::FocusIn || type == QEvent::FocusOut)) {
        onFocusChange(type == QEvent::FocusIn);
    } else if (m_field && watched == m_field->editor() && type == QEvent::KeyPress &&
               static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && (m_overlay || m_loading || m_debounce->isActive())) {
        // Escape closes the suggestions, and a search still out or waiting, which would open them
        // again; the text stays. With none shown it goes on to the page or dialog.
        m_debounce->stop();
        ++m_searchSeq;
        m_loading = false;
        removeOverlay();
        event->accept();
        return true;
    } else if (watched == m_trigger && type == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        // A release outside the box does not open the sheet, so a press can be called off by
        // dragging away.
        if (me->button() == Qt::LeftButton && m_trigger->rect().contains(me->position().toPoint()))
            fireAndForget(openSearchModal(), QStringLiteral("learner search sheet"));
        return true;
    } else if (watched == window() && type == QEvent::Resize) {
        // The width may have crossed the limit between the two forms. A switch to the modal form
        // removes the overlay first, and placeOverlay then has nothing to do.
        updateForm();
        placeOverlay();
    } else if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide) {
        // The editor and the box send their events here as well; only the field and its ancestors
        // matter to the list's place.
        if (m_watched.contains(qobject_cast<QWidget *>(watched)))
            placeOverlay();
    }
    return QWidget::eventFilter(watched, event);
}
