#pragma once
#include <QString>

// The system's e-mail address check: the start of the text must look like name@domain.tld;
// whatever follows the matching part is not checked.
bool emailValid(const QString &text);
