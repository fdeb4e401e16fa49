#pragma once

// The pattern of the configuration entities: one collection `entry` of values that hold their own
// key, which `keyOf` reads and the model calls `keyName`. `Handed` is how the observers' handler
// takes the key: by constant reference unless the type says otherwise.

#include <functional>
#include <type_traits>

#include <zav/core/HashMap.h>
#include <zav/entity/Entity.h>

namespace Tunnel {

template <typename Self, typename Entry, auto keyOf, Zav::Literal keyName,
          Zav::Streaming streaming = Zav::Streaming::streamed,
          typename Handed =
              std::remove_cvref_t<std::invoke_result_t<decltype(keyOf), Entry const&>> const&>
class KeyedEntries : public Zav::Entity {
 public:
  using Key = std::remove_cvref_t<std::invoke_result_t<decltype(keyOf), Entry const&>>;
  using Entries = Zav::HashMap2018<Key, Entry>;
  using ZavNboAttrLogSa =
      std::conditional_t<streaming == Zav::Streaming::streamed, Zav::StreamAdapterOf<Self>,
                         Zav::Entity::ZavNboAttrLogSa>;

  class NotifieeConst : public Zav::NotifieeOf<Self, Zav::Entity::NotifieeConst> {
   public:
    ~NotifieeConst() override = 0;
    // NOLINTNEXTLINE(performance-unnecessary-value-param): observers are handed a copy
    virtual void onEntry(Handed /*key*/) {}
    virtual void onEntryzavImmediate() {}
    virtual void onEntry() {}
  };

  static constexpr auto model() {
    auto const entries = Zav::keyedMembers(258,
                                           "entry",
                                           keyName.characters,
                                           &KeyedEntries::entry_,
                                           &NotifieeConst::onEntry,
                                           keyOf,
                                           streaming);
    if constexpr (streaming == Zav::Streaming::streamed) {
      return Zav::extending<Zav::Entity>(Zav::streamAdapter(), entries);
    } else {
      return Zav::extending<Zav::Entity>(entries);
    }
  }

  /// The default entry for a key without one.
  Entry entry(Key const& key) const { return entry_.get(key); }
  bool entryHas(Key const& key) const { return entry_.isMemberOf(key); }
  U32 entryCount() const { return entry_.count(); }
  auto entryIteratorConst() const { return entry_.iteratorConst(); }

  /// Stores the entry under its own key.
  void entryIs(Entry const& entry) { Zav::membersIs<"entry">(self(), entry); }

  /// The removed entry, or the default one.
  Entry entryDel(Key const& key) { return Zav::membersDel<"entry">(self(), key); }
  void entryDelAll() { Zav::membersDelAll<"entry">(self()); }
  void entryNotify(Key const& key) { Zav::notify<"entry">(self(), key); }

 protected:
  explicit KeyedEntries(Zav::Name const& name) : Entity(name) {}

 private:
  Self& self() { return static_cast<Self&>(*this); }

  Entries entry_;
};

template <typename Self, typename Entry, auto keyOf, Zav::Literal keyName, Zav::Streaming streaming,
          typename Handed>
KeyedEntries<Self, Entry, keyOf, keyName, streaming, Handed>::NotifieeConst::~NotifieeConst() =
    default;

}  // namespace Tunnel
