#pragma once

#include "event_thread.h"
#include "scene/scene.h"
