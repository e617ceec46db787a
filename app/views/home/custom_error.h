#pragma once
// The page shown in place of any page that failed to build: the not-found page.
#include "not_found_page.h"

class CustomError : public NotFoundPage {
    Q_OBJECT
public:
    explicit CustomError(QWidget *parent = nullptr);
};
