#pragma once

// The identifiers and records on which the tables and the FIB are keyed, and which they store.

#include <tunnel/basic/EncapId.h>
#include <tunnel/basic/HwTunnelKey.h>
#include <tunnel/basic/TunnelId.h>
#include <tunnel/basic/TunnelInfo.h>
#include <tunnel/basic/TunnelInfoTables.h>
#include <tunnel/basic/TunnelKinds.h>
#include <tunnel/basic/Via.h>
