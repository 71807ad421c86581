// The container reader over arbitrary bytes, as LoadFromFile sees a file's content.
#include "foundation/mstream.h"
#include "foundation/mvararray.h"

#include <cstddef>
#include <cstdint>

namespace {

// Walks the tree the way callers do: by position and by key.
void walk(MVarArray &node, int depth)
{
    for (int i = 0; i < node.ChildCount() && i < 64; ++i) {
        MVarArray *child = node.Child(i);
        (void)node.IndexOf(child->Key, false);
        (void)child->Value.AsString();
        (void)child->Value.AsReal();
        if (depth < 8)
            walk(*child, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    MVarArray tree;
    if (tree.LoadFromMemory(data, size)) {
        walk(tree, 0);
        MStream again;
        (void)tree.Write(again);
    }

    // The stream on its own: load without expanding, then expand as a separate step.
    MStream stream;
    if (stream.LoadFromMemory(data, size, false) && stream.IsCompressed())
        (void)stream.Expand();
    return 0;
}
