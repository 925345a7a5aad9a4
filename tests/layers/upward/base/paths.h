#pragma once
// The ground floor includes nothing of ours.
#include "launch/dispatch.h"  // wrong: a floor above
