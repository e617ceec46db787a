#include "widgets/builders/k_signature.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QEasingCurve>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

#include "core/console.h"
#include "core/toaster.h"
#include "ui/navigator.h"
#include "utils/k_toasties.h"
#include "widgets/builders/signature_pad.h"
#include "widgets/buttons/k_button.h"
#include "widgets/buttons/k_button_rows.h"
#include "widgets/buttons/sheet_close_button.h"
#include "widgets/input/k_switch.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_modal.h"
#include "widgets/style/app_style.h"
#include "widgets/text/k_clamped_label.h"
#include "widgets/text/kit_text.h"

KSignature::KSignature(const QStringList &signers, const QString &message, OnDone onDone, QWidget *parent)
    : QWidget(parent), m_signers(signers), m_onDone(std::move(onDone)) {
    setObjectName("signatureSheet");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet("#signatureSheet { background: white; border-top-left-radius: 16px; border-top-right-radius: 16px; }");
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(16, 12, 16, 12);

    auto *header = new QHBoxLayout;
    m_titleLabel = KitText::plainLabel(QString(), this);
    m_titleLabel->setObjectName("title");
    // The signer's name heads the sheet as a pop-up's title does: large, in the kit's blue.
    KitAccessibility::setRole(m_titleLabel, QAccessible::Heading);
    KTextStyle{QString(), KitColors::primary, 25, 600}.applyTo(m_titleLabel);
    header->addWidget(m_titleLabel, 1);
    QToolButton *close = SheetCloseButton::make(this);
    connect(close, &QToolButton::clicked, this, &KSignature::closeSheet);
    header->addWidget(close);
    lay->addLayout(header);

    // At most two lines: a long description (a merit's, an offence's) pushed the pad and its
    // buttons down out of the sheet. Cut, it is shown whole in its tool tip and read whole.
    auto *msg = new KClampedLabel(message, 2, this);
    msg->setObjectName("message");
    msg->setStyleSheet("color: black;");
    lay->addWidget(msg);
    auto *switches = new QHBoxLayout;
    m_refuse = new KSwitch(false, [this](bool v) { setRefusing(v); }, "Refuse to sign", this);
    m_refuse->setObjectName("refuse");
    m_witness = new KSwitch(false, [this](bool v) { setWitnessing(v); }, "Witness", this);
    m_witness->setObjectName("witness");
    // Off, a switch's thumb is grey: a white one on the light track read as neither on nor off.
    for (KSwitch *sw : {m_refuse, m_witness})
        sw->setColors({.offThumb = QColor(0x9E, 0x9E, 0x9E)});
    switches->addWidget(m_refuse);
    switches->addStretch();
    switches->addWidget(m_witness);
    lay->addLayout(switches);

    m_pages = new QStackedWidget(this);
    m_pages->setFixedHeight(300);
    for (int i = 0; i < m_signers.size(); ++i) {
        m_refused.append(0);
        m_witnessed.append(0);
        m_signatures.append(QString());
        auto *page = new QWidget(m_pages);
        auto *pl = new QVBoxLayout(page);
        pl->setContentsMargins(0, 0, 0, 0);
        auto *pad = new SignaturePad(page);
        pad->setObjectName("pad" + QString::number(i));
        // Each signer's pad is said with the signer, so a screen reader tells whose turn it is.
        if (!m_signers.at(i).trimmed().isEmpty())
            pad->setAccessibleName(QStringLiteral("Signature pad, ") + m_signers.at(i).trimmed());
        connect(pad, &SignaturePad::changed, this, &KSignature::holdWhileDrawn);
        pl->addWidget(pad);
        m_pads.append(pad);
        m_pages->addWidget(page);
    }
    lay->addWidget(m_pages);
    lay->addSpacing(2);
    m_buttons = new KButtonRows({.leftText = "Cancel", .rightText = "Next", .leftColor = QColor(0x9E, 0x9E, 0x9E),
                                 .rightColor = QColor::fromRgba(0xFF4CAF50), .onLeftTap = [this] { tapLeft(); },
                                 .onRightTap = [this] { tapRight(); }},
                                this);
    lay->addWidget(m_buttons);
    if (!m_signers.isEmpty())
        m_title = m_signers.first();
    render();
}

QString KSignature::leftText() const { return m_current == 0 ? QStringLiteral("Cancel") : QStringLiteral("Back"); }

QString KSignature::rightText() const {
    return m_current >= m_signers.size() - 1 ? QStringLiteral("Done") : QStringLiteral("Next");
}

bool KSignature::padShown() const {
    if (m_signers.isEmpty())
        return false;
    return !(m_refused[m_current] == 1 && m_witnessed[m_current] != 1);
}

void KSignature::render() {
    if (m_signers.isEmpty())
        return;
    m_titleLabel->setText(m_title);
    m_refuse->setValue(m_refused[m_current] == 1);
    m_witness->setValue(m_witnessed[m_current] == 1);
    m_pages->setCurrentIndex(m_current);
    for (int i = 0; i < m_pads.size(); ++i)
        m_pads[i]->setVisible(i == m_current && padShown());
    m_buttons->leftButton()->setText(leftText());
    m_buttons->rightButton()->setText(rightText());
}

void KSignature::setRefusing(bool on) {
    if (m_signers.isEmpty())
        return;
    const bool wasRefusing = m_refused[m_current] == 1;
    m_refused[m_current] = on ? 1 : 0;
    if (on) {
        m_pads[m_current]->clear();
        m_signatures[m_current].clear();
        m_witnessed[m_current] = 1;
    } else if (wasRefusing) {
        // What the pad holds was drawn while the signer refused: the witness's signature, which must
        // not go out as the signer's own. The signer signs afresh.
        m_pads[m_current]->clear();
    }
    render();
}

void KSignature::setWitnessing(bool on) {
    if (m_signers.isEmpty())
        return;
    m_witnessed[m_current] = on ? 1 : 0;
    render();
}

void KSignature::tapRight() {
    if (m_signers.isEmpty() || m_done)
        return;
    const bool refusing = m_refused[m_current] == 1;
    const bool witnessing = m_witnessed[m_current] == 1;
    if (refusing && !witnessing) {
        KToasties::error(QStringLiteral("A witness signature is required when learner refuses to sign"));
        return;
    }
    if (m_pads[m_current]->isEmpty()) {
        KToasties::error(refusing ? QStringLiteral("Witness must sign")
                                  : QStringLiteral("Please sign or choose 'Refuse to sign'"));
        return;
    }
    nextSignature();
}

void KSignature::handleSignature() {
    const auto png = m_pads[m_current]->toPngBytes();
    if (png) {
        m_signatures[m_current] = QString::fromLatin1(png->toBase64());
    } else {
        Console::line(QStringLiteral("Error encoding signature: the pad could not be exported as PNG"));
        m_signatures[m_current].clear();
    }
}

void KSignature::nextSignature() {
    // A refusing signer's pad holds the witness's drawing, which is not encoded.
    if (m_refused[m_current] != 1)
        handleSignature();
    if (m_current < m_signers.size() - 1) {
        goTo(m_current + 1);
        return;
    }
    QStringList sigs;
    QList<int> refused, witnessed;
    for (int i = 0; i < m_signers.size(); ++i) {
        if (m_signatures[i].isEmpty() && m_refused[i] != 1)
            continue;
        sigs << m_signatures[i];
        refused << m_refused[i];
        witnessed << m_witnessed[i];
    }
    m_done = true;
    Toaster::dismissAll();
    if (m_onDone)
        m_onDone(sigs, refused, witnessed);
    KitModal::close(this);
}

void KSignature::goTo(int page) {
    const bool forward = page > m_current;
    m_current = page;
    m_title = m_signers.value(page);
    render();
    slideIn(page, forward);
}

// The page reached slides in over 300 ms (the standard ease), from the right going on and from the
// left going back; the page left shows nothing (only the current page holds its pad).
void KSignature::slideIn(int page, bool forward) {
    if (m_slide) {
        m_slide->stop();
        delete m_slide;
    }
    for (int i = 0; i < m_pages->count(); ++i)
        m_pages->widget(i)->move(0, 0);
    QWidget *w = m_pages->widget(page);
    if (!w || !Navigator::animationsEnabled())
        return;
    QEasingCurve ease(QEasingCurve::BezierSpline);
    ease.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1.0, 1.0));
    m_slide = new QVariantAnimation(this);
    m_slide->setDuration(kSlideMs);
    m_slide->setStartValue(forward ? m_pages->width() : -m_pages->width());
    m_slide->setEndValue(0);
    m_slide->setEasingCurve(ease);
    QPointer<QWidget> shown(w);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [shown](const QVariant &x) {
        if (shown)
            shown->move(x.toInt(), 0);
    });
    w->move(m_slide->startValue().toInt(), 0);
    m_slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void KSignature::tapLeft() {
    if (m_current == 0) {
        closeSheet();
        return;
    }
    goTo(m_current - 1);
}

void KSignature::closeSheet() { KitModal::close(this); }

void KSignature::holdWhileDrawn() {
    // Once anything is drawn, Escape or a click beside the sheet would throw the signatures away
    // unasked: only Cancel, the close icon or Done close it then.
    const bool drawn = std::any_of(m_pads.cbegin(), m_pads.cend(), [](const SignaturePad *p) { return !p->isEmpty(); });
    KitModal::setBusy(this, drawn);
}
