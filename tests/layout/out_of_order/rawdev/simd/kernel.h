#pragma once

#include "entry/row_bands.h"
#include "stages/fast_form.h"
