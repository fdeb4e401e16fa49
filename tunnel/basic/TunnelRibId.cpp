/*
 * Maps tunnel RIB names to numbers drawn from a counter. The constructor enters the system name;
 * after that `tunnelRibNameIs` calls `getFreeId` only for a name that has no number yet, and
 * `tunnelRibNameDel` drops a name without touching the counter. Each of these operations first
 * writes a trace message if tracing is on.
 */
#include <tunnel/LoadOrder.h>
#include <tunnel/basic/TunnelRibId.h>
#include <zav/core/Trace.h>
#include <zav/reflection/Describe.h>

namespace Tunnel::TunnelTable {
namespace {

constinit Zav::TraceHandle const traceHandle("TunnelRibId", false);
constexpr unsigned traceLevel = 8;

/// `tunnelRib` is the name that the traced operation was given, empty as it may be; null for none.
void trace(char const* function, unsigned line, std::string_view text,
           Zav::String const* tunnelRib = nullptr) {
  auto const message = Zav::TraceHelper::createIfEnabled(traceHandle, traceLevel);
  if (!message) return;
  message->stream() << text;
  if (tunnelRib != nullptr) message->stream() << " - tunnel-rib: " << *tunnelRib;
  message->trace("TunnelRibId", line, function);
}

}  // namespace

TunnelRibNameIdMap::TunnelRibNameIdMap(Zav::Name const& name) : Entity(name) {
  populateSystemTunnelRibMapping();
}

void TunnelRibNameIdMap::populateSystemTunnelRibMapping() {
  trace("populateSystemTunnelRibMapping",
        __LINE__,
        "void Tunnel::TunnelTable::TunnelRibNameIdMap::populateSystemTunnelRibMapping()");
  // Written straight to the map, so the counter stays at 1 for the first other name.
  nameToIdIs(systemTunnelRibName(), TunnelRibId::systemTunnelRibId());
}

TunnelRibId TunnelRibNameIdMap::getFreeId() {
  trace("getFreeId",
        __LINE__,
        "const Tunnel::TunnelTable::TunnelRibId "
        "Tunnel::TunnelTable::TunnelRibNameIdMap::getFreeId()");
  // The null id ends the range: 0xFFFFFFFE is the last number handed out, and with the counter
  // then at 0xFFFFFFFF a further call raises.
  if (currentId() == TunnelRibId::null()) {
    trace("getFreeId", __LINE__, "Ran out of id space");
    Zav::throwRangeException("Ran out of id space");
  }
  TunnelRibId const id = currentId();
  currentIdInc(1);
  return id;
}

TunnelRibId TunnelRibNameIdMap::tunnelRibNameIs(Zav::String const& name) {
  trace("tunnelRibNameIs",
        __LINE__,
        "const Tunnel::TunnelTable::TunnelRibId "
        "Tunnel::TunnelTable::TunnelRibNameIdMap::tunnelRibNameIs(Zav::String)",
        &name);
  Zav::Ptr<Zav::Entity const> const held = heldWhileObserved();
  // Puts 0 back on each call, even if a peer has given the system name another number.
  if (name == systemTunnelRibName()) nameToIdIs(name, TunnelRibId::systemTunnelRibId());
  // A member can hold the null id too, since `nameToIdIs` accepts it, and then gets a number here.
  // On a new map a first name gets 1, a second 2, and the first again 1.
  if (!nameToIdHas(name) || !nameToId(name)) nameToIdIs(name, getFreeId());
  return nameToId(name);
}

TunnelRibId TunnelRibNameIdMap::tunnelRibNameDel(Zav::String const& name) {
  trace("tunnelRibNameDel",
        __LINE__,
        "const Tunnel::TunnelTable::TunnelRibId "
        "Tunnel::TunnelTable::TunnelRibNameIdMap::tunnelRibNameDel(Zav::String)",
        &name);
  TunnelRibId const id = nameToId(name);
  // Both checks come before the removal, so a refused call leaves the map as it was. The second
  // goes by number, so any name that holds 0 is refused.
  if (!id) Zav::throwRangeException("id != nullId");
  if (id.value() == TunnelRibId::systemTunnelRibId()) {
    Zav::throwRangeException("id != TunnelRibId::systemTunnelRibId()");
  }
  nameToIdDel(name);
  return id;
}

Zav::Ptr<TunnelRibNameIdMap> tunnelRibNameIdMapFactory(Zav::Name const& name) {
  return Zav::allocate<TunnelRibNameIdMap>(name);
}

}  // namespace Tunnel::TunnelTable

ZAV_DEFINE_ENTITY(Tunnel::TunnelTable::TunnelRibNameIdMap);
ZAV_DEFINE(Tunnel::TunnelTable::TunnelRibId);

[[gnu::constructor(Tunnel::LoadOrder::tunnelRibId)]] static void registerTunnelRibId() {
  Zav::registerTypes<Tunnel::TunnelTable::TunnelRibNameIdMap, Tunnel::TunnelTable::TunnelRibId>();
}
