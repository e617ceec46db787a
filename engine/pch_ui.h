// Precompiled header of the drawing half: the data half plus Qt Widgets.
#pragma once
#include "pch_core.h"
#include <QtGui>
#include <QtWidgets>
