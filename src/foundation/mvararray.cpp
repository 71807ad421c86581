/*
 * Implements the key tree: each node owns its children through unique_ptr and keeps them sorted by
 * key, so lookups binary-search with Locate and inserts go in at the place it returns. Reading
 * rebuilds a node and its children recursively, checks each child count against the limits and the
 * bytes left, then re-sorts so the order holds whatever order the bytes had. Loading reads into a
 * separate tree and adopts it only after every check; saving writes a temporary file, syncs it and
 * renames it over the target.
 */
#include "foundation/mvararray.h"

#include "foundation/fileutils.h"
#include "foundation/mbasestream.h"
#include "foundation/mstream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <unistd.h>

MVarArray::~MVarArray()
{
    // Children are released iteratively so that a very deep tree cannot exhaust the stack.
    std::vector<std::unique_ptr<MVarArray>> pending;
    pending.swap(children_);
    while (!pending.empty()) {
        std::unique_ptr<MVarArray> node = std::move(pending.back());
        pending.pop_back();
        // Each popped node hands its children to the list before it dies, so destruction goes one
        // level deep whatever the depth of the tree.
        for (auto &child : node->children_)
            pending.push_back(std::move(child));
        node->children_.clear();
    }
}

MVarArray &MVarArray::operator=(const MVarArray &other)
{
    if (this != &other)
        CopyFrom(other, true);
    return *this;
}

// Returns found with the child's index, or not found with the place where the key would go to keep
// the order. The two ends are tested first, so keys outside the range return at once. For example,
// with children keyed 10, 20 and 30 and key 25: lo=0, hi=2, mid=1 probes 20, the key is greater,
// so lo=1; the loop then ends and the insertion place is 2.
MVarArray::Search MVarArray::Locate(const MVariant &key) const
{
    if (children_.empty())
        return {false, 0};
    const int last = ChildCount() - 1;
    if (key.Less(children_.front()->Key))
        return {false, 0};
    if (key.Greater(children_.back()->Key))
        return {false, last + 1};
    if (key.Equal(children_.front()->Key))
        return {true, 0};
    if (key.Equal(children_.back()->Key))
        return {true, last};
    int lo = 0, hi = last;
    // For ordered keys the key stays above lo's key and below hi's, so once they are adjacent the
    // insertion place is lo + 1.
    while (lo + 1 < hi) {
        const int mid = (lo + hi) / 2;
        const MVariant &probe = children_[static_cast<size_t>(mid)]->Key;
        if (key.Equal(probe))
            return {true, mid};
        if (key.Less(probe))
            hi = mid;
        else
            lo = mid; // greater, or unordered (unsupported keys): the range still shrinks
    }
    return {false, lo + 1};
}

int MVarArray::IndexOf(const MVariant &key) const
{
    const Search s = Locate(key);
    return s.found ? s.index : -1;
}

// On a miss with create, the new child takes a converted copy of the key (Assign, not a plain
// copy) and goes in at Locate's insertion place, so the index returned is the new child's. A
// failed allocation returns -1, as if create were false.
int MVarArray::IndexOf(const MVariant &key, bool create)
{
    const Search s = Locate(key);
    if (s.found)
        return s.index;
    if (!create)
        return -1;
    try {
        auto child = std::make_unique<MVarArray>();
        child->Key.Assign(key);
        children_.insert(children_.begin() + s.index, std::move(child));
    } catch (const std::bad_alloc &) {
        return -1;
    }
    return s.index;
}

MVarArray &MVarArray::Item(const MVariant &key)
{
    const int index = IndexOf(key, true);
    // A failed creation yields this node itself, so writes through the result land on this node.
    return index < 0 ? *this : *children_[static_cast<size_t>(index)];
}

const MVarArray *MVarArray::Find(const MVariant &key) const
{
    const int index = IndexOf(key);
    return index < 0 ? nullptr : children_[static_cast<size_t>(index)].get();
}

MVarArray *MVarArray::Child(int index)
{
    return index >= 0 && index < ChildCount() ? children_[static_cast<size_t>(index)].get() : nullptr;
}

const MVarArray *MVarArray::Child(int index) const
{
    return index >= 0 && index < ChildCount() ? children_[static_cast<size_t>(index)].get() : nullptr;
}

void MVarArray::RemoveAt(int index)
{
    if (index >= 0 && index < ChildCount())
        children_.erase(children_.begin() + index);
}

// Shrinking drops the last children with their subtrees; growing appends empty-keyed nodes, so key
// order holds again only after keys are set and SortChildren runs. A failed allocation while
// growing clears every child, not only the new ones, and returns false.
bool MVarArray::SetChildCount(int count)
{
    if (count == ChildCount())
        return true;
    if (count <= 0) {
        children_.clear();
        return true;
    }
    if (count < ChildCount()) {
        children_.resize(static_cast<size_t>(count));
        return true;
    }
    try {
        children_.reserve(static_cast<size_t>(count));
        while (ChildCount() < count)
            children_.push_back(std::make_unique<MVarArray>());
    } catch (const std::bad_alloc &) {
        children_.clear();
        return false;
    }
    return true;
}

// With withKey the node is emptied first and takes the source's key; without it the key stays and
// only the value and the subtree are replaced. Children are rebuilt by position and copied
// recursively with their keys, so the copy keeps the source's order. If growing fails, the node
// ends with no children.
void MVarArray::CopyFrom(const MVarArray &source, bool withKey)
{
    if (&source == this)
        return;
    if (withKey) {
        Value.Clear();
        children_.clear();
        Key = source.Key;
    }
    // Values are copied kind for kind: a copy is the same tree, not a re-typed one.
    Value = source.Value;
    SetChildCount(source.ChildCount());
    for (int i = 0; i < ChildCount(); ++i)
        children_[static_cast<size_t>(i)]->CopyFrom(*source.children_[static_cast<size_t>(i)], true);
}

// Pre-order, as ReadNode expects: a node's count, key and value come before its children. The
// first failed write returns false and leaves the stream partly written.
bool MVarArray::Write(MBaseStream &stream) const
{
    if (!mstreamio::WriteI32(stream, ChildCount()) || !Key.Write(stream) || !Value.Write(stream))
        return false;
    for (const auto &child : children_) {
        if (!child->Write(stream))
            return false;
    }
    return true;
}

bool MVarArray::Read(MBaseStream &stream)
{
    MString why;
    return ReadNode(stream, 0, why);
}

bool MVarArray::Read(MBaseStream &stream, MString &why) { return ReadNode(stream, 0, why); }

bool MVarArray::ReadNode(MBaseStream &stream, int depth, MString &why)
{
    const int64_t at = stream.GetPosition();
    int32_t count = 0;
    if (!mstreamio::ReadI32(stream, count) || !Key.Read(stream) || !Value.Read(stream)) {
        why = MString(u"the node at byte ") + MString::FromInt64(at) + u" is cut short or damaged";
        return false;
    }
    // Old children are dropped here, so a failure after this point leaves a partly read node.
    // LoadFromStream keeps that from reaching a live tree by reading into a fresh one.
    children_.clear();
    // A count the bytes left cannot back is damage, never an empty node: reading on would take
    // another format's bytes for a tree.
    const int64_t left = stream.GetSize() - stream.GetPosition();
    // A node takes at least kMinNodeBytes, so count may not exceed left / 12; for example, with
    // 100 bytes left at most 8 children pass. When left is negative, only the sign and
    // kMaxChildren tests apply.
    if (count < 0 || count > kMaxChildren || (left >= 0 && count > left / kMinNodeBytes)) {
        why = MString(u"the node at byte ") + MString::FromInt64(at) + u" claims " + MString::FromInt64(count) +
              u" children" +
              (count < 0              ? MString()
               : count > kMaxChildren ? MString(u", above the limit of ") + MString::FromInt64(kMaxChildren)
                                      : MString(u", more than the ") + MString::FromInt64(left) + u" bytes left can hold");
        return false;
    }
    // Depth is 0 at the root, so a node at depth kMaxDepth may exist but may not have children.
    // This bounds ReadNode to kMaxDepth + 1 nested calls.
    if (count > 0 && depth >= kMaxDepth) {
        why = MString(u"the node at byte ") + MString::FromInt64(at) + u" is nested deeper than " +
              MString::FromInt64(kMaxDepth) + u" levels";
        return false;
    }
    // Children are added as they are read, so a count the data cannot back costs no memory.
    for (int32_t i = 0; i < count; ++i) {
        try {
            children_.push_back(std::make_unique<MVarArray>());
        } catch (const std::bad_alloc &) {
            why = u"out of memory";
            return false;
        }
        if (!children_.back()->ReadNode(stream, depth + 1, why))
            return false;
    }
    // Sorting after the read lets Locate rely on key order whatever order the children were
    // written in.
    if (children_.size() > 1)
        SortChildren();
    return true;
}

// A stable merge sort that only asks "less": keys of mixed or unordered kinds do not form a strict
// weak order, and this sort stays within bounds whatever the comparison answers.
void MVarArray::SortChildren()
{
    std::vector<std::unique_ptr<MVarArray>> scratch(children_.size());
    // Bottom-up: each pass merges neighbouring runs of width into runs of 2*width in scratch and
    // swaps. After the swap scratch holds moved-from nulls, and the next pass overwrites every
    // slot. Five children, for example, take passes of width 1, 2 and 4.
    for (size_t width = 1; width < children_.size(); width *= 2) {
        for (size_t lo = 0; lo < children_.size(); lo += 2 * width) {
            const size_t mid = std::min(lo + width, children_.size());
            const size_t hi = std::min(lo + 2 * width, children_.size());
            size_t a = lo, b = mid, out = lo;
            while (a < mid && b < hi) {
                // Taking from b only when its key is strictly less keeps equal keys in their
                // existing order, which makes the sort stable.
                if (children_[b]->Key.Less(children_[a]->Key))
                    scratch[out++] = std::move(children_[b++]);
                else
                    scratch[out++] = std::move(children_[a++]);
            }
            while (a < mid)
                scratch[out++] = std::move(children_[a++]);
            while (b < hi)
                scratch[out++] = std::move(children_[b++]);
        }
        children_.swap(scratch);
    }
}

bool MVarArray::SaveToFile(const MString &path) const
{
    MStream stream;
    if (!Write(stream))
        return false;
    // Written beside the target and renamed over it: a full disk or a crash mid-write must not
    // cost the user the file that was there.
    const MString native = NativePath(path);
    if (native.IsEmpty())
        return false;
    const MString temporary = native + u".tmp";
    FileHandle file(OpenForWriting(temporary));
    if (!file)
        return false;
    // fsync before the rename makes the data reach the disk before the name points at it; the
    // result of Close also counts, since a close can report a failed write.
    bool ok = stream.SaveToHandle(file.Get(), true) && ::fsync(file.Get()) == 0;
    ok = file.Close() && ok;
    if (ok)
        ok = std::rename(temporary.ToUtf8().c_str(), native.ToUtf8().c_str()) == 0;
    // On any failure the temporary file is removed and the target keeps its old content.
    if (!ok)
        ::unlink(temporary.ToUtf8().c_str());
    return ok;
}

bool MVarArray::LoadFromStream(MStream &stream, MString &why)
{
    // Read into a fresh tree first so that a bad file leaves this one as it was.
    MVarArray loaded;
    if (!loaded.Read(stream, why)) {
        why = MString(u"not a key tree: ") + why;
        return false;
    }
    const int64_t end = stream.GetPosition(), size = stream.GetSize();
    if (end != size) {
        why = MString(u"not a key tree: the tree ends at byte ") + MString::FromInt64(end) + u" of the " +
              MString::FromInt64(size) + u" bytes of data";
        return false;
    }
    *this = std::move(loaded);
    return true;
}

// why receives, in order of checks, the open error from errno, a folder notice, what the stream
// load reported, or the parse error.
bool MVarArray::LoadFromFile(const MString &path, MString *why)
{
    MString said;
    bool ok = false;
    FileHandle file(OpenForReading(path));
    MStream stream;
    if (!file)
        said = MString(u"cannot open it: ") + MString::FromUtf8(std::strerror(errno));
    else if (IsFolderHandle(file.Get()))
        said = u"it is a folder, not a file";
    else if (stream.LoadFromHandle(file.Get(), true, kMaxFileBytes, &said))
        ok = LoadFromStream(stream, said);
    if (why)
        *why = said;
    return ok;
}

bool MVarArray::LoadFromMemory(const uint8_t *bytes, size_t length, MString *why)
{
    MString said;
    MStream stream;
    const bool ok = stream.LoadFromMemory(bytes, length, true, kMaxFileBytes, &said) && LoadFromStream(stream, said);
    if (why)
        *why = said;
    return ok;
}
