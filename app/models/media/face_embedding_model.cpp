/*
 * Converts a face record to and from the bytes kept in the box. Writer appends typed values to one
 * buffer; Reader takes them back in sequence, checking the remaining length before each read and
 * throwing BoxError when it falls short. decode() first gathers all fields by number and then
 * picks out those it needs, so it does not depend on the order encode() writes them in.
 * registerAdapter() hands both functions to BoxDb and has to run before the box can use them.
 */
#include "models/media/face_embedding_model.h"

#include <QHash>
#include <QtEndian>
#include <cstring>
#include <variant>

namespace face_embedding_model_detail {
// These numbers are part of the stored bytes; changing one makes existing records unreadable.
enum TypeByte : quint8 { Integer = 1, Text = 4, Reals = 7, List = 10, DateTime = 18 };

class Writer {
public:
    void byte(quint8 b) { out.append(char(b)); }
    void u32(quint32 v) {
        char b[4];
        // Fixes the byte order, so a record reads the same whatever the machine's own order is.
        qToLittleEndian(v, b);
        out.append(b, 4);
    }
    void real(double v) {
        quint64 bits = 0;
        std::memcpy(&bits, &v, 8);
        char b[8];
        qToLittleEndian(bits, b);
        out.append(b, 8);
    }
    // Stored as a double, which holds whole numbers exactly up to 2^53 (9007199254740992).
    void integer(qint64 v) {
        byte(Integer);
        real(double(v));
    }
    void text(const QString &v) {
        const QByteArray utf8 = v.toUtf8();
        byte(Text);
        // The length counts UTF-8 bytes, not characters: "é" is written with length 2.
        u32(quint32(utf8.size()));
        out.append(utf8);
    }
    // The items carry no type byte of their own, so three reals take 1 + 4 + 24 = 29 bytes.
    void reals(const QList<double> &v) {
        byte(Reals);
        u32(quint32(v.size()));
        for (double d : v)
            real(d);
    }
    void dateTime(const QDateTime &v) {
        byte(DateTime);
        // An invalid date-time is written as 0 and so reads back as the start of 1970, not as
        // invalid.
        real(double(v.isValid() ? v.toMSecsSinceEpoch() : 0));
        // Only UTC or not is kept. A time in another zone comes back as the same instant in local
        // time.
        byte(v.timeSpec() == Qt::UTC ? 1 : 0);
    }
    QByteArray out;
};

// A value read back: a number, a text, a list of reals, a list of values or a date-time.
struct Value;
using Values = QList<Value>;
struct Value {
    quint8 type = 0;
    double number = 0;
    QString text;
    QList<double> reals;
    // A list of values inside a value needs the indirection, as the type is not complete here.
    // Null unless the type is List, so check the type before following it.
    std::shared_ptr<Values> items;
    QDateTime dateTime;
};

class Reader {
public:
    explicit Reader(const QByteArray &in) : m_in(in) {}
    quint8 byte() {
        need(1);
        return quint8(m_in[m_pos++]);
    }
    quint32 u32() {
        need(4);
        const quint32 v = qFromLittleEndian<quint32>(m_in.constData() + m_pos);
        m_pos += 4;
        return v;
    }
    double real() {
        need(8);
        const quint64 bits = qFromLittleEndian<quint64>(m_in.constData() + m_pos);
        m_pos += 8;
        double d = 0;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    Value value(int depth = 0) {
        // Each list level is a recursive call, so the limit keeps damaged data from exhausting the
        // stack. Embeddings stored as lists of numbers reach depth 2.
        if (depth > 8)
            throw BoxError(QStringLiteral("Face record nests too deeply"));
        Value v;
        v.type = byte();
        switch (v.type) {
        case Integer:
            v.number = real();
            break;
        case Text: {
            const quint32 n = u32();
            need(n);
            v.text = QString::fromUtf8(m_in.constData() + m_pos, qsizetype(n));
            m_pos += n;
            break;
        }
        case Reals: {
            const quint32 n = u32();
            // Checked before reserving: a damaged count of 1000 with 80 bytes left throws instead
            // of claiming memory for 1000 reals.
            need(qsizetype(n) * 8);
            v.reals.reserve(n);
            for (quint32 i = 0; i < n; ++i)
                v.reals.append(real());
            break;
        }
        case List: {
            const quint32 n = u32();
            need(n); // each item holds at least its type byte
            v.items = std::make_shared<Values>();
            for (quint32 i = 0; i < n; ++i)
                v.items->append(value(depth + 1));
            break;
        }
        case DateTime: {
            const double ms = real();
            const bool utc = byte() == 1;
            v.dateTime = QDateTime::fromMSecsSinceEpoch(qint64(ms), utc ? Qt::UTC : Qt::LocalTime);
            break;
        }
        default:
            // The length of an unknown type cannot be told, so the value cannot be skipped to
            // reach the next field.
            throw BoxError(QStringLiteral("Unknown value type %1 in a face record").arg(v.type));
        }
        return v;
    }

private:
    void need(qsizetype n) const {
        // Compares with what is left instead of adding to the position, so a large length cannot
        // overflow the sum.
        if (n < 0 || m_in.size() - m_pos < n)
            throw BoxError(QStringLiteral("Not enough bytes available."));
    }
    // Held by reference, so the byte array must outlive the reader.
    const QByteArray &m_in;
    qsizetype m_pos = 0;
};

// The reference points into the hash, so the hash must not change while it is used; decode() fills
// it completely first.
const Value &field(const QHash<int, Value> &fields, int number, quint8 type) {
    auto it = fields.constFind(number);
    if (it == fields.constEnd() || it->type != type)
        throw BoxError(QStringLiteral("Face record field %1 is missing or of the wrong kind").arg(number));
    return *it;
}

// Accepts the packed reals that encode() writes and also a list of single numbers. An empty list
// of either kind gives an empty embedding.
FaceEmbedding embeddingOf(const Value &item) {
    if (item.type == Reals)
        return item.reals;
    if (item.type == List) {
        FaceEmbedding out;
        for (const Value &n : *item.items) {
            if (n.type != Integer)
                throw BoxError(QStringLiteral("A face embedding holds a value that is not a number"));
            out.append(n.number);
        }
        return out;
    }
    throw BoxError(QStringLiteral("A face embedding is not a list of reals"));
}
} // namespace face_embedding_model_detail

// Leaves out the key, so a record not yet saved can equal a stored one. Embeddings must match
// exactly and in the same order.
bool FaceEmbeddingModel::sameFields(const FaceEmbeddingModel &o) const {
    return personId == o.personId && sid == o.sid && embeddings == o.embeddings && source == o.source &&
           enrolledAt == o.enrolledAt && syncStatus == o.syncStatus && personType == o.personType;
}

namespace FaceEmbeddingCodec {

QByteArray encode(const FaceEmbeddingModel &r) {
    face_embedding_model_detail::Writer w;
    // Must equal the number of fields written below, since decode() reads exactly this many number
    // and value pairs.
    w.byte(7);
    w.byte(0);
    w.integer(r.personId);
    w.byte(1);
    w.integer(r.sid);
    w.byte(2);
    // The outer list is written by hand because its items are typed values: each embedding follows
    // with its own type byte and count.
    w.byte(face_embedding_model_detail::List);
    w.u32(quint32(r.embeddings.size()));
    for (const FaceEmbedding &e : r.embeddings)
        w.reals(e);
    w.byte(3);
    w.text(r.source);
    w.byte(4);
    w.dateTime(r.enrolledAt);
    w.byte(5);
    w.text(r.syncStatus);
    w.byte(6);
    w.text(r.personType);
    return w.out;
}

FaceEmbeddingModel decode(const QByteArray &body) {
    using namespace face_embedding_model_detail; // NOLINT: local to this function
    Reader in(body);
    const int count = in.byte();
    QHash<int, Value> fields;
    for (int i = 0; i < count; ++i) {
        const int number = in.byte();
        // A repeated number replaces the earlier value, and an unknown number is read and then
        // ignored.
        fields.insert(number, in.value());
    }
    FaceEmbeddingModel r;
    r.personId = qint64(field(fields, 0, Integer).number);
    r.sid = qint64(field(fields, 1, Integer).number);
    for (const Value &item : *field(fields, 2, List).items)
        r.embeddings.append(embeddingOf(item));
    r.source = field(fields, 3, Text).text;
    r.enrolledAt = field(fields, 4, DateTime).dateTime;
    r.syncStatus = field(fields, 5, Text).text;
    // The one field that may be missing or of another kind; such a record is taken as a learner's.
    auto type = fields.constFind(6);
    r.personType = (type != fields.constEnd() && type->type == Text) ? type->text : QStringLiteral("learner");
    return r;
}

bool registerAdapter() {
    // False here means an adapter already holds the id, and that one stays in place.
    if (BoxDb::isAdapterRegistered(kTypeId))
        return false;
    return BoxDb::registerAdapter<FaceEmbeddingModel>(kTypeId, &encode, &decode);
}

} // namespace FaceEmbeddingCodec
