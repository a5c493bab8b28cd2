// Reads a property-list file, builds its node tree and prints the peak resident memory and the
// heap bytes the tree holds per node.
//
//   node_memory FILE [--copy]
//
// By default the tree is built by taking the read value apart (as a document does); --copy
// builds it from a value that stays alive, so both are held at once.

#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "model/TRVPropertyListNode.h"
#include "model/TRVPropertyListSerialization.h"

namespace {

using namespace orv;

constexpr double kMiB = 1024.0 * 1024.0;

double peakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
}

double heapInUseBytes() {
    return static_cast<double>(mallinfo2().uordblks);
}

std::size_t countNodes(const TRVPropertyListNode& node) {
    std::size_t n = 1;
    for (std::uint64_t i = 0; i < node.countOfChildren(); ++i)
        n += countNodes(*node.objectInChildrenAtIndex(i));
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: node_memory FILE [--copy]\n");
        return 2;
    }
    const bool copy = argc > 2 && std::strcmp(argv[2], "--copy") == 0;
    const double heapAtStart = heapInUseBytes();

    std::string bytes;
    {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[1]);
            return 1;
        }
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::size_t fileSize = bytes.size();
    TRVError error;
    auto value = TRVPropertyListSerialization::propertyListWithData(bytes, nullptr, &error);
    if (!value) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.description().c_str());
        return 1;
    }
    std::string().swap(bytes);
    const double heapWithValue = heapInUseBytes() - heapAtStart;
    const double peakAfterRead = peakResidentMiB();

    std::shared_ptr<TRVPropertyListNode> root = copy ? TRVPropertyListNode::initWithPropertyList(*value)
                                                     : TRVPropertyListNode::initWithPropertyList(std::move(*value));
    if (!root) {
        std::fprintf(stderr, "%s: no node tree\n", argv[1]);
        return 1;
    }
    value.reset();
    const double heapWithTree = heapInUseBytes() - heapAtStart;
    const std::size_t nodes = countNodes(*root);

    std::printf("file            %zu bytes\n", fileSize);
    std::printf("nodes           %zu\n", nodes);
    std::printf("value tree      %.1f MiB heap (%.0f bytes/node)\n", heapWithValue / kMiB,
                heapWithValue / static_cast<double>(nodes));
    std::printf("node tree       %.1f MiB heap (%.0f bytes/node)\n", heapWithTree / kMiB,
                heapWithTree / static_cast<double>(nodes));
    std::printf("peak RSS        %.1f MiB after reading, %.1f MiB after building (%s)\n", peakAfterRead,
                peakResidentMiB(), copy ? "built from a kept value" : "built by taking the value apart");
    return 0;
}
