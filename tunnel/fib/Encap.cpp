/*
 * Defines the reflection support for the four concrete encapsulation rows.
 */
#include <tunnel/fib/Encap.h>
#include <zav/reflection/Describe.h>

ZAV_DEFINE(Tunnel::TunnelFib::LabelStackEncap);
ZAV_DEFINE(Tunnel::TunnelFib::GreEncap);
ZAV_DEFINE(Tunnel::TunnelFib::IpsecGreEncap);
ZAV_DEFINE(Tunnel::TunnelFib::IpsecVtiEncap);
