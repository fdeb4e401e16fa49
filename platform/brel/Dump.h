#pragma once

#include <iosfwd>

#include <zav/core/Ptr.h>
#include <zav/core/Types.h>
#include <zav/core/ZavType.h>

namespace Brel {

/// Where a state dump goes.
class DumpContext : public Zav::PtrInterface {
 public:
  static char const _zavName[];
  static Zav::ZavType const _zavType;

  explicit DumpContext(std::ostream& stream) : stream_(stream) {}

  Zav::ZavType const* fwkType() const override { return &_zavType; }
  std::ostream& stream() const { return stream_; }

 private:
  std::ostream& stream_;
};

/// The stream must outlive the context.
Zav::Ptr<DumpContext> dumpContextFactory(std::ostream& stream);

/// Refuses a null context.
[[gnu::format(printf, 2, 3)]] void objDumpPrintf(Zav::Ptr<DumpContext const> const& context,
                                                 char const* pattern, ...);

/// The same, after `indent` blanks.
[[gnu::format(printf, 3, 4)]] void objDumpLine(Zav::Ptr<DumpContext const> const& context,
                                               U32 indent, char const* pattern, ...);

}  // namespace Brel
