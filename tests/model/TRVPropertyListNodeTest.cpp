/*
 * Tests TRVPropertyListNode, the tree of nodes built from a PlistValue. They cover building nodes
 * and reading the value back, converting values when a value or type changes, inserting, removing
 * and renaming children, sorting dictionary entries, and moving entries through portable info and
 * pasteboards. Helpers at the top shorten PlistValue construction. Recorder listens on the default
 * NotificationCenter, so a test can compare the exact sequence of change, will and did
 * notifications that one call sends. LocalizationOverride swaps the localization hook for one
 * scope so translated texts can be checked. A randomized test makes 3000 edits and checks the
 * cached child positions against a plain scan, and a subclass test checks that built children take
 * the subclass's type and class name.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <random>

#include "model/MemoryPasteboard.h"
#include "model/PlistDictionary.h"
#include "model/TRVMutableSortedDictionary.h"
#include "model/TRVPropertyListNode.h"
#include "model/TRVPropertyListSerialization.h"
#include "platform/Localized.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/TextCompare.h"

using namespace orv;

namespace {

using Node = TRVPropertyListNode;
using NodePtr = std::shared_ptr<TRVPropertyListNode>;
using Type = TRVPropertyListValueType;

// Shorthands for scalar PlistValues keep the table rows below short enough to read as one line
// each.
PlistValue str(const char* t) {
    return PlistValue::string(t);
}
PlistValue num(std::int64_t i) {
    return PlistValue::integer(i);
}
PlistValue real(double d) {
    return PlistValue::real(d);
}
PlistValue boolean(bool b) {
    return PlistValue::boolean(b);
}

// Entries are added in the order listed. Several tests rely on that order reaching the node's
// children unchanged: sorted({{"zeta",…},{"alpha",…}}) gives children "zeta" then "alpha", not
// alphabetical order.
PlistValue sorted(std::initializer_list<std::pair<const char*, PlistValue>> entries) {
    auto d = std::make_shared<TRVMutableSortedDictionary>();
    for (const auto& [k, v] : entries)
        d->setObject(v, std::string(k));
    return PlistValue::sortedDictionary(std::move(d));
}

// Uses EXPECT rather than ASSERT, so a value the node refuses is reported with its description and
// the test carries on. The possibly null pointer still goes back to the caller.
NodePtr build(const PlistValue& v) {
    auto node = Node::initWithPropertyList(v);
    EXPECT_TRUE(node) << describe(v);
    return node;
}

// Collects the key of each child by position. For array children the keys are the decimal
// positions ("0", "1", …); for dictionary children they are the entry keys.
std::vector<std::string> childKeys(const Node& node) {
    std::vector<std::string> keys;
    for (std::uint64_t i = 0; i < node.countOfChildren(); ++i)
        keys.push_back(node.objectInChildrenAtIndex(i)->key());
    return keys;
}

// Strings are returned as they are, so expectations need no quoting. Every other kind goes through
// describe, which also covers the count texts that value() produces for containers.
std::string text(const PlistValue& v) {
    return v.kind() == PlistValue::Kind::String ? v.stringValue() : describe(v);
}

// Records every node notification as a short line, and keeps the change notifications.
class Recorder {
public:
    // All three observers are added without a sender, so they see notifications from every node,
    // including nodes built inside the test. A change line reads as kind number, optional
    // "@index", optional key path and "prior", for example "change 3 @2 prior". The lambdas
    // capture this, so a Recorder must stay where it was constructed.
    Recorder() {
        auto& center = NotificationCenter::defaultCenter();
        subscriptions_.push_back(center.addObserver<TRVPropertyListNodeChangeNotification>(
            [this](const TRVPropertyListNodeChangeNotification& n) {
                // The kind is printed as its enum number. In the expectations below, 2 goes with
                // insertions, 3 with removals and 4 with replacements of content or key.
                std::string line = "change " + std::to_string(static_cast<int>(n.kind));
                if (n.index)
                    line += " @" + std::to_string(*n.index);
                if (!n.keyPath.empty())
                    line += " " + n.keyPath;
                if (n.isPrior)
                    line += " prior";
                lines.push_back(line);
                // The full notification is kept next to its text line, so a test can replay
                // oldValue, child and index to undo a change.
                changes.push_back(n);
            }));
        subscriptions_.push_back(center.addObserver<TRVPropertyListNodeChildrenWillChangeNotification>(
            [this](const TRVPropertyListNodeChildrenWillChangeNotification& n) {
                lines.push_back("will " + std::to_string(static_cast<int>(n.kind)) +
                                (n.index ? " @" + std::to_string(*n.index) : std::string()));
            }));
        subscriptions_.push_back(center.addObserver<TRVPropertyListNodeChildrenDidChangeNotification>(
            [this](const TRVPropertyListNodeChildrenDidChangeNotification& n) {
                lines.push_back("did " + std::to_string(static_cast<int>(n.kind)) +
                                (n.index ? " @" + std::to_string(*n.index) : std::string()));
            }));
    }
    // Empties both logs but keeps the subscriptions, so one Recorder can serve several steps of a
    // test.
    void clear() {
        lines.clear();
        changes.clear();
    }

    std::vector<std::string> lines;
    std::vector<TRVPropertyListNodeChangeNotification> changes;

private:
    // Holds the observer registrations for as long as the Recorder exists.
    std::vector<Subscription> subscriptions_;
};

// Replaces the string tables for one test.
class LocalizationOverride {
public:
    // setLocalizationHook returns the hook it replaces. The destructor puts that one back, so the
    // override ends with the scope, even when an ASSERT leaves the test early. Hooks here ignore
    // the first argument and return the English text unchanged, except for the one string they
    // translate.
    explicit LocalizationOverride(LocalizationHook hook) : previous_(setLocalizationHook(std::move(hook))) {}
    ~LocalizationOverride() { setLocalizationHook(std::move(previous_)); }

private:
    LocalizationHook previous_;
};

}  // namespace

// ---- building ----

TEST(TRVPropertyListNode, EmptyDictionaryRoot) {
    // A root built from an empty dictionary has the fixed key "-Root-", no parent, the count text
    // "0 key/value pairs" as its value, and the one-element index path {0}.
    auto root = build(sorted({}));
    EXPECT_EQ(root->type(), Type::Dictionary);
    EXPECT_EQ(root->countOfChildren(), 0u);
    EXPECT_EQ(root->key(), "-Root-");
    EXPECT_EQ(text(root->value()), "0 key/value pairs");
    EXPECT_EQ(root->parent(), nullptr);
    EXPECT_EQ(root->indexPath(), (IndexPath{0}));
}

TEST(TRVPropertyListNode, InitIsAnEmptyStringWithoutParent) {
    // A node made by init has an empty string value. With no parent its key can't be edited.
    auto node = Node::init();
    EXPECT_EQ(node->type(), Type::String);
    EXPECT_EQ(text(node->value()), "");
    EXPECT_EQ(node->parent(), nullptr);
    EXPECT_FALSE(node->isKeyEditable());
}

TEST(TRVPropertyListNode, BuildsEveryKindInOrderAndRepresentsItBack) {
    // A plain PlistDictionary is used next to the sorted one to show that both keep their entry
    // order in the node: "z" stays before "a".
    PlistDictionary plain;  // enumeration order is insertion order
    plain.setObject(num(1), "z");
    plain.setObject(num(2), "a");
    const PlistValue value = sorted({
        {"zeta", str("text")},
        {"alpha", PlistValue::array({num(7), real(2.5), boolean(true), PlistValue::date(0), PlistValue::data({1, 2})})},
        {"plain", PlistValue::dictionary(std::move(plain))},
        {"mid", sorted({{"y", str("1")}, {"b", str("2")}})},
    });
    Recorder recorder;
    auto root = build(value);
    // Building a tree sends no notifications. Observers only hear about edits made after
    // construction.
    EXPECT_TRUE(recorder.lines.empty()) << "building announces nothing";
    EXPECT_EQ(childKeys(*root), (std::vector<std::string>{"zeta", "alpha", "plain", "mid"}));
    auto alpha = root->objectInChildrenAtIndex(1);
    EXPECT_EQ(alpha->type(), Type::Array);
    EXPECT_EQ(childKeys(*alpha), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    // parent() returns a plain pointer to the owning node, so it is compared with alpha.get()
    // rather than the shared pointer.
    EXPECT_EQ(alpha->objectInChildrenAtIndex(1)->parent(), alpha.get());
    EXPECT_EQ(childKeys(*root->objectInChildrenAtIndex(2)), (std::vector<std::string>{"z", "a"}));
    EXPECT_EQ(childKeys(*root->objectInChildrenAtIndex(3)), (std::vector<std::string>{"y", "b"}));

    // The representation is rebuilt as a SortedDictionary at the top and must equal the input in
    // order, not only as a set of keys. The cleared copy below then proves it shares no storage
    // with the tree.
    const PlistValue back = root->propertyListRepresentation();
    EXPECT_EQ(back.kind(), PlistValue::Kind::SortedDictionary);
    EXPECT_TRUE(isEqualInOrder(back, value)) << describe(back);
    // The representation is a copy: changing it leaves the tree alone.
    back.sortedDictionaryValue()->removeAllObjects();
    EXPECT_EQ(root->countOfChildren(), 4u);
}

TEST(TRVPropertyListNode, UnknownValuesFailOrAreSubstituted) {
    // One unknown value deep inside is enough to fail the whole build when substitution is off,
    // even though the other entries are valid.
    const PlistValue nested = sorted({{"ok", str("x")}, {"deep", PlistValue::array({num(1), PlistValue::uid(7)})}});
    EXPECT_FALSE(Node::initWithPropertyList(nested));
    EXPECT_FALSE(Node::initWithPropertyList(PlistValue::uid(7)));
    // An empty PlistValue is refused whether or not substitution is asked for. Only values of a
    // kind the node can't represent are replaced by text.
    EXPECT_FALSE(Node::initWithPropertyList(PlistValue()));
    EXPECT_FALSE(Node::initWithPropertyList(PlistValue(), true));

    // With substitution on, the unknown value becomes a string node at the same position (entry
    // "deep", element 1). The text is the localized "Value of unknown type: %@" with %@ filled by
    // the value's description.
    auto root = Node::initWithPropertyList(nested, true);
    ASSERT_TRUE(root);
    auto substituted = root->objectInChildrenAtIndex(1)->objectInChildrenAtIndex(1);
    EXPECT_EQ(substituted->type(), Type::String);
    EXPECT_EQ(text(substituted->value()), "Value of unknown type: <CFKeyedArchiverUID 7>");

    // Translating the format string alone changes the substituted text. This shows the %@ template
    // is looked up through the hook before the description is inserted.
    LocalizationOverride german([](std::string_view, std::string_view english) {
        return english == "Value of unknown type: %@" ? std::string("Wert unbekannten Typs: %@") : std::string(english);
    });
    auto localized = Node::initWithPropertyList(PlistValue::uid(3), true);
    EXPECT_EQ(text(localized->value()), "Wert unbekannten Typs: <CFKeyedArchiverUID 3>");
}

TEST(TRVPropertyListNode, TakingTheValueApartGivesTheSameTreeAndSparesSharedParts) {
    // shared is still held here when value is moved into the node. If the node takes the moved
    // value apart, it must copy this array rather than empty it.
    const PlistValue shared = PlistValue::array({str("kept"), num(5)});
    PlistValue value = sorted({{"b", str("a rather long string that is not stored inline")},
                               {"a", sorted({{"x", num(1)}, {"list", shared}})},
                               {"plain", PlistValue::dictionary()}});
    // The expected tree is deep-copied before the move, so comparing against it doesn't depend on
    // what the move leaves in value.
    const PlistValue expected = deepCopy(value);
    auto root = Node::initWithPropertyList(std::move(value));
    ASSERT_TRUE(root);
    EXPECT_TRUE(isEqualInOrder(root->propertyListRepresentation(), expected));
    // A list someone else still holds is copied, not emptied.
    EXPECT_TRUE(isEqual(shared, PlistValue::array({str("kept"), num(5)})));
}

TEST(TRVPropertyListNode, DeepTreesBeyondTheNestingLimitGiveNoNode) {
    // Wraps the integer in 600 nested arrays, which gives 601 levels. That is more than the node
    // accepts, so building returns null instead of recursing that deep.
    PlistValue v = num(1);
    for (int i = 0; i < 600; ++i)
        v = PlistValue::array({v});
    EXPECT_FALSE(Node::initWithPropertyList(v));
}

// ---- keys and values ----

TEST(TRVPropertyListNode, KeysOfRootArrayElementsAndEntries) {
    // A first-level dictionary entry has an editable key. An array element's key is its position
    // and can't be edited, and the root's key is fixed.
    auto root = build(sorted({{"first", PlistValue::array({str("a"), str("b")})}}));
    auto list = root->objectInChildrenAtIndex(0);
    EXPECT_EQ(list->key(), "first");
    EXPECT_EQ(list->objectInChildrenAtIndex(1)->key(), "1");
    EXPECT_TRUE(list->isKeyEditable());
    EXPECT_TRUE(list->isFirstLevelDictionaryElement());
    EXPECT_FALSE(list->objectInChildrenAtIndex(1)->isKeyEditable());
    EXPECT_FALSE(root->isKeyEditable());

    // The root key is looked up through the hook each time key() is called, so an override made
    // after building still changes it.
    LocalizationOverride french([](std::string_view, std::string_view english) {
        return english == "-Root-" ? std::string("-Racine-") : std::string(english);
    });
    EXPECT_EQ(root->key(), "-Racine-");
}

TEST(TRVPropertyListNode, ValueTexts) {
    struct Row {
        PlistValue content;
        const char* expected;
    };
    // Counts pick the singular text only for exactly one element: "1 ordered object", but "0
    // ordered objects" and "2 ordered objects".
    const Row rows[] = {
        {PlistValue::array(), "0 ordered objects"},
        {PlistValue::array({num(1)}), "1 ordered object"},
        {PlistValue::array({num(1), num(2)}), "2 ordered objects"},
        {sorted({}), "0 key/value pairs"},
        {sorted({{"a", num(1)}}), "1 key/value pair"},
        {sorted({{"a", num(1)}, {"b", num(2)}, {"c", num(3)}}), "3 key/value pairs"},
        {str("plain"), "plain"},
        {num(-4), "-4"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(text(build(row.content)->value()), row.expected) << describe(row.content);

    // After setType(None) the node's value is the empty PlistValue, with no text at all.
    auto none = build(str("x"));
    none->setType(Type::None);
    EXPECT_TRUE(none->value().isNone());

    // The plural count text is a printf-style template with %llu, so a translation that keeps the
    // placeholder gets the count filled in: 2 entries give "2 Paare".
    LocalizationOverride counted([](std::string_view, std::string_view english) {
        return english == "%llu key/value pairs" ? std::string("%llu Paare") : std::string(english);
    });
    EXPECT_EQ(text(build(sorted({{"a", num(1)}, {"b", num(2)}}))->value()), "2 Paare");
}

TEST(TRVPropertyListNode, SetValueConvertsByTheNodesType) {
    struct Row {
        PlistValue initial;
        PlistValue given;
        std::optional<PlistValue> expected;  // none: refused
    };
    // Integer conversions clamp rather than wrap: both the 20-digit text and 1e300 become this
    // maximum.
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    // Each row gives the node's starting value, the value offered to setValue, and the stored
    // result; nullopt means the value is refused. Boolean, real and integer nodes read text
    // leniently: " 2.5e3xyz" gives 2500, "abc" gives 0. Reals are truncated toward zero, so 3.9
    // gives 3 and -3.9 gives -3.
    const Row rows[] = {
        // boolean node: text and numbers by their boolean reading
        {boolean(false), str("YES"), boolean(true)},
        {boolean(false), str("  -007t"), boolean(true)},
        {boolean(true), str("no"), boolean(false)},
        {boolean(true), str("0"), boolean(false)},
        {boolean(false), num(2), boolean(true)},
        {boolean(true), real(0.0), boolean(false)},
        {boolean(false), PlistValue::date(0), std::nullopt},
        // real node: text and numbers
        {real(1), str(" 2.5e3xyz"), real(2500)},
        {real(1), str("abc"), real(0)},
        {real(1), num(7), real(7)},
        {real(1), boolean(true), std::nullopt},
        // integer node: text and numbers, reals truncated
        {num(0), str("42abc"), num(42)},
        {num(0), str("  -17"), num(-17)},
        {num(0), str("x"), num(0)},
        {num(0), str("99999999999999999999"), num(max)},
        {num(0), real(3.9), num(3)},
        {num(0), real(-3.9), num(-3)},
        {num(0), real(1e300), num(max)},
        {num(0), PlistValue::data({1}), std::nullopt},
        // string node: numbers and booleans as decimal text
        {str(""), num(12), str("12")},
        {str(""), real(12.5), str("12.5")},
        {str(""), boolean(true), str("1")},
        {str(""), boolean(false), str("0")},
        {str(""), PlistValue::date(0), std::nullopt},
        // other kinds accept only their own kind
        {PlistValue::date(5), str("2001"), std::nullopt},
        {PlistValue::date(5), PlistValue::date(9), PlistValue::date(9)},
        {PlistValue::data({1}), str("01"), std::nullopt},
        {PlistValue::data({1}), PlistValue::data({2, 3}), PlistValue::data({2, 3})},
        {str("a"), str("b"), str("b")},
    };
    // A fresh node, log capture and recorder for each row keep the checks of one row from seeing
    // another row's lines.
    for (const Row& row : rows) {
        auto node = build(row.initial);
        LogCapture log;
        Recorder recorder;
        node->setValue(row.given);
        const std::string what = describe(row.initial) + " <- " + describe(row.given);
        // An accepted value must keep the expected kind, not only compare equal. It also logs
        // nothing and sends exactly one "change 4 content" notification.
        if (row.expected) {
            EXPECT_TRUE(isEqual(*node->content().scalar(), *row.expected))
                << what << " gave " << describe(node->value());
            EXPECT_EQ(node->content().scalar()->kind(), row.expected->kind()) << what;
            EXPECT_TRUE(log.lines().empty()) << what;
            EXPECT_EQ(recorder.lines, (std::vector<std::string>{"change 4 content"})) << what;
        } else {
            EXPECT_TRUE(isEqual(*node->content().scalar(), row.initial)) << what;
            ASSERT_EQ(log.lines().size(), 1u) << what;
            EXPECT_EQ(log.lines()[0].level, LogLevel::Error);
            EXPECT_TRUE(recorder.lines.empty()) << what;
        }
    }
}

TEST(TRVPropertyListNode, RefusedValueLogLine) {
    // In the refusal message, the offered date is printed in ISO form and both kinds are printed
    // as numbers: 5 for the date and 8 for the node's string type.
    auto node = build(str("text"));
    LogCapture log;
    node->setValue(PlistValue::date(0));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text,
              "TRVPropertyListNode: cannot set value '2001-01-01T00:00:00Z' of type 5 because current type is 8 and "
              "no obvious conversion found!");
}

TEST(TRVPropertyListNode, ContainersKeepTheirChildrenAgainstPlainValues) {
    // A container node can't take a new array through setValue or setContent. Each attempt is
    // logged (two lines), and the one original child stays with its parent link.
    auto node = build(PlistValue::array({num(1)}));
    LogCapture log;
    node->setValue(PlistValue::array({num(2), num(3)}));
    node->setContent(PlistValue::array({num(4)}));
    EXPECT_EQ(node->countOfChildren(), 1u);
    EXPECT_EQ(node->objectInChildrenAtIndex(0)->parent(), node.get());
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST(TRVPropertyListNode, SetTypeCarriesOverWhatTheOldValueGives) {
    struct Row {
        PlistValue initial;
        Type type;
        PlistValue expected;
    };
    // Each row is built, switched to a type, and checked for the carried-over value. Text that
    // reads as a number or yes/no carries over ("12.5" gives integer 12), while unreadable text
    // gives zero or false. Dates and data count as true for Boolean and zero for numbers.
    // Containers become zero, false or an empty string.
    const Row rows[] = {
        {num(16777217), Type::Real, real(16777216)},  // single precision
        {str("12.5"), Type::Integer, num(12)},
        {str("12.5"), Type::Real, real(12.5)},
        {str("0.1"), Type::Real, real(static_cast<float>(0.1))},
        {str("abc"), Type::Real, real(0)},
        {str("yes"), Type::Boolean, boolean(true)},
        {str("0"), Type::Boolean, boolean(false)},
        {str("whatever"), Type::Boolean, boolean(false)},
        {PlistValue::date(0), Type::Boolean, boolean(true)},
        {PlistValue::data({1}), Type::Boolean, boolean(true)},
        {PlistValue::date(0), Type::Integer, num(0)},
        {PlistValue::data({1}), Type::Real, real(0)},
        {PlistValue::date(0), Type::String, str("")},
        {str("abc"), Type::String, str("abc")},  // same type: unchanged
        {num(42), Type::String, str("42")},
        {real(2.5), Type::String, str("2.5")},
        {boolean(true), Type::String, str("1")},
        {boolean(true), Type::Integer, num(1)},
        {real(-7.9), Type::Integer, num(-7)},
        {str("x"), Type::Data, PlistValue::data({})},
        {num(3), Type::None, PlistValue()},
        {sorted({{"a", num(1)}}), Type::Boolean, boolean(false)},
        {sorted({{"a", num(1)}}), Type::Integer, num(0)},
        {PlistValue::array({num(5)}), Type::Real, real(0)},
        {PlistValue::array({num(5)}), Type::String, str("")},
    };
    for (const Row& row : rows) {
        auto node = build(row.initial);
        // Every row's result is a scalar, containers included, so content().scalar() is checked
        // before it is dereferenced.
        node->setType(row.type);
        const std::string what = describe(row.initial) + " -> " + std::to_string(static_cast<int>(row.type));
        ASSERT_TRUE(node->content().scalar()) << what;
        EXPECT_TRUE(isEqual(*node->content().scalar(), row.expected)) << what << " gave " << describe(node->value());
        EXPECT_EQ(node->type(), row.expected.type()) << what;
    }

    auto date = build(str("x"));
    // The clock is read before setType, and a 5 second tolerance allows for the call. A node
    // switched to Date gets the current time.
    const auto before = std::chrono::system_clock::now();
    date->setType(Type::Date);
    // Converts the Unix clock reading to the date scale used by PlistValue, whose zero the
    // refused-value log shows as 2001-01-01T00:00:00Z.
    const double now = std::chrono::duration<double>(before.time_since_epoch()).count() - 978307200.0;
    EXPECT_NEAR(date->content().scalar()->dateValue(), now, 5.0);

    auto list = build(str("x"));
    // Switching a scalar to Array gives an empty container. It has no children, yet it is not a
    // leaf, because leafness follows the type.
    list->setType(Type::Array);
    EXPECT_EQ(list->countOfChildren(), 0u);
    EXPECT_FALSE(list->isLeaf());
    list->setType(Type::Dictionary);
    EXPECT_EQ(list->type(), Type::Dictionary);
}

TEST(TRVPropertyListNode, TypeMenuIndexes) {
    // Menu positions are fixed: 1 is Dictionary, 2 is a separator, 4 is String, 5 is Integer and 7
    // is Date. Choosing the separator sets type None, which has no menu position (kNotFound).
    auto node = build(num(1));
    EXPECT_EQ(node->typeAsMenuIndex(), 5u);
    node->setTypeAsMenuIndex(4);
    EXPECT_EQ(node->type(), Type::String);
    node->setTypeAsMenuIndex(2);  // the separator
    EXPECT_EQ(node->type(), Type::None);
    EXPECT_EQ(node->typeAsMenuIndex(), kNotFound);
    node->setTypeAsMenuIndex(1);
    EXPECT_EQ(node->type(), Type::Dictionary);
    EXPECT_EQ(Node::menuIndexForType(Type::Date), 7u);
}

TEST(TRVPropertyListNode, SameTypeAnnouncesNothing) {
    // Setting the type a node already has keeps its children and sends nothing, so a menu
    // reselecting the current type can't clear a dictionary.
    auto node = build(sorted({{"a", num(1)}}));
    Recorder recorder;
    node->setType(Type::Dictionary);
    EXPECT_TRUE(recorder.lines.empty());
    EXPECT_EQ(node->countOfChildren(), 1u);
}

// A container's type change removes each child with its notification, then replaces the content;
// replaying the inverses in reverse order (what the document's undo does) restores the tree.
TEST(TRVPropertyListNode, TypeChangeOfAContainerAndItsUndo) {
    auto root = build(sorted({{"dict", sorted({{"x", num(1)}, {"y", str("two")}, {"z", boolean(true)}})}}));
    auto dict = root->objectInChildrenAtIndex(0);
    const PlistValue before = root->propertyListRepresentation();
    // The dictionary's address is kept so the replacement notification can be checked to carry
    // this same object as its old value, not a copy.
    const auto* container = dict->content().dictionary();

    Recorder recorder;
    // The prior removal notification still finds the child at its position.
    std::vector<std::string> keysSeenWhenRemoving;
    // This observer is limited to notifications sent by dict. During each prior removal
    // notification, the child must still be at the announced index, which lets the key of each
    // removed child be read.
    auto sub = NotificationCenter::defaultCenter().addObserver<TRVPropertyListNodeChangeNotification>(
        [&](const TRVPropertyListNodeChangeNotification& n) {
            if (n.kind == TRVKeyValueChangeKind::Removal) {
                EXPECT_EQ(n.node->objectInChildrenAtIndex(*n.index), n.child);
                keysSeenWhenRemoving.push_back(n.child->key());
            }
        },
        dict.get());
    dict->setType(Type::Boolean);

    // The children are removed from last to first: @2, @1, @0. Each removal sends a prior change,
    // then will and did. The content replacement (kind 4) comes last.
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{
                                  "change 3 @2 prior",
                                  "will 3 @2",
                                  "did 3 @2",  //
                                  "change 3 @1 prior",
                                  "will 3 @1",
                                  "did 3 @1",  //
                                  "change 3 @0 prior",
                                  "will 3 @0",
                                  "did 3 @0",  //
                                  "will 4",
                                  "did 4",
                                  "change 4 content",
                              }));
    // Removing from the end gives keys in reverse order, "z", "y", "x", which the undo below
    // needs, one per removal.
    EXPECT_EQ(keysSeenWhenRemoving, (std::vector<std::string>{"z", "y", "x"}));
    EXPECT_TRUE(isEqual(*dict->content().scalar(), boolean(false)));
    for (const auto& n : recorder.changes)
        EXPECT_EQ(n.node, dict.get());
    const auto& replacement = recorder.changes.back();
    EXPECT_EQ(replacement.oldValue.dictionary(), container) << "the old content is the very dictionary";
    EXPECT_EQ(replacement.newValue.type(), Type::Boolean);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(recorder.changes[i].child->parent(), nullptr) << "removed children are detached";

    // Undo: the replacement first, then the removals from the last recorded to the first.
    std::vector<TRVPropertyListNodeChangeNotification> log = recorder.changes;
    // Replays the log backwards. For entry j, rend() - it - 1 equals j, which picks the key saved
    // at the same step. Trace: entry 3 restores the old dictionary first, then entries 2, 1 and 0
    // insert "x" at 0, "y" at 1 and "z" at 2.
    for (auto it = log.rbegin(); it != log.rend(); ++it) {
        if (it->kind == TRVKeyValueChangeKind::Replacement)
            it->node->setContent(it->oldValue);
        else
            it->node->insertObject(it->child, keysSeenWhenRemoving[static_cast<std::size_t>(log.rend() - it - 1)],
                                   *it->index);
    }
    EXPECT_TRUE(isEqualInOrder(root->propertyListRepresentation(), before));
    // After the undo, the reinserted child's index path must reflect its new place, which shows
    // positions are recomputed after insertion.
    EXPECT_EQ(dict->objectInChildrenAtIndex(2)->key(), "z");
    EXPECT_EQ(dict->objectInChildrenAtIndex(2)->indexPath(), (IndexPath{0, 0, 2}));
}

// ---- children ----

TEST(TRVPropertyListNode, FreeKeysForNewEntries) {
    auto dict = build(sorted({}));
    // Insertions without a key, or with an empty key, get "New item". Each later one adds " - n"
    // starting at 2, so the third is "New item - 3".
    dict->insertObject(Node::init(), 0);
    dict->insertObject(Node::init(), std::string(""), 1);
    dict->insertObject(Node::init(), 2);
    EXPECT_EQ(childKeys(*dict), (std::vector<std::string>{"New item", "New item - 2", "New item - 3"}));

    auto taken = build(sorted({{"a", num(1)}, {"a - 2", num(2)}}));
    // "a" and "a - 2" are both taken, so the new entry becomes "a - 3". The free key "b" is used
    // as given.
    taken->insertObject(Node::init(), std::string("a"), 0);
    taken->insertObject(Node::init(), std::string("b"), 3);
    EXPECT_EQ(childKeys(*taken), (std::vector<std::string>{"a - 3", "a", "a - 2", "b"}));

    LocalizationOverride german([](std::string_view, std::string_view english) {
        return english == "New item" ? std::string("Neuer Eintrag") : std::string(english);
    });
    auto other = build(sorted({}));
    // Both inserts go to position 0, so the later "Neuer Eintrag - 2" ends up first. The base name
    // comes through the localization hook.
    other->insertObject(Node::init(), 0);
    other->insertObject(Node::init(), 0);
    EXPECT_EQ(childKeys(*other), (std::vector<std::string>{"Neuer Eintrag - 2", "Neuer Eintrag"}));
}

TEST(TRVPropertyListNode, InsertionIsAnnouncedAfterTheChildIsIn) {
    auto list = build(PlistValue::array({num(0), num(1)}));
    auto child = build(str("new"));
    Recorder recorder;
    // The observer checks that, when the change arrives, the child is already at the announced
    // index and the notification is not prior.
    auto sub = NotificationCenter::defaultCenter().addObserver<TRVPropertyListNodeChangeNotification>(
        [&](const TRVPropertyListNodeChangeNotification& n) {
            EXPECT_EQ(n.node->objectInChildrenAtIndex(*n.index), child);
            EXPECT_EQ(n.child, child);
            EXPECT_FALSE(n.isPrior);
        },
        list.get());
    list->insertObject(child, 1);
    // Insertion sends will, then did, then the change (kind 2). Only removals send a prior change.
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{"will 2 @1", "did 2 @1", "change 2 @1"}));
    EXPECT_EQ(child->parent(), list.get());
    // Keys of array elements follow their positions: the new child becomes "1" and the element
    // after it moves from "1" to "2".
    EXPECT_EQ(child->key(), "1");
    EXPECT_EQ(list->objectInChildrenAtIndex(2)->key(), "2");
}

TEST(TRVPropertyListNode, RequestsThatCannotHappenChangeAndAnnounceNothing) {
    auto list = build(PlistValue::array({num(0)}));
    auto dict = build(sorted({{"a", num(0)}}));
    auto leaf = build(str("leaf"));
    Recorder recorder;
    LogCapture log;
    // Each request below names a position past the end, a leaf, or a node that is not a dictionary
    // entry. Each must leave the tree alone with no log line and no notification, unlike the
    // refusals in the next test.
    list->insertObject(Node::init(), 5);  // beyond the end
    dict->insertObject(Node::init(), std::string("k"), 3);
    leaf->insertObject(Node::init(), 0);       // a scalar has no children
    list->removeObjectFromChildrenAtIndex(1);  // at the end
    leaf->removeObjectFromChildrenAtIndex(0);
    leaf->sortDictionaryContentByKeysUsingSelector(&caseInsensitiveCompare);
    list->objectInChildrenAtIndex(0)->setKey("k");  // not a dictionary entry
    EXPECT_TRUE(recorder.lines.empty());
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(list->countOfChildren(), 1u);
    EXPECT_EQ(dict->countOfChildren(), 1u);
    // Asking for a child at a position that doesn't exist returns null, whether the node is a leaf
    // or the index is past the end.
    EXPECT_EQ(leaf->objectInChildrenAtIndex(0), nullptr);
    EXPECT_EQ(list->objectInChildrenAtIndex(1), nullptr);
}

TEST(TRVPropertyListNode, InsertingWhatCannotBeAChildIsRefused) {
    auto root = build(sorted({{"list", PlistValue::array({num(1)})}}));
    auto list = root->objectInChildrenAtIndex(0);
    Recorder recorder;
    LogCapture log;
    // Four refusals follow: a null child, a child that already has a parent, an ancestor (root)
    // that would make a cycle, and the node itself. Each writes one log line and none changes the
    // tree.
    list->insertObject(nullptr, 0);
    list->insertObject(list->objectInChildrenAtIndex(0), 0);  // already has a parent
    list->insertObject(root, 0);                              // would hold its own ancestor
    list->insertObject(list, 0);
    EXPECT_TRUE(recorder.lines.empty());
    EXPECT_EQ(list->countOfChildren(), 1u);
    ASSERT_EQ(log.lines().size(), 4u);
    EXPECT_EQ(log.lines()[0].text, "TRVPropertyListNode: no object specified");
    // A missing child is logged at Fault level, more severe than the Error level used for refused
    // values.
    EXPECT_EQ(log.lines()[0].level, LogLevel::Fault);
}

TEST(TRVPropertyListNode, RemovedSubtreesLiveOnAndCanBeInsertedAgain) {
    auto root = build(sorted({{"keep", num(1)}, {"moved", sorted({{"inner", str("x")}})}}));
    auto moved = root->objectInChildrenAtIndex(1);
    // After removal the subtree is detached. It reports the root key "-Root-", its parent no
    // longer finds it, and its own children's paths start again from {0}.
    root->removeObjectFromChildrenAtIndex(1);
    EXPECT_EQ(moved->parent(), nullptr);
    EXPECT_EQ(moved->key(), "-Root-");
    EXPECT_EQ(root->indexForChild(moved.get()), kNotFound);
    EXPECT_EQ(moved->objectInChildrenAtIndex(0)->indexPath(), (IndexPath{0, 0}));

    // A detached subtree can be inserted again under a new key. The paths of its descendants
    // follow the new place: {0, 0, 0}.
    root->insertObject(moved, std::string("moved"), 0);
    EXPECT_EQ(childKeys(*root), (std::vector<std::string>{"moved", "keep"}));
    EXPECT_EQ(moved->objectInChildrenAtIndex(0)->indexPath(), (IndexPath{0, 0, 0}));

    // A child outlives its parent: the link is cleared, never left dangling.
    auto inner = moved->objectInChildrenAtIndex(0);
    // The test keeps inner alive while both of its ancestors are released. Its parent link then
    // reads null and its path falls back to {0}, instead of pointing at a destroyed node.
    root.reset();
    moved.reset();
    EXPECT_EQ(inner->parent(), nullptr);
    EXPECT_EQ(inner->indexPath(), (IndexPath{0}));
}

// ---- keys ----

TEST(TRVPropertyListNode, ValidateKey) {
    auto root = build(sorted({{"a", num(1)}, {"b", num(2)}, {"list", PlistValue::array({num(3)})}}));
    auto a = root->objectInChildrenAtIndex(0);
    TRVError error;
    // A key not used by any sibling is valid, and so is the empty key. On success the error object
    // is not written, which the zero code confirms.
    EXPECT_TRUE(a->validateKey(std::string("c"), &error));
    EXPECT_TRUE(a->validateKey(std::string(""), &error));
    EXPECT_EQ(error.code, 0) << "success leaves the error alone";

    // "a" is the node's own key, yet it is refused like the sibling's key "b". Every key present
    // in the dictionary counts as taken.
    for (const char* taken : {"a", "b"}) {
        TRVError e;
        EXPECT_FALSE(a->validateKey(std::string(taken), &e)) << taken;
        // A taken key fails with code 201 in the app's error domain. Description, failure reason
        // and recovery suggestion are filled in, and the suggestion quotes the key that was
        // entered.
        EXPECT_EQ(e.domain, "com.veltran.errordomain.orvendal");
        EXPECT_EQ(e.code, 201);
        EXPECT_EQ(e.userInfoValue(kLocalizedDescriptionKey), "Warning: This key is already present.");
        EXPECT_EQ(e.userInfoValue(kLocalizedFailureReasonKey), "The key is already present in the dictionary.");
        EXPECT_EQ(e.userInfoValue(kLocalizedRecoverySuggestionKey),
                  std::string("The key you entered ('") + taken +
                      "') is already present in the dictionary. Please enter a different key or discard your change.");
    }
    TRVError absent;
    // A missing key fails with the same code. The call without an error pointer shows that the
    // error argument is optional.
    EXPECT_FALSE(a->validateKey(std::nullopt, &absent));
    EXPECT_EQ(absent.code, 201);
    EXPECT_FALSE(a->validateKey(std::string("a")));  // no error asked for

    TRVError untouched;
    // An array element and the root have no editable key, so validation fails for them without
    // filling in the error; code stays 0.
    EXPECT_FALSE(
        root->objectInChildrenAtIndex(2)->objectInChildrenAtIndex(0)->validateKey(std::string("x"), &untouched));
    EXPECT_FALSE(root->validateKey(std::string("x"), &untouched));
    EXPECT_EQ(untouched.code, 0);
}

TEST(TRVPropertyListNode, SetKeyRenamesInPlace) {
    auto root = build(sorted({{"a", num(1)}, {"b", num(2)}, {"c", num(3)}}));
    auto b = root->objectInChildrenAtIndex(1);
    Recorder recorder;
    // Renaming keeps the entry at its position and sends one change on key path "key", carrying
    // the old and new key as scalars.
    b->setKey("renamed");
    EXPECT_EQ(childKeys(*root), (std::vector<std::string>{"a", "renamed", "c"}));
    ASSERT_EQ(recorder.changes.size(), 1u);
    const auto& n = recorder.changes[0];
    EXPECT_EQ(n.node, b.get());
    EXPECT_EQ(n.keyPath, "key");
    EXPECT_EQ(text(*n.oldValue.scalar()), "b");
    EXPECT_EQ(text(*n.newValue.scalar()), "renamed");

    // Onto a present key: the dictionary keeps both entries; the change is still announced.
    recorder.clear();
    LogCapture log;
    // Renaming onto the key "c" that is already taken leaves both entries as they were and logs
    // once. The change is still announced, with the unchanged key "renamed" as its new value.
    b->setKey("c");
    EXPECT_EQ(childKeys(*root), (std::vector<std::string>{"a", "renamed", "c"}));
    EXPECT_EQ(root->countOfChildren(), 3u);
    EXPECT_EQ(log.lines().size(), 1u);
    ASSERT_EQ(recorder.changes.size(), 1u);
    EXPECT_EQ(text(*recorder.changes[0].newValue.scalar()), "renamed");

    recorder.clear();
    // Setting the current key again changes nothing but is still announced, so setKey does not
    // compare before notifying.
    b->setKey("renamed");  // the same key: announced, nothing changes
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{"change 4 key"}));
}

// ---- positions ----

TEST(TRVPropertyListNode, IndexPathsAndAncestors) {
    // Index paths start with 0 for the root, followed by each position on the way down. deep sits
    // at entry 1, element 4, entry 0, which gives {0, 1, 4, 0} and tree level 3.
    auto root = build(sorted({
        {"first", num(0)},
        {"second", PlistValue::array({num(0), num(1), num(2), num(3), sorted({{"deep", str("x")}})})},
    }));
    auto second = root->objectInChildrenAtIndex(1);
    auto fifth = second->objectInChildrenAtIndex(4);
    auto deep = fifth->objectInChildrenAtIndex(0);
    EXPECT_EQ(root->indexPath(), (IndexPath{0}));
    EXPECT_EQ(fifth->indexPath(), (IndexPath{0, 1, 4}));
    EXPECT_EQ(deep->indexPath(), (IndexPath{0, 1, 4, 0}));
    EXPECT_EQ(deep->treeLevel(), 3u);
    EXPECT_EQ(deep->rootNode(), root.get());
    EXPECT_EQ(root->rootNode(), root.get());
    EXPECT_EQ(deep->nodeAndBottomUpAncestors(),
              (std::vector<Node*>{deep.get(), fifth.get(), second.get(), root.get()}));
    // indexForChild only finds direct children. A grandchild, null, or an ancestor all give
    // kNotFound.
    EXPECT_EQ(second->indexForChild(fifth.get()), 4u);
    EXPECT_EQ(second->indexForChild(deep.get()), kNotFound);
    EXPECT_EQ(second->indexForChild(nullptr), kNotFound);
    EXPECT_EQ(deep->indexForChild(root.get()), kNotFound);
    EXPECT_FALSE(fifth->isFirstLevelDictionaryElement());
    EXPECT_FALSE(deep->isFirstLevelDictionaryElement());
    // deep's parent is a dictionary, so its key is editable, although it is not a first-level
    // entry.
    EXPECT_TRUE(deep->isKeyEditable());
}

TEST(TRVPropertyListNode, MatchingParentTypes) {
    auto root =
        build(sorted({{"a", num(1)}, {"list", PlistValue::array({num(1), num(2)})}, {"d", sorted({{"x", num(1)}})}}));
    const Node* a = root->objectInChildrenAtIndex(0).get();
    const Node* list = root->objectInChildrenAtIndex(1).get();
    const Node* element = list->objectInChildrenAtIndex(0).get();
    const Node* x = root->objectInChildrenAtIndex(2)->objectInChildrenAtIndex(0).get();
    // The check compares the kinds of the parents, not the parents themselves. Entries of two
    // different dictionaries match, while a dictionary entry and an array element don't. A node
    // with no parent, and an empty list, both give false.
    EXPECT_TRUE(Node::isMatchingParentTypeForAllNodesInArray({a, list}));
    EXPECT_TRUE(Node::isMatchingParentTypeForAllNodesInArray({a, x}));  // both parents are dictionaries
    EXPECT_FALSE(Node::isMatchingParentTypeForAllNodesInArray({a, element}));
    EXPECT_FALSE(Node::isMatchingParentTypeForAllNodesInArray({root.get()}));
    EXPECT_FALSE(Node::isMatchingParentTypeForAllNodesInArray({}));
}

TEST(TRVPropertyListNode, SmallQueries) {
    // Only string nodes that contain a line break count as multi-line. Containers can't be edited
    // directly, while scalars can.
    EXPECT_TRUE(build(str("one\ntwo"))->isMultiLineString());
    EXPECT_FALSE(build(str("one"))->isMultiLineString());
    EXPECT_FALSE(build(num(1))->isMultiLineString());
    EXPECT_TRUE(build(num(1))->isValueEditable());
    EXPECT_FALSE(build(PlistValue::array())->isValueEditable());
    // typeAsMenuIndex depends on "content", so observers of the menu index are told when the
    // content changes. Keys with no dependencies give an empty list.
    EXPECT_EQ(Node::keyPathsForValuesAffectingValueForKey("typeAsMenuIndex"), (std::vector<std::string>{"content"}));
    EXPECT_TRUE(Node::keyPathsForValuesAffectingValueForKey("parent").empty());
    EXPECT_EQ(Node::typeForValue(PlistValue::uid(1)), Type::None);
    EXPECT_FALSE(Node::isScalarType(Type::Array));
    EXPECT_STREQ(Node::pasteboardTypeForDictionaryKeys(), "com.apple.xcode.plist.key");

    auto node = build(str("abc"));
    const std::string d = node->description();
    // The description starts with the class name and the node's address. It then gives type
    // number, child count and value, and a dictionary lists each child as "'key': " followed by
    // that child's description.
    EXPECT_EQ(d.rfind("TRVPropertyListNode<0x", 0), 0u) << d;
    EXPECT_NE(d.find(">: (type 8 with 0 children): abc\n"), std::string::npos) << d;
    EXPECT_NE(build(sorted({{"k", num(1)}}))->description().find("'k': TRVPropertyListNode<"), std::string::npos);
}

// ---- sorting ----

TEST(TRVPropertyListNode, SortAndItsUndoThroughTheCopy) {
    auto root = build(sorted({{"b", num(1)}, {"A", sorted({{"z", num(1)}, {"y", num(2)}})}, {"c", num(3)}}));
    Recorder recorder;
    // Only the top level is sorted. Key comparison ignores case, so "A" comes before "b". The
    // nested dictionary keeps "z" before "y".
    root->sortDictionaryContentByKeysUsingSelector(&caseInsensitiveCompare);
    EXPECT_EQ(childKeys(*root), (std::vector<std::string>{"A", "b", "c"}));
    EXPECT_EQ(childKeys(*root->objectInChildrenAtIndex(0)), (std::vector<std::string>{"z", "y"}))
        << "nested dictionaries keep their order";
    // A sort sends a single will, did and content change, with no insertion or removal per child.
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{"will 4", "did 4", "change 4 content"}));
    const auto n = recorder.changes.back();
    // The new value is the node's live dictionary. The old value is a separate dictionary that
    // keeps the order from before the sort, which is what makes the undo below possible.
    EXPECT_EQ(n.newValue.dictionary(), root->content().dictionary());
    ASSERT_TRUE(n.oldValue.dictionary());
    EXPECT_EQ(n.oldValue.dictionary()->keys(), (std::vector<std::string>{"b", "A", "c"}));

    // Undo puts the copy back, redo the sorted dictionary; positions follow.
    auto b = root->objectInChildrenAtIndex(1);
    EXPECT_EQ(b->indexPath(), (IndexPath{0, 1}));
    // Putting the old dictionary back as content moves b from position 1 to 0. Its index path
    // follows, and it keeps its parent and key through both the undo and the redo.
    root->setContent(n.oldValue);
    EXPECT_EQ(childKeys(*root), (std::vector<std::string>{"b", "A", "c"}));
    EXPECT_EQ(b->indexPath(), (IndexPath{0, 0}));
    EXPECT_EQ(b->parent(), root.get());
    root->setContent(n.newValue);
    EXPECT_EQ(childKeys(*root), (std::vector<std::string>{"A", "b", "c"}));
    EXPECT_EQ(b->key(), "b");
}

// ---- portable info and pasteboard ----

TEST(TRVPropertyListNode, PortableInfoRoundTrip) {
    auto root = build(sorted({{"list", PlistValue::array({str("x"), sorted({{"k", num(5)}, {"a", real(1.5)}})})}}));
    auto list = root->objectInChildrenAtIndex(0);
    auto element = list->objectInChildrenAtIndex(1);
    // The root has no portable info. Only nodes with a parent produce one.
    EXPECT_FALSE(root->portableInfo());

    auto info = list->portableInfo();
    ASSERT_TRUE(info);
    // The drag payload is archived and read back as a property list.
    auto archived = TRVPropertyListSerialization::dataWithPropertyList(*info, TRVPropertyListFormat::Binary);
    ASSERT_TRUE(archived);
    auto unarchived = TRVPropertyListSerialization::propertyListWithData(*archived);
    ASSERT_TRUE(unarchived);
    auto subtree = Node::getSubtree(*unarchived);
    ASSERT_TRUE(subtree);
    EXPECT_EQ(subtree->indexPath, (IndexPath{0, 0}));
    EXPECT_EQ(subtree->linkKey, std::optional<std::string>("list"));
    EXPECT_EQ(subtree->node->parent(), nullptr);
    EXPECT_TRUE(isEqualInOrder(subtree->node->propertyListRepresentation(), list->propertyListRepresentation()));

    auto elementInfo = element->portableInfo();
    ASSERT_TRUE(elementInfo);
    // An array element has no key to link, so its info leaves out the linking entry and the
    // rebuilt subtree has no linkKey.
    EXPECT_EQ(elementInfo->dictionaryValue()->objectForKey(kPortableInfoLinkingKeyKey), nullptr);
    auto elementSubtree = Node::getSubtree(*elementInfo);
    ASSERT_TRUE(elementSubtree);
    EXPECT_EQ(elementSubtree->indexPath, (IndexPath{0, 0, 1}));
    EXPECT_FALSE(elementSubtree->linkKey);
    EXPECT_EQ(childKeys(*elementSubtree->node), (std::vector<std::string>{"k", "a"}));
}

TEST(TRVPropertyListNode, UnreadablePortableInfoGivesNothing) {
    auto root = build(sorted({{"entry", num(1)}}));
    const PlistValue good = *root->objectInChildrenAtIndex(0)->portableInfo();
    // variant copies the good info and replaces one entry. without copies it with one entry left
    // out. Each bad row below breaks exactly one thing.
    auto variant = [&](const char* key, PlistValue replacement) {
        PlistDictionary d;
        for (const auto& [k, v] : *good.dictionaryValue())
            if (k != key)
                d.setObject(v, k);
        d.setObject(std::move(replacement), key);
        return PlistValue::dictionary(std::move(d));
    };
    auto without = [&](const char* key) {
        PlistDictionary d;
        for (const auto& [k, v] : *good.dictionaryValue())
            if (k != key)
                d.setObject(v, k);
        return PlistValue::dictionary(std::move(d));
    };
    EXPECT_TRUE(Node::getSubtree(good));
    // Only the linking key may be missing. The subtree XML and the index path are required.
    EXPECT_TRUE(Node::getSubtree(without(kPortableInfoLinkingKeyKey)));
    // These rows must all be rejected: a missing part, bytes that don't parse, XML given as a
    // string, a negative or non-integer path element, a scalar where the path belongs, a numeric
    // link key, and info that is not a dictionary.
    const PlistValue bad[] = {
        without(kPortableInfoSubtreeXMLKey),
        without(kPortableInfoIndexPathKey),
        variant(kPortableInfoSubtreeXMLKey, PlistValue::data({'<', '<', '<'})),
        variant(kPortableInfoSubtreeXMLKey, str("not data")),
        variant(kPortableInfoIndexPathKey, PlistValue::array({num(0), num(-1)})),
        variant(kPortableInfoIndexPathKey, PlistValue::array({str("0")})),
        variant(kPortableInfoIndexPathKey, num(0)),
        variant(kPortableInfoLinkingKeyKey, num(3)),
        str("no map"),
    };
    for (const PlistValue& info : bad)
        EXPECT_FALSE(Node::getSubtree(info)) << describe(info);
}

TEST(TRVPropertyListNode, WritesEntriesToThePasteboard) {
    auto root = build(sorted({{"entry", sorted({{"n", num(3)}})}, {"list", PlistValue::array({str("a & b")})}}));
    MemoryPasteboard pasteboard;
    // A dictionary entry writes its subtree as XML text plus its key under the dictionary-key
    // type, in that order.
    ASSERT_TRUE(root->objectInChildrenAtIndex(0)->writeToPasteboard(pasteboard));
    EXPECT_EQ(pasteboard.types(), (std::vector<std::string>{kPasteboardTypeString, "com.apple.xcode.plist.key"}));
    EXPECT_EQ(pasteboard.stringForType("com.apple.xcode.plist.key"), std::optional<std::string>("entry"));
    const auto xml = pasteboard.stringForType(kPasteboardTypeString);
    ASSERT_TRUE(xml);
    EXPECT_NE(xml->find("<key>n</key>"), std::string::npos) << *xml;
    EXPECT_TRUE(Node::isNodeContainedInPasteboard(pasteboard));

    // Writing an array element declares only the string type, so the key type from the previous
    // write is gone. The XML escapes "&" as "&amp;".
    ASSERT_TRUE(root->objectInChildrenAtIndex(1)->objectInChildrenAtIndex(0)->writeToPasteboard(pasteboard));
    EXPECT_EQ(pasteboard.types(), (std::vector<std::string>{kPasteboardTypeString}));
    EXPECT_FALSE(pasteboard.stringForType("com.apple.xcode.plist.key"));
    EXPECT_NE(pasteboard.stringForType(kPasteboardTypeString)->find("<string>a &amp; b</string>"), std::string::npos);

    // A node of no kind has no XML: the pasteboard keeps what it had.
    auto none = build(num(1));
    // A node of type None has no value to serialize, so writing fails before the pasteboard is
    // touched and the previous types stay.
    none->setType(Type::None);
    EXPECT_FALSE(none->writeToPasteboard(pasteboard));
    EXPECT_EQ(pasteboard.types(), (std::vector<std::string>{kPasteboardTypeString}));
}

TEST(TRVPropertyListNode, PasteboardHoldsAPropertyList) {
    struct Row {
        std::optional<std::string> text;
        bool expected;
    };
    const Row rows[] = {
        {std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><string>x</string></plist>"),
         true},
        {std::string("word42"), true},  // an OpenStep string
        {std::string("{ a = 1; }"), true},
        {std::string(""), false},
        {std::string("<<<"), false},
        {std::nullopt, false},
    };
    for (const Row& row : rows) {
        MemoryPasteboard pasteboard;
        pasteboard.declareTypes({kPasteboardTypeString});
        if (row.text)
            pasteboard.setString(*row.text, kPasteboardTypeString);
        EXPECT_EQ(Node::isNodeContainedInPasteboard(pasteboard), row.expected) << row.text.value_or("(none)");
    }
}

// ---- the position cache ----

namespace {

// Checks every node's position, key and index path against a plain scan of its parent.
void expectPositionsRight(const Node& node, const IndexPath& path, std::mt19937& rng) {
    // Positions are looked up in shuffled order, so a cache that only works for lookups in
    // increasing order would still fail. Each position is checked against a linear scan of the
    // children and, for dictionaries, against the key stored at that position.
    const std::uint64_t count = node.countOfChildren();
    std::vector<std::uint64_t> order(count);
    for (std::uint64_t i = 0; i < count; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);  // lookups in any order
    for (std::uint64_t i : order) {
        auto child = node.objectInChildrenAtIndex(i);
        std::uint64_t scanned = kNotFound;
        for (std::uint64_t j = 0; j < count && scanned == kNotFound; ++j)
            if (node.objectInChildrenAtIndex(j) == child)
                scanned = j;
        // ASSERT inside a void helper only leaves this call. The caller checks HasFatalFailure to
        // stop after a failed scan.
        ASSERT_EQ(scanned, i);
        // The child at a position is the one the dictionary holds under the key there.
        if (const auto* dict = node.content().dictionary()) {
            ASSERT_EQ(*dict->objectForKey(dict->keys()[i]), child);
        }
        ASSERT_EQ(node.indexForChild(child.get()), i);
        // The expected key is the dictionary key at that position, or the decimal position for
        // array children.
        const std::string expectedKey =
            node.type() == Type::Dictionary ? node.content().dictionary()->keys()[i] : std::to_string(i);
        ASSERT_EQ(child->key(), expectedKey);
        IndexPath childPath = path;
        childPath.push_back(i);
        ASSERT_EQ(child->indexPath(), childPath);
        expectPositionsRight(*child, childPath, rng);
    }
}

}  // namespace

TEST(TRVPropertyListNodeCache, StaysRightThroughRandomEdits) {
    // A fixed seed repeats the same 3000 edits on every run, so a failure can be reproduced by its
    // step number.
    std::mt19937 rng(20240611);
    // Returns 0 for n == 0 instead of building the invalid range [0, -1], which lets empty
    // containers pass through the switch.
    auto below = [&](std::uint64_t n) {
        return n == 0 ? 0 : std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng);
    };
    // The starting tree is a root dictionary holding three arrays, each with one dictionary in it:
    // seven containers in all, always kept in the tree.
    auto root = build(sorted({}));
    std::vector<NodePtr> containers{root};
    for (int i = 0; i < 3; ++i) {
        auto list = build(PlistValue::array());
        root->insertObject(list, std::string("list") + std::to_string(i), root->countOfChildren());
        containers.push_back(list);
        auto dict = build(sorted({}));
        list->insertObject(dict, 0);
        containers.push_back(dict);
    }
    std::vector<NodePtr> detached;
    std::optional<TRVPropertyListNodeChangeNotification> lastSort;
    Recorder recorder;
    // The names include "b" and "B", which compare equal when case is ignored, and "New item", the
    // default base name. This makes key collisions and free-key suffixes frequent.
    const char* names[] = {"a", "b", "B", "c", "New item", "z"};

    for (int step = 0; step < 3000; ++step) {
        const NodePtr& container = containers[below(containers.size())];
        const std::uint64_t count = container->countOfChildren();
        recorder.clear();
        switch (below(7)) {
            case 0:
            case 1: {  // insert a new leaf or put a removed subtree back
                NodePtr child;
                // About half the insertions reuse a detached subtree when one exists, so moves are
                // tested as well as new leaves.
                if (!detached.empty() && below(2) == 0) {
                    const auto k = below(detached.size());
                    child = detached[k];
                    detached.erase(detached.begin() + static_cast<std::ptrdiff_t>(k));
                } else {
                    child = build(num(step));
                }
                container->insertObject(child, std::string(names[below(std::size(names))]), below(count + 1));
                break;
            }
            case 2:
                // Removes only while children and detached subtrees together number more than 4,
                // so the tree doesn't drain. Containers are skipped so every later step still has
                // somewhere to edit.
                if (count > 0 && count + detached.size() > 4) {
                    const auto i = below(count);
                    auto child = container->objectInChildrenAtIndex(i);
                    if (std::find(containers.begin(), containers.end(), child) != containers.end())
                        break;  // keep the containers in the tree
                    container->removeObjectFromChildrenAtIndex(i);
                    detached.push_back(child);
                }
                break;
            case 3:
                if (count > 0 && container->type() == Type::Dictionary) {
                    auto child = container->objectInChildrenAtIndex(below(count));
                    const std::string key = std::string(names[below(std::size(names))]) + std::to_string(below(20));
                    // Renames only to a key that passes validation, so every rename here changes
                    // the key and none leaves two entries under one key.
                    if (child->validateKey(key))
                        child->setKey(key);
                }
                break;
            case 4:
                // Sorts up or down at random. The unary + turns the captureless lambda into a
                // plain function pointer. On an array or a leaf the request does nothing, and no
                // change is recorded.
                container->sortDictionaryContentByKeysUsingSelector(
                    below(2) ? &caseInsensitiveCompare
                             : +[](std::string_view a, std::string_view b) { return caseInsensitiveCompare(b, a); });
                if (!recorder.changes.empty())
                    lastSort = recorder.changes.back();
                break;
            case 5:  // undo the sort just made
                if (lastSort && below(2) == 0) {
                    // Undoes a sort by putting back the dictionary copy it reported as old
                    // content, the same way the sorting test does.
                    lastSort->node->setContent(lastSort->oldValue);
                    lastSort.reset();
                }
                break;
            case 6: {  // a leaf changes kind, which leaves its siblings where they are
                if (count > 0) {
                    auto child = container->objectInChildrenAtIndex(below(count));
                    // Only leaves change type, and only between String and Integer, so no children
                    // are removed and sibling positions stay as they are.
                    if (child->isLeaf())
                        child->setType(below(2) ? Type::String : Type::Integer);
                }
                break;
            }
        }
        // lastSort survives only if this step's last change replaced content with a dictionary as
        // old value, which only a sort does here. Any other edit in between could make the saved
        // old dictionary disagree with the tree.
        if (recorder.changes.empty() || recorder.changes.back().kind != TRVKeyValueChangeKind::Replacement ||
            recorder.changes.back().keyPath != "content" || !recorder.changes.back().oldValue.dictionary())
            lastSort.reset();  // undo of a sort is only sound right after it

        // Probe a few positions (leaving the other caches stale), and everything now and then.
        for (int probe = 0; probe < 3; ++probe) {
            const NodePtr& c = containers[below(containers.size())];
            if (c->countOfChildren() == 0)
                continue;
            const auto i = below(c->countOfChildren());
            ASSERT_EQ(c->indexForChild(c->objectInChildrenAtIndex(i).get()), i) << "step " << step;
        }
        // Every removed subtree must stay detached until it is inserted again.
        for (const NodePtr& node : detached)
            ASSERT_EQ(node->parent(), nullptr);
        // A full recursive check every 50 steps and once at the end covers every node's position,
        // key and path.
        if (step % 50 == 0) {
            expectPositionsRight(*root, IndexPath{0}, rng);
            if (HasFatalFailure())
                FAIL() << "step " << step;
        }
    }
    expectPositionsRight(*root, IndexPath{0}, rng);
}

// ---- subclasses ----

namespace {

// A node class of its own, as the engine layer's search-path variant will be: children it builds
// are of its class, and its class name leads its log lines.
class TaggedNode : public TRVPropertyListNode {
public:
    // Builds a dictionary node directly, without a PlistValue. Space for all entries is reserved,
    // then each child builds its own content without substitution. A value the node can't
    // represent makes the whole call return null.
    static std::shared_ptr<TaggedNode> initWithTaggedList(
        const std::vector<std::pair<std::string, PlistValue>>& entries) {
        auto node = std::make_shared<TaggedNode>();
        node->setContentWhileBuilding(NodeContent::emptyDictionary(entries.size()));
        for (const auto& [key, value] : entries) {
            auto child = std::make_shared<TaggedNode>();
            if (!child->buildContent(value, false))
                return nullptr;
            // Only first-level children get a tag. Nodes that buildContent makes further down keep
            // the empty default.
            child->tag = "tagged " + key;
            if (!node->appendChildWhileBuilding(child, key))
                return nullptr;
        }
        return node;
    }
    std::string tag;

protected:
    // The class name leads both log lines and descriptions, as the checks at the end of the next
    // test show.
    const char* className() const override { return "TaggedNode"; }
    // buildContent makes its nested children through this method, so every node below a TaggedNode
    // is a TaggedNode too.
    std::shared_ptr<TRVPropertyListNode> makeChildNode() const override { return std::make_shared<TaggedNode>(); }
};

}  // namespace

TEST(TRVPropertyListNode, SubclassesBuildTreesOfTheirOwnClass) {
    auto root = TaggedNode::initWithTaggedList(
        {{"one", PlistValue::array({num(1), sorted({{"x", num(2)}})})}, {"two", str("2")}});
    ASSERT_TRUE(root);
    EXPECT_EQ(childKeys(*root), (std::vector<std::string>{"one", "two"}));
    auto one = std::dynamic_pointer_cast<TaggedNode>(root->objectInChildrenAtIndex(0));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->tag, "tagged one");
    // Element 1 of "one" is a dictionary built by buildContent, and its entry "x" is also a
    // TaggedNode. Its path {0, 0, 1, 0} shows that the subclass keeps the usual positions.
    auto nested = std::dynamic_pointer_cast<TaggedNode>(one->objectInChildrenAtIndex(1)->objectInChildrenAtIndex(0));
    ASSERT_TRUE(nested) << "children built from values are of the subclass too";
    EXPECT_EQ(nested->tag, "");
    EXPECT_EQ(nested->indexPath(), (IndexPath{0, 0, 1, 0}));
    EXPECT_EQ(nested->key(), "x");
    // A uid entry can't be represented and substitution is off, so the whole list is refused.
    EXPECT_EQ(TaggedNode::initWithTaggedList({{"bad", PlistValue::uid(1)}}), nullptr);

    LogCapture log;
    // The refusal message starts with the subclass's class name, and so does the description.
    nested->setValue(PlistValue::date(0));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text.rfind("TaggedNode: cannot set value", 0), 0u);
    EXPECT_EQ(nested->description().rfind("TaggedNode<", 0), 0u);
}
