#pragma once

#include <qxsdk/qxsdk.h>
#include <qxsim/qxsim_control.h>
#include "event_thread.h"
