/*
 * Checks counted pointers, strings that share characters until changed, fixed hash values and
 * trace messages. The pointer tests share the static account of one type and a process-wide
 * threading flag, so each must leave both as it found them. The trace tests switch a facility on
 * through a scoped capture, write to a message's stream and then hand it over with a call to
 * trace.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <zav/core/Hash.h>
#include <zav/core/Ptr.h>
#include <zav/core/String.h>
#include <zav/core/Trace.h>

#include "support/Traces.h"

namespace {

using namespace std::string_literals;

struct Tracked : Zav::PtrInterface {
  static inline Zav::AllocTrackTypeInfo zavAllocTrackTypeInfo_;
};

TEST(Ptr, TheLastReferenceFreesTheObjectAndItsAccount) {
  Zav::Ptr<Tracked const> object = Zav::allocate<Tracked>();
  EXPECT_TRUE(object->hasNotificationActive());
  auto second = object;
  object = nullptr;
  // One object is live, not two: the account counts objects, while `second` only adds a reference.
  EXPECT_EQ(Tracked::zavAllocTrackTypeInfo_.live(), 1U);
  second = nullptr;
  EXPECT_EQ(Tracked::zavAllocTrackTypeInfo_.live(), 0U);
}

TEST(Ptr, ThreadSafePointersLoseNoCount) {
  auto const object = Zav::allocate<Tracked>();
  // Set before any thread starts and cleared only after the block below has joined them all, so no
  // count changes while the flag does.
  Zav::VFPtrInterface::threadSafePointers_ = true;
  {
    std::vector<std::jthread> threads(4);
    for (auto& thread : threads) {
      // Each thread adds 200,000 references and drops them when its vector dies; one lost update
      // among the four would leave a count other than 1.
      thread = std::jthread([&] { std::vector<Zav::Ptr<Tracked>> const copies(200'000, object); });
    }
  }
  Zav::VFPtrInterface::threadSafePointers_ = false;
  EXPECT_EQ(object->references(), 1U);
}

TEST(String, CopiesShareCharactersButNotChanges) {
  // The `s` suffix keeps the embedded zero, so the text has three characters; a plain literal
  // would end after "a".
  Zav::String text = "a\0b"s;
  Zav::Name const copy = text;
  EXPECT_EQ(copy.charPtr(), text.charPtr());
  // Source and destination are the same string, which also shares its characters with `copy`:
  // three characters become six here and stay three there.
  text += text;
  EXPECT_EQ(text, "a\0ba\0b"s);
  EXPECT_EQ(copy, "a\0b"s);
  EXPECT_EQ(text.substr(2, 2), "ba");
  // A start past the end gives an empty string, where std::string would throw.
  EXPECT_TRUE(text.substr(99).empty());
  EXPECT_STREQ(Zav::String(static_cast<char const*>(nullptr)).charPtr(), "");
  // 5000 blanks, the bar and one digit make 5002, so a long result is not cut short.
  EXPECT_EQ(Zav::format("%5000s|%d", "", 7).size(), 5002U);
  Zav::String appended = copy;
  EXPECT_EQ(appended.append("c").append(copy), "a\0bca\0b"s);
  EXPECT_EQ(copy, "a\0b"s);
}

// Two targets that disagreed here could not share a table.
TEST(Hash, IsTheSameOnEveryTarget) {
  EXPECT_EQ(Zav::String("a").hash(), 0xCA2E9442U);
  EXPECT_EQ(Zav::oneAtATimeHash(U32{1}, U32{2}), 0xA8B86EFFU);
  EXPECT_EQ(Zav::mixedHash(U64{0x0123456789ABCDEF}, U32{5}, U8{6}), 0x6A4A3268U);
}

TEST(Trace, IsSwitchedPerFacilityAndLevel) {
  Zav::TraceHandle const handle("Switched", false);
  Zav::TraceHandle const other("Other", false);
  EXPECT_FALSE(Zav::TraceHelper::createIfEnabled(handle, 8));
  {
    Testing::TraceCapture capture("Switched", 8);
    EXPECT_FALSE(handle.enabled(9));
    EXPECT_FALSE(other.enabled(8));
    auto const message = Zav::TraceHelper::createIfEnabled(handle, 8);
    ASSERT_TRUE(message);
    message->stream() << "text " << 5;
    message->trace("File", 12, "function");
    EXPECT_EQ(capture.take(), std::vector{"Switched File:12 function text 5"s});
  }
  // The capture has gone out of scope, and its level with it.
  EXPECT_FALSE(handle.enabled(8));
}

TEST(Trace, MakesAMessageInTheCallersBufferOnlyWhileItsLevelIsOn) {
  Zav::TraceHandle const handle("Buffered", false);
  Zav::TraceHelper::Buffer buffer;
  EXPECT_EQ(Zav::TraceHelper::createIfEnabled(handle, 8, buffer), nullptr);
  EXPECT_FALSE(buffer);
  Testing::TraceCapture capture("Buffered", 8);
  Zav::TraceHelper* const message = Zav::TraceHelper::createIfEnabled(handle, 8, buffer);
  // The message lives inside the caller's buffer, so the buffer must outlast the pointer.
  ASSERT_EQ(message, &*buffer);
  message->stream() << "text " << 6;
  message->trace("File", 13, "function");
  EXPECT_EQ(capture.take(), std::vector{"Buffered File:13 function text 6"s});
  EXPECT_EQ(Zav::TraceHelper::createIfEnabled(handle, 9, buffer), nullptr);
}

}  // namespace
