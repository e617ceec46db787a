// sample_backend --port N [--fixtures DIR] [--today YYYY-MM-DD] [--network SHAPE] [--network-file FILE]:
// a loopback backend serving a small sample school, optionally behind a bad network.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <cstdio>

#include "sample_network.h"
#include "sample_school.h"
#include "sample_support.h"
#include "stand_in_backend.h"

// Checks the command line, loads the sample school, puts it and any network shape on the backend,
// then listens and runs the event loop. Each step returns early on failure: 2 for a bad option
// value, 1 when the school can't be loaded or the port can't be opened.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("sample_backend");

    QCommandLineParser parser;
    parser.setApplicationDescription("Serves a small sample school on 127.0.0.1 for local runs.");
    parser.addHelpOption();
    QCommandLineOption portOption("port", "Port to listen on (0 picks a free one).", "N", "0");
    QCommandLineOption fixturesOption("fixtures", "Folder of the sample school's JSON files.", "DIR",
                                      QStringLiteral(SAMPLE_BACKEND_FIXTURES));
    QCommandLineOption todayOption("today", "The day the sample school takes for today (its records are dated from it).", "YYYY-MM-DD");
    QCommandLineOption networkOption("network",
        "A bad network in front of every reply: 'delay=MIN-MAX' (milliseconds; over 30000 the client times out), "
        "'status=CODE' (500, 502, 503, 401, 403, ...), 'break' (the reply stops midway), "
        "'only=ACTION,...' (only these actions; 'writes' for every write).", "SHAPE");
    QCommandLineOption networkFileOption("network-file",
        "A file holding a network shape as --network takes it, read again whenever it changes (empty or missing: a good network).", "FILE");
    parser.addOption(portOption);
    parser.addOption(fixturesOption);
    parser.addOption(todayOption);
    parser.addOption(networkOption);
    parser.addOption(networkFileOption);
    // Ends the process itself on --help or an unknown option, so the code below sees only options
    // declared above.
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    // Text, a negative number or an empty value clears ok. 70000 parses, so the range test has to
    // catch it: the quint16 cast below would turn it into 4464.
    if (!ok || port > 65535) {
        std::fprintf(stderr, "Invalid port: %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }

    // Set before the school is loaded, whose records are dated from this day. A day such as
    // 2023-02-30 is refused as invalid.
    if (parser.isSet(todayOption)) {
        const QDate today = QDate::fromString(parser.value(todayOption), Qt::ISODate);
        if (!today.isValid()) {
            std::fprintf(stderr, "Invalid day: %s\n", qPrintable(parser.value(todayOption)));
            return 2;
        }
        SampleSupport::setToday(today);
    }

    SampleSchool school;
    QString error;
    if (!school.load(parser.value(fixturesOption), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    SampleNetwork::Shape shape;
    if (!SampleNetwork::parse(parser.value(networkOption), &shape, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }

    StandInBackend backend;
    backend.setRecording(false); // a long run would otherwise keep every request
    school.install(backend);
    SampleNetwork network;
    // Either option is enough: with --network-file alone, the shape parsed from the absent
    // --network is still passed along.
    if (parser.isSet(networkOption) || parser.isSet(networkFileOption))
        network.install(backend, shape, parser.value(networkFileOption));
    if (!backend.start(quint16(port))) {
        std::fprintf(stderr, "Cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    // Printed only once listening, so that port 0 has become a real port.
    std::printf("Sample backend on %s\n", qPrintable(backend.origin()));
    // Stdout into a pipe is buffered and exec() blocks, so without the flush a script waiting for
    // this line could hang.
    std::fflush(stdout);
    return app.exec();
}
