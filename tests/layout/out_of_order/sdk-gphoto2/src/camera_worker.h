#pragma once

#include "event_thread.h"
#include "simulator.h"
