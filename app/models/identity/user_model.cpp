#include "user_model.h"

#include "models/record_fields.h"

const RecordFields<UserModel> &UserModel::fields() {
    using M = UserModel;
    static const RecordFields<M> table("UserModel", NotAMap::Empty, {
        {"ID", &M::id, As::JsonText},
        {"Title", &M::title, As::JsonText},
        {"Name", &M::name, As::JsonText},
        {"Surname", &M::surname, As::JsonText},
        {"Email", &M::email, As::JsonText},
        {"Token", &M::token, As::JsonText, {.prefer = "token"}},
        {"Cellnr", &M::cellnr, As::JsonText},
        {"Foto", &M::foto, As::JsonText},
        {"status", &M::status, As::JsonText},
        {"RefCode", &M::refCode, As::JsonText},
        {"Permission", &M::permission, As::JsonText},
        {"UserInfo", &M::userInfo, As::JsonText},
        {"lang", &M::lang, As::JsonText},
        {"FullName", &M::fullName, As::JsonText},
        {"Geslag", &M::geslag, As::JsonText},
        {"up_ShowTilesLearners", &M::upShowTilesLearners, As::LooseBool},
        {"firebaseToken", &M::firebaseToken, As::JsonText},
        {"microsoftEmail", &M::microsoftEmail, As::JsonText},
        {"hasAcceptedTerms", &M::hasAcceptedTerms, As::LooseBool},
        {"termsAcceptedDate", &M::termsAcceptedDate, As::JsonText},
    });
    return table;
}

UserModel UserModel::fromJson(const Json &j) {
    UserModel u = fields().read(j);
    // Composed only from a name that is there: an empty record stays no user.
    if (j.is_object() && u.fullName.isNull() && !(u.name.isNull() && u.surname.isNull()))
        u.fullName = u.name + QLatin1Char(' ') + u.surname;
    return u;
}

Json UserModel::toJson() const { return fields().write(*this); }
