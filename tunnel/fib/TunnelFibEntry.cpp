#include <string>

#include <tunnel/fib/TunnelFibEntry.h>
#include <zav/core/Trace.h>
#include <zav/reflection/Describe.h>

namespace Tunnel::TunnelFib {
namespace {

Zav::TraceHandle const& _defaultTraceHandle() {
  static constinit Zav::TraceHandle const handle("TunnelFib", false);
  return handle;
}

/// The signatures and line numbers are part of the trace's format, wherever the code moves.
void traceCounts(TunnelFibEntry const& entry, char const* function, char const* rest,
                 unsigned line) {
  if (auto const message = Zav::TraceHelper::createIfEnabled(_defaultTraceHandle(), 9)) {
    message->stream() << "void Tunnel::TunnelFib::TunnelFibEntry::" << function << rest
                      << "tunViaN: " << entry.tunnelViaCount()
                      << ", backupTunnelViaN: " << entry.backupTunnelViaCount();
    message->trace("TunnelFib", line, function);
  }
}

std::string listed(char const* caption, TunnelFibEntry::Vias const& vias) {
  std::string text(Zav::format(", %s (size %u): {", caption, vias.count()));
  for (auto slot = vias.iteratorConst(); slot; ++slot) {
    U32 const index = slot.key().value();
    text += Zav::format("%s%u:%s", index == 0 ? "" : ",", index, valueToStrep(*slot).charPtr());
  }
  return text + '}';
}

}  // namespace

void TunnelFibEntry::serialize(Zav::VoidPtr buf) const {
  Quillo::serialize(*this, buf);
  traceCounts(*this, "serialize", "(Zav::VoidPtr) const", 102);
}

U32 TunnelFibEntry::serializeLen() const { return Quillo::serializeLen(*this); }

void TunnelFibEntry::deserialize(Zav::VoidPtrConst buf, U32 serializedLen) {
  Quillo::deserialize(*this, buf, serializedLen);
  traceCounts(*this, "deserialize", "(Zav::VoidPtrConst, U32)", 120);
}

U32 TunnelFibEntry::deserializeLen(Zav::VoidPtrConst buf, U32 serializedLen) const {
  return Quillo::deserializeLen(*this, buf, serializedLen);
}

Zav::String TunnelFibEntry::pondoString() const {
  return Zav::format("[%llu]: arePrimaryViasUsable: %d",
                     tunnelId_.value(),
                     arePrimaryViasUsable()) +
         listed("tunnelVia", primary_) + listed("backupTunnelVia", backup_);
}

}  // namespace Tunnel::TunnelFib

ZAV_DEFINE(Tunnel::TunnelFib::TunnelViaIndex);
ZAV_DEFINE(Tunnel::TunnelFib::TunnelFibEntry);
