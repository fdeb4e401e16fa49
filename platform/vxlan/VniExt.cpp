/*
 * Registers the identifier type with the runtime as the binary loads, with no explicit call.
 */
#include <vxlan/VniExt.h>
#include <zav/reflection/Describe.h>

ZAV_DEFINE(Vxlan::VniExt);

[[gnu::constructor]] static void registerVniExt() { Zav::registerTypes<Vxlan::VniExt>(); }
