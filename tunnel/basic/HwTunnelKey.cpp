/*
 * Defines the reflection data of HwTunnelKey; its methods are inline.
 */
#include <tunnel/basic/HwTunnelKey.h>
#include <zav/reflection/Describe.h>

ZAV_DEFINE(Tunnel::TunnelTable::HwTunnelKey);
