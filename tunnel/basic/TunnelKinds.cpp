/*
 * Defines the reflection data of the enums that the header declares.
 */
#include <tunnel/basic/TunnelKinds.h>
#include <zav/reflection/Describe.h>

ZAV_DEFINE_ENUM(Tunnel::TunnelTable, TunnelType);
ZAV_DEFINE_ENUM(Tunnel::TunnelTable, TunnelTransportType);
ZAV_DEFINE_ENUM(Tunnel::TunnelTable, TunnelTableIdentifier);
