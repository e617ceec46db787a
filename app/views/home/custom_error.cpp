/*
 * Reuses the not-found page whole; only the object name differs.
 */
#include "custom_error.h"

CustomError::CustomError(QWidget *parent) : NotFoundPage(parent) { setObjectName(QStringLiteral("customError")); }
