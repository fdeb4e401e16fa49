#include <tunnel/table/EntryRecord.h>

namespace Tunnel::TunnelTable {
namespace {

void traceRoutine(RecordRoutines::Routine routine, char const* parameters,
                  Zav::ZavType const& entryType, char const* pointerType) {
  Zav::TraceHelper message(RecordRoutines::traceHandle, RecordRoutines::traceLevel);
  message.stream() << "void " << routine.name << '(' << parameters
                   << ") [with T = " << entryType.name << "; " << pointerType << ']';
  message.trace("TunnelTable", routine.line, routine.name);
}

}  // namespace

constinit Zav::TraceHandle const RecordRoutines::traceHandle("TunnelTable", false);

void RecordRoutines::traceSerialize(Zav::ZavType const& entryType) const {
  traceRoutine(writer, "Zav::VoidPtr, const T*", entryType, "Zav::VoidPtr = void*");
}

void RecordRoutines::traceDeserialize(Zav::ZavType const& entryType) const {
  traceRoutine(reader, "T*, Zav::VoidPtrConst", entryType, "Zav::VoidPtrConst = const void*");
}

}  // namespace Tunnel::TunnelTable
