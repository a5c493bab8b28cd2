#include "model/TRVPropertyListNode.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <utility>

#include "model/PlistDictionary.h"
#include "model/PlistLimits.h"
#include "model/PlistText.h"
#include "model/TRVDataFormatter.h"
#include "model/TRVPropertyListSerialization.h"
#include "platform/Localized.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

namespace orv {

namespace {

using Type = TRVPropertyListValueType;

// Fills a format as the string tables hold it: each conversion (%@, %llu, %p, ...) takes the next
// argument, "%n$..." the n-th; "%%" is a percent sign.
std::string formatText(std::string_view format, std::initializer_list<std::string_view> arguments) {
    const std::vector<std::string_view> args(arguments);
    std::string out;
    out.reserve(format.size() + 16);
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        if (format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        std::size_t position = next;
        bool positional = false;
        std::size_t k = j, n = 0;
        while (k < format.size() && format[k] >= '0' && format[k] <= '9')
            n = n * 10 + static_cast<std::size_t>(format[k++] - '0');
        if (k > j && k < format.size() && format[k] == '$' && n >= 1) {
            position = n - 1;
            positional = true;
            j = k + 1;
        }
        while (j < format.size() && std::string_view("lhqzjt").find(format[j]) != std::string_view::npos)
            ++j;
        if (j < format.size() && std::string_view("@duixsp").find(format[j]) != std::string_view::npos) {
            if (position < args.size())
                out += args[position];
            if (!positional)
                ++next;
            i = j;
            continue;
        }
        out += c;
    }
    return out;
}

std::string formatAddress(const void* p) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", p);
    return buffer;
}

// The readings of a value for another kind. Text is read as the string tables' number entry
// reads it (leading white space, decimal, "." separator); a boolean counts as 1 or 0.

std::optional<double> floatingReading(const PlistValue& v) {
    switch (v.kind()) {
        case PlistValue::Kind::String:
            return parsePlistReal(v.stringValue());
        case PlistValue::Kind::Integer:
            return v.isUnsignedInteger() ? static_cast<double>(v.uint64Value()) : static_cast<double>(v.int64Value());
        case PlistValue::Kind::Real:
            return v.realValue();
        case PlistValue::Kind::Boolean:
            return v.boolValue() ? 1.0 : 0.0;
        default:
            return std::nullopt;
    }
}

std::int64_t truncatedToInteger(double d) {
    if (std::isnan(d))
        return 0;
    if (d >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    if (d <= -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);  // toward zero
}

// Signed: integers beyond the signed range saturate.
std::optional<std::int64_t> integerReading(const PlistValue& v) {
    switch (v.kind()) {
        case PlistValue::Kind::String: {
            const PlistInteger i = parsePlistInteger(v.stringValue());
            return i.isUnsigned ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(i.bits);
        }
        case PlistValue::Kind::Integer:
            return v.isUnsignedInteger() ? std::numeric_limits<std::int64_t>::max() : v.int64Value();
        case PlistValue::Kind::Real:
            return truncatedToInteger(v.realValue());
        case PlistValue::Kind::Boolean:
            return v.boolValue() ? 1 : 0;
        default:
            return std::nullopt;
    }
}

std::optional<std::string> decimalText(const PlistValue& v) {
    switch (v.kind()) {
        case PlistValue::Kind::Integer:
            return formatPlistInteger(v.integerValue());
        case PlistValue::Kind::Real:
            return formatPlistRealShortest(v.realValue());
        case PlistValue::Kind::Boolean:
            return std::string(v.boolValue() ? "1" : "0");
        default:
            return std::nullopt;
    }
}

double singlePrecision(double d) {
    // Out of the float range the conversion is undefined; the reading is infinite there.
    if (d > std::numeric_limits<float>::max())
        return std::numeric_limits<double>::infinity();
    if (d < -std::numeric_limits<float>::max())
        return -std::numeric_limits<double>::infinity();
    return static_cast<double>(static_cast<float>(d));
}

double secondsSinceReferenceDateNow() {
    using namespace std::chrono;
    const double unixSeconds = duration<double>(system_clock::now().time_since_epoch()).count();
    return unixSeconds - 978307200.0;  // 2001-01-01 00:00:00 UTC
}

// setValue: what a value of another kind becomes in a node of this kind.
std::optional<PlistValue> convertedForNodeType(Type nodeType, const PlistValue& v) {
    const Type valueType = v.type();
    const bool text = valueType == Type::String;
    const bool number = valueType == Type::Integer || valueType == Type::Real;
    switch (nodeType) {
        case Type::Boolean:
            if (text || number)
                return PlistValue::boolean(booleanReading(v).value_or(false));
            break;
        case Type::Real:
            if (text || number)
                return PlistValue::real(floatingReading(v).value_or(0));
            break;
        case Type::Integer:
            if (text || number)
                return PlistValue::integer(integerReading(v).value_or(0));
            break;
        case Type::String:
            if (number || valueType == Type::Boolean)
                return PlistValue::string(decimalText(v).value_or(""));
            break;
        default:
            break;
    }
    return std::nullopt;
}

}  // namespace

// ---- building ----

TRVPropertyListNode::TRVPropertyListNode() : content_(PlistValue::string("")) {}

TRVPropertyListNode::~TRVPropertyListNode() {
    detachChildren();
}

std::shared_ptr<TRVPropertyListNode> TRVPropertyListNode::init() {
    return std::make_shared<TRVPropertyListNode>();
}

std::shared_ptr<TRVPropertyListNode> TRVPropertyListNode::initWithPropertyList(const PlistValue& value,
                                                                               bool substitutingInvalidTypes) {
    auto node = std::make_shared<TRVPropertyListNode>();
    if (!node->buildContent(value, substitutingInvalidTypes))
        return nullptr;
    return node;
}

std::shared_ptr<TRVPropertyListNode> TRVPropertyListNode::initWithPropertyList(PlistValue&& value,
                                                                               bool substitutingInvalidTypes) {
    auto node = std::make_shared<TRVPropertyListNode>();
    if (!node->buildContent(std::move(value), substitutingInvalidTypes))
        return nullptr;
    return node;
}

std::shared_ptr<TRVPropertyListNode> TRVPropertyListNode::makeChildNode() const {
    return std::make_shared<TRVPropertyListNode>();
}

bool TRVPropertyListNode::buildContent(const PlistValue& value, bool substitutingInvalidTypes) {
    return build<false>(value, substitutingInvalidTypes, 0);
}

bool TRVPropertyListNode::buildContent(PlistValue&& value, bool substitutingInvalidTypes) {
    const bool built = build<true>(value, substitutingInvalidTypes, 0);
    value = PlistValue();
    return built;
}

// Building posts nothing: the node is not part of any tree yet, so no observer could place it.
template <bool Consume>
bool TRVPropertyListNode::build(std::conditional_t<Consume, PlistValue&, const PlistValue&> value, bool substituting,
                                int depth) {
    if (value.isNone() || depth > kMaxPlistNestingDepth)
        return false;
    auto buildChild = [&](auto& item, bool take) -> std::shared_ptr<TRVPropertyListNode> {
        auto child = makeChildNode();
        const bool built = take ? child->template build<true>(const_cast<PlistValue&>(item), substituting, depth + 1)
                                : child->template build<false>(item, substituting, depth + 1);
        if (!built)
            return nullptr;
        child->parent_ = this;
        return child;
    };

    switch (value.kind()) {
        case PlistValue::Kind::Array: {
            const auto& items = value.arrayValue();
            // Take the items apart only when nothing else shares the list.
            const bool take = Consume && items.use_count() == 1;
            NodeContent content = NodeContent::emptyArray(items->size());
            TRVPropertyListNodeArray& list = *content.mutableArray();
            for (auto& item : *items) {
                auto child = buildChild(item, take);
                if (!child)
                    return false;
                child->cachedIndex_ = list.size();
                list.push_back(std::move(child));
                if (take)
                    item = PlistValue();
            }
            content_ = std::move(content);
            return true;
        }
        case PlistValue::Kind::Dictionary: {
            const auto& plain = value.dictionaryValue();
            const bool take = Consume && plain.use_count() == 1;
            NodeContent content = NodeContent::emptyDictionary(plain->count());
            TRVPropertyListNodeDictionary& dict = *content.mutableDictionary();
            // When taken, the dictionary is ours alone and its entries are not const objects.
            for (const auto& [key, item] : *plain) {
                auto child = buildChild(item, take);
                if (!child)
                    return false;
                child->cachedIndex_ = dict.count();
                dict.setObject(std::move(child), key);
                if (take)
                    const_cast<PlistValue&>(item) = PlistValue();
            }
            content_ = std::move(content);
            return true;
        }
        case PlistValue::Kind::SortedDictionary: {
            const auto& sorted = value.sortedDictionaryValue();
            const bool take = Consume && sorted.use_count() == 1 && sorted->contentDictionary().use_count() == 1 &&
                              sorted->sortedKeys().use_count() == 1;
            NodeContent content = NodeContent::emptyDictionary(sorted->count());
            TRVPropertyListNodeDictionary& dict = *content.mutableDictionary();
            if (take) {
                // Each entry's value is freed once its child is built.
                auto& map = *sorted->contentDictionary();
                for (const auto& key : sorted->keys()) {
                    PlistValue* item = map.get(key);
                    if (!item)
                        return false;
                    auto child = buildChild(*item, true);
                    if (!child)
                        return false;
                    *item = PlistValue();
                    child->cachedIndex_ = dict.count();
                    dict.setObject(std::move(child), key);
                }
                sorted->removeAllObjects();
            } else {
                for (const auto& key : sorted->keys()) {
                    const PlistValue* item = sorted->objectForKey(key);
                    if (!item)
                        return false;
                    auto child = buildChild(*item, false);
                    if (!child)
                        return false;
                    child->cachedIndex_ = dict.count();
                    dict.setObject(std::move(child), key);
                }
            }
            content_ = std::move(content);
            return true;
        }
        default:
            break;
    }

    if (value.type() == Type::None) {
        if (!substituting)
            return false;
        content_ = PlistValue::string(formatText(localized("Value of unknown type: %@"), {plainDescription(value)}));
        return true;
    }
    if constexpr (Consume)
        content_ = std::move(value);
    else
        content_ = value;
    return true;
}

void TRVPropertyListNode::setContentWhileBuilding(NodeContent content) {
    if (content.isPlainContainer())
        return;
    detachChildren();
    content_ = std::move(content);
    adoptChildren();
}

bool TRVPropertyListNode::appendChildWhileBuilding(std::shared_ptr<TRVPropertyListNode> child, const std::string& key) {
    if (!child || child->parent_ || isSelfOrAncestor(child.get()))
        return false;
    if (auto* list = content_.mutableArray()) {
        child->parent_ = this;
        child->cachedIndex_ = list->size();
        list->push_back(std::move(child));
        return true;
    }
    if (auto* dict = content_.mutableDictionary()) {
        if (dict->objectForKey(key))
            return false;
        child->parent_ = this;
        child->cachedIndex_ = dict->count();
        dict->setObject(std::move(child), key);
        return true;
    }
    return false;
}

// ---- parent links and the position cache ----

bool TRVPropertyListNode::childOrderIsCurrent(const TRVPropertyListNodeDictionary* dict) const {
    return dict == childOrderOf_ && dict->generation() == childOrderGeneration_;
}

const std::shared_ptr<TRVPropertyListNode>* TRVPropertyListNode::childSlot(std::uint64_t index) const {
    if (auto* list = content_.array())
        return index < list->size() ? &(*list)[index] : nullptr;
    if (const auto* dict = content_.dictionary()) {
        if (childOrderIsCurrent(dict))
            return index < childOrder_.size() ? childOrder_[index].slot : nullptr;
        return dict->objectAtIndex(index);
    }
    return nullptr;
}

void TRVPropertyListNode::renumberChildren() const {
    if (const auto* list = content_.array()) {
        for (std::size_t i = 0; i < list->size(); ++i)
            if ((*list)[i])
                (*list)[i]->cachedIndex_ = i;
        forgetChildOrder();
    } else if (const auto* dict = content_.dictionary()) {
        // The children in order, next to each other: after a sort the entries lie scattered in
        // memory, and reading rows through the map would miss the caches at every step.
        const auto& keys = dict->keys();
        const auto& map = *dict->contentDictionary();
        childOrder_.clear();
        childOrder_.reserve(keys.size());
        bool complete = true;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            auto it = map.find(keys[i]);
            if (it != map.end() && it->second) {
                it->second->cachedIndex_ = i;
                it->second->cachedEntry_ = &*it;
                childOrder_.push_back({it->second.get(), &it->second});
            } else {
                complete = false;
            }
        }
        // An order list out of step with the map (possible only after a sort undo) is left to
        // the lookups that check every entry.
        if (complete) {
            childOrderOf_ = dict;
            childOrderGeneration_ = dict->generation();
        } else {
            forgetChildOrder();
        }
    } else {
        forgetChildOrder();
    }
}

void TRVPropertyListNode::forgetChildOrder() const {
    childOrderOf_ = nullptr;
    std::vector<ChildSlot>().swap(childOrder_);
}

bool TRVPropertyListNode::holdsChildAt(const TRVPropertyListNode* child, std::uint64_t index) const {
    if (const auto* list = content_.array())
        return index < list->size() && (*list)[index].get() == child;
    if (const auto* dict = content_.dictionary()) {
        if (childOrderIsCurrent(dict))
            return index < childOrder_.size() && childOrder_[index].node == child;
        const auto* entry = child->cachedEntry_;
        const auto& keys = dict->keys();
        return entry && index < keys.size() && entry->second.get() == child && keys[index] == entry->first;
    }
    return false;
}

void TRVPropertyListNode::detachChildren() {
    auto detach = [this](const std::shared_ptr<TRVPropertyListNode>& child) {
        if (child && child->parent_ == this) {
            child->parent_ = nullptr;
            child->cachedIndex_ = kNotFound;
            child->cachedEntry_ = nullptr;
        }
    };
    if (const auto* list = content_.array()) {
        for (const auto& child : *list)
            detach(child);
    } else if (const auto* dict = content_.dictionary()) {
        for (const auto& [key, child] : *dict->contentDictionary())
            detach(child);
    }
}

void TRVPropertyListNode::adoptChildren() {
    if (const auto* list = content_.array()) {
        for (const auto& child : *list)
            if (child)
                child->parent_ = this;
    } else if (const auto* dict = content_.dictionary()) {
        for (const auto& [key, child] : *dict->contentDictionary())
            if (child)
                child->parent_ = this;
    }
    renumberChildren();
}

bool TRVPropertyListNode::isSelfOrAncestor(const TRVPropertyListNode* node) const {
    for (const TRVPropertyListNode* p = this; p; p = p->parent_)
        if (p == node)
            return true;
    return false;
}

std::uint64_t TRVPropertyListNode::indexForChild(const TRVPropertyListNode* child) const {
    // Only children point here, so anything else is not found without a scan.
    if (!child || child->parent_ != this)
        return kNotFound;
    if (holdsChildAt(child, child->cachedIndex_))
        return child->cachedIndex_;
    // Stale after an insertion, removal, sort or new content: renumber all siblings once.
    renumberChildren();
    return holdsChildAt(child, child->cachedIndex_) ? child->cachedIndex_ : kNotFound;
}

// ---- notifications ----

void TRVPropertyListNode::postChildrenWillChange(TRVKeyValueChangeKind kind, std::optional<std::uint64_t> index,
                                                 std::uint64_t count) {
    NotificationCenter::defaultCenter().post(
        TRVPropertyListNodeChildrenWillChangeNotification{this, kind, index, count}, this);
}

void TRVPropertyListNode::postChildrenDidChange(TRVKeyValueChangeKind kind, std::optional<std::uint64_t> index,
                                                std::uint64_t count) {
    NotificationCenter::defaultCenter().post(
        TRVPropertyListNodeChildrenDidChangeNotification{this, kind, index, count}, this);
}

void TRVPropertyListNode::postReplacement(const char* keyPath, NodeContent oldValue, NodeContent newValue) {
    TRVPropertyListNodeChangeNotification n;
    n.node = this;
    n.kind = TRVKeyValueChangeKind::Replacement;
    n.keyPath = keyPath;
    n.oldValue = std::move(oldValue);
    n.newValue = std::move(newValue);
    NotificationCenter::defaultCenter().post(n, this);
}

// ---- content, key, value, type ----

void TRVPropertyListNode::setContent(NodeContent content) {
    if (content.isPlainContainer()) {
        Log::write(LogLevel::Fault, className(), "a plain array or dictionary cannot be a node's content");
        return;
    }
    if (content.isSameObject(content_))
        return;
    const bool childrenChange = !isLeaf() || !isScalarType(content.type());
    if (childrenChange)
        postChildrenWillChange(TRVKeyValueChangeKind::Replacement, std::nullopt);
    detachChildren();
    NodeContent old = std::exchange(content_, std::move(content));
    adoptChildren();
    if (childrenChange)
        postChildrenDidChange(TRVKeyValueChangeKind::Replacement, std::nullopt);
    postReplacement(kTRVPropertyListNodeKeyPathContent, std::move(old), content_);
}

std::string TRVPropertyListNode::key() const {
    if (!parent_)
        return localized("-Root-");
    const std::uint64_t index = parent_->indexForChild(this);
    if (index == kNotFound)
        return {};
    if (const auto* dict = parent_->content_.dictionary()) {
        const std::string* k = dict->keyAtIndex(index);
        return k ? *k : std::string();
    }
    return std::to_string(index);
}

void TRVPropertyListNode::setKey(const std::string& newKey) {
    auto* dict = parent_ ? parent_->content_.mutableDictionary() : nullptr;
    if (!dict)
        return;
    const std::string oldKey = key();
    // Renaming onto a present key would drop that entry from the dictionary.
    if (newKey != oldKey && dict->objectForKey(newKey))
        Log::write(LogLevel::Error, className(),
                   "cannot rename key '" + oldKey + "' to '" + newKey + "' because that key is already present.");
    else
        dict->replaceKey(oldKey, newKey);
    postReplacement(kTRVPropertyListNodeKeyPathKey, PlistValue::string(oldKey), PlistValue::string(key()));
}

bool TRVPropertyListNode::validateKey(const std::optional<std::string>& proposed, TRVError* error) const {
    const auto* dict = parent_ ? parent_->content_.dictionary() : nullptr;
    if (!dict)
        return false;
    if (proposed && !dict->objectForKey(*proposed))
        return true;
    if (error) {
        *error = TRVError{kOrvendalErrorDomain, kTRVKeyAlreadyPresentError, {}};
        error->userInfo[kLocalizedDescriptionKey] = localized("Warning: This key is already present.");
        error->userInfo[kLocalizedFailureReasonKey] = localized("The key is already present in the dictionary.");
        error->userInfo[kLocalizedRecoverySuggestionKey] =
            formatText(localized("The key you entered ('%@') is already present in the dictionary. Please enter a "
                                 "different key or discard your change."),
                       {proposed ? std::string_view(*proposed) : std::string_view("(null)")});
    }
    return false;
}

PlistValue TRVPropertyListNode::value() const {
    const std::string count = std::to_string(countOfChildren());
    switch (type()) {
        case Type::None:
            return PlistValue();
        case Type::Array:
            return PlistValue::string(countOfChildren() == 1 ? localized("1 ordered object")
                                                             : formatText(localized("%llu ordered objects"), {count}));
        case Type::Dictionary:
            return PlistValue::string(countOfChildren() == 1 ? localized("1 key/value pair")
                                                             : formatText(localized("%llu key/value pairs"), {count}));
        default:
            return *content_.scalar();
    }
}

void TRVPropertyListNode::setValue(const PlistValue& newValue) {
    const Type nodeType = type();
    std::optional<PlistValue> accepted;
    // A container's content is its children: a plain value never replaces them.
    if (isLeaf())
        accepted = newValue.type() == nodeType ? std::optional<PlistValue>(newValue)
                                               : convertedForNodeType(nodeType, newValue);
    if (!accepted) {
        Log::write(LogLevel::Error, className(),
                   "cannot set value '" + plainDescription(newValue) + "' of type " +
                       std::to_string(static_cast<int>(newValue.type())) + " because current type is " +
                       std::to_string(static_cast<int>(nodeType)) + " and no obvious conversion found!");
        return;
    }
    setContent(std::move(*accepted));
}

void TRVPropertyListNode::setType(TRVPropertyListValueType newType) {
    if (newType == type())
        return;
    // Each child leaves through the observable list, so each removal is announced (and undoable).
    // Last first: nothing shifts, and the undo puts them back by appending.
    if (!isLeaf())
        for (std::uint64_t i = countOfChildren(); i-- > 0;)
            removeObjectFromChildrenAtIndex(i);
    const PlistValue old = value();
    NodeContent next;
    switch (newType) {
        case Type::Array:
            next = NodeContent::emptyArray();
            break;
        case Type::Dictionary:
            next = NodeContent::emptyDictionary();
            break;
        case Type::Boolean:
            next = PlistValue::boolean(booleanReading(old).value_or(true));
            break;
        case Type::Data:
            next = PlistValue::data({});
            break;
        case Type::Date:
            next = PlistValue::date(secondsSinceReferenceDateNow());
            break;
        case Type::Real: {
            const auto reading = floatingReading(old);
            next = PlistValue::real(reading ? singlePrecision(*reading) : 0.0);
            break;
        }
        case Type::Integer:
            next = PlistValue::integer(integerReading(old).value_or(0));
            break;
        case Type::String:
            next = PlistValue::string(decimalText(old).value_or(""));
            break;
        default:
            break;  // none
    }
    setContent(std::move(next));
}

bool TRVPropertyListNode::isMultiLineString() const {
    const PlistValue* s = content_.scalar();
    return s && s->kind() == PlistValue::Kind::String && s->stringValue().find('\n') != std::string::npos;
}

// ---- children ----

std::shared_ptr<TRVPropertyListNode> TRVPropertyListNode::objectInChildrenAtIndex(std::uint64_t index) const {
    const auto* slot = childSlot(index);
    return slot ? *slot : nullptr;
}

void TRVPropertyListNode::insertObject(std::shared_ptr<TRVPropertyListNode> child, std::uint64_t index) {
    insertObject(std::move(child), std::nullopt, index);
}

void TRVPropertyListNode::insertObject(std::shared_ptr<TRVPropertyListNode> child,
                                       const std::optional<std::string>& proposedKey, std::uint64_t index) {
    if (!child) {
        Log::write(LogLevel::Fault, className(), "no object specified");
        return;
    }
    if (isLeaf())
        return;
    // Beyond the end nothing is inserted, so nothing may be announced either.
    if (index > countOfChildren())
        return;
    if (child->parent_ || isSelfOrAncestor(child.get())) {
        Log::write(LogLevel::Fault, className(), "cannot insert a node that already has a parent or holds this node");
        return;
    }
    child->parent_ = this;
    postChildrenWillChange(TRVKeyValueChangeKind::Insertion, index);
    if (auto* dict = content_.mutableDictionary()) {
        const std::string base = proposedKey && !proposedKey->empty() ? *proposedKey : localized("New item");
        std::string key = base;
        for (std::uint64_t n = 2; dict->objectForKey(key); ++n)
            key = formatText("%@ - %llu", {base, std::to_string(n)});
        dict->insertObject(child, key, index);
        child->cachedEntry_ = &*dict->contentDictionary()->find(key);
    } else {
        auto* list = content_.mutableArray();
        list->insert(list->begin() + static_cast<std::ptrdiff_t>(index), child);
    }
    child->cachedIndex_ = index;
    postChildrenDidChange(TRVKeyValueChangeKind::Insertion, index);

    TRVPropertyListNodeChangeNotification n;
    n.node = this;
    n.kind = TRVKeyValueChangeKind::Insertion;
    n.index = index;
    n.child = std::move(child);
    NotificationCenter::defaultCenter().post(n, this);
}

void TRVPropertyListNode::removeObjectFromChildrenAtIndex(std::uint64_t index) {
    if (isLeaf())
        return;
    const auto* slot = childSlot(index);
    // Announcing a removal that cannot happen would make the undo put back a child that never left.
    if (!slot)
        return;
    std::shared_ptr<TRVPropertyListNode> child = *slot;

    TRVPropertyListNodeChangeNotification n;
    n.node = this;
    n.kind = TRVKeyValueChangeKind::Removal;
    n.index = index;
    n.child = child;
    n.isPrior = true;
    NotificationCenter::defaultCenter().post(n, this);

    slot = childSlot(index);
    if (!slot || *slot != child)
        return;  // an observer changed the children meanwhile
    postChildrenWillChange(TRVKeyValueChangeKind::Removal, index);
    if (auto* dict = content_.mutableDictionary())
        dict->removeObjectAtIndex(index);
    else
        content_.mutableArray()->erase(content_.mutableArray()->begin() + static_cast<std::ptrdiff_t>(index));
    if (child->parent_ == this)
        child->parent_ = nullptr;
    child->cachedIndex_ = kNotFound;
    child->cachedEntry_ = nullptr;
    postChildrenDidChange(TRVKeyValueChangeKind::Removal, index);
}

void TRVPropertyListNode::removeObjectsFromChildrenInRange(std::uint64_t first, std::uint64_t count) {
    if (count == 0 || isLeaf() || first > countOfChildren() || count > countOfChildren() - first)
        return;
    if (count == 1) {
        removeObjectFromChildrenAtIndex(first);
        return;
    }
    std::vector<std::shared_ptr<TRVPropertyListNode>> children;
    children.reserve(count);
    for (std::uint64_t i = first; i < first + count; ++i)
        children.push_back(*childSlot(i));
    // Announced as removals from the end backwards, so an undo that puts them back one at a time
    // in the reverse order finds every position valid.
    for (std::uint64_t i = count; i-- > 0;) {
        TRVPropertyListNodeChangeNotification n;
        n.node = this;
        n.kind = TRVKeyValueChangeKind::Removal;
        n.index = first + i;
        n.child = children[i];
        n.isPrior = true;
        NotificationCenter::defaultCenter().post(n, this);
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto* slot = childSlot(first + i);
        if (!slot || *slot != children[i])
            return;  // an observer changed the children meanwhile
    }
    postChildrenWillChange(TRVKeyValueChangeKind::Removal, first, count);
    if (auto* dict = content_.mutableDictionary())
        dict->removeObjectsInRange(first, count);
    else
        content_.mutableArray()->erase(content_.mutableArray()->begin() + static_cast<std::ptrdiff_t>(first),
                                       content_.mutableArray()->begin() + static_cast<std::ptrdiff_t>(first + count));
    for (const auto& child : children) {
        if (child->parent_ == this)
            child->parent_ = nullptr;
        child->cachedIndex_ = kNotFound;
        child->cachedEntry_ = nullptr;
    }
    postChildrenDidChange(TRVKeyValueChangeKind::Removal, first, count);
}

// ---- position in the tree ----

TRVPropertyListNode* TRVPropertyListNode::rootNode() {
    TRVPropertyListNode* node = this;
    while (node->parent_)
        node = node->parent_;
    return node;
}

const TRVPropertyListNode* TRVPropertyListNode::rootNode() const {
    return const_cast<TRVPropertyListNode*>(this)->rootNode();
}

std::uint64_t TRVPropertyListNode::treeLevel() const {
    std::uint64_t level = 0;
    for (const TRVPropertyListNode* p = parent_; p; p = p->parent_)
        ++level;
    return level;
}

IndexPath TRVPropertyListNode::indexPath() const {
    IndexPath path(treeLevel() + 1, 0);
    std::size_t k = path.size() - 1;
    for (const TRVPropertyListNode* node = this; node->parent_; node = node->parent_)
        path[k--] = node->parent_->indexForChild(node);
    return path;
}

std::vector<TRVPropertyListNode*> TRVPropertyListNode::nodeAndBottomUpAncestors() {
    std::vector<TRVPropertyListNode*> nodes;
    for (TRVPropertyListNode* node = this; node; node = node->parent_)
        nodes.push_back(node);
    return nodes;
}

// ---- plain values, pasteboard, portable copies ----

PlistValue TRVPropertyListNode::propertyListRepresentation() const {
    if (auto* list = content_.array()) {
        PlistArray items;
        items.reserve(list->size());
        for (const auto& child : *list)
            items.push_back(child->propertyListRepresentation());
        return PlistValue::array(std::move(items));
    }
    if (const auto* dict = content_.dictionary()) {
        auto out = std::make_shared<TRVMutableSortedDictionary>(dict->count());
        for (const auto& key : dict->keys())
            if (const auto* child = dict->objectForKey(key))
                out->setObject((*child)->propertyListRepresentation(), key);
        return PlistValue::sortedDictionary(std::move(out));
    }
    return *content_.scalar();
}

bool TRVPropertyListNode::writeToPasteboard(Pasteboard& pasteboard) const {
    auto xml =
        TRVPropertyListSerialization::dataWithPropertyList(propertyListRepresentation(), TRVPropertyListFormat::XML);
    if (!xml)
        return false;
    std::vector<std::string> types{kPasteboardTypeString};
    if (isKeyEditable())
        types.emplace_back(pasteboardTypeForDictionaryKeys());
    pasteboard.clearContents();
    pasteboard.declareTypes(types);
    pasteboard.setString(*xml, kPasteboardTypeString);
    if (isKeyEditable())
        pasteboard.setString(key(), pasteboardTypeForDictionaryKeys());
    return true;
}

bool TRVPropertyListNode::isNodeContainedInPasteboard(const Pasteboard& pasteboard) {
    // Menus ask this at every selection change; a big copied entry is parsed once per change of
    // the pasteboard, not at every click.
    struct Answer {
        std::uint64_t changeCount = 0;
        bool contained = false;
    };
    static Answer last;
    const std::optional<std::uint64_t> changeCount = pasteboard.changeCount();
    if (changeCount && *changeCount == last.changeCount)
        return last.contained;
    const auto text = pasteboard.stringForType(kPasteboardTypeString);
    const bool contained =
        text && !text->empty() && TRVPropertyListSerialization::propertyListWithData(*text).has_value();
    if (changeCount)
        last = {*changeCount, contained};
    return contained;
}

bool TRVPropertyListNode::isMatchingParentTypeForAllNodesInArray(const std::vector<const TRVPropertyListNode*>& nodes) {
    if (nodes.empty() || !nodes.front() || !nodes.front()->parent_)
        return false;
    const Type parentType = nodes.front()->parent_->type();
    for (const TRVPropertyListNode* node : nodes)
        if (!node || !node->parent_ || node->parent_->type() != parentType)
            return false;
    return true;
}

std::optional<PlistValue> TRVPropertyListNode::portableInfo() const {
    if (!parent_)
        return std::nullopt;
    auto xml =
        TRVPropertyListSerialization::dataWithPropertyList(propertyListRepresentation(), TRVPropertyListFormat::XML);
    if (!xml)
        return std::nullopt;
    PlistDictionary info;
    info.setObject(PlistValue::data(PlistData(xml->begin(), xml->end())), kPortableInfoSubtreeXMLKey);
    PlistArray path;
    for (std::uint64_t i : indexPath())
        path.push_back(PlistValue::unsignedInteger(i));
    info.setObject(PlistValue::array(std::move(path)), kPortableInfoIndexPathKey);
    if (isKeyEditable())
        info.setObject(PlistValue::string(key()), kPortableInfoLinkingKeyKey);
    return PlistValue::dictionary(std::move(info));
}

std::optional<TRVPropertyListSubtree> TRVPropertyListNode::getSubtree(const PlistValue& portableInfo) {
    const PlistValue* xml = valueForKey(portableInfo, kPortableInfoSubtreeXMLKey);
    if (!xml || xml->kind() != PlistValue::Kind::Data)
        return std::nullopt;
    const PlistData& bytes = xml->dataValue();
    auto value = TRVPropertyListSerialization::propertyListWithData(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!value)
        return std::nullopt;
    const PlistValue* path = valueForKey(portableInfo, kPortableInfoIndexPathKey);
    if (!path || path->kind() != PlistValue::Kind::Array)
        return std::nullopt;
    TRVPropertyListSubtree subtree;
    for (const PlistValue& item : *path->arrayValue()) {
        if (item.kind() != PlistValue::Kind::Integer || (!item.isUnsignedInteger() && item.int64Value() < 0))
            return std::nullopt;
        subtree.indexPath.push_back(item.uint64Value());
    }
    if (const PlistValue* linkKey = valueForKey(portableInfo, kPortableInfoLinkingKeyKey)) {
        if (linkKey->kind() != PlistValue::Kind::String)
            return std::nullopt;
        subtree.linkKey = linkKey->stringValue();
    }
    subtree.node = initWithPropertyList(std::move(*value));
    if (!subtree.node)
        return std::nullopt;
    return subtree;
}

// ---- sorting, description, observation ----

void TRVPropertyListNode::sortDictionaryContentByKeysUsingSelector(TRVKeyComparison compare) {
    const auto* handle = content_.dictionaryHandle();
    if (!handle || !compare)
        return;
    std::shared_ptr<TRVPropertyListNodeDictionary> dict = *handle;
    // The copy shares the entries and keeps the present order: putting it back undoes the sort.
    auto unsorted = dict->copy();
    postChildrenWillChange(TRVKeyValueChangeKind::Replacement, std::nullopt);
    dict->sortKeysUsingSelector(compare);
    postChildrenDidChange(TRVKeyValueChangeKind::Replacement, std::nullopt);
    postReplacement(kTRVPropertyListNodeKeyPathContent, NodeContent(std::move(unsorted)), content_);
}

std::string TRVPropertyListNode::description() const {
    return formatText("%@<%p>: (type %llu with %llu children): %@\n",
                      {className(), formatAddress(this), std::to_string(static_cast<int>(type())),
                       std::to_string(countOfChildren()), content_.description()});
}

std::vector<std::string> TRVPropertyListNode::keyPathsForValuesAffectingValueForKey(std::string_view key) {
    static constexpr std::string_view kDerived[] = {
        "key",           "value",           "type",           "typeAsMenuIndex", "children", "isLeaf",
        "isKeyEditable", "isValueEditable", "canHaveChildren"};
    for (std::string_view derived : kDerived)
        if (key == derived)
            return {kTRVPropertyListNodeKeyPathContent};
    return {};
}

}  // namespace orv
