#pragma once
// Collects handwritten signatures from one or more signers in turn, one page per signer, inside
// a bottom sheet. A signer either signs or refuses, in which case a witness signs on the pad.
// When the last page is done, onDone receives three parallel lists: the signatures as Base64 PNG
// texts, the refusal flags and the witness flags; the sheet then closes. Once anything is drawn,
// Escape and a click outside the sheet no longer close it.
#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

class KButtonRows;
class KSwitch;
class QLabel;
class QStackedWidget;
class QVariantAnimation;
class SignaturePad;

// A drawn signature and the name of the PDF form field it belongs to.
struct SignatureInfo {
    QByteArray bytes; // PNG
    QString fieldName;
};

class KSignature : public QWidget {
    Q_OBJECT
public:
    using OnDone = std::function<void(const QStringList &signatures, const QList<int> &refused, const QList<int> &witnessed)>;
    KSignature(const QStringList &signers, const QString &message, OnDone onDone, QWidget *parent = nullptr);

    static constexpr int kSlideMs = 300;

    int current() const { return m_current; }
    QString title() const { return m_title; }
    QString leftText() const;
    QString rightText() const;
    bool padShown() const;
    SignaturePad *pad(int i) const { return m_pads.value(i); }
    KSwitch *refuseSwitch() const { return m_refuse; }
    KSwitch *witnessSwitch() const { return m_witness; }

    // What the user does.
    void setRefusing(bool on);
    void setWitnessing(bool on);
    void tapRight();
    void tapLeft();
    void closeSheet(); // the close icon of the frame

private:
    void holdWhileDrawn();
    void nextSignature();
    void handleSignature();
    void goTo(int page);
    void slideIn(int page, bool forward);
    void render();

    QStringList m_signers;
    OnDone m_onDone;
    QList<SignaturePad *> m_pads;
    QString m_title;
    int m_current = 0;
    QStringList m_signatures;
    QList<int> m_refused;
    QList<int> m_witnessed;
    bool m_done = false;
    QLabel *m_titleLabel = nullptr;
    KSwitch *m_refuse = nullptr;
    KSwitch *m_witness = nullptr;
    QStackedWidget *m_pages = nullptr;
    QPointer<QVariantAnimation> m_slide;
    KButtonRows *m_buttons = nullptr;
};
