#pragma once
// The entry map of an ordered dictionary: string keys to values, with the unordered map's
// interface as far as its users need it. Entries sit in a few contiguous blocks (one for a map
// sized up front, as readers do), so a dictionary costs a handful of allocations instead of one
// per entry, and freeing it walks memory in order. An entry keeps its address while it is in
// the map. Small maps are searched linearly; larger ones build a hash index on first lookup.
// Iteration follows the order of insertion, except that a removed entry's place is reused.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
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
    struct Slot {
        Slot(std::string&& key, V&& value, std::uint32_t b) : entry(std::move(key), std::move(value)), blockIndex(b) {}
        value_type entry;
        std::uint32_t blockIndex;
        bool live = true;
    };
    using Block = std::vector<Slot>;  // never grows past its first capacity, so slots stay put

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

        reference operator*() const { return map_->block(block_)[i_].entry; }
        pointer operator->() const { return &**this; }
        Iterator& operator++() {
            ++i_;
            skipDead();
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

        Iterator(Map* map, std::size_t block, std::size_t i) : map_(map), block_(block), i_(i) { skipDead(); }
        void skipDead() {
            const std::size_t blocks = map_->blockCount();
            while (block_ < blocks) {
                const Block& b = map_->block(block_);
                while (i_ < b.size() && !b[i_].live)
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
        // Moving the blocks moves no slot, so the index and the free list stay valid.
        first_ = std::move(other.first_);
        more_ = std::move(other.more_);
        free_ = std::move(other.free_);
        index_ = std::move(other.index_);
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
            more_.emplace_back().reserve(n - have);
    }

    iterator find(std::string_view key) { return iteratorAt(findSlot(key)); }
    const_iterator find(std::string_view key) const { return iteratorAt(findSlot(key)); }
    // The value of key, or nullptr.
    V* get(std::string_view key) {
        Slot* s = findSlot(key);
        return s ? &s->entry.second : nullptr;
    }
    const V* get(std::string_view key) const { return const_cast<PlistEntryMap*>(this)->get(key); }
    size_type count(std::string_view key) const { return findSlot(key) ? 1 : 0; }
    bool contains(std::string_view key) const { return findSlot(key) != nullptr; }

    V& at(std::string_view key) {
        if (Slot* s = findSlot(key))
            return s->entry.second;
        throw std::out_of_range("PlistEntryMap::at: no such key");
    }
    const V& at(std::string_view key) const { return const_cast<PlistEntryMap*>(this)->at(key); }
    V& operator[](const std::string& key) { return try_emplace(key).first->second; }

    template <class K, class... Args>
    std::pair<iterator, bool> try_emplace(K&& key, Args&&... args) {
        if (Slot* s = findSlot(key))
            return {iteratorAt(s), false};
        return {iteratorAt(&addSlot(std::string(std::forward<K>(key)), V(std::forward<Args>(args)...))), true};
    }
    template <class K, class T>
    std::pair<iterator, bool> emplace(K&& key, T&& value) {
        return try_emplace(std::forward<K>(key), std::forward<T>(value));
    }
    template <class K, class T>
    std::pair<iterator, bool> insert_or_assign(K&& key, T&& value) {
        if (Slot* s = findSlot(key)) {
            s->entry.second = std::forward<T>(value);
            return {iteratorAt(s), false};
        }
        return {iteratorAt(&addSlot(std::string(std::forward<K>(key)), V(std::forward<T>(value)))), true};
    }

    // For a key known to be absent (a reader that has already merged duplicate keys).
    V& insertNew(std::string&& key, V&& value) { return addSlot(std::move(key), std::move(value)).entry.second; }

    size_type erase(std::string_view key) {
        Slot* s = findSlot(key);
        if (!s)
            return 0;
        removeSlot(*s);
        return 1;
    }
    iterator erase(const_iterator pos) {
        iterator next(this, pos.block_, pos.i_);
        removeSlot(block(pos.block_)[pos.i_]);
        return empty() ? end() : ++next;
    }

    // Gives an entry a new key in place. When the new key is present already, the entry of the
    // old key is dropped instead (as a re-insert of the old entry under a taken key would be).
    bool rekey(std::string_view oldKey, std::string newKey) {
        Slot* s = findSlot(oldKey);
        if (!s)
            return false;
        if (findSlot(newKey)) {
            removeSlot(*s);
            return false;
        }
        unindex(*s);
        s->entry.first = std::move(newKey);
        if (!index_.empty())
            indexInsert(*s);
        return true;
    }

    void clear() {
        first_ = Block();
        more_.clear();
        free_.clear();
        index_.clear();
        live_ = 0;
        used_ = 0;
    }

private:
    static constexpr size_type kLinearLimit = 8;

    std::size_t blockCount() const { return more_.size() + (first_.capacity() || !more_.empty() ? 1 : 0); }
    Block& block(std::size_t b) { return b == 0 ? first_ : more_[b - 1]; }
    const Block& block(std::size_t b) const { return b == 0 ? first_ : more_[b - 1]; }
    size_type capacity() const {
        size_type n = first_.capacity();
        for (const Block& b : more_)
            n += b.capacity();
        return n;
    }

    iterator iteratorAt(Slot* s) {
        return s ? iterator(this, s->blockIndex, static_cast<std::size_t>(s - block(s->blockIndex).data())) : end();
    }
    const_iterator iteratorAt(const Slot* s) const {
        return s ? const_iterator(this, s->blockIndex, static_cast<std::size_t>(s - block(s->blockIndex).data()))
                 : end();
    }

    static std::size_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }

    Slot* findSlot(std::string_view key) const {
        if (used_ <= kLinearLimit) {
            for (std::size_t b = 0, n = blockCount(); b < n; ++b)
                for (const Slot& s : block(b))
                    if (s.live && s.entry.first == key)
                        return const_cast<Slot*>(&s);
            return nullptr;
        }
        if (index_.empty())
            rebuildIndex();
        const std::size_t mask = index_.size() - 1;
        for (std::size_t i = hashOf(key) & mask;; i = (i + 1) & mask) {
            Slot* s = index_[i];
            if (!s || s->entry.first == key)
                return s;
        }
    }

    Slot& addSlot(std::string&& key, V&& value) {
        Slot* s;
        if (!free_.empty()) {
            s = free_.back();
            free_.pop_back();
            s->entry.first = std::move(key);
            s->entry.second = std::move(value);
            s->live = true;
        } else {
            if (blockCount() == 0 || block(blockCount() - 1).size() == block(blockCount() - 1).capacity())
                reserve(capacity() + std::max<size_type>(capacity(), 4));
            const std::size_t b = blockCount() - 1;
            s = &block(b).emplace_back(std::move(key), std::move(value), static_cast<std::uint32_t>(b));
            ++used_;
        }
        ++live_;
        if (!index_.empty()) {
            if (2 * live_ > index_.size())
                index_.clear();  // rebuilt larger on the next lookup
            else
                indexInsert(*s);
        }
        return *s;
    }

    void removeSlot(Slot& s) {
        unindex(s);
        s.entry = value_type();
        s.live = false;
        free_.push_back(&s);
        if (--live_ == 0)
            clear();
    }

    void rebuildIndex() const {
        std::size_t size = 16;
        while (size < 2 * live_)
            size <<= 1;
        index_.assign(size, nullptr);
        for (std::size_t b = 0, n = blockCount(); b < n; ++b)
            for (const Slot& s : block(b))
                if (s.live)
                    indexInsert(const_cast<Slot&>(s));
    }

    void indexInsert(Slot& s) const {
        const std::size_t mask = index_.size() - 1;
        std::size_t i = hashOf(s.entry.first) & mask;
        while (index_[i])
            i = (i + 1) & mask;
        index_[i] = &s;
    }

    // Linear probing without tombstones: close the gap by moving later entries of the run back.
    void unindex(const Slot& s) {
        if (index_.empty())
            return;
        const std::size_t mask = index_.size() - 1;
        std::size_t hole = hashOf(s.entry.first) & mask;
        while (index_[hole] != &s)
            hole = (hole + 1) & mask;
        for (std::size_t i = (hole + 1) & mask; index_[i]; i = (i + 1) & mask) {
            const std::size_t home = hashOf(index_[i]->entry.first) & mask;
            // Move it back unless its home lies cyclically in (hole, i].
            if (((i - home) & mask) >= ((i - hole) & mask)) {
                index_[hole] = index_[i];
                index_[i] = nullptr;
                hole = i;
            }
        }
        index_[hole] = nullptr;
    }

    void copyFrom(const PlistEntryMap& other) {
        reserve(other.size());
        for (const value_type& e : other)
            addSlot(std::string(e.first), V(e.second));
    }

    Block first_;
    std::vector<Block> more_;
    std::vector<Slot*> free_;
    mutable std::vector<Slot*> index_;  // open addressing over the live slots; empty until needed
    size_type live_ = 0;
    size_type used_ = 0;  // slots ever filled, live or free
};

}  // namespace orv
