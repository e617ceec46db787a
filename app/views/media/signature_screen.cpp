/*
 * Lets the user pick one signature field, draw its signature and hand the list of signatures back.
 * The constructor builds the widgets and selects the first field; after that each action changes
 * the selected field, the preview bytes or the shared list, and render() redraws the picker and
 * the preview from them. The list is shared with the caller, so a cleared entry is gone for the
 * caller at once, while a drawing enters the list only in confirm().
 */
#include "views/media/signature_screen.h"

#include <QComboBox>
#include <algorithm>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/navigator.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/builders/signature_pad.h"
#include "widgets/style/material_icons.h"

namespace signature_screen_detail {
constexpr char16_t kClear = 0xe14c;
// A signed field's name: a green that reads on the list's white (the lighter #4CAF50 reads at 2.8:1).
const QColor kSignedText(0x2E, 0x7D, 0x32);
// An entry counts by its name alone, even when its bytes are empty, so such a field is still
// coloured as signed although no preview is shown for it.
bool signedField(const SignatureList &list, const QString &field) {
    for (const SignatureInfo &s : list)
        if (s.fieldName == field)
            return true;
    return false;
}
// Takes out every entry of that name, not just the first, so an append right after it leaves
// exactly one entry for the field.
void removeField(SignatureList &list, const QString &field) {
    list.erase(std::remove_if(list.begin(), list.end(), [&field](const SignatureInfo &s) { return s.fieldName == field; }), list.end());
}
} // namespace signature_screen_detail

// A null list is replaced by a new empty one, so the other methods can dereference m_signatures
// without a check.
SignatureScreen::SignatureScreen(QStringList signatureFields, std::shared_ptr<SignatureList> signatures, QStringList requiredSignatureFields,
                                 QWidget *parent)
    : QWidget(parent), m_fields(std::move(signatureFields)), m_signatures(signatures ? std::move(signatures) : std::make_shared<SignatureList>()),
      m_required(std::move(requiredSignatureFields)) {
    setObjectName(QStringLiteral("signatureScreen"));
    auto *check = new QToolButton();
    check->setObjectName(QStringLiteral("signatureConfirm"));
    check->setAccessibleName(QStringLiteral("Confirm signature"));
    check->setToolTip(QStringLiteral("Confirm signature"));
    check->setIcon(MaterialIcons::icon(MaterialIcons::check, Qt::white, 24));
    check->setAutoRaise(true);
    connect(check, &QToolButton::clicked, this, &SignatureScreen::confirm);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new PlainAppBar(QStringLiteral("Draw Signature"), true, {check}, this));

    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(16, 16, 16, 0);
    col->setSpacing(0);
    auto *note = new QLabel(QStringLiteral("You can only update 1 signature at a time, current selected signature will update"));
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);
    QFont bold = note->font();
    bold.setBold(true);
    note->setFont(bold);
    col->addWidget(note);
    col->addSpacing(16);

    m_picker = new QComboBox;
    m_picker->setObjectName(QStringLiteral("signatureField"));
    m_picker->setAccessibleName(QStringLiteral("Select Signature Field"));
    m_picker->setPlaceholderText(QStringLiteral("Select Signature Field"));
    m_picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The shown text may carry " *" for a required field, but the item's data is the bare name.
    // Lookups go by the data, so "Name *" still finds "Name".
    for (const QString &f : m_fields)
        m_picker->addItem(m_required.contains(f) ? f + QStringLiteral(" *") : f, f);
    // activated comes only from a user's choice, not from the setCurrentIndex in render(), so
    // redrawing does not select again.
    connect(m_picker, &QComboBox::activated, this, [this](int i) { selectField(m_picker->itemData(i).toString()); });
    col->addWidget(m_picker);
    col->addSpacing(24);

    m_pad = new SignaturePad(5, Qt::transparent);
    m_pad->setObjectName(QStringLiteral("signaturePad"));
    m_pad->setAccessibleName(QStringLiteral("Signature pad"));
    m_pad->setFixedSize(300, 200);
    auto *padFrame = new QWidget;
    padFrame->setObjectName(QStringLiteral("signaturePadFrame"));
    padFrame->setStyleSheet(QStringLiteral("#signaturePadFrame { border: 2px solid #2196F3; border-radius: 12px; }"));
    auto *padLayout = new QVBoxLayout(padFrame);
    // These margins match the frame's 2px border, so the pad does not cover it.
    padLayout->setContentsMargins(2, 2, 2, 2);
    padLayout->addWidget(m_pad);
    col->addWidget(padFrame, 0, Qt::AlignHCenter);

    m_existingBox = new QWidget;
    auto *existing = new QVBoxLayout(m_existingBox);
    existing->setContentsMargins(0, 24, 0, 0);
    existing->setSpacing(12);
    existing->addWidget(new QLabel(QStringLiteral("Existing Signature")));
    m_existingImage = new QLabel;
    m_existingImage->setObjectName(QStringLiteral("existingSignature"));
    m_existingImage->setAccessibleName(QStringLiteral("Existing Signature"));
    m_existingImage->setFixedSize(300, 200);
    m_existingImage->setAlignment(Qt::AlignCenter);
    m_existingImage->setStyleSheet(QStringLiteral("border: 1px solid #9E9E9E; border-radius: 12px;"));
    existing->addWidget(m_existingImage, 0, Qt::AlignHCenter);
    col->addWidget(m_existingBox);
    col->addSpacing(80); // room under the floating button
    col->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    auto *clear = new QToolButton(this);
    clear->setObjectName(QStringLiteral("clearSignature"));
    clear->setAccessibleName(QStringLiteral("Clear signature"));
    clear->setToolTip(QStringLiteral("Clear signature"));
    clear->setIcon(MaterialIcons::icon(signature_screen_detail::kClear, Qt::white, 24));
    clear->setFixedSize(56, 56);
    clear->setStyleSheet(QStringLiteral("QToolButton { background: #2196F3; border-radius: 28px; }"));
    connect(clear, &QToolButton::clicked, this, &SignatureScreen::clearSignature);
    // The button's row belongs to the outer layout, not to the scrolled body, so it stays in view
    // while the page scrolls.
    auto *fabRow = new QHBoxLayout;
    fabRow->setContentsMargins(16, 0, 16, 16);
    fabRow->addStretch(1);
    fabRow->addWidget(clear);
    outer->addLayout(fabRow);

    if (!m_fields.isEmpty())
        m_selected = m_fields.first();
    // Runs last because it clears the pad and redraws the picker and the preview, which must all
    // exist by now.
    loadExistingSignature();
}

// A name outside m_fields is ignored. Any accepted choice, even of the field already selected,
// empties the pad, so an unconfirmed drawing is lost.
void SignatureScreen::selectField(const QString &name) {
    if (!m_fields.contains(name))
        return;
    m_selected = name;
    loadExistingSignature();
}

void SignatureScreen::loadExistingSignature() {
    // With no fields there is nothing to look up; render() then shows the picker's placeholder and
    // hides the preview.
    if (!m_selected) {
        render();
        return;
    }
    // Dropped before the search, so a field without an entry does not keep the preview of the
    // field before it.
    m_existing.reset();
    for (const SignatureInfo &s : *m_signatures)
        if (s.fieldName == *m_selected) {
            // The first entry of the name decides: if its bytes are empty there is no preview, and
            // later entries are not looked at.
            if (!s.bytes.isEmpty())
                m_existing = s.bytes;
            break;
        }
    m_pad->clear();
    render();
}

// Clears the drawing, the preview and the list's entries together. The list changes without
// waiting for the check mark.
void SignatureScreen::clearSignature() {
    if (!m_selected)
        return;
    m_pad->clear();
    m_existing.reset();
    signature_screen_detail::removeField(*m_signatures, *m_selected);
    render();
}

// An empty pad leaves the list as it is, so confirming without drawing keeps the field's earlier
// signature.
void SignatureScreen::confirm() {
    if (!m_pad->isEmpty() && m_selected) {
        // The drawing is encoded before the old entry is removed; if no PNG comes out, the earlier
        // signature stays.
        if (const std::optional<QByteArray> png = m_pad->toPngBytes()) {
            signature_screen_detail::removeField(*m_signatures, *m_selected);
            m_signatures->append(SignatureInfo{*png, *m_selected});
        }
    }
    // The result is a copy of the whole list, not only the entry just drawn.
    Navigator::instance().back(QVariant::fromValue(*m_signatures));
}

// Safe to call after any change, as it works everything out anew from the members and changes none
// of them.
void SignatureScreen::render() {
    for (int i = 0; i < m_picker->count(); ++i) {
        const QString field = m_picker->itemData(i).toString();
        QFont f = m_picker->font();
        f.setBold(m_required.contains(field));
        m_picker->setItemData(i, f, Qt::FontRole);
        m_picker->setItemData(i, signature_screen_detail::signedField(*m_signatures, field) ? signature_screen_detail::kSignedText : QColor(Qt::black),
                              Qt::ForegroundRole);
    }
    // Items were added in the order of m_fields, so an index there is also the picker's row; -1
    // selects nothing.
    m_picker->setCurrentIndex(m_selected ? m_fields.indexOf(*m_selected) : -1);
    m_existingBox->setVisible(m_existing.has_value());
    if (m_existing) {
        const QImage img = QImage::fromData(*m_existing);
        // Scaled to fit inside the 300 by 200 label and its border with the proportions kept: a
        // 600 by 400 image becomes 294 by 196.
        m_existingImage->setPixmap(QPixmap::fromImage(img).scaled(QSize(296, 196), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        m_existingImage->clear();
    }
}
