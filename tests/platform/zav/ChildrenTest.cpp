// Collections of entities: children that their owner makes and parents, and counted references
// to entities that others own.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zav/reflection/Describe.h>

namespace Testing {

// Declared as made by its owner, and the null newEntityForDir that the first test checks goes with
// that. The tests get each leaf from the leafIs of a tree.
class Leaf : public Zav::Entity {
 public:
  ZAV_ENTITY(Leaf);
  class NotifieeConst : public Zav::NotifieeOf<Leaf, Zav::Entity::NotifieeConst> {};
  static constexpr auto model() { return Zav::extending<Zav::Entity>(Zav::madeByOwner()); }
  explicit Leaf(Zav::Name const& name) : Entity(name) {}
};

class Tree : public Zav::Entity {
 public:
  ZAV_ENTITY(Tree);

  class NotifieeConst : public Zav::NotifieeOf<Tree, Zav::Entity::NotifieeConst> {
   public:
    virtual void onLeaf(Zav::Name const&) {}
    virtual void onPicked(Zav::Name const&) {}
  };

  // The strings "leaf" and "picked" tie each map to its callback, and the accessors below find the
  // entry by the same string. Renaming one here means renaming it there too.
  static constexpr auto model() {
    return Zav::extending<Zav::Entity>(
        Zav::children(258, "leaf", &Tree::leaf_, &NotifieeConst::onLeaf),
        Zav::references(259, "picked", &Tree::picked_, &NotifieeConst::onPicked));
  }

  explicit Tree(Zav::Name const& name) : Entity(name) {}

  Zav::Ptr<Leaf> leaf(Zav::Name const& name) const { return leaf_.get(name); }
  Zav::Ptr<Leaf> leafIs(Zav::Name const& name) { return Zav::childIs<"leaf">(*this, name); }
  Zav::Ptr<Leaf> leafDel(Zav::Name const& name) { return Zav::membersDel<"leaf">(*this, name); }
  U32 leafCount() const { return leaf_.count(); }

  Zav::Ptr<Leaf const> picked(Zav::Name const& name) const { return picked_.get(name); }
  void pickedIs(Zav::Ptr<Leaf const> const& leaf) { Zav::referenceIs<"picked">(*this, leaf); }
  void pickedDelAll() { Zav::membersDelAll<"picked">(*this); }

 private:
  Zav::HashMap2018<Zav::Name, Zav::Ptr<Leaf>> leaf_;
  // An entry stays under the name its leaf had when it was put in. A leaf picked as "a" and then
  // renamed to "b" is still found as "a".
  Zav::HashMap2018<Zav::Name, Zav::Ptr<Leaf const>> picked_;
};

}  // namespace Testing

ZAV_DEFINE_ENTITY(Testing::Leaf);
ZAV_DEFINE_ENTITY(Testing::Tree);

namespace {

using Testing::Leaf;
using Testing::Tree;

/// Hears a tree without keeping it, and does what the test gives it to do on each leaf.
struct Recorder : Tree::NotifieeConst {
  // The reference is made weak before the notifier is set, so the recorder never holds the tree.
  // The tests that drop their last pointer and then count live trees depend on this.
  explicit Recorder(Zav::Ptr<Tree const> const& tree) {
    isWeakReferenceIs(true);
    notifierIs(tree);
    isRegisteredNotifieeIs(true);
  }
  // The callback gives only a name, the same for a leaf that comes and one that goes. The lookup
  // tells them apart: found gives "a+", not found gives "a-".
  void onLeaf(Zav::Name const& name) override {
    Zav::Ptr<Tree const> const tree = notifier();
    heard.push_back(std::string(name) + (tree->leaf(name) ? "+" : "-"));
    if (keep) kept = tree;
  }
  // No sign is added here, so a reference put in and the same one taken out both read "picked a".
  void onPicked(Zav::Name const& name) override { heard.push_back("picked " + std::string(name)); }

  std::vector<std::string> heard;
  bool keep = false;
  Zav::Ptr<Tree const> kept;
};

// Counts the trees of the whole process, so a test compares with a count it took at its start and
// not with zero.
std::size_t liveTrees() { return Tree::zavAllocTrackTypeInfo_.live(); }

TEST(Children, HaveTheirOwnerAsParentWhileItHoldsThem) {
  auto const tree = Zav::allocate<Tree>("tree");
  Recorder recorder(tree);
  auto const leaf = tree->leafIs("a");
  // Asking for a name that is already there gives the same leaf and tells observers nothing, which
  // is why "a+" is heard once below.
  EXPECT_EQ(tree->leafIs("a"), leaf);
  EXPECT_EQ(leaf->parent(), tree.get());
  EXPECT_EQ(leaf->fullName(), "tree/a");
  EXPECT_EQ(tree->leafDel("a"), leaf);
  EXPECT_EQ(tree->leafDel("a"), nullptr);
  EXPECT_EQ(leaf->parent(), nullptr);
  EXPECT_EQ(leaf->parentAttrName(), "");
  EXPECT_EQ(recorder.heard, (std::vector<std::string>{"a+", "a-"}));
  EXPECT_EQ(Leaf::_zavType.newEntityForDir, nullptr);
  EXPECT_EQ(Tree::_zavType.attribute("leaf")->flags, Zav::AttrFlags::ownedEntities);
}

TEST(Children, LeaveTheirOwnerWhenItGoesEvenUnderAnotherName) {
  std::size_t const before = liveTrees();
  auto tree = Zav::allocate<Tree>("tree");
  Recorder recorder(tree);
  auto const renamed = tree->leafIs("a");
  renamed->nameIsFromBackup("b");
  tree->leafIs("c");
  // Drops the last counted reference, so the tree goes here. The test still holds the renamed
  // leaf, whose parent must therefore be cleared.
  tree = nullptr;
  EXPECT_EQ(renamed->parent(), nullptr);
  // Two leaves made and two let go, one of them under a key that is no longer its name. The
  // renaming is not heard.
  EXPECT_EQ(recorder.heard.size(), 4U);
  EXPECT_EQ(liveTrees(), before);
}

TEST(Children, AnObserverMayKeepTheOwnerThatIsLettingGoOfThem) {
  std::size_t const before = liveTrees();
  auto tree = Zav::allocate<Tree>("tree");
  tree->leafIs("a");
  Recorder recorder(tree);
  recorder.keep = true;
  // While the tree lets go of "a", the recorder hears "a-" and takes a counted reference, which
  // keeps the tree alive past this line.
  tree = nullptr;
  ASSERT_NE(recorder.kept, nullptr);
  EXPECT_EQ(recorder.kept->leafCount(), 0U);
  EXPECT_EQ(liveTrees(), before + 1);
  // Cleared before the pointer is dropped, so that nothing heard while the tree goes for good
  // could take hold of it again.
  recorder.keep = false;
  recorder.kept = nullptr;
  EXPECT_EQ(liveTrees(), before);
}

// Each leaf that the owner had is heard to leave; those that observers make meanwhile leave
// unheard, so that an observer that makes each leaf again cannot keep the owner from going.
TEST(Children, AChildThatAnObserverAddsWhileTheOwnerGoesLeavesToo) {
  struct Case {
    char const* name;
    std::vector<char const*> leaves;
    bool again;  // whether the grower makes again each leaf that leaves, or adds "b" once
    std::vector<std::string> heard;
  };
  std::vector<Case> const cases{
      {"adds another", {"a"}, false, {"a-", "b+"}},
      {"makes each again", {"a", "c"}, true, {"a-", "a+", "c-", "c+"}},
  };
  struct Grower : Recorder {
    using Recorder::Recorder;
    void onLeaf(Zav::Name const& name) override {
      Recorder::onLeaf(name);
      Zav::Ptr<Tree> const tree(const_cast<Tree*>(notifier().get()));
      // The leaf made below is itself heard, within this same call. It is found here, so only a
      // leaf that has gone leads to a new one.
      if (tree->leaf(name)) return;
      if (again || name == "a") late.push_back(tree->leafIs(again ? name : Zav::Name("b")));
    }
    bool again = false;
    // Holds the added leaves beyond the life of the tree, so that their parent can be looked at
    // afterwards.
    std::vector<Zav::Ptr<Leaf>> late;
  };
  for (Case const& each : cases) {
    SCOPED_TRACE(each.name);
    std::size_t const before = liveTrees();
    auto tree = Zav::allocate<Tree>("tree");
    for (char const* leaf : each.leaves) tree->leafIs(leaf);
    // Registered after the leaves are made, so the expected lists begin with leaves that go and
    // hold no "+" for the first ones.
    Grower grower(tree);
    grower.again = each.again;
    tree = nullptr;
    ASSERT_FALSE(grower.late.empty());
    for (auto const& leaf : grower.late) EXPECT_EQ(leaf->parent(), nullptr);
    std::vector<std::string> heard = grower.heard;
    std::vector<std::string> expected = each.heard;
    std::ranges::sort(heard);  // the walk follows the map's order
    std::ranges::sort(expected);
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(liveTrees(), before);
  }
}

TEST(References, AreKeptUnderTheNameTheirEntityHadAndRefuseNull) {
  auto const tree = Zav::allocate<Tree>("tree");
  Recorder recorder(tree);
  // The other tree is a temporary that goes at the end of this statement; the leaf lives on
  // through the pointer.
  auto const leaf = Zav::allocate<Tree>("other")->leafIs("a");
  tree->pickedIs(leaf);
  tree->pickedIs(leaf);
  leaf->nameIsFromBackup("b");
  EXPECT_EQ(tree->picked("a"), leaf);
  EXPECT_EQ(leaf->parent(), nullptr);  // its tree went; a reference gives no parent
  // One is the local pointer and one the entry in the tree. Picking the same leaf twice added no
  // second count.
  EXPECT_EQ(leaf->references(), 2U);
  tree->pickedDelAll();
  EXPECT_EQ(leaf->references(), 1U);
  EXPECT_THROW(tree->pickedIs(nullptr), Zav::RangeException);
  EXPECT_EQ(recorder.heard, (std::vector<std::string>{"picked a", "picked a"}));
}

}  // namespace
