#pragma once

#include "qxsdk/qxsdk.h"
