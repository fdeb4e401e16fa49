/*
 * Defines the enum's reflection and registers it at load time.
 */
#include <tivor/GreKeyType.h>
#include <zav/reflection/Describe.h>

ZAV_DEFINE_ENUM(Tivor, GreKeyType);

[[gnu::constructor]] static void registerGreKeyType() { Zav::registerTypes<Tivor::GreKeyType>(); }
