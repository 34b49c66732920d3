#pragma once

#include "../../sdk-sim/src/simulator.h"
#include "scene/scene.h"
