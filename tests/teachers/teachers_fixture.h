#pragma once
// A signed-in teacher (record 2001, Mr Sipho Dlamini) at school 501 with role "2", the school's
// profile at -26.2041, 28.0473 with a 700 m range, and fakes for the position source and the
// signature sheet.
#include <QList>
#include <QString>
#include <cmath>
#include <functional>
#include <memory>

#include "channels/channels_fixture.h"
#include "controllers/classroom/presence_controller.h"
#include "core/clock.h"
#include "controllers/learners/class_controller.h"
#include "plugins/i_geolocation.h"
#include "plugins/i_permissions.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "widgets/buttons/k_button.h"
#include "widgets/style/app_style.h"

class FakeGeolocation : public IGeolocation {
public:
    QCoro::Task<bool> isLocationServiceEnabled() override { co_return serviceOn; }
    QCoro::Task<GeoPosition> currentPosition(int timeLimitMs) override {
        ++calls;
        lastLimit = timeLimitMs;
        if (delayMs > 0)
            co_await Clock::delay(delayMs);
        while (held)
            co_await Clock::delay(5);
        if (!error.isEmpty())
            throw PluginError(PluginError::kFailed, error);
        co_return fix;
    }
    QCoro::Task<bool> openLocationSettings() override {
        ++settingsOpened;
        co_return false;
    }
    QString locationSettingsHint() const override { return QStringLiteral("Switch location on in Settings > Privacy."); }
    bool serviceOn = true;
    GeoPosition fix{-26.2041, 28.0473, 12, 0};
    QString error;
    int calls = 0;
    int lastLimit = 0;
    int settingsOpened = 0;
    int delayMs = 0; // how long a fix takes
    bool held = false; // a fix asked for now comes only once this is false again
};

class FakePermissions : public IPermissions {
public:
    QCoro::Task<PermissionStatus> status(Permission) override { co_return current; }
    QCoro::Task<PermissionStatus> request(Permission) override {
        ++requests;
        current = answer;
        co_return answer;
    }
    QCoro::Task<bool> openAppSettings() override { co_return false; }
    PermissionStatus current = PermissionStatus::Granted;
    PermissionStatus answer = PermissionStatus::Granted;
    int requests = 0;
};

class TeachersFixture : public ChannelsFixture {
protected:
    void SetUp() override {
        ChannelsFixture::SetUp();
        signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        channels = &start();
        Json s = school("501", "2");
        s["linkToUser"] = "2001";
        channels->selectedChannel.set(ChannelsModel::fromJson(s));
        setProfile("-26.2041", "28.0473", Json("700"));
        auto &users = Di::find<UserController>();
        users.teacherRecord.set(TeachersModel::fromJson(
            Json{{"ID", "2001"}, {"Title", "Mr"}, {"Name", "Sipho"}, {"Surname", "Dlamini"}, {"Email", "sipho@sample.school"}}));
        classes = &Di::putPermanent<ClassController>();
        presence = &Di::putPermanent<PresenceController>();
        geo = std::make_shared<FakeGeolocation>();
        permissions = std::make_shared<FakePermissions>();
        Plugins::registerPlugin<IGeolocation>(geo);
        Plugins::registerPlugin<IPermissions>(permissions);
        PresenceController::setSignatureSheet([this](const QString &title, std::function<void(PresenceController::Signature)> done) {
            sheetTitles << title;
            sign = std::move(done);
            return true;
        });
        backend.reply("teacherPresent", Json{{"success", true}, {"code", 200}, {"data", Json{{"recorded", true}}}});
    }
    void TearDown() override {
        PresenceController::setSignatureSheet({});
        ChannelsFixture::TearDown();
    }
    void setProfile(const Json &lat, const Json &lng, const Json &radius) {
        Json info{{"ID", "501"}, {"SchoolName", "School 501"}};
        if (!lat.is_null())
            info["sh_lat"] = lat;
        if (!lng.is_null())
            info["sh_long"] = lng;
        if (!radius.is_null())
            info["signin_radius"] = radius;
        channels->channelInfo.set(ChannelInfoModel::fromJson(info));
    }
    // A fix `meters` due north of the school.
    void fixNorthOf(double meters) {
        geo->fix.latitude = -26.2041 + meters / (6378137.0 * M_PI / 180.0);
        geo->fix.longitude = 28.0473;
    }
    // Completes the open signature sheet.
    void completeSignature(QStringList images = {QStringLiteral("iVBORsig")}, QList<int> refused = {0}, QList<int> witnessed = {0}) {
        ASSERT_TRUE(bool(sign)) << "no signature sheet open";
        auto done = std::move(sign);
        sign = {};
        done(PresenceController::Signature{images, refused, witnessed});
    }
    QString sent(const QString &field) const {
        const auto r = backend.last(QStringLiteral("teacherPresent"));
        return r ? r->field(field) : QStringLiteral("<no request>");
    }
    // The shown kit buttons under root whose label reads at under 4.5:1 on their fill.
    static QStringList faintButtons(QWidget *root) {
        QStringList out;
        for (KButton *b : root->findChildren<KButton *>())
            if (b->isVisibleTo(root)) {
                const double ratio = KitColors::contrastRatio(b->labelColor(), b->fillColor());
                if (ratio < 4.5)
                    out << QStringLiteral("\"%1\" at %2:1").arg(b->text()).arg(ratio, 0, 'f', 2);
            }
        return out;
    }
    QString saved(const char *key) const { return KvStore::instance().getString(QString::fromLatin1(key), QStringLiteral("<none>")); }

    ChannelController *channels = nullptr;
    ClassController *classes = nullptr;
    PresenceController *presence = nullptr;
    std::shared_ptr<FakeGeolocation> geo;
    std::shared_ptr<FakePermissions> permissions;
    QStringList sheetTitles;
    std::function<void(PresenceController::Signature)> sign;
};
