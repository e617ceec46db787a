#pragma once
// Whom a write went out for: the session and the school selected when it was sent. A screen
// closed while its write was out still tells the user what became of it, but only while the
// same session is signed in at the same school: the next user, or another school, is told nothing.
#include <QString>

struct SentFor {
    QString session; // the gateway's session, compared only, never shown or written
    QString school;
    static SentFor now();
    bool sameSession() const; // signed in with the same session, at whichever school
    bool stillHere() const;   // the same session, at the same school
    // Nothing has changed since: the same session, or still none (a sign-in's own refusal is
    // told to the one signing in), at the same school.
    bool unchanged() const;
};
