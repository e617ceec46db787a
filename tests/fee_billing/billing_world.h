#pragma once
// The billing area's test world: a signed-in session at school 77, a window hosting the navigator
// (dialogs are its entries), and helpers to read the fields a request carried, lists included.
#include <QLabel>
#include <QTest>
#include <QWidget>

#include "backend_test.h"
#include "plugins/i_url_launcher.h"
#include "plugins/plugins.h"
#include "widgets/input/k_text_field.h"
#include "core/async.h"
#include "core/clock.h"
#include "ui/navigator.h"
#include "widgets/kit_modal.h"

// Failure messages show texts as text.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace billing_world_detail {
class RecordingLauncher : public IUrlLauncher {
public:
    QCoro::Task<bool> canLaunch(QUrl) override { co_return true; }
    QCoro::Task<bool> launch(QUrl url, LaunchMode) override {
        opened << url.toString(QUrl::FullyEncoded);
        co_return true;
    }
    QStringList opened;
};
} // namespace billing_world_detail

class BillingTest : public BackendTest {
protected:
    QWidget window;
    std::shared_ptr<billing_world_detail::RecordingLauncher> launcher = std::make_shared<billing_world_detail::RecordingLauncher>();

    void SetUp() override {
        BackendTest::SetUp();
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
        Navigator::setAnimationsEnabled(false);
        window.resize(1200, 900);
        Navigator::instance().setHost(&window);
        Navigator::instance().push([] { return new QLabel("page"); });
        Plugins::registerPlugin<IUrlLauncher>(launcher);
        window.show();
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
    QList<QPair<QString, QString>> ownFields(const QString &action) const {
        QList<QPair<QString, QString>> out;
        const auto r = backend.last(action);
        if (!r)
            return out;
        for (const auto &f : r->fields) {
            if (f.first == QLatin1String("path"))
                break;
            out << f;
        }
        return out;
    }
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
    QString sent(const QString &action, const QString &field) const {
        const auto r = backend.last(action);
        return r ? r->field(field) : QStringLiteral("<no request>");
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
    QString lastToast() const {
        const QStringList all = toastTexts();
        return all.isEmpty() ? QString() : all.last();
    }
};
