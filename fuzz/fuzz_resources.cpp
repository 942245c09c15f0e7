// libFuzzer target for what the packer reads to give a program its details: the input is taken as a program image
// (its resource tree read, written back as a new section and read again, which must give the same tree), as an
// icon file, and as a version resource (edited, then read back with the edit in it).
#include "PeResources.h"
#include "ProgramDetails.h"
#include "base/Error.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_resources: invariant violated: %s\n", what);
        std::abort();
    }
}

bool SameTree(const ResourceTree& a, const ResourceTree& b) {
    if (a.size() != b.size())
        return false;
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
        if (!(x->first == y->first) || x->second.size() != y->second.size())
            return false;
        for (auto n = x->second.begin(), m = y->second.begin(); n != x->second.end(); ++n, ++m) {
            if (!(n->first == m->first) || n->second.size() != m->second.size())
                return false;
            for (auto l = n->second.begin(), k = m->second.begin(); l != n->second.end(); ++l, ++k)
                if (l->first != k->first || l->second.bytes != k->second.bytes ||
                    l->second.codePage != k->second.codePage)
                    return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    try {
        PeImage image(bytes);
        const ResourceTree tree = image.Resources();
        image.ReplaceResources(tree);
        Check(SameTree(PeImage(image.Bytes()).Resources(), tree), "the tree written back reads otherwise");
    } catch (const Exception&) {
    }
    try {
        const std::vector<IconImage> images = ParseIconFile(bytes, "fuzz.ico");
        Check(!images.empty(), "an icon file without images was accepted");
        for (const IconImage& icon : images)
            Check(!icon.data.empty() && icon.data.size() <= size, "an image larger than its file");
    } catch (const Exception&) {
    }
    try {
        const std::vector<uint8_t> edited = EditVersionResource(bytes, {{"Comments", "fuzzed"}});
        bool found = false;
        for (const auto& [key, value] : ReadVersionResource(edited).strings)
            found = found || (key == u"Comments" && value == u"fuzzed");
        Check(found, "the edited string is not in the version resource");
    } catch (const Exception&) {
    }
    return 0;
}
