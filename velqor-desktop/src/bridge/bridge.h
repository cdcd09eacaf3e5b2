// What the rest of the program uses of the bridge: the command dispatcher, the payload readers
// and the check command.
#pragma once

#include "bridge/check.h"
#include "bridge/command.h"
#include "bridge/dispatch.h"
#include "bridge/general_commands.h"
#include "bridge/payload.h"
