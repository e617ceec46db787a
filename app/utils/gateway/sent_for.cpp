#include "utils/gateway/sent_for.h"

#include "services/learners/school_directory.h"
#include "utils/http_service.h"

SentFor SentFor::now() { return SentFor{HttpService::instance().sessionToken(), SchoolDirectory::selectedSid()}; }

bool SentFor::sameSession() const { return !session.isEmpty() && session == HttpService::instance().sessionToken(); }

bool SentFor::stillHere() const { return sameSession() && school == SchoolDirectory::selectedSid(); }

bool SentFor::unchanged() const { return session == HttpService::instance().sessionToken() && school == SchoolDirectory::selectedSid(); }
