#pragma once
// The entry map of an ordered dictionary: string keys to values, with the unordered map's
// interface as far as its users need it. Entries sit in a few contiguous blocks (one for a map
// sized up front, as readers do), so a dictionary costs a handful of allocations instead of one
// per entry, and freeing it walks memory in order. An entry keeps its address while it is in
// the map. Small maps are searched linearly; larger ones build a hash index on first lookup.
// Iteration follows the order of insertion, except that a removed entry's place is reused.
//
// Most maps are built once and only read, so what only growth, removal and lookups in large
// maps need (further blocks, the free list, the index) lives apart and is made on first use.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace orv {

template <class V>
class PlistEntryMap {
public:
    using key_type = std::string;
    using mapped_type = V;
    using value_type = std::pair<std::string, V>;  // the key must not be changed through it
    using size_type = std::size_t;

private:
    using Block = std::vector<value_type>;  // never grows past its first capacity: entries stay put

    struct Extra {
        std::vector<Block> more;                 // blocks after the first
        std::vector<value_type*> free;           // removed entries, to be reused
        std::vector<std::vector<bool>> removed;  // per block, made on the first removal
        std::vector<value_type*> index;          // open addressing; empty until needed
    };

    template <bool Const>
    class Iterator {
        using Map = std::conditional_t<Const, const PlistEntryMap, PlistEntryMap>;

    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = PlistEntryMap::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, const value_type&, value_type&>;
        using pointer = std::conditional_t<Const, const value_type*, value_type*>;

        Iterator() = default;
        template <bool OtherConst>
            requires(Const && !OtherConst)
        Iterator(const Iterator<OtherConst>& other) : map_(other.map_), block_(other.block_), i_(other.i_) {}

        reference operator*() const { return map_->block(block_)[i_]; }
        pointer operator->() const { return &**this; }
        Iterator& operator++() {
            ++i_;
            skipRemoved();
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.block_ == b.block_ && a.i_ == b.i_; }

    private:
        friend class PlistEntryMap;
        template <bool>
        friend class Iterator;

        Iterator(Map* map, std::size_t block, std::size_t i) : map_(map), block_(block), i_(i) { skipRemoved(); }
        void skipRemoved() {
            const std::size_t blocks = map_->blockCount();
            while (block_ < blocks) {
                const Block& b = map_->block(block_);
                while (i_ < b.size() && map_->isRemoved(block_, i_))
                    ++i_;
                if (i_ < b.size())
                    return;
                ++block_;
                i_ = 0;
            }
        }

        Map* map_ = nullptr;
        std::size_t block_ = 0;
        std::size_t i_ = 0;
    };

public:
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    PlistEntryMap() = default;
    PlistEntryMap(std::initializer_list<value_type> entries) {
        reserve(entries.size());
        for (const value_type& e : entries)
            try_emplace(e.first, e.second);
    }
    PlistEntryMap(const PlistEntryMap& other) { copyFrom(other); }
    PlistEntryMap(PlistEntryMap&& other) noexcept { *this = std::move(other); }
    PlistEntryMap& operator=(const PlistEntryMap& other) {
        if (this != &other) {
            clear();
            copyFrom(other);
        }
        return *this;
    }
    PlistEntryMap& operator=(PlistEntryMap&& other) noexcept {
        // Moving the blocks moves no entry, so the index and the free list stay valid.
        first_ = std::move(other.first_);
        extra_ = std::move(other.extra_);
        live_ = std::exchange(other.live_, 0);
        used_ = std::exchange(other.used_, 0);
        other.clear();
        return *this;
    }

    size_type size() const { return live_; }
    bool empty() const { return live_ == 0; }

    iterator begin() { return iterator(this, 0, 0); }
    iterator end() { return iterator(this, blockCount(), 0); }
    const_iterator begin() const { return const_iterator(this, 0, 0); }
    const_iterator end() const { return const_iterator(this, blockCount(), 0); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // Room for n entries in all, in one block.
    void reserve(size_type n) {
        const size_type have = capacity();
        if (n <= have)
            return;
        if (first_.empty())
            first_.reserve(n);
        else
            extra().more.emplace_back().reserve(n - have);
    }

    // The value of key, or nullptr.
    V* get(std::string_view key) {
        value_type* e = findEntry(key);
        return e ? &e->second : nullptr;
    }
    const V* get(std::string_view key) const { return const_cast<PlistEntryMap*>(this)->get(key); }

    iterator find(std::string_view key) { return iteratorAt(findEntry(key)); }
    const_iterator find(std::string_view key) const { return const_cast<PlistEntryMap*>(this)->find(key); }
    size_type count(std::string_view key) const { return findEntry(key) ? 1 : 0; }
    bool contains(std::string_view key) const { return findEntry(key) != nullptr; }

    V& at(std::string_view key) {
        if (V* v = get(key))
            return *v;
        throw std::out_of_range("PlistEntryMap::at: no such key");
    }
    const V& at(std::string_view key) const { return const_cast<PlistEntryMap*>(this)->at(key); }
    V& operator[](const std::string& key) { return try_emplace(key).first->second; }

    template <class K, class... Args>
    std::pair<iterator, bool> try_emplace(K&& key, Args&&... args) {
        if (value_type* e = findEntry(key))
            return {iteratorAt(e), false};
        return {iteratorAt(&add(std::string(std::forward<K>(key)), V(std::forward<Args>(args)...))), true};
    }
    template <class K, class T>
    std::pair<iterator, bool> emplace(K&& key, T&& value) {
        return try_emplace(std::forward<K>(key), std::forward<T>(value));
    }
    template <class K, class T>
    std::pair<iterator, bool> insert_or_assign(K&& key, T&& value) {
        if (value_type* e = findEntry(key)) {
            e->second = std::forward<T>(value);
            return {iteratorAt(e), false};
        }
        return {iteratorAt(&add(std::string(std::forward<K>(key)), V(std::forward<T>(value)))), true};
    }

    std::pair<iterator, bool> insert(const value_type& entry) { return try_emplace(entry.first, entry.second); }
    std::pair<iterator, bool> insert(value_type&& entry) {
        return try_emplace(std::move(entry.first), std::move(entry.second));
    }

    // For a key known to be absent (a reader that has already merged duplicate keys).
    V& insertNew(std::string&& key, V&& value) { return add(std::move(key), std::move(value)).second; }

    size_type erase(std::string_view key) {
        value_type* e = findEntry(key);
        if (!e)
            return 0;
        remove(*e);
        return 1;
    }
    iterator erase(const_iterator pos) {
        iterator next(this, pos.block_, pos.i_);
        remove(block(pos.block_)[pos.i_]);
        return empty() ? end() : ++next;
    }

    // Gives an entry a new key in place. When the new key is present already, the entry of the
    // old key is dropped instead (as a re-insert of the old entry under a taken key would be).
    bool rekey(std::string_view oldKey, std::string newKey) {
        value_type* e = findEntry(oldKey);
        if (!e)
            return false;
        if (findEntry(newKey)) {
            remove(*e);
            return false;
        }
        unindex(*e);
        e->first = std::move(newKey);
        if (hasIndex())
            indexInsert(*e);
        return true;
    }

    // Same keys with equal values, in any order.
    friend bool operator==(const PlistEntryMap& a, const PlistEntryMap& b)
        requires requires(const V& v) { v == v; }
    {
        if (a.size() != b.size())
            return false;
        for (const value_type& e : a) {
            const V* other = b.get(e.first);
            if (!other || !(*other == e.second))
                return false;
        }
        return true;
    }

    void clear() {
        first_ = Block();
        extra_.reset();
        live_ = 0;
        used_ = 0;
    }

private:
    static constexpr size_type kLinearLimit = 8;

    Extra& extra() {
        if (!extra_)
            extra_ = std::make_unique<Extra>();
        return *extra_;
    }
    bool hasIndex() const { return extra_ && !extra_->index.empty(); }

    std::size_t blockCount() const {
        if (extra_ && !extra_->more.empty())
            return 1 + extra_->more.size();
        return first_.capacity() ? 1 : 0;
    }
    Block& block(std::size_t b) { return b == 0 ? first_ : extra_->more[b - 1]; }
    const Block& block(std::size_t b) const { return b == 0 ? first_ : extra_->more[b - 1]; }
    size_type capacity() const {
        size_type n = first_.capacity();
        if (extra_)
            for (const Block& b : extra_->more)
                n += b.capacity();
        return n;
    }
    bool isRemoved(std::size_t b, std::size_t i) const {
        if (!extra_ || extra_->removed.empty())
            return false;
        const auto& removed = extra_->removed;
        return b < removed.size() && i < removed[b].size() && removed[b][i];
    }

    // Where an entry sits: its block and its position there.
    std::pair<std::size_t, std::size_t> locate(const value_type* e) const {
        for (std::size_t b = 0, n = blockCount(); b < n; ++b) {
            const Block& bl = block(b);
            if (e >= bl.data() && e < bl.data() + bl.size())
                return {b, static_cast<std::size_t>(e - bl.data())};
        }
        return {blockCount(), 0};
    }
    iterator iteratorAt(value_type* e) {
        if (!e)
            return end();
        auto [b, i] = locate(e);
        return iterator(this, b, i);
    }

    static std::size_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }

    value_type* findEntry(std::string_view key) const {
        auto* self = const_cast<PlistEntryMap*>(this);
        if (used_ <= kLinearLimit) {
            for (std::size_t b = 0, n = blockCount(); b < n; ++b) {
                Block& bl = self->block(b);
                for (std::size_t i = 0; i < bl.size(); ++i)
                    if (bl[i].first == key && !isRemoved(b, i))
                        return &bl[i];
            }
            return nullptr;
        }
        if (!hasIndex())
            self->rebuildIndex();
        const auto& index = extra_->index;
        const std::size_t mask = index.size() - 1;
        for (std::size_t i = hashOf(key) & mask;; i = (i + 1) & mask) {
            value_type* e = index[i];
            if (!e || e->first == key)
                return e;
        }
    }

    value_type& add(std::string&& key, V&& value) {
        value_type* e;
        if (extra_ && !extra_->free.empty()) {
            e = extra_->free.back();
            extra_->free.pop_back();
            e->first = std::move(key);
            e->second = std::move(value);
            auto [b, i] = locate(e);
            extra_->removed[b][i] = false;
        } else {
            if (blockCount() == 0 || block(blockCount() - 1).size() == block(blockCount() - 1).capacity())
                reserve(capacity() + std::max<size_type>(capacity(), 4));
            Block& last = block(blockCount() - 1);
            e = &last.emplace_back(std::move(key), std::move(value));
            ++used_;
        }
        ++live_;
        if (hasIndex()) {
            if (2 * live_ > extra_->index.size())
                extra_->index.clear();  // rebuilt larger on the next lookup
            else
                indexInsert(*e);
        }
        return *e;
    }

    void remove(value_type& e) {
        unindex(e);
        e = value_type();
        Extra& x = extra();
        auto [b, i] = locate(&e);
        if (x.removed.size() <= b)
            x.removed.resize(blockCount());
        if (x.removed[b].size() <= i)
            x.removed[b].resize(block(b).capacity());
        x.removed[b][i] = true;
        x.free.push_back(&e);
        if (--live_ == 0)
            clear();
    }

    void rebuildIndex() {
        std::size_t size = 16;
        while (size < 2 * live_)
            size <<= 1;
        auto& index = extra().index;
        index.assign(size, nullptr);
        for (std::size_t b = 0, n = blockCount(); b < n; ++b) {
            Block& bl = block(b);
            for (std::size_t i = 0; i < bl.size(); ++i)
                if (!isRemoved(b, i))
                    indexInsert(bl[i]);
        }
    }

    void indexInsert(value_type& e) {
        auto& index = extra_->index;
        const std::size_t mask = index.size() - 1;
        std::size_t i = hashOf(e.first) & mask;
        while (index[i])
            i = (i + 1) & mask;
        index[i] = &e;
    }

    // Linear probing without tombstones: close the gap by moving later entries of the run back.
    void unindex(const value_type& e) {
        if (!hasIndex())
            return;
        auto& index = extra_->index;
        const std::size_t mask = index.size() - 1;
        std::size_t hole = hashOf(e.first) & mask;
        while (index[hole] != &e)
            hole = (hole + 1) & mask;
        for (std::size_t i = (hole + 1) & mask; index[i]; i = (i + 1) & mask) {
            const std::size_t home = hashOf(index[i]->first) & mask;
            // Move it back unless its home lies cyclically in (hole, i].
            if (((i - home) & mask) >= ((i - hole) & mask)) {
                index[hole] = index[i];
                index[i] = nullptr;
                hole = i;
            }
        }
        index[hole] = nullptr;
    }

    void copyFrom(const PlistEntryMap& other) {
        reserve(other.size());
        for (const value_type& e : other)
            add(std::string(e.first), V(e.second));
    }

    Block first_;
    std::unique_ptr<Extra> extra_;
    std::uint32_t live_ = 0;
    std::uint32_t used_ = 0;  // entries ever filled, live or removed
};

}  // namespace orv
