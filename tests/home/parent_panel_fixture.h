/*
 * Sets up each test with a signed-in parent whose school link and parent record agree, so panel
 * code can be run without further preparation. SetUp builds on the base fixture, signs in, selects
 * the school and then registers the two controllers that tests reach through the protected
 * pointers. The static helpers build JSON only and touch no fixture state, so a test can swap in
 * other children or compose replies at any point.
 */
#pragma once
// A signed-in parent at school 502 (linked parent 4001) with two children, Anna (7001, 2024015)
// and Ben (7002, 2022031), and the school, parent, class and panel controllers registered.
#include "channels/channels_fixture.h"
#include "controllers/identity/parents_controller.h"
#include "controllers/learners/class_controller.h"
#include "models/identity/parents_details_model.h"

class ParentPanelFixture : public ChannelsFixture {
protected:
    void SetUp() override {
        ChannelsFixture::SetUp();
        signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
        auto &c = start();
        Json s = school("502", "3");
        // Matches the ID in parentJson(), which ties the selected school to the parent record set
        // below.
        s["linkToUser"] = "4001";
        c.selectedChannel.set(ChannelsModel::fromJson(s));
        parents = &Di::putPermanent<ParentsController>();
        parents->parentRecord.set(ParentsDetailsModel::fromJson(parentJson()));
        classes = &Di::putPermanent<ClassController>();
    }
    static Json parentJson() {
        // The three child lists pair up by position: the second entries, Ben Botha, 2022031 and
        // 7002, describe one child.
        return Json{{"ID", "4001"},
                    {"title", "Mrs"},
                    {"name", "Lindiwe"},
                    {"surname", "Botha"},
                    {"email", "lindiwe@example.co.za"},
                    {"cell", "0821234567"},
                    {"is_verified", "1"},
                    {"learnerNames", "Anna Botha,Ben Botha"},
                    {"Toelatingsnommers", "2024015,2022031"},
                    {"LIDs", "7001,7002"},
                    {"medical_aid_names", "Discovery"},
                    {"medical_aid_numbers", "DH123456"},
                    {"house_doctor_numbers", "0215550101"}};
    }
    // The parent record with other children (comma-separated names, admission numbers and ids).
    static Json parentWithChildren(const char *names, const char *numbers, const char *ids) {
        // Only the child lists change; ID stays 4001, so the record still matches the school's
        // linkToUser.
        Json j = parentJson();
        j["learnerNames"] = names;
        j["Toelatingsnommers"] = numbers;
        j["LIDs"] = ids;
        return j;
    }
    static Json ok(Json data = Json::object()) { return Json{{"success", true}, {"code", 200}, {"data", std::move(data)}}; }
    static Json refused(const char *desc) { return Json{{"success", false}, {"code", 400}, {"desc", desc}, {"data", Json::array()}}; }

    ParentsController *parents = nullptr;
    ClassController *classes = nullptr;
};
