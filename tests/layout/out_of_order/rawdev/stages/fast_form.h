#pragma once

#include "pipeline/upward.h"
#include "simd/kernel.h"
