/*
 * Checks that a full trace ring drops its oldest message, and that messages from disabled or
 * unregistered call sites take up no room in it.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vantrel/Vantrel.h>

namespace {

using namespace Vantrel;

TEST(Vantrel, TheRingKeepsTheLatestMessagesOfEnabledCallSites) {
  TraceFile file(2);
  MsgId counted, muted, unregistered;
  MsgDesc(file, counted, "File", 7, true).text("n=").argument("q").text("!").finish();
  MsgDesc(file, muted, "File", 8, false).text("muted").finish();
  // Three rounds fill two places, so n=1 is pushed out; 2^32 shows that the argument keeps more
  // than 32 bits.
  for (U64 const n : {1ULL, 2ULL, 1ULL << 32}) {
    file.ringBuf().endMsg(RingBuf::startMsg(file, counted) << n);
    file.ringBuf().endMsg(RingBuf::startMsg(file, muted));
    file.ringBuf().endMsg(RingBuf::startMsg(file, unregistered));
  }

  std::vector<std::string> texts;
  for (auto const& line : file.lines()) texts.push_back(line.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"n=2!", "n=4294967296!"}));
}

}  // namespace
