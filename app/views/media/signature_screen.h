#pragma once
// A page on which the user picks one signature field of a PDF form and draws its signature. The
// caller's list of signatures is changed in place ("Clear signature" removes the field's entries,
// confirming replaces them with the drawing); the page's result is that list when the user
// confirms with the check mark, null when the page is left otherwise.
#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

#include "widgets/builders/k_signature.h"

class QComboBox;
class QLabel;
class QWidget;
class SignaturePad;

using SignatureList = QList<SignatureInfo>;
Q_DECLARE_METATYPE(SignatureInfo)

class SignatureScreen : public QWidget {
    Q_OBJECT
public:
    SignatureScreen(QStringList signatureFields, std::shared_ptr<SignatureList> signatures, QStringList requiredSignatureFields,
                    QWidget *parent = nullptr);

    std::optional<QString> selectedField() const { return m_selected; }
    std::optional<QByteArray> existingSignature() const { return m_existing; }
    SignaturePad *pad() const { return m_pad; }
    QComboBox *fieldPicker() const { return m_picker; }

    // What the user does.
    void selectField(const QString &name);
    void clearSignature(); // the floating "Clear signature" button
    void confirm();        // the check mark

private:
    void loadExistingSignature();
    void render();

    QStringList m_fields;
    std::shared_ptr<SignatureList> m_signatures;
    QStringList m_required;
    std::optional<QString> m_selected;
    std::optional<QByteArray> m_existing;
    SignaturePad *m_pad = nullptr;
    QComboBox *m_picker = nullptr;
    QWidget *m_existingBox = nullptr;
    QLabel *m_existingImage = nullptr;
};
