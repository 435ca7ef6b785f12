// What the browser uses of the directory library.
#pragma once

#include "KtoDirect.h"
#include "KtoSystem.h"
