#pragma once
// The program's application object. Qt cannot carry an exception out of an event handler, a slot
// or a timer: one that escaped would end the program, and the user's unsaved work with it. It is
// caught where the event is delivered and reported as a critical message (which the application's
// error handler masks and reports); the event counts as not handled and the program goes on.
#include <QApplication>
#include <exception>

class GuardedApplication : public QApplication {
public:
    GuardedApplication(int &argc, char **argv) : QApplication(argc, argv) {}

    bool notify(QObject *receiver, QEvent *event) override {
        return guarded(receiver, event, [&] { return QApplication::notify(receiver, event); });
    }

    // One delivery, `send`: its result, or false with what escaped it reported.
    template <typename Send>
    static bool guarded(const QObject *receiver, const QEvent *event, Send &&send) {
        try {
            return send();
        } catch (const std::exception &e) {
            reportEscaped(receiver, event, e.what());
        } catch (...) {
            reportEscaped(receiver, event, nullptr);
        }
        return false;
    }

private:
    static void reportEscaped(const QObject *receiver, const QEvent *event, const char *what);
};
