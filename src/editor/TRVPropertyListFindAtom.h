#pragma once
// One searchable piece of an outline presented to the find bar as a single text: an entry's key
// or its value. The pieces of an outline follow each other without gaps, each ending with a
// search boundary, so no match spans two entries. Offsets count UTF-16 units, as QString does.

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace orv {

class TRVPropertyListNode;

struct TRVPropertyListFindAtom {
    bool isReferringToKey = false;
    std::uint64_t searchStringLocation = 0;
    QString searchString;
    // The entry the piece belongs to, for identity only: the list is rebuilt after every change
    // of the document, and a stale list is never used to reach the entry.
    const TRVPropertyListNode* associatedProxy = nullptr;

    std::uint64_t end() const { return searchStringLocation + static_cast<std::uint64_t>(searchString.size()); }
    // 1 when the offset lies before the atom, -1 when at or after its end, 0 inside it.
    int compareWithSearchStringLocation(std::uint64_t offset) const;
    std::string description() const;

    static const TRVPropertyListFindAtom* findAtomForSearchStringLocation(
        std::uint64_t offset, const std::vector<TRVPropertyListFindAtom>& list);
    static std::uint64_t totalLengthOfFindAtomsInList(const std::vector<TRVPropertyListFindAtom>& list);
    // Appends the atoms of one entry at the location and returns the location after them: its
    // key when it has one, its value when that is a text or a number (as the locale writes it).
    static std::uint64_t addFindAtomsOfEntry(std::vector<TRVPropertyListFindAtom>& list,
                                             const TRVPropertyListNode& node, std::uint64_t location);
};

}  // namespace orv
