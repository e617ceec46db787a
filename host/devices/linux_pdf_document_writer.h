#pragma once
// The PDF document writer on qpdf: text boxes are filled with their appearance generated, so every
// viewer (Qt PDF included) shows the values; images are drawn as image objects appended to the
// page's content.
#include "plugins/i_pdf_document_writer.h"

class LinuxPdfDocumentWriter : public IPdfDocumentWriter {
public:
    std::unique_ptr<IPdfDocument> open(const QByteArray &pdf, QString *error = nullptr) override;
};
