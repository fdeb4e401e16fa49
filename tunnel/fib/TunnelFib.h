#pragma once

// Resolved tunnels and their encapsulations, as forwarding reads them.

#include <tunnel/basic/TunnelBasicTypes.h>
#include <tunnel/fib/Encap.h>
#include <tunnel/fib/TunnelFibEntry.h>
#include <tunnel/fib/TunnelFibTable.h>
