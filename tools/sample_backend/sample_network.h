#pragma once
// A bad school network in front of the sample backend: every reply (or those of the named
// actions, or of the writes) delayed, answered with an error status, or broken off midway. Set
// from the command line, and changed while it runs by editing a file, so a user can sign in on a
// good network and then meet a bad one.
#include <QDateTime>
#include <QString>
#include <QStringList>

class StandInBackend;

class SampleNetwork {
public:
    struct Shape {
        int delayMinMs = 0;
        int delayMaxMs = 0;
        int status = 0;      // an error status answered instead of the reply; 0 for none
        bool breakOff = false; // the reply starts, then the connection closes
        QStringList only;    // the actions hit (the word "writes" for every write); empty for all
    };

    // "delay=3000-10000 status=503 break only=writes,loginUserV2"; any order, any subset.
    static bool parse(const QString &text, Shape *out, QString *error);

    // Shapes `backend`'s replies with `shape`; when `file` is not empty, a shape written there
    // replaces it from the next request on (emptied or removed: a good network).
    void install(StandInBackend &backend, const Shape &shape, const QString &file);

private:
    Shape m_shape;
    QString m_file;
    QDateTime m_fileStamp; // when the file last changed (null: there was none)
    void reread();
};
