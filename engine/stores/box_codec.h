#pragma once
// The box database's self-describing value encoding, for record adapters: a one-byte kind tag
// followed by the value. Kinds: null, truth value, integer (64-bit), floating point, text
// (UTF-8), bytes, date-time (milliseconds since the epoch, local or UTC), list and map (text
// keys). Lists and maps hold JSON values. All numbers are little-endian.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <stdexcept>
#include <string>

#include "core/json.h"

// A box database failure: a box that cannot be opened or written, a record that cannot be read.
class BoxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    explicit BoxError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

struct BoxValue {
    enum Kind { Null, Bool, Int, Double, Text, Bytes, DateTime, List, Map };
    Kind kind = Null;
    Json json;          // Bool, Int, Double, Text, List, Map
    QByteArray bytes;   // Bytes
    QDateTime dateTime; // DateTime

    bool isNull() const { return kind == Null; }
    QString text() const { return jsonString(json); } // empty unless Text
};

class BoxWriter {
public:
    void writeByte(quint8 b) { m_out.append(char(b)); }
    void writeNull();
    void writeBool(bool v);
    void writeInt(qint64 v);
    void writeDouble(double v);
    void writeText(const QString &v);
    void writeBytes(const QByteArray &v);
    void writeDateTime(const QDateTime &v); // an invalid date-time is written as null
    void writeJson(const Json &v);          // any JSON value, maps and lists at any depth
    const QByteArray &bytes() const { return m_out; }

private:
    void putU32(quint32 v);
    void putU64(quint64 v);
    void putRawText(const QString &v);
    void putRawText(const std::string &v);
    void writeJsonAt(const Json &v, int depth);
    QByteArray m_out;
};

// Reading throws BoxError: "Not enough bytes available." when the data ends early.
class BoxReader {
public:
    explicit BoxReader(QByteArray data) : m_in(std::move(data)) {}
    quint8 readByte();
    BoxValue readValue();
    bool atEnd() const { return m_pos >= m_in.size(); }
    qsizetype remaining() const { return m_in.size() - m_pos; }

private:
    void need(qsizetype n) const;
    quint32 getU32();
    quint64 getU64();
    QString getRawText();
    std::string getRawUtf8();
    BoxValue readValueAt(int depth);
    QByteArray m_in;
    qsizetype m_pos = 0;
};
