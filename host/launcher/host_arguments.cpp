#include "host_arguments.h"

#include <QStringDecoder>

QString decodeHostArgument(QByteArrayView raw) {
    // Strict: any malformed sequence (stray byte, truncated sequence, encoded surrogate, overlong
    // form) rejects the whole argument. A leading byte-order mark is kept, not swallowed.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(raw);
    if (decoder.hasError())
        return QString();
    return text;
}

QStringList hostArguments(int argc, const char *const *argv) {
    QStringList args;
    for (int i = 1; i < argc && argv; ++i)
        args << (argv[i] ? decodeHostArgument(QByteArrayView(argv[i])) : QString());
    return args;
}
