#include "utils/documents/xlsx_file.h"

#include <QFile>

XlsxFile::XlsxFile(const QString &fileName) {
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("No temporary folder to build the workbook in.");
        return;
    }
    m_path = QFile::encodeName(m_dir.filePath(fileName));
    m_tmp = QFile::encodeName(m_dir.path());
    lxw_workbook_options opts{};
    opts.tmpdir = m_tmp.data();
    m_workbook = workbook_new_opt(m_path.constData(), &opts);
    if (!m_workbook)
        m_error = QStringLiteral("The workbook could not be created.");
}

XlsxFile::~XlsxFile() {
    if (m_workbook)
        workbook_close(m_workbook);
}

QByteArray XlsxFile::finish(QString *why) {
    auto fail = [&](const QString &text) {
        if (why)
            *why = text;
        return QByteArray();
    };
    if (!m_workbook)
        return fail(m_error);
    const lxw_error rc = workbook_close(m_workbook);
    m_workbook = nullptr;
    if (rc != LXW_NO_ERROR)
        return fail(QStringLiteral("The workbook could not be written: %1").arg(QString::fromUtf8(lxw_strerror(rc))));
    QFile f(QFile::decodeName(m_path));
    if (!f.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("The workbook could not be read back."));
    return f.readAll();
}
