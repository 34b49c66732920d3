#pragma once

#include "../../tests/support/line_source.h"
#include "qxsdk/qxsdk.h"
