// The lens library includes only itself, not the scene it is drawn beside.
#include "lens_model.h"
#include "scene/scene.h"
