// The error type now lives in the base layer; this name stays only for the packaging tool, which still includes it.
#pragma once

#include "base/Error.h"
