#pragma once

#include "event_thread.h"
