#pragma once

#include <quillo/ByteForm.h>
#include <zav/core/Trace.h>
#include <zav/core/ZavType.h>

namespace Tunnel::TunnelTable {

/// How the trace names the routines that write and read a record. The names and line numbers are
/// part of the trace's format, and stay as they are wherever the code moves.
struct RecordRoutines {
  struct Routine {
    char const* name;
    unsigned line;
  };

  Routine writer;
  Routine reader;

  void traceSerialize(Zav::ZavType const& entryType) const;
  void traceDeserialize(Zav::ZavType const& entryType) const;

  static bool traced() { return traceHandle.enabled(traceLevel); }

  static constexpr unsigned traceLevel = 9;
  static Zav::TraceHandle const traceHandle;
};

inline constexpr RecordRoutines singleViaColl{{"serializeTableEntrySingleViaColl", 57},
                                              {"deserializeTableEntrySingleViaColl", 86}};
inline constexpr RecordRoutines withNameAndBackupViaColl{
    {"serializeTableEntryWithNameAndBackupViaColl", 133},
    {"deserializeTableEntryWithNameAndBackupViaColl", 167}};

/// Stands between `Entry` and its `Base` and gives it the compact record in which a shared-memory
/// table stores it; see <quillo/ByteForm.h>.
template <typename Entry, typename Base, RecordRoutines const& routines = singleViaColl>
class WithRecord : public Base {
 public:
  void serialize(Zav::VoidPtr buf) const {
    if (RecordRoutines::traced()) routines.traceSerialize(Entry::_zavType);
    Quillo::serialize(entry(), buf);
  }
  U32 serializeLen() const { return Quillo::serializeLen(entry()); }

  void deserialize(Zav::VoidPtrConst buf, U32 serializedLen) {
    if (RecordRoutines::traced()) routines.traceDeserialize(Entry::_zavType);
    Quillo::deserialize(static_cast<Entry&>(*this), buf, serializedLen);
  }
  U32 deserializeLen(Zav::VoidPtrConst buf, U32 serializedLen) const {
    return Quillo::deserializeLen(entry(), buf, serializedLen);
  }

 protected:
  template <typename... Arguments>
  explicit WithRecord(Arguments const&... arguments) : Base(arguments...) {}

 private:
  Entry const& entry() const { return static_cast<Entry const&>(*this); }
};

}  // namespace Tunnel::TunnelTable
