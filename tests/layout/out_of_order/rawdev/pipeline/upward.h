// A tree whose includes break the order, each in one way, for the checker's own test.
#pragma once

#include "buffers/block_allocator.h"
#include "entry/develop_entry.h"
