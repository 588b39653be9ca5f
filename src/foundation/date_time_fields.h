#pragma once
// The date-time field record (TDateTimeFields and its four routines) lives
// with the out-of-range tests; this header names it on its own.
#include "foundation/out_of_range.h"
