#pragma once

// Which tunnelled traffic the router decapsulates, and what its hardware can decapsulate: the
// groups with their configuration input and configuration, requests to clear counters, and the
// hardware's capability and status.

#include <tunnel/decap/Counters.h>
#include <tunnel/decap/DecapTypes.h>
#include <tunnel/decap/Groups.h>
#include <tunnel/decap/Hardware.h>
