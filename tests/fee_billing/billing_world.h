#pragma once
// The billing area's test world: a signed-in session at school 77, a window hosting the navigator
// (dialogs are its entries), and helpers to read the fields a request carried, lists included.
#include <QLabel>
#include <QTest>
#include <QWidget>

#include "backend_test.h"
#include "plugins/i_url_launcher.h"
#include "plugins/plugins.h"
#include "recording_url_launcher.h"
#include "sent_fields.h"
#include "widgets/input/k_text_field.h"
#include "core/async.h"
#include "core/clock.h"
#include "ui/navigator.h"
#include "widgets/kit_modal.h"

// Failure messages show texts as text.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

class BillingTest : public BackendTest {
protected:
    QWidget window;
    std::shared_ptr<RecordingUrlLauncher> launcher = std::make_shared<RecordingUrlLauncher>();

    void SetUp() override {
        BackendTest::SetUp();
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
        Plugins::registerPlugin<IUrlLauncher>(launcher);
        showNavigatorOn(window, 1200, 900);
    }
    void TearDown() override {
        for (QWidget *w : KitModal::openContents())
            KitModal::close(w);
        KTextField::setDatePicker(nullptr);
        Clock::reset();
        BackendTest::TearDown();
    }

    static Json ok(Json data, const char *desc = nullptr) {
        Json r{{"success", true}, {"code", 200}};
        if (desc)
            r["desc"] = desc;
        r["data"] = std::move(data);
        return r;
    }
    static Json refusal(const char *desc) {
        return Json{{"success", false}, {"code", 400}, {"desc", desc}, {"data", Json::array()}};
    }
    static void setNow(int y, int m, int d, int h = 12, int min = 0) {
        Clock::setManual(QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime));
    }

    // The fields the page and its service put in, before the gateway's own ("path" first of those).
    QList<QPair<QString, QString>> ownFields(const QString &action) const { return testutil::ownFields(backend.last(action)); }
    // Field names in order, a repeated name (a list) once.
    QStringList keysSent(const QString &action) const {
        QStringList keys;
        for (const auto &f : ownFields(action))
            if (keys.isEmpty() || keys.last() != f.first)
                keys << f.first;
        return keys;
    }
    // Every value of a field (the elements of a list), in order.
    QStringList valuesSent(const QString &action, const QString &field) const {
        QStringList out;
        for (const auto &f : ownFields(action))
            if (f.first == field)
                out << f.second;
        return out;
    }
    bool wasSent(const QString &action, const QString &field) const {
        const auto r = backend.last(action);
        return r && r->hasField(field);
    }
    // Presses a button (any kind) of the newest open dialog.
    bool press(const char *objectName) {
        if (!testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }))
            return false;
        QWidget *top = KitModal::openContents().last();
        auto *b = top->findChild<QAbstractButton *>(QString::fromLatin1(objectName));
        if (!b) {
            ADD_FAILURE() << "no " << objectName << " in " << top->objectName().toStdString();
            return false;
        }
        b->click();
        return true;
    }
};
