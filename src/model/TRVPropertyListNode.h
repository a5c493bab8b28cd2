#pragma once
// One node per value of a document's property list. A node owns its children (through its
// content) and points back to its parent without owning it. Every change of content, key or
// children is announced on the default notification centre (TRVPropertyListNodeChangeNotification
// and the will/did pair around children changes), which is how the document records undo and
// how an item model follows the tree.
//
// Invariant: a node's parent pointer is set exactly while the node is one of that parent's
// children. Removing a child clears it, so a removed subtree held by the undo history is a
// detached tree that can be inserted again.
//
// A child's key and position come from a position cache kept in the child: the cached position
// is checked against the parent's content on every use, and a mismatch renumbers all children of
// that parent once. Lookups therefore cost amortised constant time instead of a scan of the
// siblings.
//
// Subclasses (the search-path variant of the engine layer) override className() and
// makeChildNode() so that trees they build hold nodes of their own class, and build their own
// input forms with buildContent(), setContentWhileBuilding() and appendChildWhileBuilding().

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "model/NodeContent.h"
#include "model/Pasteboard.h"
#include "model/PlistValue.h"
#include "model/TRVMutableSortedDictionary.h"
#include "model/TRVPropertyListNodeChangeNotification.h"
#include "model/TRVPropertyListValueType.h"
#include "platform/TRVError.h"

namespace orv {

// First element 0 (the root's place in the document's one-element top list), then the position
// of each node among its parent's children, top down.
using IndexPath = std::vector<std::uint64_t>;

inline constexpr const char* kPortableInfoSubtreeXMLKey = "SubtreeXML";
inline constexpr const char* kPortableInfoIndexPathKey = "IndexPath";
inline constexpr const char* kPortableInfoLinkingKeyKey = "LinkingKey";

inline constexpr long long kTRVKeyAlreadyPresentError = 201;

class TRVPropertyListNode;

// What getSubtree hands out.
struct TRVPropertyListSubtree {
    std::shared_ptr<TRVPropertyListNode> node;
    IndexPath indexPath;
    std::optional<std::string> linkKey;
};

class TRVPropertyListNode {
public:
    // Content the empty string, no parent. Nodes live in std::shared_ptr; use init().
    TRVPropertyListNode();
    virtual ~TRVPropertyListNode();
    TRVPropertyListNode(const TRVPropertyListNode&) = delete;
    TRVPropertyListNode& operator=(const TRVPropertyListNode&) = delete;

    // ---- building ----
    static std::shared_ptr<TRVPropertyListNode> init();
    // The subtree of a value, without a parent; none for an absent value, and for a value of no
    // property-list kind anywhere in it unless substituting (it then becomes the text
    // "Value of unknown type: %@").
    static std::shared_ptr<TRVPropertyListNode> initWithPropertyList(const PlistValue& value,
                                                                     bool substitutingInvalidTypes = false);
    // Same, taking the value apart while building: leaves are moved and containers no one else
    // holds are freed as soon as their children are built, so a big tree is never held twice.
    static std::shared_ptr<TRVPropertyListNode> initWithPropertyList(PlistValue&& value,
                                                                     bool substitutingInvalidTypes = false);

    // ---- class operations ----
    static TRVPropertyListValueType typeForValue(const PlistValue& value) { return value.type(); }
    static bool isScalarType(TRVPropertyListValueType type) { return orv::isScalarType(type); }
    static std::uint64_t menuIndexForType(TRVPropertyListValueType type) { return typeMenuIndexForType(type); }
    static const char* pasteboardTypeForDictionaryKeys() { return "com.apple.xcode.plist.key"; }
    // The pasteboard's plain text is a property list in any form.
    static bool isNodeContainedInPasteboard(const Pasteboard& pasteboard);
    // Not empty, every node has a parent, and all parents have the type of the first's parent.
    static bool isMatchingParentTypeForAllNodesInArray(const std::vector<const TRVPropertyListNode*>& nodes);
    // Reads a portable info map (see portableInfo); none when it is incomplete or unreadable.
    static std::optional<TRVPropertyListSubtree> getSubtree(const PlistValue& portableInfo);
    // The observable attributes derived from "content".
    static std::vector<std::string> keyPathsForValuesAffectingValueForKey(std::string_view key);

    // ---- content and parent ----
    const NodeContent& content() const { return content_; }
    // Replaces the content (no-op for the same object) and posts a "content" replacement. A plain
    // array or dictionary value is no content and is refused.
    void setContent(NodeContent content);
    TRVPropertyListNode* parent() const { return parent_; }

    // ---- key ----
    // "-Root-" for the root, the position for an array element, the key for a dictionary entry.
    std::string key() const;
    // Renames a dictionary entry in place; nothing for other nodes. Validate with validateKey first.
    void setKey(const std::string& key);
    // True when the node is a dictionary entry and the key is not yet a key of that dictionary;
    // otherwise false, with error 201 for a dictionary entry when asked for.
    bool validateKey(const std::optional<std::string>& key, TRVError* error = nullptr) const;

    // ---- value and type ----
    // Containers: "%llu ordered objects" / "%llu key/value pairs"; scalars: the value; type 0: none.
    PlistValue value() const;
    // The value, converted for the node's type when that is obvious; otherwise refused and logged.
    void setValue(const PlistValue& value);
    TRVPropertyListValueType type() const { return content_.type(); }
    // Changes the kind. A container first loses its children one by one (each announced), then
    // the new content is read from the old value: boolean, integer and real (single precision)
    // take its reading when it has one (else true, 0, 0.0), a string the decimal text of a number
    // or boolean (else ""), data and containers start empty, a date is now.
    void setType(TRVPropertyListValueType type);
    std::uint64_t typeAsMenuIndex() const { return typeMenuIndexForType(type()); }
    void setTypeAsMenuIndex(std::uint64_t index) { setType(typeForTypeMenuIndex(index)); }

    // ---- children ----
    std::uint64_t countOfChildren() const { return content_.count(); }
    // None for a scalar node or a position at or beyond the count.
    std::shared_ptr<TRVPropertyListNode> objectInChildrenAtIndex(std::uint64_t index) const;
    void insertObject(std::shared_ptr<TRVPropertyListNode> child, std::uint64_t index);
    // In a dictionary a missing, empty or taken key is replaced by a free one ("New item",
    // "New item - 2", ... or "key - 2", ...). The child must not have a parent.
    void insertObject(std::shared_ptr<TRVPropertyListNode> child, const std::optional<std::string>& key,
                      std::uint64_t index);
    void removeObjectFromChildrenAtIndex(std::uint64_t index);
    // The children [first, first + count) at once: one announcement for views, and one removal
    // notice per child (last first) for undo. Nothing happens unless the whole range exists.
    void removeObjectsFromChildrenInRange(std::uint64_t first, std::uint64_t count);

    bool isLeaf() const { return isScalarType(type()); }
    bool isKeyEditable() const { return parent_ && parent_->type() == TRVPropertyListValueType::Dictionary; }
    bool isValueEditable() const { return isLeaf(); }
    bool isFirstLevelDictionaryElement() const { return isKeyEditable() && !parent_->parent_; }
    bool isMultiLineString() const;

    // ---- position in the tree ----
    // The position of that very node among the children; kNotFound when it is not one of them.
    std::uint64_t indexForChild(const TRVPropertyListNode* child) const;
    TRVPropertyListNode* rootNode();
    const TRVPropertyListNode* rootNode() const;
    std::uint64_t treeLevel() const;
    IndexPath indexPath() const;
    std::vector<TRVPropertyListNode*> nodeAndBottomUpAncestors();

    // ---- plain values, pasteboard, portable copies ----
    // Ordered dictionaries for dictionary nodes; none for type 0.
    PlistValue propertyListRepresentation() const;
    // The XML text as plain text, and the key when the parent is a dictionary. False (and the
    // pasteboard left alone) when the subtree cannot be written as XML.
    bool writeToPasteboard(Pasteboard& pasteboard) const;
    // A plain dictionary: "SubtreeXML" (data), "IndexPath" (integers), "LinkingKey" (dictionary
    // entries only). None for the root and for a subtree that cannot be written as XML.
    std::optional<PlistValue> portableInfo() const;
    // Sorts a dictionary node's own keys; the replacement it posts carries the unsorted copy
    // (sharing the entries) as the old content, which undoes the sort.
    void sortDictionaryContentByKeysUsingSelector(TRVKeyComparison compare);

    std::string description() const;

protected:
    virtual const char* className() const { return "TRVPropertyListNode"; }
    // An empty node of the class this node's children get when it builds them.
    virtual std::shared_ptr<TRVPropertyListNode> makeChildNode() const;

    // Fills a fresh node's content from a value, posting nothing; false when a value of no
    // property-list kind occurs without substitution, or the value is absent.
    bool buildContent(const PlistValue& value, bool substitutingInvalidTypes);
    bool buildContent(PlistValue&& value, bool substitutingInvalidTypes);
    // For subclasses building from their own input: set a content, then append built children.
    void setContentWhileBuilding(NodeContent content);
    // Appends a child without a parent under the key (ignored for an array); false when the key is
    // taken or the content is no container.
    bool appendChildWhileBuilding(std::shared_ptr<TRVPropertyListNode> child, const std::string& key = {});

private:
    template <bool Consume>
    bool build(std::conditional_t<Consume, PlistValue&, const PlistValue&> value, bool substituting, int depth);

    const std::shared_ptr<TRVPropertyListNode>* childSlot(std::uint64_t index) const;
    void renumberChildren() const;
    bool childOrderIsCurrent(const TRVPropertyListNodeDictionary* dict) const;
    void forgetChildOrder() const;
    bool holdsChildAt(const TRVPropertyListNode* child, std::uint64_t index) const;
    void detachChildren();
    void adoptChildren();
    bool isSelfOrAncestor(const TRVPropertyListNode* node) const;
    void postChildrenWillChange(TRVKeyValueChangeKind kind, std::optional<std::uint64_t> index,
                                std::uint64_t count = 1);
    void postChildrenDidChange(TRVKeyValueChangeKind kind, std::optional<std::uint64_t> index,
                               std::uint64_t count = 1);
    void postReplacement(const char* keyPath, NodeContent oldValue, NodeContent newValue);

    TRVPropertyListNode* parent_ = nullptr;
    // This node's position in its parent when last looked up, checked on every use. In a
    // dictionary the check compares the key at that position with the key of the map entry that
    // holds this node: cachedEntry_ points at that entry and is set only while the entry exists
    // (every removal and every new content clears or renews it), so no lookup hashes a key.
    mutable std::uint64_t cachedIndex_ = kNotFound;
    mutable const TRVPropertyListNodeDictionary::Map::value_type* cachedEntry_ = nullptr;
    // A dictionary node's children in key order, valid while the dictionary it was made from is
    // the content and unchanged (its generation); made when the children are renumbered.
    struct ChildSlot {
        TRVPropertyListNode* node;
        const std::shared_ptr<TRVPropertyListNode>* slot;
    };
    mutable std::vector<ChildSlot> childOrder_;
    mutable const TRVPropertyListNodeDictionary* childOrderOf_ = nullptr;
    mutable std::uint64_t childOrderGeneration_ = 0;
    NodeContent content_;
};

}  // namespace orv
