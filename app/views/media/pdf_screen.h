#pragma once
// A PDF form of the active host ("/api_web/<folder>/<school>/<name>"), or the signed copy stored
// for its name. Editable screens take the signer's signature and "Send" stores the signed copy
// (every page of the form, the signature on the last) under the name; read-only screens may offer
// the download.
#include <QByteArray>
#include <QWidget>
#include <qcoro/qcorotask.h>

class KButton;
class KPdfPage;
class QLabel;
class SignaturePad;

class PdfScreen : public QWidget {
    Q_OBJECT
public:
    PdfScreen(QString name, QString folder, bool readOnly, bool download, QWidget *parent = nullptr);
    QCoro::Task<> load();
    // Stores the signed copy and closes; "Incomplete Form" without a signature.
    bool send();
    // The form's pages with the signature drawn at the foot of the last one.
    static QByteArray signedCopy(const QByteArray &pdf, const QByteArray &signaturePng);
    static QString storageName(const QString &name);
    SignaturePad *pad() const { return m_pad; }
    bool isLoaded() const { return !m_bytes.isEmpty(); }

private:
    QString m_name;
    QString m_folder;
    bool m_readOnly;
    QByteArray m_bytes;
    KPdfPage *m_page = nullptr;
    QLabel *m_status = nullptr;
    SignaturePad *m_pad = nullptr;
};
