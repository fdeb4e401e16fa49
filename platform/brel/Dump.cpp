/*
 * Formats printf-style text for a state dump and sends it to the stream of a DumpContext. All
 * output passes through write, the one place that checks for a null context, so the text is
 * already formatted when a null is refused.
 */
#include <cstdarg>
#include <ostream>

#include <brel/Dump.h>
#include <zav/reflection/Describe.h>

namespace Brel {
namespace {

void write(Zav::Ptr<DumpContext const> const& context, Zav::String const& text) {
  if (!context) Zav::throwRangeException("A state dump needs a DumpContext");
  context->stream() << text;
}

}  // namespace

Zav::Ptr<DumpContext> dumpContextFactory(std::ostream& stream) {
  return Zav::allocate<DumpContext>(stream);
}

void objDumpPrintf(Zav::Ptr<DumpContext const> const& context, char const* pattern, ...) {
  std::va_list arguments;
  va_start(arguments, pattern);
  Zav::String const text = Zav::vformat(pattern, arguments);
  va_end(arguments);
  write(context, text);
}

// Adds no line break of its own; the pattern has to carry it.
void objDumpLine(Zav::Ptr<DumpContext const> const& context, U32 indent, char const* pattern, ...) {
  // A character takes one column even in a field of width 0.
  if (indent != 0) objDumpPrintf(context, "%*c", static_cast<int>(indent), ' ');

  // C variadic arguments cannot be passed on to objDumpPrintf, so they are formatted here.
  std::va_list arguments;
  va_start(arguments, pattern);
  Zav::String const text = Zav::vformat(pattern, arguments);
  va_end(arguments);
  write(context, text);
}

}  // namespace Brel

ZAV_DEFINE(Brel::DumpContext);

[[gnu::constructor]] static void registerDump() { Zav::registerTypes<Brel::DumpContext>(); }
